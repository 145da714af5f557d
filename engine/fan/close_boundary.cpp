// Closing an open fan: the two border neighbours of a fan whose triangles
// form one open run are joined by a pair of virtual edges, so that the rim
// becomes a closed ring the hole filling can walk.
#include "engine/fan/vertex_fan.h"

namespace mevix {

namespace {

FanEdge VirtualEdge(FanArrays& w, uint32_t kind, uint16_t from, uint16_t to, uint16_t twin,
                    float st) {
    FanEdge e{};
    e.kind = kind;
    e.twin = twin;
    e.fromId = from;
    e.toId = to;
    e.slot = kNoSlot;
    e.point = w.fanPoints[from];
    e.triangle = kNoFanTriangle;
    e.st[0] = e.st[1] = st;
    return e;
}

void List(FanNeighbour& nb, uint32_t edge) {
    nb.edges[nb.ListedCount()] = static_cast<uint16_t>(edge);
    nb.SetCounts(nb.RealCount(), nb.ListedCount() + 1);
}

}  // namespace

bool AppendVirtualPair(FanArrays& w, uint32_t kind, uint16_t a, uint16_t b, float st) {
    // Only a branching neighbour, whose fan is non-manifold, can have a full
    // list; such a fan is never triangulated, so the pair is left out.
    if (w.fanNeighbours[a].ListedCount() >= kFanListSize ||
        w.fanNeighbours[b].ListedCount() >= kFanListSize)
        return true;
    uint32_t e1 = w.fanEdges.count, e2 = e1 + 1;
    if (!w.fanEdges.PushBack(VirtualEdge(w, kind, a, b, static_cast<uint16_t>(e2), st)) ||
        !w.fanEdges.PushBack(VirtualEdge(w, kind, b, a, static_cast<uint16_t>(e1), st)))
        return false;
    List(w.fanNeighbours[a], e1);
    List(w.fanNeighbours[b], e2);
    return true;
}

bool CloseBoundary(FanArrays& w) {
    const uint32_t n = w.fanNeighbours.count;
    uint32_t border[2] = {0, 0};
    uint32_t borders = 0;
    for (uint32_t x = 0; x < n; ++x) {
        if (w.fanNeighbours[x].RealCount() != 1) continue;
        if (borders < 2) border[borders] = x;
        ++borders;
    }
    if (borders != 2) return true;
    return AppendVirtualPair(w, kEdgeBoundary, static_cast<uint16_t>(border[0]),
                             static_cast<uint16_t>(border[1]), 0.0f);
}

}  // namespace mevix
