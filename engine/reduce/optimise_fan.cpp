// The Advanced method: greedy diagonal flips inside the planned filling.
//
// Every inner diagonal (rib) of a run of planned triangles is a candidate
// flip; its gain is how much the plane error of its two triangles drops when
// the quad they form is split along the other diagonal. Ribs are popped by
// gain and flipped; a flip invalidates the ribs that share its triangles and
// re-creates them under new indices instead of updating anything in place.
#include <algorithm>
#include <cfloat>

#include "engine/memory/messages.h"
#include "engine/reduce/plane_error.h"
#include "engine/reduce/reduce.h"
#include "engine/reduce/vertex_fan.h"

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

double TriangleError(Model& m, const FanCoord& p, uint16_t a, uint16_t b, uint16_t c) {
    return PlaneError(p, m.fanCoords[a], m.fanCoords[b], m.fanCoords[c]);
}

// The plane error of each planned triangle of the run being optimised. A
// gain needs the errors of the rib's two triangles as they stand, and they
// only change when a flip rewrites them, so each is computed once per
// change instead of once per gain. Runs longer than the cache are rare;
// their further triangles are computed at each gain.
constexpr uint32_t kCachedErrors = 64;

struct RunErrors {
    uint32_t first = 0;
    uint32_t count = 0;
    double value[kCachedErrors];

