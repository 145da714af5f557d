// Hole filling by ear clipping of the fan's rim.
//
// The rim neighbours are walked into a ring oriented like the fan's triangles,
// then ears are cut off one by one, the sharpest valid ear first. A fan split
// by a seam chord is filled as two rings that share the chord, so that no new
// triangle crosses the seam. Finally every planned corner gets texture
// coordinates and, on a split fan, each ring takes the shape of the old
// triangles on its side.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "engine/fan/vertex_fan.h"
#include "engine/reduce/reduce.h"

namespace mevix {

namespace {

struct V3 {
    double x, y, z;
};
inline V3 Sub(const FanCoord& a, const FanCoord& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline V3 Cross(const V3& a, const V3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Dot(const V3& a, const V3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline double Len(const V3& a) {
    return std::sqrt(Dot(a, a));
}

// The ear priority is the turning angle at the ring node, plus pi for a
// convex ear that leaves the removed point outside its triangle, so those go
// first. Only the order of priorities matters, so the angle acos(c) is stood
// in for by 1 - c, which orders the same way (both fall as c rises, and both
// span their range exactly once), and the bonus of pi by the full range 2.
constexpr float kTurnBack = 2.0f;  // 1 - c for a rim that folds back: "pi"

// One ring edge, from a node to its next: the vector between their
// positions, its length, and twice the area of the triangle it spans with
// the removed point P, |(to - from) x (P - to)|. The priorities at both ends
// of an edge use these, computed the same way for either end, so each edge
// is worked out once per change of the ring instead of once per priority.
struct RingEdge {
    V3 d;
    double length;
    double spoke;
};

// Rings longer than this are rare; their further nodes work out their edges
// at each priority.
constexpr uint32_t kCachedRingEdges = 64;

struct EarGeometry {
    const RingNode* ring;
    const FanCoord* coords;
    const FanCoord* p;
    uint32_t cached;
    RingEdge out[kCachedRingEdges];  // by node: the edge to its next

    explicit EarGeometry(FanWork& w)
        : ring(w.ring.Data()),
          coords(w.fanCoords.Data()),
          p(&w.fanCoords[w.fanNeighbours.Count()]),
          cached(std::min(w.ring.Count(), kCachedRingEdges)) {
        for (uint32_t i = 0; i < cached; ++i) out[i] = Compute(static_cast<uint16_t>(i));
    }
    RingEdge Compute(uint16_t node) const {
        const FanCoord& from = coords[ring[node].localId];
        const FanCoord& to = coords[ring[ring[node].next].localId];
        RingEdge e;
        e.d = Sub(to, from);
        e.length = Len(e.d);
        e.spoke = Len(Cross(e.d, Sub(*p, to)));
        return e;
    }
    // The node's next has changed.
    void Update(uint16_t node) {
        if (node < cached) out[node] = Compute(node);
    }
    const RingEdge& Out(uint16_t node, RingEdge& scratch) const {
        if (node < cached) return out[node];
        scratch = Compute(node);
        return scratch;
    }
};

// The priority from the node's two ring edges, A -> B and B -> D.
inline float PriorityOf(const RingEdge& eu, const RingEdge& ew) {
    // Two distinct neighbours at one position: the angle is undefined, and
    // such an ear is as good to cut as one over coincident ids.
    if (eu.length < 1e-12 || ew.length < 1e-12) return kTurnBack;
    double c = std::clamp(Dot(eu.d, ew.d) / (eu.length * ew.length), -1.0, 1.0);
    double priority = 1.0 - c;
    // |(A, B, D)| < |(A, B, P)| + |(B, D, P)|, each twice a triangle's area
    // (added as a selection: the outcome is hard to guess).
    const bool convex = Len(Cross(eu.d, ew.d)) < eu.spoke + ew.spoke;
    priority += convex ? kTurnBack : 0.0;
    return static_cast<float>(priority);
}

inline bool SameIds(const RingNode* ring, const RingNode& n) {
    uint16_t a = ring[n.prev].localId, b = n.localId, d = ring[n.next].localId;
    return a == b || b == d || a == d;
}

float EarPriority(const EarGeometry& g, uint16_t node) {
    const RingNode& n = g.ring[node];
    if (SameIds(g.ring, n)) return kTurnBack;
    RingEdge su, sw;
    return PriorityOf(g.Out(n.prev, su), g.Out(node, sw));
}

// The same for a ring whose edges are all cached.
inline float CachedEarPriority(const EarGeometry& g, uint16_t node) {
    const RingNode& n = g.ring[node];
    if (SameIds(g.ring, n)) return kTurnBack;
    return PriorityOf(g.out[n.prev], g.out[node]);
}

struct EarLess {
    bool operator()(const EarEntry& a, const EarEntry& b) const {
        return a.priority < b.priority || (a.priority == b.priority && a.node < b.node);
    }
};

bool PushEar(FanWork& w, const EarGeometry& g, uint16_t node, uint16_t version) {
    EarEntry* e = w.earHeap.Append();
    if (!e) return false;
    e->priority = EarPriority(g, node);
    e->node = node;
    e->version = version;
    std::push_heap(w.earHeap.begin(), w.earHeap.end(), EarLess{});
    return true;
}

bool AppendNode(FanWork& w, uint16_t localId) {
    RingNode* n = w.ring.Append();
    if (!n) return false;
    n->localId = localId;
    n->prev = n->next = kNoNode;
    n->version = 0;
    return true;
}

// Walks the rim of an unsplit fan: real edges first, a virtual boundary edge
// only to close an open fan.
bool RimWalk(FanWork& w) {
    uint32_t neighbours = w.fanNeighbours.Count();
    int32_t r = -1;
    for (uint32_t k = 0; k < neighbours && r < 0; ++k) {
        const FanNeighbour& nb = w.fanNeighbours[k];
        for (uint32_t i = 0; i < nb.ListedCount(); ++i)
            if (!(w.fanEdges[nb.edges[i]].kind & kEdgeVisited)) {
                r = nb.edges[i];
                break;
            }
    }
    while (r >= 0) {
        FanEdge& e = w.fanEdges[static_cast<uint32_t>(r)];
        if (!AppendNode(w, e.fromId)) return false;
        e.kind |= kEdgeVisited;
        w.fanEdges[e.twin].kind |= kEdgeVisited;
        r = -1;
        if (e.toId >= neighbours) break;
        const FanNeighbour& nb = w.fanNeighbours[e.toId];
        for (uint32_t i = 0; i < nb.ListedCount(); ++i)
            if (!(w.fanEdges[nb.edges[i]].kind & kEdgeVisited)) {
                r = nb.edges[i];
                break;
            }
        // A ring can never hold more nodes than 16-bit links address.
        if (w.ring.Count() >= kNoNode) break;
    }
    return true;
}

// One side of a split fan: from a across the chord to b, then along the rim
// back to a. The visited bits left by side 0 send side 1 the other way.
bool SideRing(FanWork& w, uint32_t side, uint32_t chord) {
    w.ring.count = 0;
    w.earHeap.count = 0;
    uint32_t edgeCount = w.fanEdges.Count();
    for (uint32_t i = 0; i < edgeCount; ++i) {
        FanEdge& e = w.fanEdges[i];
        if (!(e.kind & kEdgeReal)) continue;
        if (side == 0)
            e.kind |= kEdgeSide;
        else
            e.kind &= ~kEdgeSide;
    }
    const uint16_t a = w.fanEdges[chord].fromId;
    uint16_t current = a;
    uint16_t next = w.fanEdges[chord].toId;
    uint32_t edge = chord;
    uint32_t neighbours = w.fanNeighbours.Count();
    while (next != kNoLocalId) {
        if (!AppendNode(w, current)) return false;
        FanEdge& e = w.fanEdges[edge];
        if (!(e.kind & kEdgeSeamChord)) {
            FanEdge& twin = w.fanEdges[e.twin];
            e.kind |= kEdgeVisited;
            twin.kind |= kEdgeVisited;
            if (side == 0) {
                e.kind &= ~kEdgeSide;
                twin.kind &= ~kEdgeSide;
            } else {
                e.kind |= kEdgeSide;
                twin.kind |= kEdgeSide;
            }
        }
        current = next;
        next = kNoLocalId;
        if (current >= neighbours || w.ring.Count() >= kNoNode) break;
        const FanNeighbour& nb = w.fanNeighbours[current];
        for (uint32_t i = 0; i < nb.ListedCount(); ++i) {
            const FanEdge& cand = w.fanEdges[nb.edges[i]];
            if (cand.fromId != a && !(cand.kind & kEdgeVisited)) {
                edge = nb.edges[i];
                next = cand.toId;
                break;
            }
        }
    }
    return true;
}

// Links the ring into a cycle and turns it to run like the fan's triangles.
void OrientRing(Model& m, FanWork& w, uint32_t side, bool split) {
    uint32_t n = w.ring.Count();
    for (uint32_t i = 0; i < n; ++i) {
        w.ring[i].prev = static_cast<uint16_t>(i == 0 ? n - 1 : i - 1);
        w.ring[i].next = static_cast<uint16_t>(i + 1 == n ? 0 : i + 1);
    }
    if (n <= 1) return;

    // Reference triangle: the first real edge on this side (any real edge
    // when unsplit), else the first edge.
    uint32_t edgeCount = w.fanEdges.Count();
    uint32_t ref = kNoFanTriangle;
    for (uint32_t i = 0; i < edgeCount && ref == kNoFanTriangle; ++i) {
        const FanEdge& e = w.fanEdges[i];
        if (!(e.kind & kEdgeReal)) continue;
        bool marker = (e.kind & kEdgeSide) != 0;
        if (!split || marker == (side != 0)) ref = e.triangle;
    }
    if (ref == kNoFanTriangle && edgeCount > 0) ref = w.fanEdges[0].triangle;
    if (ref == kNoFanTriangle || ref >= m.triangles.Count()) return;

    const Triangle& t = m.triangles[ref];
    int32_t centre = static_cast<int32_t>(w.fan.centre);
    int32_t x, y;
    if (t.point[0] == centre) {
        x = t.point[1], y = t.point[2];
    } else if (t.point[1] == centre) {
        x = t.point[2], y = t.point[0];
    } else {
        x = t.point[0], y = t.point[1];
    }
    for (uint32_t i = 0; i < n; ++i) {
        const RingNode& node = w.ring[i];
        int32_t p = static_cast<int32_t>(w.fanPoints[node.localId]);
        int32_t q = static_cast<int32_t>(w.fanPoints[w.ring[node.next].localId]);
        if (p == x && q == y) return;
        if (p == y && q == x) {
            for (uint32_t k = 0; k < n; ++k) std::swap(w.ring[k].prev, w.ring[k].next);
            return;
        }
    }
}

inline bool TwoLeft(const RingNode& n) {
    return n.prev == n.next;
}

// Cuts the ear at node `top` (its priority entry just taken): appends its
// triangle and tells whether its two neighbours are to be re-keyed.
inline bool CutEar(FanWork& w, RingNode* ring, EarGeometry& g, uint16_t top, uint32_t side,
                   bool& rekey) {
    rekey = false;
    RingNode& node = ring[top];
    uint16_t pv = node.prev, nx = node.next;
    if (TwoLeft(ring[pv]) || TwoLeft(ring[nx])) return true;
    ring[pv].next = nx;
    ring[nx].prev = pv;
    g.Update(pv);
    if (top != pv && top != nx && pv != nx) {
        NewTriangle* t = w.planned.Append();
        if (!t) return false;
        std::memset(t, 0, sizeof *t);
        t->shapeOverride = -1;
        t->subRing = static_cast<uint16_t>(side);
        t->corners[0] = ring[pv].localId;
        t->corners[1] = node.localId;
        t->corners[2] = ring[nx].localId;
    }
    rekey = !TwoLeft(ring[pv]) && !TwoLeft(ring[nx]);
    return true;
}

// Rings up to this many nodes (all of whose edges are cached) pick their
// next ear by a scan instead of the ear heap. Each node has exactly one entry
// in the heap that is not stale (its latest), so the heap's next valid entry
// is always the node with the largest (priority, node) among the nodes whose
// latest entry has not been taken; the scan picks the same node.
constexpr uint32_t kScannedRing = 16;
static_assert(kScannedRing <= kCachedRingEdges);

bool ClipSmallRing(FanWork& w, uint32_t side) {
    const uint32_t n = w.ring.Count();
    RingNode* ring = w.ring.Data();
    EarGeometry g(w);
    // Priorities are never negative; a node whose latest entry is taken
    // gets -1.
    constexpr float kTaken = -1.0f;
    float priority[kScannedRing];
    for (uint32_t i = 0; i < n; ++i) priority[i] = CachedEarPriority(g, static_cast<uint16_t>(i));
    w.earVersion = 1;
    for (;;) {
        // The largest priority, the later node among equals.
        int32_t best = -1;
        float bestPriority = -0.5f;
        for (uint32_t i = 0; i < n; ++i) {
            bool take = priority[i] >= bestPriority;
            best = take ? static_cast<int32_t>(i) : best;
            bestPriority = take ? priority[i] : bestPriority;
        }
        if (best < 0) return true;
        const uint16_t top = static_cast<uint16_t>(best);
        priority[top] = kTaken;
        bool rekey;
        if (!CutEar(w, ring, g, top, side, rekey)) return false;
        if (!rekey) continue;
        uint16_t version = static_cast<uint16_t>(w.earVersion);
        for (uint16_t k : {ring[top].prev, ring[top].next}) {
            ring[k].version = version;
            priority[k] = CachedEarPriority(g, k);
        }
        ++w.earVersion;
    }
}

bool ClipEars(FanWork& w, uint32_t side) {
    uint32_t n = w.ring.Count();
    w.earHeap.count = 0;
    if (n <= kScannedRing) return ClipSmallRing(w, side);
    EarGeometry g(w);
    for (uint32_t i = 0; i < n; ++i) {
        EarEntry* e = w.earHeap.Append();
        if (!e) return false;
        e->priority = EarPriority(g, static_cast<uint16_t>(i));
        e->node = static_cast<uint16_t>(i);
        e->version = 0;
    }
    std::make_heap(w.earHeap.begin(), w.earHeap.end(), EarLess{});
    w.earVersion = 1;
    RingNode* ring = w.ring.Data();
    while (w.earHeap.Count() > 0) {
        std::pop_heap(w.earHeap.begin(), w.earHeap.end(), EarLess{});
        EarEntry top = w.earHeap[w.earHeap.Count() - 1];
        w.earHeap.count -= 1;
        if (top.version < ring[top.node].version) continue;
        bool rekey;
        if (!CutEar(w, ring, g, top.node, side, rekey)) return false;
        if (!rekey) continue;
        uint16_t pv = ring[top.node].prev, nx = ring[top.node].next;
        uint16_t version = static_cast<uint16_t>(w.earVersion);
        ring[pv].version = version;
        if (!PushEar(w, g, pv, version)) return false;
        ring[nx].version = version;
        if (!PushEar(w, g, nx, version)) return false;
        ++w.earVersion;
    }
    return true;
}

void ClearVisited(FanWork& w) {
    uint32_t edgeCount = w.fanEdges.Count();
    for (uint32_t i = 0; i < edgeCount; ++i) w.fanEdges[i].kind &= ~kEdgeVisited;
}

// Texture coordinates of every planned corner and, on a split fan, the shape
// each ring takes from the old triangles on its side.
void AssignCornerData(Model& m, FanWork& w, int32_t chord) {
    // Without texture coordinates in the model every real edge carries
    // (0, 0), so every planned corner would get (0, 0), which it has from
    // the ear clipping; only a split fan's shapes remain to be set.
    if (chord < 0 && !(m.attributeFlags & kAttrTexCoords)) return;
    uint32_t plannedCount = w.planned.Count();
    for (uint32_t k = 0; k < plannedCount; ++k)
        for (auto& st : w.planned[k].st) st[0] = st[1] = kUnsetCoord;

    if (chord >= 0) {
        const uint16_t a = w.fanEdges[static_cast<uint32_t>(chord)].fromId;
        const uint16_t b = w.fanEdges[static_cast<uint32_t>(chord)].toId;
        uint32_t edgeCount = w.fanEdges.Count();
        for (uint32_t side = 0; side < 2; ++side) {
            ClearVisited(w);
            // The old rim edges of this side are the real edges between the
            // corners of its planned triangles.
            for (uint32_t k = 0; k < plannedCount; ++k) {
                const NewTriangle& t = w.planned[k];
                if (t.subRing != side) continue;
                for (int c = 0; c < 3; ++c) {
                    uint16_t e = t.corners[c], f = t.corners[(c + 1) % 3],
                             g = t.corners[(c + 2) % 3];
                    const FanNeighbour& nb = w.fanNeighbours[e];
                    for (uint32_t i = 0; i < nb.RealCount() && i < nb.ListedCount(); ++i) {
                        FanEdge& edge = w.fanEdges[nb.edges[i]];
                        if ((edge.kind & kEdgeReal) && (edge.toId == f || edge.toId == g))
                            edge.kind |= kEdgeVisited;
                    }
                }
            }
            int32_t r = -1, s = -1;
            for (uint32_t i = 0; i < edgeCount; ++i) {
                const FanEdge& e = w.fanEdges[i];
                if (!(e.kind & kEdgeReal) || !(e.kind & kEdgeVisited)) continue;
                if (e.fromId == a) r = static_cast<int32_t>(i);
                if (e.fromId == b) s = static_cast<int32_t>(i);
            }
            if (r < 0 || s < 0) continue;
            const FanEdge& er = w.fanEdges[static_cast<uint32_t>(r)];
            const FanEdge& es = w.fanEdges[static_cast<uint32_t>(s)];
            int32_t shape = static_cast<int32_t>(m.triangles[er.triangle].Shape());
            for (uint32_t k = 0; k < plannedCount; ++k) {
                NewTriangle& t = w.planned[k];
                if (t.subRing != side) continue;
                t.shapeOverride = shape;
                for (int c = 0; c < 3; ++c) {
                    if (t.corners[c] == a) t.st[c][0] = er.st[0], t.st[c][1] = er.st[1];
                    if (t.corners[c] == b) t.st[c][0] = es.st[0], t.st[c][1] = es.st[1];
                }
            }
        }
    }

    // Anything still unset takes the coordinates of the neighbour's last real
    // edge (its real edges come first, in ascending triangle order).
    for (uint32_t k = 0; k < plannedCount; ++k) {
        NewTriangle& t = w.planned[k];
        for (int c = 0; c < 3; ++c) {
            if (t.st[c][0] != kUnsetCoord && t.st[c][1] != kUnsetCoord) continue;
            const FanNeighbour& nb = w.fanNeighbours[t.corners[c]];
            uint32_t real = std::min(nb.RealCount(), nb.ListedCount());
            if (real == 0) {
                t.st[c][0] = t.st[c][1] = 0;
                continue;
            }
            const FanEdge& e = w.fanEdges[nb.edges[real - 1]];
            t.st[c][0] = e.st[0];
            t.st[c][1] = e.st[1];
        }
    }
}

}  // namespace

bool TriangulateFan(Model& m, FanWork& w) {
    FanSummary& summary = w.fan.summary;
    if (!(summary.flags & kFanManifold)) return true;
    w.ring.count = 0;
    w.earHeap.count = 0;
    int32_t chord = -1;
    if (summary.flags & kFanSplit) {
        uint32_t edgeCount = w.fanEdges.Count();
        for (uint32_t i = 0; i < edgeCount && chord < 0; ++i)
            if (w.fanEdges[i].kind & kEdgeSeamChord) chord = static_cast<int32_t>(i);
    }
    if (chord >= 0) {
        for (uint32_t side = 0; side < 2; ++side) {
            w.subRing = side;
            if (!SideRing(w, side, static_cast<uint32_t>(chord))) return false;
            OrientRing(m, w, side, true);
            if (!ClipEars(w, side)) return false;
        }
        summary.flags |= kFanSplitDone;
    } else {
        if (!RimWalk(w)) return false;
        w.subRing = 0;
        OrientRing(m, w, 0, false);
        if (!ClipEars(w, 0)) return false;
    }
    AssignCornerData(m, w, chord);
    return true;
}

}  // namespace mevix
