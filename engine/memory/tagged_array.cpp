/*
 * Moves an array header through reserve, growth, resize and clear, with the memory itself held in
 * a TagPool region. Functions that call the pool check ownership first, and the header keeps
 * copies of the pool's capacities, refreshed after a commit, so a push with room left needs no
 * pool call. Failures are recorded under the tag's name and returned as false.
 */
#include "engine/memory/tagged_array.h"

#include "engine/memory/messages.h"

namespace mevix {

namespace {

bool Report(uint32_t tag, MessageId code) {
    return SetError(TagName(tag), code);
}

// An array refused by the pool (its tag had an owner already) must not
// reach the owner's region through the tag.
bool Bound(const TaggedArrayHeader& h, uint32_t tag) {
    return h.pool->Owns(tag, &h);
}

void CopyCapacities(TaggedArrayHeader& h, uint32_t tag) {
    h.pool->Query(tag, &h.elementSize, &h.committedCapacity, &h.reservedCapacity);
}

}  // namespace

// Zero elements succeed with nothing reserved; an array that still has a region is refused until
// it is cleared or released.
bool ArrayReserve(TaggedArrayHeader& h, uint32_t tag, uint32_t n, uint32_t elementSize) {
    if (n == 0) return true;
    if (h.items || !Bound(h, tag)) return Report(tag, kMsgNoMemReserve);
    uint8_t* base = h.pool->Reserve(tag, n, elementSize);
    if (!base) return Report(tag, kMsgNoMemReserve);
    CopyCapacities(h, tag);
    h.items = base;
    h.readPos = base;
    return true;
}

bool ArrayGrowForPush(TaggedArrayHeader& h, uint32_t tag) {
    // Only growth reaches the pool; a refused array never has room, so it
    // always comes here and is stopped before the owner's region is touched.
    if (h.count >= h.committedCapacity) {
        if (!Bound(h, tag)) return Report(tag, kMsgNoMemReserve);
        // The result of Commit is not used; the capacities copied back decide below.
        h.pool->Commit(tag, h.count + 1);
        CopyCapacities(h, tag);
    }
    if (h.count < h.committedCapacity && h.count < h.reservedCapacity) return true;
    return Report(tag, kMsgNoMemPushBack);
}

bool ArrayGrowFor(TaggedArrayHeader& h, uint32_t tag, uint32_t n) {
    // Summed in 64 bits: 4,000,000,000 + 500,000,000 would wrap to 205,032,704 and seem to fit.
    // Here it skips the commit and fails the capacity test.
    const uint64_t need = static_cast<uint64_t>(h.count) + n;
    if (need > h.committedCapacity && need <= 0xFFFFFFFFu) {
        if (!Bound(h, tag)) return Report(tag, kMsgNoMemReserve);
        h.pool->Commit(tag, static_cast<uint32_t>(need));
        CopyCapacities(h, tag);
    }
    if (need <= h.committedCapacity && need <= h.reservedCapacity) return true;
    return Report(tag, kMsgNoMemPushBack);
}

bool ArrayPushBackRaw(TaggedArrayHeader& h, uint32_t tag, const void* value) {
    if (!ArrayGrowForPush(h, tag)) return false;
    std::memcpy(h.items + static_cast<uint64_t>(h.count) * h.elementSize, value, h.elementSize);
    ++h.count;
    return true;
}

// New elements are not initialised, shrinking keeps the committed pages, and a failure leaves
// count unchanged.
bool ArrayResize(TaggedArrayHeader& h, uint32_t tag, uint32_t n) {
    if (!Bound(h, tag)) return Report(tag, kMsgNoMemReserve);
    if (h.committedCapacity < n) h.pool->Commit(tag, n);
    CopyCapacities(h, tag);
    h.items = h.pool->Query(tag, nullptr, nullptr, nullptr);
    if (h.committedCapacity < n || h.reservedCapacity < n) return Report(tag, kMsgNoMemResize);
    h.count = n;
    return true;
}

bool ArrayPopBack(TaggedArrayHeader& h, uint32_t tag) {
    if (h.count == 0) return Report(tag, kMsgVectorEmpty);
    --h.count;
    return true;
}

void ArrayClear(TaggedArrayHeader& h, uint32_t tag) {
    // A refused array resets just its own fields, leaving the owner's region alone.
    if (Bound(h, tag)) h.pool->Release(tag);
    h.elementSize = 0;
    h.count = 0;
    h.committedCapacity = 0;
    h.reservedCapacity = 0;
    h.items = nullptr;
    h.readPos = nullptr;
}

}  // namespace mevix