    double Of(Model& m, const FanCoord& p, uint32_t k) const {
        if (k - first < count) return value[k - first];
        const NewTriangle& t = m.planned[k];
        return TriangleError(m, p, t.corners[0], t.corners[1], t.corners[2]);
    }
    void Update(Model& m, const FanCoord& p, uint32_t k) {
        if (k - first >= count) return;
        const NewTriangle& t = m.planned[k];
        value[k - first] = TriangleError(m, p, t.corners[0], t.corners[1], t.corners[2]);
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

float Gain(Model& m, const RunErrors& errors, const Rib& r) {
    const FanCoord& p = m.fanCoords[m.fanNeighbours.Count()];
    const NewTriangle& a = m.planned[r.triangles[0]];
    const NewTriangle& b = m.planned[r.triangles[1]];
    uint16_t oa = Opposite(a, r.ends[0], r.ends[1]);
    uint16_t ob = Opposite(b, r.ends[0], r.ends[1]);
    if (oa == kNoLocalId || ob == kNoLocalId) return -FLT_MAX;
    double before = errors.Of(m, p, r.triangles[0]) + errors.Of(m, p, r.triangles[1]);
    double after = TriangleError(m, p, oa, ob, r.ends[0]) + TriangleError(m, p, oa, ob, r.ends[1]);
    return static_cast<float>(before - after);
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

int CornerIndex(const NewTriangle& t, uint16_t id) {
    for (int i = 0; i < 3; ++i)
        if (t.corners[i] == id) return i;
    return -1;
}

bool Flip(Model& m, RunErrors& errors, uint32_t ribIndex) {
    Rib r = m.ribs[ribIndex];
    if (r.validUntil <= m.flipCounter) return true;
    uint16_t ta = r.triangles[0], tb = r.triangles[1];
    NewTriangle a = m.planned[ta], b = m.planned[tb];
    // A re-created rib can outlive a change of its triangles; flip only a rib
    // that still separates two triangles and still gains.
    if (ta == tb || !HasCorner(a, r.ends[0]) || !HasCorner(a, r.ends[1]) ||
        !HasCorner(b, r.ends[0]) || !HasCorner(b, r.ends[1]) || !(Gain(m, errors, r) > 0))
        return true;

    uint16_t counter = m.flipCounter;
    for (uint16_t i = 0; i < (r.neighbourCount & 7u) && i < 4; ++i) {
        Rib& n = m.ribs[r.neighbours[i]];
        if (n.validUntil > counter) n.validUntil = static_cast<uint16_t>(counter + 1);
    }
    m.ribs[ribIndex].validUntil = static_cast<uint16_t>(counter + 1);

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
    m.planned[ta] = a;
    m.planned[tb] = b;
    const FanCoord& p = m.fanCoords[m.fanNeighbours.Count()];
    errors.Update(m, p, ta);
    errors.Update(m, p, tb);

    uint32_t firstNew = m.ribs.Count();
    for (uint16_t i = 0; i < (r.neighbourCount & 7u) && i < 4; ++i) {
        Rib n = m.ribs[r.neighbours[i]];
        for (uint16_t& slot : n.triangles) {
            if (slot != ta && slot != tb) continue;
            slot = (HasCorner(a, n.ends[0]) && HasCorner(a, n.ends[1])) ? ta : tb;
        }
        uint16_t kept[4] = {kNoRib, kNoRib, kNoRib, kNoRib};
        uint16_t count = 0;
        for (uint16_t j = 0; j < (n.neighbourCount & 7u) && j < 4; ++j)
            if (n.neighbours[j] != ribIndex) kept[count++] = n.neighbours[j];
        std::copy(kept, kept + 4, n.neighbours);
        n.neighbourCount = count;
        if (m.recreatedRibsFlip) n.validUntil = 0xFFFF;
        if (!m.ribs.PushBack(n)) return false;
    }
    ++m.flipCounter;
    for (uint32_t i = firstNew; i < m.ribs.Count(); ++i) {
        float gain = Gain(m, errors, m.ribs[i]);
        if (gain > 0) {
            if (!m.ribHeap.PushBack(RibCandidate{gain, i})) return false;
            std::push_heap(m.ribHeap.begin(), m.ribHeap.end(), RibHeapLess{});
        }
    }
    return true;
}

bool OptimiseRun(Model& m, uint32_t first, uint32_t end) {
    if (end - first < 2) return true;
    m.ribs.count = 0;
    m.ribEnds.count = 0;
    m.ribHeap.count = 0;

    for (uint32_t k = first; k < end; ++k) {
        const NewTriangle& t = m.planned[k];
        for (int i = 0; i < 3; ++i) {
            uint32_t u = t.corners[i], v = t.corners[(i + 1) % 3];
            uint32_t key = std::min(u, v) * 65536u + std::max(u, v);
            if (!m.ribEnds.PushBack(RibEnd{key, k})) return false;
        }
    }
    auto byKey = [](const RibEnd& a, const RibEnd& b) {
        return a.key < b.key || (a.key == b.key && a.index < b.index);
    };
    std::sort(m.ribEnds.begin(), m.ribEnds.end(), byKey);
    uint32_t pairs = m.ribEnds.Count();
    for (uint32_t i = 0; i + 1 < pairs; ++i) {
        const RibEnd& x = m.ribEnds[i];
        const RibEnd& y = m.ribEnds[i + 1];
        if (x.key != y.key) continue;
        Rib r{};
        r.validUntil = 0xFFFF;
        r.ends[0] = static_cast<uint16_t>(x.key >> 16);
        r.ends[1] = static_cast<uint16_t>(x.key & 0xFFFFu);
        r.triangles[0] = static_cast<uint16_t>(x.index);
        r.triangles[1] = static_cast<uint16_t>(y.index);
        std::fill(std::begin(r.neighbours), std::end(r.neighbours), kNoRib);
        if (!m.ribs.PushBack(r)) return false;
    }

    // Ribs of one triangle are each other's neighbours.
    m.ribEnds.count = 0;
    uint32_t ribCount = m.ribs.Count();
    for (uint32_t r = 0; r < ribCount; ++r) {
        if (!m.ribEnds.PushBack(RibEnd{m.ribs[r].triangles[0], r}) ||
            !m.ribEnds.PushBack(RibEnd{m.ribs[r].triangles[1], r}))
            return false;
    }
    std::sort(m.ribEnds.begin(), m.ribEnds.end(), byKey);
    pairs = m.ribEnds.Count();
    for (uint32_t i = 0; i < pairs;) {
        uint32_t j = i;
        while (j < pairs && m.ribEnds[j].key == m.ribEnds[i].key) ++j;
        uint32_t run = j - i;
        if (run == 2) {
            uint16_t a = static_cast<uint16_t>(m.ribEnds[i].index);
            uint16_t b = static_cast<uint16_t>(m.ribEnds[i + 1].index);
            Link(m.ribs[a], a, m.ribs[b], b);
        } else if (run == 3) {
            for (uint32_t k = 0; k < 3; ++k) {
                uint16_t a = static_cast<uint16_t>(m.ribEnds[i + k].index);
                uint16_t b = static_cast<uint16_t>(m.ribEnds[i + (k + 1) % 3].index);
                Link(m.ribs[a], a, m.ribs[b], b);
            }
        }
        i = j;
    }

    RunErrors errors;
    errors.first = first;
    errors.count = std::min(end - first, kCachedErrors);
    const FanCoord& p = m.fanCoords[m.fanNeighbours.Count()];
    for (uint32_t k = first; k < first + errors.count; ++k) errors.Update(m, p, k);

    for (uint32_t r = 0; r < ribCount; ++r) {
        float gain = Gain(m, errors, m.ribs[r]);
        if (gain > 0 && !m.ribHeap.PushBack(RibCandidate{gain, r})) return false;
    }
    if (m.ribHeap.Count() == 0) return true;
    std::make_heap(m.ribHeap.begin(), m.ribHeap.end(), RibHeapLess{});
    m.flipCounter = 0;
    while (m.ribHeap.Count() > 0) {
        std::pop_heap(m.ribHeap.begin(), m.ribHeap.end(), RibHeapLess{});
        RibCandidate top = m.ribHeap[m.ribHeap.Count() - 1];
        m.ribHeap.count -= 1;
        if (!Flip(m, errors, top.rib)) return false;
        // Flip stamps are 16-bit; a hole never needs that many flips, but the
        // counter must not wrap and revive invalidated ribs.
        if (m.flipCounter >= 0xFFFE) break;
    }
    return true;
}

}  // namespace

bool OptimiseFan(Model& m) {
    uint32_t n = m.planned.Count();
    uint32_t start = 0;
    for (uint32_t i = 1; i <= n; ++i) {
        if (i == n || m.planned[i].subRing != m.planned[start].subRing) {
            if (!OptimiseRun(m, start, i)) return false;
            start = i;
        }
    }
    return true;
}

}  // namespace mevix
