// engine/memory: tagged memory pools (here), the growable arrays and block
// lists bound to their tags, and the message table with the engine state.
//
// Tagged memory pools.
//
// Each tag owns at most one address region. Its whole maximum size is reserved
// up front and pages are committed at its end in 128 KB granules as the array
// bound to the tag grows, so elements never move while the region lives.
// Reserve, commit, decommit and release map onto mmap, mprotect, madvise and
// munmap; blocks of the block lists are single committed granules.
//
// A tag has one owner in a pool: the array or block list bound to it. Two
// live arrays on one tag would share its region, each overwriting the
// other, so binding a second one is refused (an assertion in debug builds,
// kMsgNoMemReserve naming the tag otherwise) and the refused array can hold
// nothing. Code that needs a second set of arrays brings a second pool.
#pragma once

#include <cstdint>

#include "engine/memory/mem_tag.h"

namespace mevix {

struct TaggedArrayHeader;
struct BlockListHeader;

struct TagEntry {
    uint32_t elementSize;
    uint32_t reservedBytes;
    uint32_t reservedGranules;
    uint32_t reservedCapacity;
    uint32_t committedBytes;
    uint32_t committedGranules;
    uint32_t committedCapacity;
    uint8_t* base;             // null while nothing is reserved
    TaggedArrayHeader* owner;  // the one array bound to this tag, if any
};

class TagPool {
public:
    TagPool();
    ~TagPool();
    TagPool(const TagPool&) = delete;
    TagPool& operator=(const TagPool&) = delete;

    // Binds the array to the tag; false (kMsgNoMemReserve) when another
    // live array is bound to it already.
    bool RegisterOwner(uint32_t tag, TaggedArrayHeader* header);
    void UnregisterOwner(uint32_t tag, TaggedArrayHeader* header);
    bool Owns(uint32_t tag, const TaggedArrayHeader* header) const {
        return tag < kTagCount && entries_[tag].owner == header;
    }
    // The model's block lists, freed by Empty in a fixed order; the same
    // rule of one list per tag.
    bool RegisterBlockList(BlockListHeader* list);
    void UnregisterBlockList(BlockListHeader* list);
    bool OwnsList(const BlockListHeader* list) const;

    // Reserves address space for count elements of elementSize bytes; null
    // on failure. A tag keeps its element size after a release.
    uint8_t* Reserve(uint32_t tag, uint32_t count, uint32_t elementSize);
    // Makes at least count elements usable; returns the committed capacity
    // (0 when the request cannot be met at all).
    uint32_t Commit(uint32_t tag, uint32_t count);
    bool Decommit(uint32_t tag);
    bool Release(uint32_t tag);
    uint8_t* Query(uint32_t tag, uint32_t* elementSize, uint32_t* committedCapacity,
                   uint32_t* reservedCapacity) const;

    // One zero-filled granule (or several, for block tables); null on failure.
    // With `populate` its pages are mapped at once, for a block that will be
    // filled soon.
    uint8_t* AllocateBlock(uint32_t tag, uint32_t granules = 1, bool populate = false);
    // Gives a block back. A few blocks of each size are kept for the next
    // load rather than unmapped: a load of a small file would otherwise
    // spend most of its time mapping and unmapping the same blocks.
    void FreeBlock(uint32_t tag, uint8_t* block, uint32_t granules = 1);

    // Releases every region, resets every registered array and frees every
    // registered block list. False when some release failed; all tags are
    // processed regardless.
    bool Empty();

    const TagEntry& Entry(uint32_t tag) const { return entries_[tag < kTagCount ? tag : 0]; }

private:
    // Blocks kept for reuse: single granules (list blocks) and block tables.
    static constexpr uint32_t kKeptBlocks = 16;
    struct KeptBlocks {
        uint32_t count;
        uint8_t* blocks[kKeptBlocks];
    };
    KeptBlocks* KeptFor(uint32_t granules);

    TagEntry entries_[kTagCount];
    BlockListHeader* lists_[kTagCount];
    KeptBlocks keptSingle_{};
    KeptBlocks keptTables_{};
};

// The one pool of the process.
TagPool& TheTagPool();

}  // namespace mevix
