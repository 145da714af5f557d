// The error a removal would cause.
//
// E is the mean over the planned triangles of the squared distance of the
// removed point P from each triangle's plane, weighted by half the triangle's
// mean squared side length; each virtual edge (an open border closed, or a
// seam chord) adds half the fourth power of P's distance from that edge's
// line. The sum is made scale-free by L^(2x), L being the root mean squared
// distance between the neighbours and x the run's cost exponent; for a point
// on a sharp crease, the distance between its two crease neighbours (see
// CreaseScale).
#include <algorithm>
#include <cmath>

#include "engine/fan/vertex_fan.h"
#include "engine/reduce/plane_error.h"
#include "engine/reduce/reduce.h"

namespace mevix {

namespace {

// The scale of a point on a sharp crease: the squared distance between its
// two crease neighbours, or 0 when the point is not on one.
//
// A spoke is sharp when the two fan triangles on either side of it meet at
// more than the shape's crease angle; a point with exactly two sharp spokes
// lies on a crease line (with more, on a corner where creases meet). Its
// size is the crease's own step. The mean over all neighbour pairs would
// misjudge it: flat faces of CAD models are triangulated between their
// boundary vertices only, so a point on the crease around such a face has
// neighbours across the whole face, and L grew with the face, not with the
// crease. Its removal then looked cheap by that factor (to the power 2x) and
// cut the curved crease into long chords while the rest of the surface kept
// its detail. Points with no sharp spoke, every point of a smooth region,
// keep the mean, and so does a crease point whose mean is the smaller.
double CreaseScale(const Model& m, const FanWork& w, const FanCoord& p) {
    const uint32_t shape = m.triangles[w.fanTriangles[0]].Shape();
    const double crease = shape < m.shapes.Count() ? m.shapes[shape].creaseAngle : 0.0;
    // Without a crease angle every edge is a crease, and with one of pi or
    // more none is; either way no edge stands out.
    if (!(crease > 0) || crease >= 3.14159265358979323846) return 0;
    const double limit = std::cos(crease);

    const FanCoord* c = w.fanCoords.Data();
    const uint32_t neighbours = w.fanNeighbours.Count();
    uint32_t sharp[2];
    uint32_t count = 0;
    for (uint32_t k = 0; k < neighbours; ++k) {
        const FanNeighbour& nb = w.fanNeighbours[k];
        if (nb.RealCount() != 2 || nb.ListedCount() < 2) continue;
        // The spoke's triangles are (P, k, y) and (P, z, k) for its two rim
        // edges k -> y and k -> z, whichever is which: with s = k - P their
        // normals are s x (y - P) and -(s x (z - P)).
        const FanCoord& y = c[w.fanEdges[nb.edges[0]].toId];
        const FanCoord& z = c[w.fanEdges[nb.edges[1]].toId];
        const double sx = c[k].x - p.x, sy = c[k].y - p.y, sz = c[k].z - p.z;
        const double ux = y.x - p.x, uy = y.y - p.y, uz = y.z - p.z;
        const double vx = z.x - p.x, vy = z.y - p.y, vz = z.z - p.z;
        const double ax = sy * uz - sz * uy, ay = sz * ux - sx * uz, az = sx * uy - sy * ux;
        const double bx = sy * vz - sz * vy, by = sz * vx - sx * vz, bz = sx * vy - sy * vx;
        const double a2 = ax * ax + ay * ay + az * az, b2 = bx * bx + by * by + bz * bz;
        if (!(a2 > 0) || !(b2 > 0)) continue;
        if (-(ax * bx + ay * by + az * bz) >= limit * std::sqrt(a2 * b2)) continue;
        if (count == 2) return 0;
        sharp[count++] = k;
    }
    if (count != 2) return 0;
    const FanCoord& u = c[sharp[0]];
    const FanCoord& v = c[sharp[1]];
    return (u.x - v.x) * (u.x - v.x) + (u.y - v.y) * (u.y - v.y) + (u.z - v.z) * (u.z - v.z);
}

}  // namespace

double FanCost(Model& m, FanWork& w) {
    return FanCost(m, w, nullptr);
}

double FanCost(Model& m, FanWork& w, const PlannedErrors* errors) {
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
    // Only ever smaller: where the neighbours lie about as far as the crease
    // neighbours (an evenly meshed model) the mean stays, so the mend can
    // only make a crease point dearer, never cheaper.
    if (const double crease = CreaseScale(m, w, p); crease > 0 && crease < l2) l2 = crease;
    if (!(l2 > 0)) return e;     // all neighbours at one position
    return e / std::pow(l2, x);  // L^(2x) = (L^2)^x
}

}  // namespace mevix
