// The Advanced method: greedy diagonal flips inside the planned filling.
//
// Every inner diagonal (rib) of a run of planned triangles is a candidate
// flip; its gain is how much the plane error of its two triangles drops when
// the quad they form is split along the other diagonal. Ribs are popped by
// gain and flipped; a flip invalidates the ribs that share its triangles and
// re-creates them under new indices instead of updating anything in place.
#include <algorithm>
#include <cfloat>

#include "engine/fan/vertex_fan.h"
#include "engine/memory/messages.h"
#include "engine/reduce/plane_error.h"
#include "engine/reduce/reduce.h"

namespace mevix {

namespace {

constexpr uint16_t kNoRib = 0xFFFF;

// std heap functions build a max-heap on "less"; ours puts the larger gain,
// then the larger rib index, on top.
struct RibHeapLess {
    bool operator()(const RibCandidate& a, const RibCandidate& b) const {
        return b.gain > a.gain || (b.gain == a.gain && b.rib > a.rib);
    }
};

// One run being optimised: the planned triangles and positions it reads,
// and the plane error of each of its triangles. A gain needs the errors of
// the rib's two triangles as they stand, and they only change when a flip
// rewrites them, so each is computed once per change instead of once per
// gain. Runs longer than the cache are rare; their further triangles are
// computed at each gain.
constexpr uint32_t kCachedErrors = 64;

struct Run {
    Model& m;
    FanWork& w;
    NewTriangle* planned;
    const FanCoord* coords;
    const FanCoord& p;
    uint32_t first;
    uint32_t cached;
    double error[kCachedErrors];

