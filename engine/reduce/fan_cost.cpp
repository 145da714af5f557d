// The error a removal would cause.
//
// E is the mean over the planned triangles of the squared distance of the
// removed point P from each triangle's plane, weighted by half the triangle's
// mean squared side length; each virtual edge (an open border closed, or a
// seam chord) adds half the fourth power of P's distance from that edge's
// line. The sum is made scale-free by L^(2x), L being the root mean squared
// distance between the neighbours and x the run's cost exponent.
#include <cmath>

#include "engine/fan/vertex_fan.h"
#include "engine/reduce/plane_error.h"
#include "engine/reduce/reduce.h"

namespace mevix {

double FanCost(Model& m, FanWork& w) {
    return FanCost(m, w, nullptr);
}

double FanCost(Model&, FanWork& w, const PlannedErrors* errors) {
    uint32_t neighbours = w.fanNeighbours.Count();
    const FanCoord& p = w.fanCoords[neighbours];

    double e = 0;
    uint32_t planned = w.planned.Count();
    if (errors && errors->count == planned) {
        for (uint32_t k = 0; k < planned; ++k) e += errors->value[k];
    } else {
        for (uint32_t k = 0; k < planned; ++k) {
            const NewTriangle& t = w.planned[k];
            e += PlaneError(p, w.fanCoords[t.corners[0]], w.fanCoords[t.corners[1]],
                            w.fanCoords[t.corners[2]]);
        }
    }
    if (planned) e /= planned;

    uint32_t edges = w.fanEdges.Count();
    for (uint32_t i = 0; i < edges; ++i) {
        const FanEdge& edge = w.fanEdges[i];
        if (!(edge.kind & (kEdgeBoundary | kEdgeSeamChord))) continue;
        const FanCoord& u = w.fanCoords[edge.fromId];
        const FanCoord& v = w.fanCoords[edge.toId];
        double dx = v.x - u.x, dy = v.y - u.y, dz = v.z - u.z;
        double len2 = dx * dx + dy * dy + dz * dz;
        if (len2 == 0) continue;  // no line to measure from
        double px = p.x - u.x, py = p.y - u.y, pz = p.z - u.z;
        double cx = dy * pz - dz * py, cy = dz * px - dx * pz, cz = dx * py - dy * px;
        double d2 = (cx * cx + cy * cy + cz * cz) / len2;
        // The fourth power of P's distance from the edge's line is a length
        // to the fourth like the plane term, so an open border and a bend
        // compare; each virtual edge is listed both ways, so each way adds
        // half.
        e += 0.5 * d2 * d2;
    }

    // See kDefaultCostExponent for why the scale is only partly taken off.
    double x = w.settings.costExponent;
    if (x == 0) return e;
    // Mean squared distance over all neighbour pairs, from sums: for k points
    // the pair sum of |a - b|^2 is k * sum |a|^2 - |sum a|^2. Coordinates are
    // taken relative to P so the sums stay small and do not cancel.
    if (neighbours < 2) return e;
    double sx = 0, sy = 0, sz = 0, s2 = 0;
    for (uint32_t k = 0; k < neighbours; ++k) {
        const FanCoord& c = w.fanCoords[k];
        double cx = c.x - p.x, cy = c.y - p.y, cz = c.z - p.z;
        sx += cx, sy += cy, sz += cz;
        s2 += cx * cx + cy * cy + cz * cz;
    }
    double pairs = neighbours * (neighbours - 1) / 2.0;
    double pairSum = neighbours * s2 - (sx * sx + sy * sy + sz * sz);
    double l2 = pairSum / pairs;
    if (!(l2 > 0)) return e;     // all neighbours at one position
    return e / std::pow(l2, x);  // L^(2x) = (L^2)^x
}

}  // namespace mevix
