#include "engine/reduce/candidate_heap.h"

#include <algorithm>

#include "engine/memory/messages.h"

namespace mevix {

// The heap is 4-ary: the children of entry i are 4i + 1 to 4i + 4. A run
// pops every candidate it ever pushed, most of them stale, from a heap of
// millions of entries, so each pop is a walk from the root to a leaf through
// memory that is not in the cache. Four children of 8 bytes each lie in one
// or two adjacent cache lines; the walk is half as deep as a binary heap's,
// and so fetches about half the lines. The pop order depends only on the
// order of the entries, which is total, so it is the binary heap's order.
namespace {

constexpr uint32_t kArity = 4;

// The child of entry `first`'s parent that comes first, among the
// `count` (1 to 4) children starting at `first`.
inline uint32_t BestChild(const Candidate* a, uint32_t first, uint32_t count) {
    uint32_t best = first;
    for (uint32_t c = first + 1; c < first + count; ++c)
        if (CandidateBefore(a[c], a[best])) best = c;
    return best;
}

void SiftDown(Candidate* a, uint32_t n, uint32_t i) {
    Candidate moving = a[i];
    for (;;) {
        uint32_t first = kArity * i + 1;
        if (first >= n) break;
        uint32_t child = BestChild(a, first, std::min(kArity, n - first));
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
    for (uint32_t i = (n - 2) / kArity + 1; i-- > 0;) SiftDown(heap.Data(), n, i);
}

bool PushCandidate(CandidateHeap& heap, const Candidate& c) {
    if (!heap.PushBack(c)) return false;
    Candidate* a = heap.Data();
    uint32_t i = heap.Count() - 1;
    while (i > 0) {
        uint32_t parent = (i - 1) / kArity;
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
    const Candidate moving = a[n - 1];
    heap.PopBack();
    n -= 1;
    if (n == 0) return true;
    // The last entry moves to the root and sinks. It came from the bottom, so
    // it nearly always sinks back there: the hole is first taken down along
    // the first children to a leaf (no comparison with the moving entry on
    // the way), then the entry rises from there to its place, the same place
    // a plain sift-down finds.
    uint32_t hole = 0;
    for (uint32_t first = 1; first < n; first = kArity * hole + 1) {
        uint32_t child = BestChild(a, first, std::min(kArity, n - first));
        a[hole] = a[child];
        hole = child;
    }
    while (hole > 0) {
        uint32_t parent = (hole - 1) / kArity;
        if (!CandidateBefore(moving, a[parent])) break;
        a[hole] = a[parent];
        hole = parent;
    }
    a[hole] = moving;
    return true;
}

}  // namespace mevix
