// Splitting a fan at its seams: when exactly two rim neighbours are seams,
// the hole left by the centre is filled as two halves, one on each side of a
// virtual chord between them, so that no new triangle spans two materials or
// two texture charts.
#include <cfloat>

#include "engine/fan/vertex_fan.h"
#include "engine/memory/messages.h"

namespace mevix {

bool SplitAtSeam(FanArrays& w) {
    FanSummary& s = w.fan.summary;
    if (!(s.flags & kFanManifold)) return true;
    if (s.materialSeams != 2 && s.textureSeams != 2) return true;
    // A texture split takes precedence over a material split.
    uint32_t a = s.materialSeamIds[0], b = s.materialSeamIds[1];
    if (s.textureSeams == 2) {
        a = s.textureSeamIds[0];
        b = s.textureSeamIds[1];
    }
    if (a == kNoLocalId || b == kNoLocalId) return true;
    const uint32_t n = w.fanNeighbours.count;
    if (a >= n || b >= n) return SetError(nullptr, kMsgReducePointIndex);
    if (a == b) return true;

    const FanEdge* edges = w.fanEdges.Data();
    const uint32_t edgeCount = w.fanEdges.count;
    if (!(s.flags & kFanClosed)) {
        for (uint32_t i = 0; i < edgeCount; ++i) {
            if (!(edges[i].kind & kEdgeBoundary)) continue;
            if ((edges[i].fromId == a && edges[i].toId == b) ||
                (edges[i].fromId == b && edges[i].toId == a))
                return true;
        }
    }
    // Seams next to each other on the rim already split the fan.
    for (uint32_t i = 0; i < edgeCount; ++i)
        if (edges[i].fromId == a && edges[i].toId == b) return true;

    // The chord's texture coordinates are unset: the largest float marks them.
    if (!AppendVirtualPair(w, kEdgeSeamChord, static_cast<uint16_t>(a), static_cast<uint16_t>(b),
                           FLT_MAX))
        return false;
    s.flags |= kFanSplit;
    return true;
}

}  // namespace mevix
