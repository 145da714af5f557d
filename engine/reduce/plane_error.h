// The plane term of the removal cost, shared by the cost and the diagonal
// flips of the Advanced method, and the normal of a planned triangle.
#pragma once

#include "engine/fan/fan_records.h"
#include "engine/optimise/face_normal.h"

namespace mevix {

// (b - a) x (c - a): the normal of the triangle (a, b, c), twice its area
// long, for the checks of which way planned triangles face.
inline Vec3 FanNormal(const FanCoord& a, const FanCoord& b, const FanCoord& c) {
    const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    return {uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
}

// Squared distance of p from the plane of (x, y, z) times half the triangle's
// mean squared side, (|x-y|^2 + |y-z|^2 + |z-x|^2) / 6; 0 for zero area.
inline double PlaneError(const FanCoord& p, const FanCoord& x, const FanCoord& y,
                         const FanCoord& z) {
    double ax = y.x - x.x, ay = y.y - x.y, az = y.z - x.z;
    double bx = z.x - y.x, by = z.y - y.y, bz = z.z - y.z;
    double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
    double n2 = nx * nx + ny * ny + nz * nz;
    if (n2 == 0) return 0;
    double d = nx * (p.x - x.x) + ny * (p.y - x.y) + nz * (p.z - x.z);
    double cx = x.x - z.x, cy = x.y - z.y, cz = x.z - z.z;
    double sides =
        ax * ax + ay * ay + az * az + bx * bx + by * by + bz * bz + cx * cx + cy * cy + cz * cz;
    return d * d / n2 * sides / 6;
}

}  // namespace mevix
