// Face normals of triangles from their quantized corners (in geometry units).
#pragma once

#include <cmath>

#include "engine/model/model.h"
#include "engine/optimise/normals.h"

namespace mevix {

struct Vec3 {
    double x, y, z;
};

inline double Dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// (p1 - p0) x (p2 - p1): its length is twice the area, so sums of these weigh
// larger triangles more.
inline Vec3 FaceCross(const Triangle& t) {
    const int16_t* p = t.pos;
    double x0 = CornerCoord(p[0]), y0 = CornerCoord(p[1]), z0 = CornerCoord(p[2]);
    double x1 = CornerCoord(p[3]), y1 = CornerCoord(p[4]), z1 = CornerCoord(p[5]);
    double x2 = CornerCoord(p[6]), y2 = CornerCoord(p[7]), z2 = CornerCoord(p[8]);
    return Vec3{(z2 - z1) * (y1 - y0) - (y2 - y1) * (z1 - z0),
                (x2 - x1) * (z1 - z0) - (z2 - z1) * (x1 - x0),
                (y2 - y1) * (x1 - x0) - (x2 - x1) * (y1 - y0)};
}

// Scales v to unit length; false when it is too short to have a direction.
inline bool Normalise(Vec3& v) {
    double len = std::sqrt(Dot(v, v));
    if (!(len > 1e-12)) return false;
    v = Vec3{v.x / len, v.y / len, v.z / len};
    return true;
}

// The unit face normal; false for a degenerate triangle or one whose normal
// cannot be normalised.
inline bool UnitFaceNormal(const Triangle& t, Vec3& n) {
    if (t.flags & kTriDegenerate) return false;
    n = FaceCross(t);
    if (!Normalise(n)) return false;
    const double limit = 1.000000000001;
    return std::fabs(n.x) <= limit && std::fabs(n.y) <= limit && std::fabs(n.z) <= limit;
}

// The angle between two unit normals, 0 to pi.
inline double AngleBetween(const Vec3& a, const Vec3& b) {
    double d = Dot(a, b);
    if (d > 1) d = 1;
    if (d < -1) d = -1;
    return std::fabs(std::acos(d));
}

}  // namespace mevix
