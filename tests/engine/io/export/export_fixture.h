// What the .glb and .ply writers' tests share: a model to reduce, a shape
// filter over a set, and the normal a corner is written with.
#pragma once

#include <array>
#include <cmath>
#include <set>
#include <string>

#include "tests/engine/io/wavefront/wavefront_fixture.h"

namespace mevix::test {

// A bumpy square of n by n quads, as a Wavefront file, for reductions.
inline std::string BumpyGrid(int n) {
    std::string s = "g grid\n";
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            s += "v " + std::to_string(i) + " " + std::to_string(j) + " " +
                 std::to_string(((i * 7 + j * 13) % 5) * 0.1) + "\n";
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i + 1;
            s += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " +
                 std::to_string(a + n + 2) + " " + std::to_string(a + n + 1) + "\n";
        }
    return s;
}

// A ShapeFilter test over a std::set<uint32_t> of shapes.
inline bool KeepListed(void* user, uint32_t shape) {
    return static_cast<std::set<uint32_t>*>(user)->count(shape) != 0;
}

using Vec3 = std::array<double, 3>;

inline Vec3 Unit(Vec3 v) {
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / l, v[1] / l, v[2] / l};
}

// The normal a corner is written with: its own, at unit length, or else
// its triangle's facet normal.
inline Vec3 WrittenNormal(const Model& m, const Quantizer& q, uint32_t t, int c) {
    const Triangle& tri = m.triangles[t];
    const int16_t* n = tri.normal + 3 * c;
    if (n[0] || n[1] || n[2]) return Unit({n[0] / 32767.0, n[1] / 32767.0, n[2] / 32767.0});
    Vec3 p[3];
    for (int k = 0; k < 3; ++k)
        for (int a = 0; a < 3; ++a) p[k][a] = Dequantize(q, a, tri.pos[3 * k + a]);
    const Vec3 e{p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
    const Vec3 f{p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
    return Unit({e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]});
}

}  // namespace mevix::test