    Run(Model& model, FanWork& work, uint32_t from, uint32_t end)
        : m(model),
          w(work),
          planned(work.planned.Data()),
          coords(work.fanCoords.Data()),
          p(work.fanCoords[work.fanNeighbours.Count()]),
          first(from),
          cached(std::min(end - from, kCachedErrors)) {
        for (uint32_t k = from; k < from + cached; ++k) error[k - from] = Compute(k);
    }
    double Error(uint16_t a, uint16_t b, uint16_t c) const {
        return PlaneError(p, coords[a], coords[b], coords[c]);
    }
    double Compute(uint32_t k) const {
        const NewTriangle& t = planned[k];
        return Error(t.corners[0], t.corners[1], t.corners[2]);
    }
    double Of(uint32_t k) const { return k - first < cached ? error[k - first] : Compute(k); }
    void Changed(uint32_t k) {
        if (k - first < cached) error[k - first] = Compute(k);
    }
};

// The corner of a planned triangle that is neither end, or kNoLocalId.
uint16_t Opposite(const NewTriangle& t, uint16_t e0, uint16_t e1) {
    for (uint16_t c : t.corners)
        if (c != e0 && c != e1) return c;
    return kNoLocalId;
}

bool HasCorner(const NewTriangle& t, uint16_t id) {
    return t.corners[0] == id || t.corners[1] == id || t.corners[2] == id;
}

int CornerIndex(const NewTriangle& t, uint16_t id) {
    for (int i = 0; i < 3; ++i)
        if (t.corners[i] == id) return i;
    return -1;
}

// Whether flipping the rib would turn a face over: the quad (oA, x, oB, y)
// the two triangles form is not convex seen along their summed normal, so
// one of the new triangles (oA, x, oB), (oB, y, oA) faces the other way.
// Its plane error may still be lower (a triangle folded into the plane of
// the removed point lies close to it), so the gain alone would take it.
bool FlipTurnsOver(const Run& run, const NewTriangle& a, uint16_t oa, uint16_t ob) {
    const int ia = CornerIndex(a, oa);
    const FanCoord* c = run.coords;
    const uint16_t x = a.corners[ia == 2 ? 0 : ia + 1], y = a.corners[ia == 0 ? 2 : ia - 1];
    const Vec3 na = FanNormal(c[oa], c[x], c[y]), nb = FanNormal(c[ob], c[y], c[x]);
    const Vec3 sum{na.x + nb.x, na.y + nb.y, na.z + nb.z};
    return !(Dot(FanNormal(c[oa], c[x], c[ob]), sum) > 0) ||
           !(Dot(FanNormal(c[ob], c[y], c[oa]), sum) > 0);
}

inline float Gain(const Run& run, const Rib& r) {
    const NewTriangle& a = run.planned[r.triangles[0]];
    const NewTriangle& b = run.planned[r.triangles[1]];
    uint16_t oa = Opposite(a, r.ends[0], r.ends[1]);
    uint16_t ob = Opposite(b, r.ends[0], r.ends[1]);
    if (oa == kNoLocalId || ob == kNoLocalId) return -FLT_MAX;
    double before = run.Of(r.triangles[0]) + run.Of(r.triangles[1]);
    double after = run.Error(oa, ob, r.ends[0]) + run.Error(oa, ob, r.ends[1]);
    const float gain = static_cast<float>(before - after);
    // Only a flip that would be taken needs the check.
    if (gain > 0 && FlipTurnsOver(run, a, oa, ob)) return -FLT_MAX;
    return gain;
}

void Link(Rib& a, uint16_t ia, Rib& b, uint16_t ib) {
    uint16_t na = a.neighbourCount & 7u, nb = b.neighbourCount & 7u;
    if (na < 4) a.neighbours[na] = ib, a.neighbourCount = static_cast<uint16_t>(na + 1);
    if (nb < 4) b.neighbours[nb] = ia, b.neighbourCount = static_cast<uint16_t>(nb + 1);
}

// Rotates a triangle's corners (with their coordinates) so that corner `first`
// comes first.
void RotateTo(NewTriangle& t, int first) {
    for (int i = 0; i < first; ++i) {
        uint16_t c = t.corners[0];
        float s = t.st[0][0], u = t.st[0][1];
        t.corners[0] = t.corners[1], t.corners[1] = t.corners[2], t.corners[2] = c;
        t.st[0][0] = t.st[1][0], t.st[0][1] = t.st[1][1];
        t.st[1][0] = t.st[2][0], t.st[1][1] = t.st[2][1];
        t.st[2][0] = s, t.st[2][1] = u;
    }
}

bool PushRib(FanWork& w, float gain, uint32_t rib) {
    RibCandidate* c = w.ribHeap.Append();
    if (!c) return false;
    c->gain = gain;
    c->rib = rib;
    return true;
}

bool Flip(Run& run, uint32_t ribIndex) {
    FanWork& w = run.w;
    Rib* ribs = w.ribs.Data();
    const Rib r = ribs[ribIndex];
    if (r.validUntil <= w.flipCounter) return true;
    uint16_t ta = r.triangles[0], tb = r.triangles[1];
    // Changed in place: a copy changed field by field and written back would
    // be read back wider than it was written.
    NewTriangle& a = run.planned[ta];
    NewTriangle& b = run.planned[tb];
    // A re-created rib can outlive a change of its triangles; flip only a rib
    // that still separates two triangles and still gains.
    if (ta == tb || !HasCorner(a, r.ends[0]) || !HasCorner(a, r.ends[1]) ||
        !HasCorner(b, r.ends[0]) || !HasCorner(b, r.ends[1]) || !(Gain(run, r) > 0))
        return true;

    const uint16_t counter = w.flipCounter;
    const uint32_t neighbours = std::min<uint32_t>(r.neighbourCount & 7u, 4);
    for (uint32_t i = 0; i < neighbours; ++i) {
        Rib& n = ribs[r.neighbours[i]];
        if (n.validUntil > counter) n.validUntil = static_cast<uint16_t>(counter + 1);
    }
    ribs[ribIndex].validUntil = static_cast<uint16_t>(counter + 1);

    uint16_t oa = Opposite(a, r.ends[0], r.ends[1]);
    uint16_t ob = Opposite(b, r.ends[0], r.ends[1]);
    int ia = CornerIndex(a, oa), ib = CornerIndex(b, ob);
    float sta[2] = {a.st[ia][0], a.st[ia][1]};
    float stb[2] = {b.st[ib][0], b.st[ib][1]};
    // (e0, e1, oA) and (e1, e0, oB) become (oA, e0, oB) and (oB, e1, oA): the
    // diagonal now joins the opposite corners and both keep their winding.
    RotateTo(a, ia);
    RotateTo(b, ib);
    a.corners[2] = ob, a.st[2][0] = stb[0], a.st[2][1] = stb[1];
    b.corners[2] = oa, b.st[2][0] = sta[0], b.st[2][1] = sta[1];
    run.Changed(ta);
    run.Changed(tb);

    // A re-created rib keeps the valid-until just set, which the raised
    // counter leaves behind, so unless re-created ribs may flip again it can
    // never flip: its heap entry would be popped and ignored without changing
    // the order of the others. Such ribs are left out.
    if (!w.settings.recreatedRibsFlip) {
        ++w.flipCounter;
        return true;
    }
    const uint32_t firstNew = w.ribs.Count();
    for (uint32_t i = 0; i < neighbours; ++i) {
        Rib* n = w.ribs.Append();
        if (!n) return false;
        *n = ribs[r.neighbours[i]];
        for (uint16_t& slot : n->triangles) {
            if (slot != ta && slot != tb) continue;
            slot = (HasCorner(a, n->ends[0]) && HasCorner(a, n->ends[1])) ? ta : tb;
        }
        uint16_t kept[4] = {kNoRib, kNoRib, kNoRib, kNoRib};
        uint16_t count = 0;
        for (uint16_t j = 0; j < (n->neighbourCount & 7u) && j < 4; ++j)
            if (n->neighbours[j] != ribIndex) kept[count++] = n->neighbours[j];
        std::copy(kept, kept + 4, n->neighbours);
        n->neighbourCount = count;
        n->validUntil = 0xFFFF;
    }
    ++w.flipCounter;
    for (uint32_t i = firstNew; i < w.ribs.Count(); ++i) {
        float gain = Gain(run, ribs[i]);
        if (gain > 0) {
            if (!PushRib(w, gain, i)) return false;
            std::push_heap(w.ribHeap.begin(), w.ribHeap.end(), RibHeapLess{});
        }
    }
    return true;
}

bool AppendRibEnd(FanWork& w, uint32_t key, uint32_t index) {
    RibEnd* e = w.ribEnds.Append();
    if (!e) return false;
    e->key = key;
    e->index = index;
    return true;
}

// The ribs of any run: every side of every triangle keyed by its ends;
// sorted by (key, triangle), each two neighbouring sides with one key make a
// rib, in that order. The ribs of each triangle are then linked, found by
// sorting (triangle, rib).
bool AnyRunRibs(FanWork& w, uint32_t first, uint32_t end) {
    const NewTriangle* planned = w.planned.Data();
    for (uint32_t k = first; k < end; ++k) {
        const NewTriangle& t = planned[k];
        for (int i = 0; i < 3; ++i) {
            uint32_t u = t.corners[i], v = t.corners[(i + 1) % 3];
            if (!AppendRibEnd(w, std::min(u, v) * 65536u + std::max(u, v), k)) return false;
        }
    }
    auto byKey = [](const RibEnd& a, const RibEnd& b) {
        return a.key < b.key || (a.key == b.key && a.index < b.index);
    };
    RibEnd* ends = w.ribEnds.Data();
    uint32_t pairs = w.ribEnds.count;
    std::sort(ends, ends + pairs, byKey);
    for (uint32_t i = 0; i + 1 < pairs; ++i) {
        const RibEnd x = ends[i], y = ends[i + 1];
        if (x.key != y.key) continue;
        Rib* r = w.ribs.Append();
        if (!r) return false;
        *r = Rib{};
        r->validUntil = 0xFFFF;
        r->ends[0] = static_cast<uint16_t>(x.key >> 16);
        r->ends[1] = static_cast<uint16_t>(x.key & 0xFFFFu);
        r->triangles[0] = static_cast<uint16_t>(x.index);
        r->triangles[1] = static_cast<uint16_t>(y.index);
        std::fill(std::begin(r->neighbours), std::end(r->neighbours), kNoRib);
    }

    // Ribs of one triangle are each other's neighbours.
    Rib* ribs = w.ribs.Data();
    const uint32_t ribCount = w.ribs.count;
    w.ribEnds.count = 0;
    for (uint32_t r = 0; r < ribCount; ++r) {
        if (!AppendRibEnd(w, ribs[r].triangles[0], r) || !AppendRibEnd(w, ribs[r].triangles[1], r))
            return false;
    }
    pairs = w.ribEnds.count;
    std::sort(ends, ends + pairs, byKey);
    for (uint32_t i = 0; i < pairs;) {
        uint32_t j = i + 1;
        while (j < pairs && ends[j].key == ends[i].key) ++j;
        uint32_t run = j - i;
        if (run == 2) {
            uint16_t a = static_cast<uint16_t>(ends[i].index);
            uint16_t b = static_cast<uint16_t>(ends[i + 1].index);
            Link(ribs[a], a, ribs[b], b);
        } else if (run == 3) {
            for (uint32_t k = 0; k < 3; ++k) {
                uint16_t a = static_cast<uint16_t>(ends[i + k].index);
                uint16_t b = static_cast<uint16_t>(ends[i + (k + 1) % 3].index);
                Link(ribs[a], a, ribs[b], b);
            }
        }
        i = j;
    }

    return true;
}

// Runs of up to this many triangles over neighbours with local ids below
// kSmallIds find their ribs through a table instead of sorting.
constexpr uint32_t kSmallRun = 16;
constexpr uint32_t kSmallIds = 16;

Rib* NewRib(FanWork& w, uint32_t key, uint16_t ta, uint16_t tb) {
    Rib* r = w.ribs.Append();
    if (!r) return nullptr;
    r->validUntil = 0xFFFF;
    r->neighbourCount = 0;
    r->ends[0] = static_cast<uint16_t>(key >> 16);
    r->ends[1] = static_cast<uint16_t>(key & 0xFFFFu);
    r->triangles[0] = ta;
    r->triangles[1] = tb;
    std::fill(std::begin(r->neighbours), std::end(r->neighbours), kNoRib);
    return r;
}

// The ribs of a short run without sorting. When every side key occurs once
// or twice, the sorted sides pair up exactly the two sides of each key, the
// earlier side first, and the ribs come in ascending key order. Sets
// `handled` false, appending nothing, when a run does not qualify (more
// neighbours than the table covers, or a key occurring more often: a rim
// that passes a neighbour twice); AnyRunRibs handles those.
bool SmallRunRibs(FanWork& w, uint32_t first, uint32_t end, bool& handled) {
    handled = false;
    const NewTriangle* planned = w.planned.Data();
    const uint32_t triangles = end - first;
    if (triangles > kSmallRun || w.fanNeighbours.count > kSmallIds) return true;
    // The side seen first for each key, plus one; 0 while unseen.
    uint8_t seen[kSmallIds * kSmallIds] = {};
    // One spare place for the write made for every side.
    uint32_t pairKey[3 * kSmallRun / 2 + 1];
    uint16_t pairA[3 * kSmallRun / 2 + 1], pairB[3 * kSmallRun / 2 + 1];
    uint32_t pairs = 0;
    for (uint32_t k = 0; k < triangles; ++k) {
        const NewTriangle& t = planned[first + k];
        for (uint32_t i = 0; i < 3; ++i) {
            const uint32_t j = 3 * k + i;  // the side's place in (triangle, side) order
            uint32_t u = t.corners[i], v = t.corners[i == 2 ? 0 : i + 1];
            uint32_t lo = std::min(u, v), hi = std::max(u, v);
            if (hi >= kSmallIds) return true;
            uint8_t& at = seen[lo * kSmallIds + hi];
            const uint8_t before = at;
            if (before == 0xFF) return true;  // a third side with this key
            // Written without a branch on whether this is the key's first or
            // second side (an even guess): a pair is recorded at `pairs`
            // every time and kept only for a second side.
            const bool second = before != 0;
            at = second ? 0xFF : static_cast<uint8_t>(j + 1);
            pairKey[pairs] = lo * 65536u + hi;
            pairA[pairs] = static_cast<uint16_t>(first + (before - 1) / 3);
            pairB[pairs] = static_cast<uint16_t>(first + k);
            pairs += second;
        }
    }
    // The ribs in ascending key order (the keys of the pairs differ).
    for (uint32_t p = 1; p < pairs; ++p) {
        const uint32_t key = pairKey[p];
        const uint16_t a = pairA[p], b = pairB[p];
        uint32_t q = p;
        for (; q > 0 && pairKey[q - 1] > key; --q) {
            pairKey[q] = pairKey[q - 1], pairA[q] = pairA[q - 1], pairB[q] = pairB[q - 1];
        }
        pairKey[q] = key, pairA[q] = a, pairB[q] = b;
    }
    handled = true;
    for (uint32_t p = 0; p < pairs; ++p)
        if (!NewRib(w, pairKey[p], pairA[p], pairB[p])) return false;

    // Each triangle's ribs in ascending rib order, as sorting (triangle, rib)
    // lists them; each side makes at most one rib, so a triangle has at most
    // three.
    Rib* ribs = w.ribs.Data();
    uint16_t of[kSmallRun][3];
    uint32_t count[kSmallRun] = {};
    for (uint32_t r = 0; r < pairs; ++r)
        for (uint16_t t : {pairA[r], pairB[r]})
            of[t - first][count[t - first]++] = static_cast<uint16_t>(r);
    for (uint32_t t = 0; t < triangles; ++t) {
        if (count[t] == 2) {
            Link(ribs[of[t][0]], of[t][0], ribs[of[t][1]], of[t][1]);
        } else if (count[t] == 3) {
            for (uint32_t k = 0; k < 3; ++k)
                Link(ribs[of[t][k]], of[t][k], ribs[of[t][(k + 1) % 3]], of[t][(k + 1) % 3]);
        }
    }
    return true;
}

bool FlipAll(FanWork& w, Run& run) {
    std::make_heap(w.ribHeap.begin(), w.ribHeap.end(), RibHeapLess{});
    w.flipCounter = 0;
    while (w.ribHeap.count > 0) {
        std::pop_heap(w.ribHeap.begin(), w.ribHeap.end(), RibHeapLess{});
        RibCandidate top = w.ribHeap[w.ribHeap.count - 1];
        w.ribHeap.count -= 1;
        if (!Flip(run, top.rib)) return false;
        // Flip stamps are 16-bit; a hole never needs that many flips, but the
        // counter must not wrap and revive invalidated ribs.
        if (w.flipCounter >= 0xFFFE) break;
    }
    return true;
}

bool OptimiseRun(Model& m, FanWork& w, uint32_t first, uint32_t end, PlannedErrors* errors) {
    if (end - first < 2) {
        if (errors && first < end) {
            const NewTriangle& t = w.planned[first];
            const FanCoord* c = w.fanCoords.Data();
            errors->value[first] = PlaneError(c[w.fanNeighbours.Count()], c[t.corners[0]],
                                              c[t.corners[1]], c[t.corners[2]]);
        }
        return true;
    }
    w.ribs.count = 0;
    w.ribEnds.count = 0;
    w.ribHeap.count = 0;

    bool handled;
    if (!SmallRunRibs(w, first, end, handled) || (!handled && !AnyRunRibs(w, first, end)))
        return false;
    Rib* ribs = w.ribs.Data();
    const uint32_t ribCount = w.ribs.count;

    Run run(m, w, first, end);
    for (uint32_t r = 0; r < ribCount; ++r) {
        float gain = Gain(run, ribs[r]);
        if (gain > 0 && !PushRib(w, gain, r)) return false;
    }
    if (w.ribHeap.count > 0 && !FlipAll(w, run)) return false;
    if (errors) std::copy(run.error, run.error + run.cached, errors->value + first);
    return true;
}

}  // namespace

bool OptimiseFan(Model& m, FanWork& w) {
    return OptimiseFan(m, w, nullptr);
}

bool OptimiseFan(Model& m, FanWork& w, PlannedErrors* errors) {
    uint32_t n = w.planned.Count();
    // Every run's errors are kept when the whole plan fits the record.
    if (errors) errors->count = 0;
    if (n > kKnownErrors) errors = nullptr;
    uint32_t start = 0;
    for (uint32_t i = 1; i <= n; ++i) {
        if (i == n || w.planned[i].subRing != w.planned[start].subRing) {
            if (!OptimiseRun(m, w, start, i, errors)) return false;
            start = i;
        }
    }
    if (errors) errors->count = n;
    return true;
}

}  // namespace mevix
