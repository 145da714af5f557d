// A list that grows in separately mapped 128 KB blocks chained together.
//
// Each block holds elementsPerBlock records followed by a link slot with the
// address of the next block (null in the last). Addresses are 8 bytes here, so
// a block holds floor((131072 - 8) / element size) records. A block table of
// 32768 entries lets element i be found without walking the chain:
// table[i / perBlock] + (i % perBlock) * size.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/memory/tag_pool.h"

namespace mevix {

inline constexpr uint32_t kLinkSize = sizeof(void*);
inline constexpr uint32_t kMaxBlocks = 32768;
// The block table's size in granules (32768 addresses).
inline constexpr uint32_t kBlockTableGranules = kMaxBlocks * sizeof(void*) / kGranule;

constexpr uint32_t ElementsPerBlock(uint32_t elementSize) {
    return (kGranule - kLinkSize) / elementSize;
}

struct BlockListHeader;

// The list's own cursor for walking it in order through the block links.
struct BlockListIterator {
    BlockListHeader* list;
    int64_t index;     // -1 before the first rewind
    uint8_t* element;
    uint8_t* end;      // link slot of the current block
};

struct BlockListHeader {
    TagPool* pool;
    uint32_t tag;
    uint32_t elementSize;
    uint32_t elementsPerBlock;
    uint8_t* currentBlock;
    uint8_t* linkSlot;  // slot right after the current block's last element
    uint8_t* cursor;    // where the next element goes
    BlockListIterator it;
    uint32_t count;
    uint32_t blockCount;
    uint8_t** table;
};

void ListInit(BlockListHeader& l, TagPool& pool, uint32_t tag, uint32_t elementSize);
bool ListAppendBlock(BlockListHeader& l);
void ListPopBlock(BlockListHeader& l);
bool ListPushBackRaw(BlockListHeader& l, const void* value);
bool ListResize(BlockListHeader& l, uint32_t n);
void ListFreeAll(BlockListHeader& l);
uint8_t* ListRewind(BlockListHeader& l);
uint8_t* ListAdvance(BlockListHeader& l);
// Address of the link stored at a block's link slot.
uint8_t* ListNextBlock(const uint8_t* linkSlot);

template <typename T, MemTag Tag>
class BlockList : public BlockListHeader {
public:
    static constexpr uint32_t kPerBlock = ElementsPerBlock(sizeof(T));

    explicit BlockList(TagPool& p = TheTagPool()) {
        ListInit(*this, p, Tag, sizeof(T));
        pool->RegisterBlockList(this);
    }
    ~BlockList() {
        ListFreeAll(*this);
        pool->UnregisterBlockList(this);
    }
    BlockList(const BlockList&) = delete;
    BlockList& operator=(const BlockList&) = delete;

    bool PushBack(const T& v) {
        if (cursor == nullptr || cursor == linkSlot) {
            if (!ListAppendBlock(*this)) return false;
        }
        std::memcpy(cursor, &v, sizeof(T));
        cursor += sizeof(T);
        ++count;
        return true;
    }
    bool Resize(uint32_t n) { return ListResize(*this, n); }
    void FreeAll() { ListFreeAll(*this); }

    uint32_t Count() const { return count; }
    T& operator[](uint32_t i) {
        return *reinterpret_cast<T*>(table[i / kPerBlock] + (i % kPerBlock) * sizeof(T));
    }
    const T& operator[](uint32_t i) const {
        return *reinterpret_cast<const T*>(table[i / kPerBlock] + (i % kPerBlock) * sizeof(T));
    }
    uint8_t* BlockAt(uint32_t b) const { return table[b]; }
    // Records in block b (the last block may be partly filled).
    uint32_t CountInBlock(uint32_t b) const {
        uint32_t first = b * kPerBlock;
        return count - first < kPerBlock ? count - first : kPerBlock;
    }

    T* Rewind() { return reinterpret_cast<T*>(ListRewind(*this)); }
    T* Advance() { return reinterpret_cast<T*>(ListAdvance(*this)); }

    // Calls f(index, record) for records [from, to) block by block, so the hot
    // loops run over contiguous memory without a division per record.
    template <typename F>
    void ForRange(uint32_t from, uint32_t to, F&& f) {
        if (to > count) to = count;
        uint32_t i = from;
        while (i < to) {
            uint32_t b = i / kPerBlock;
            uint32_t off = i - b * kPerBlock;
            uint32_t n = kPerBlock - off;
            if (n > to - i) n = to - i;
            T* p = reinterpret_cast<T*>(table[b]) + off;
            for (uint32_t k = 0; k < n; ++k) f(i + k, p[k]);
            i += n;
        }
    }
    template <typename F>
    void ForEach(F&& f) {
        ForRange(0, count, static_cast<F&&>(f));
    }
};

}  // namespace mevix
