// The candidate heap of a reduction run: a max-heap of (key, point) in a
// tagged array. Entries are never re-keyed; a stale entry is recognised when
// it is popped (its point is no longer alive) and skipped.
#pragma once

#include <cstdint>

#include "engine/memory/tagged_array.h"

namespace mevix {

struct Candidate {
    float key;  // never positive; larger goes first
    uint32_t point;
};
static_assert(sizeof(Candidate) == 8);

using CandidateHeap = TaggedArray<Candidate, ZMAIN_FANS>;

// a comes before b: larger key, and between equal keys the larger point.
inline bool CandidateBefore(const Candidate& a, const Candidate& b) {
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
