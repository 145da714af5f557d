// Whether a planned filling would turn a face over.
//
// Ear clipping picks the sharpest ear of the rim even where the rim, seen
// from the surface, bends back on itself (a concave stretch of a border, a
// ring far from planar), and the cost cannot see what follows: a triangle
// folded flat against its neighbour lies in their common plane, so its plane
// error is as small as a good one's. Such a fold shows as a dark crease or a
// hole in the shading, so a filling that makes one is not carried out.
//
// A planned triangle is checked across each of its edges:
// - along a rim edge (a, b) it takes the place of the old fan triangle
//   (P, a, b), which is that triangle with P moved to the planned third
//   corner; it must not face against it;
// - beyond a rim edge lies the triangle outside the fan that shared the edge
//   with the old one; the two must not be folded against each other. That
//   triangle has to be found in the model (records far apart in memory), so
//   this check is left for the removal itself (PlanFoldsOutside), which
//   skips a point that fails it: the same levels as refusing it at scoring,
//   for a fraction of the lookups, since most points are scored several
//   times for every time one is removed;
// - along an edge inside the filling, likewise with the planned triangle on
//   its other side.
// And a triangle without area has no side to face at all.
#include <algorithm>
#include <cmath>

#include "engine/fan/vertex_fan.h"
#include "engine/reduce/plane_error.h"
#include "engine/reduce/reduce.h"

namespace mevix {

namespace {

// Faces meeting at an edge are folded when their normals are more than 160
// degrees apart, short of the 180 of two faces lying flat on each other:
// near that limit the shading is as dark, and the rounding of positions to
// their steps may still push a face a few degrees over.
const double kFoldCos = std::cos(160.0 * 3.14159265358979323846 / 180.0);

// Whether two faces meet folded: their normals turned beyond the limit.
inline bool Folded(const Vec3& a, const Vec3& b) {
    const double lengths = std::sqrt(Dot(a, a) * Dot(b, b));
    return Dot(a, b) < kFoldCos * lengths;
}

// A triangle whose height over its longest side is under one quantization
// step (1/100 in fan units) has no area at the precision positions are kept
// in: its corners may lie exactly on one line once written out, and its
// normal is noise. That takes in the three points on one line that double
// precision gives a tiny normal rather than none (fan coordinates, steps
// divided by 100, are not exact). |n| is twice the area, so the height is
// |n| / longest.
inline bool WithoutArea(const Vec3& n, const FanCoord& a, const FanCoord& b, const FanCoord& c) {
    auto length2 = [](const FanCoord& u, const FanCoord& v) {
        const double x = v.x - u.x, y = v.y - u.y, z = v.z - u.z;
        return x * x + y * y + z * z;
    };
    const double longest2 = std::max({length2(a, b), length2(b, c), length2(c, a)});
    constexpr double kStep2 = 1e-4;
    // At or under: three corners at one position have neither.
    return Dot(n, n) <= kStep2 * longest2;
}

// The fan triangle of the real rim edge from `from` to `to`, or
// kNoFanTriangle when there is no such edge.
inline uint32_t RimTriangle(const FanWork& w, uint16_t from, uint16_t to) {
    const FanNeighbour& nb = w.fanNeighbours[from];
    const uint32_t real = nb.RealCount() < nb.ListedCount() ? nb.RealCount() : nb.ListedCount();
    for (uint32_t i = 0; i < real; ++i) {
        const FanEdge& e = w.fanEdges[nb.edges[i]];
        if (e.toId == to) return e.triangle;
    }
    return kNoFanTriangle;
}

// Whether a live triangle outside the fan holds the rim edge (a, b) and is
// folded against a face of normal n placed on it. Such a triangle is in the
// corner runs of both ends; the runs are short lists of references, so they
// are matched first and only a triangle in both is read, instead of every
// triangle at a.
bool FoldsOutside(const Model& m, const FanWork& w, uint16_t a, uint16_t b, uint32_t inside,
                  const Vec3& n) {
    const Point& pa = m.points[w.fanPoints[a]];
    const Point& pb = m.points[w.fanPoints[b]];
    const uint32_t na = pa.CornerCount(), nb = pb.CornerCount();
    for (uint32_t i = 0; i < na; ++i) {
        const uint32_t t = CornerTriangle(m.pointCorners[pa.firstCorner + i]);
        if (t == inside) continue;
        for (uint32_t j = 0; j < nb; ++j) {
            if (CornerTriangle(m.pointCorners[pb.firstCorner + j]) != t) continue;
            const Triangle& o = m.triangles[t];
            if (o.AliveAt(m.currentStamp) && Folded(n, FaceCross(o))) return true;
            break;
        }
    }
    return false;
}

}  // namespace

bool PlanTurnsOver(const FanWork& w) {
    const FanCoord* c = w.fanCoords.Data();
    const FanCoord& p = c[w.fanNeighbours.Count()];
    const uint32_t planned = w.planned.Count();
    const NewTriangle* plan = w.planned.Data();
    for (uint32_t k = 0; k < planned; ++k) {
        const uint16_t* t = plan[k].corners;
        const Vec3 n = FanNormal(c[t[0]], c[t[1]], c[t[2]]);
        if (WithoutArea(n, c[t[0]], c[t[1]], c[t[2]])) return true;
        for (int i = 0; i < 3; ++i) {
            const uint16_t a = t[i], b = t[i == 2 ? 0 : i + 1];
            if (RimTriangle(w, a, b) != kNoFanTriangle) {
                if (!(Dot(n, FanNormal(p, c[a], c[b])) > 0)) return true;
                continue;
            }
            // An edge inside the filling: the planned triangle across it,
            // each pair looked at once.
            for (uint32_t j = k + 1; j < planned; ++j) {
                const uint16_t* u = plan[j].corners;
                const bool across = (u[0] == b && u[1] == a) || (u[1] == b && u[2] == a) ||
                                    (u[2] == b && u[0] == a);
                if (across && Folded(n, FanNormal(c[u[0]], c[u[1]], c[u[2]]))) return true;
            }
        }
    }
    return false;
}

bool PlanFoldsOutside(const Model& m, const FanWork& w) {
    const FanCoord* c = w.fanCoords.Data();
    const uint32_t planned = w.planned.Count();
    const NewTriangle* plan = w.planned.Data();
    for (uint32_t k = 0; k < planned; ++k) {
        const uint16_t* t = plan[k].corners;
        const Vec3 n = FanNormal(c[t[0]], c[t[1]], c[t[2]]);
        for (int i = 0; i < 3; ++i) {
            const uint16_t a = t[i], b = t[i == 2 ? 0 : i + 1];
            const uint32_t inside = RimTriangle(w, a, b);
            if (inside != kNoFanTriangle && FoldsOutside(m, w, a, b, inside, n)) return true;
        }
    }
    return false;
}

}  // namespace mevix
