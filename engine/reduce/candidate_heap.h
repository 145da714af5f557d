// The candidate heap of a reduction run: a max-heap of (key, point) in a
// tagged array. Entries are never re-keyed; a stale entry is recognised when
// it is popped (its point is no longer alive) and skipped.
#pragma once

#include <cstdint>

#include "engine/memory/block_list.h"
#include "engine/memory/tagged_array.h"
#include "engine/model/records.h"

namespace mevix {

// A point of a fully fixed part waits for every point of the others, and a
// point whose hole cannot be filled (non-manifold) for every point that can:
// no key can say that, so the candidate carries both beside the key. Within
// each such class the key orders the points: by cost among those that can be
// filled, by fixation among those that cannot.
struct Candidate {
    float key;  // never positive; larger goes first
    uint32_t point : 30;
    uint32_t fixed : 1 = 0;       // of a fully fixed part: after every other candidate
    uint32_t unfillable : 1 = 0;  // non-manifold: after every fillable one of its class
};
static_assert(sizeof(Candidate) == 8);
// The point list cannot outgrow its block table, so 30 bits hold any index.
static_assert(uint64_t{kMaxBlocks} * ElementsPerBlock(sizeof(Point)) < (uint64_t{1} << 30));

using CandidateHeap = TaggedArray<Candidate, kTagRemovalCandidates>;

// a comes before b: not fixed before fixed, fillable before unfillable, then
// the larger key, and between equal keys the larger point.
inline bool CandidateBefore(const Candidate& a, const Candidate& b) {
    if (a.fixed != b.fixed) return b.fixed;
    if (a.unfillable != b.unfillable) return b.unfillable;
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
