// A contiguous array bound to one memory tag. Its region is reserved once and
// committed granule by granule as it grows, so element addresses stay valid
// for the life of the reservation. Failures record a message naming the tag.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/memory/tag_pool.h"

namespace mevix {

// Field order matters to the pool: everything after `pool` is cleared when the
// pool is emptied.
struct TaggedArrayHeader {
    TagPool* pool;
    uint32_t elementSize;
    uint32_t count;
    uint32_t committedCapacity;
    uint32_t reservedCapacity;
    uint8_t* items;
    uint8_t* readPos;  // consumption cursor for users that walk the array
};

// Untyped operations shared by every tagged array.
bool ArrayReserve(TaggedArrayHeader& h, uint32_t tag, uint32_t n, uint32_t elementSize);
bool ArrayGrowForPush(TaggedArrayHeader& h, uint32_t tag);
// Room for n more elements (kMsgNoMemPushBack when there is none).
bool ArrayGrowFor(TaggedArrayHeader& h, uint32_t tag, uint32_t n);
bool ArrayPushBackRaw(TaggedArrayHeader& h, uint32_t tag, const void* value);
bool ArrayResize(TaggedArrayHeader& h, uint32_t tag, uint32_t n);
bool ArrayPopBack(TaggedArrayHeader& h, uint32_t tag);
void ArrayClear(TaggedArrayHeader& h, uint32_t tag);

template <typename T, MemTag Tag>
class TaggedArray : public TaggedArrayHeader {
    static_assert(Tag < kTagCount);

public:
    static constexpr MemTag kTag = Tag;
    // The most elements a reservation of this array may ask for.
    static constexpr uint32_t kMaxCount =
        static_cast<uint32_t>((uint64_t{kMaxGranules} - 1) * kGranule / sizeof(T));

    // Binds the array to its tag in the pool. When another live array has
    // the tag the pool refuses (see TagPool) and every growth of this one
    // fails with kMsgNoMemReserve.
    explicit TaggedArray(TagPool& p = TheTagPool())
        : TaggedArrayHeader{&p, 0, 0, 0, 0, nullptr, nullptr} {
        pool->RegisterOwner(Tag, this);
    }
    ~TaggedArray() {
        if (items) pool->Release(Tag);
        pool->UnregisterOwner(Tag, this);
    }
    TaggedArray(const TaggedArray&) = delete;
    TaggedArray& operator=(const TaggedArray&) = delete;

    // Reserves room for n elements (nothing committed). An array of bytes
    // that holds records of a size known only at run time (one per triangle,
    // or the whole file as one element) gives that size in bytes.
    bool Reserve(uint32_t n, uint32_t elementSize = sizeof(T)) {
        return ArrayReserve(*this, Tag, n, elementSize);
    }
    bool PushBack(const T& v) {
        if (count >= committedCapacity && !ArrayGrowForPush(*this, Tag)) return false;
        std::memcpy(items + static_cast<uint64_t>(count) * sizeof(T), &v, sizeof(T));
        ++count;
        return true;
    }
    // Appends one element for the caller to fill in place, so a record built
    // field by field is not copied through the stack; null (kMsgNoMemPushBack) when
    // the array cannot grow.
    T* Append() {
        if (count >= committedCapacity && !ArrayGrowForPush(*this, Tag)) return nullptr;
        return Data() + count++;
    }
    // Appends n elements to fill in place; null (kMsgNoMemPushBack) when the array
    // cannot grow by that many.
    T* AppendN(uint32_t n) {
        if (static_cast<uint64_t>(count) + n > committedCapacity && !ArrayGrowFor(*this, Tag, n))
            return nullptr;
        T* p = Data() + count;
        count += n;
        return p;
    }
    // Appends one element of the size given at reservation.
    bool PushBackRaw(const void* v) { return ArrayPushBackRaw(*this, Tag, v); }
    bool Resize(uint32_t n) { return ArrayResize(*this, Tag, n); }
    bool PopBack() { return ArrayPopBack(*this, Tag); }
    void Clear() { ArrayClear(*this, Tag); }
    // Empties the array and gives its committed pages back to the system;
    // the reservation stays, and growth commits pages again.
    void Decommit() {
        count = 0;
        if (!items) return;
        pool->Decommit(Tag);
        committedCapacity = 0;
    }

    // Gives the region back, reservation and pages: the array is as new and
    // must be reserved again before it grows.
    void Release() {
        if (items) pool->Release(Tag);
        count = committedCapacity = reservedCapacity = 0;
        items = readPos = nullptr;
    }

    uint32_t Count() const { return count; }
    bool Empty() const { return count == 0; }
    T* Data() { return reinterpret_cast<T*>(items); }
    const T* Data() const { return reinterpret_cast<const T*>(items); }
    T& operator[](uint32_t i) { return Data()[i]; }
    const T& operator[](uint32_t i) const { return Data()[i]; }
    T* begin() { return Data(); }
    T* end() { return Data() + count; }
    const T* begin() const { return Data(); }
    const T* end() const { return Data() + count; }
    // Element i, of the size given at reservation.
    uint8_t* RawAt(uint32_t i) { return items + static_cast<uint64_t>(i) * elementSize; }
};

}  // namespace mevix
