// The candidate heap of a reduction run: a max-heap of (key, point) in a
// tagged array. Entries are never re-keyed; a stale entry is recognised when
// it is popped (its point is no longer alive) and skipped.
#pragma once

#include <cstdint>

#include "engine/memory/block_list.h"
#include "engine/memory/tagged_array.h"
#include "engine/model/records.h"

namespace mevix {

// A point of a fully fixed part waits for every point of the others, even
// those whose key is the most negative float (or minus infinity): no key
// can say that, so the candidate carries it beside the key, and among such
// points the key keeps the cheapest first.
struct Candidate {
    float key;  // never positive; larger goes first
    uint32_t point : 31;
    uint32_t fixed : 1 = 0;  // of a fully fixed part: after every other candidate
};
static_assert(sizeof(Candidate) == 8);
// The point list cannot outgrow its block table, so 31 bits hold any index.
static_assert(uint64_t{kMaxBlocks} * ElementsPerBlock(sizeof(Point)) < (uint64_t{1} << 31));

using CandidateHeap = TaggedArray<Candidate, ZMAIN_FANS>;

// a comes before b: not fixed before fixed, then the larger key, and
// between equal keys the larger point.
inline bool CandidateBefore(const Candidate& a, const Candidate& b) {
    if (a.fixed != b.fixed) return b.fixed;
    return a.key > b.key || (a.key == b.key && a.point > b.point);
}

// Orders the whole array as a heap.
void MakeCandidateHeap(CandidateHeap& heap);
// Appends and sifts up; false (kMsgNoMemPushBack) when the array cannot grow.
bool PushCandidate(CandidateHeap& heap, const Candidate& c);
// Moves the last entry to the root and sifts it down; false (kMsgVectorEmpty) on an
// empty heap.
bool PopCandidate(CandidateHeap& heap, Candidate* out);

}  // namespace mevix
