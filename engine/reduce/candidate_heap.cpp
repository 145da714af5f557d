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
    if (n == 0) return SetError(TagName(ZMAIN_FANS), kMsgVectorEmpty);
    Candidate* a = heap.Data();
    *out = a[0];
    a[0] = a[n - 1];
    heap.PopBack();
    SiftDown(a, n - 1, 0);
    return true;
}

}  // namespace mevix
