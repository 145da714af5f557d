#include "engine/reduce/candidate_heap.h"

#include "engine/memory/messages.h"

namespace mevix {

namespace {

void SiftDown(Candidate* a, uint32_t n, uint32_t i) {
    Candidate moving = a[i];
    for (;;) {
        uint32_t child = 2 * i + 1;
        if (child >= n) break;
        if (child + 1 < n && CandidateBefore(a[child + 1], a[child])) ++child;
        if (!CandidateBefore(a[child], moving)) break;
        a[i] = a[child];
        i = child;
    }
    a[i] = moving;
}

}  // namespace

void MakeCandidateHeap(CandidateHeap& heap) {
    uint32_t n = heap.Count();
    if (n < 2) return;
    for (uint32_t i = n / 2; i-- > 0;) SiftDown(heap.Data(), n, i);
}

bool PushCandidate(CandidateHeap& heap, const Candidate& c) {
    if (!heap.PushBack(c)) return false;
    Candidate* a = heap.Data();
    uint32_t i = heap.Count() - 1;
    while (i > 0) {
        uint32_t parent = (i - 1) / 2;
        if (!CandidateBefore(c, a[parent])) break;
        a[i] = a[parent];
        i = parent;
    }
    a[i] = c;
    return true;
}

bool PopCandidate(CandidateHeap& heap, Candidate* out) {
    uint32_t n = heap.Count();
    if (n == 0) return SetError(TagName(kTagRemovalCandidates), kMsgVectorEmpty);
    Candidate* a = heap.Data();
    *out = a[0];
    const Candidate moving = a[n - 1];
    heap.PopBack();
    n -= 1;
    // The last entry moves to the root and sinks. It came from the bottom, so
    // it nearly always sinks back there: the hole is first taken down along
    // the larger children to a leaf (one comparison per level instead of
    // two), then the entry rises from there to its place, the same place a
    // plain sift-down finds.
    uint32_t hole = 0;
    for (uint32_t child = 1; child + 1 < n; child = 2 * hole + 1) {
        if (CandidateBefore(a[child + 1], a[child])) ++child;
        a[hole] = a[child];
        hole = child;
    }
    if (2 * hole + 1 < n) {
        a[hole] = a[2 * hole + 1];
        hole = 2 * hole + 1;
    }
    while (hole > 0) {
        uint32_t parent = (hole - 1) / 2;
        if (!CandidateBefore(moving, a[parent])) break;
        a[hole] = a[parent];
        hole = parent;
    }
    if (n > 0) a[hole] = moving;
    return true;
}

}  // namespace mevix
