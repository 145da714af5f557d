#include "tests/support/mesh_gen.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <unordered_map>

namespace mevix::test {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

void PushVertex(Mesh& m, double x, double y, double z) {
    m.positions.push_back(static_cast<float>(x));
    m.positions.push_back(static_cast<float>(y));
    m.positions.push_back(static_cast<float>(z));
}

void PushTriangle(Mesh& m, uint32_t a, uint32_t b, uint32_t c) {
    m.indices.push_back(a);
    m.indices.push_back(b);
    m.indices.push_back(c);
}

// Two triangles over the quad a-b-c-d, counter-clockwise in that order.
void PushQuad(Mesh& m, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    PushTriangle(m, a, b, c);
    PushTriangle(m, a, c, d);
}

// splitmix64: a full-period mix, good enough to draw noise from an index.
uint64_t Mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Uniform in [0, 1) from the top 53 bits.
double Unit(uint64_t bits) {
    return static_cast<double>(bits >> 11) * 0x1.0p-53;
}

// Icosphere directions in double, so that the radial noise and the radius
// are applied to unit vectors without float round-off piling up.
void IcosphereDirections(uint32_t level, std::vector<double>& dirs, std::vector<uint32_t>& tris) {
    const double t = (1 + std::sqrt(5.0)) / 2;
    const double base[12][3] = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0},
                                {0, -1, t}, {0, 1, t}, {0, -1, -t}, {0, 1, -t},
                                {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    const uint32_t faces[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                   {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                   {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                   {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    dirs.clear();
    tris.clear();
    auto push = [&dirs](double x, double y, double z) {
        double len = std::sqrt(x * x + y * y + z * z);
        dirs.push_back(x / len);
        dirs.push_back(y / len);
        dirs.push_back(z / len);
        return static_cast<uint32_t>(dirs.size() / 3 - 1);
    };
    for (const auto& v : base) push(v[0], v[1], v[2]);
    for (const auto& f : faces) tris.insert(tris.end(), f, f + 3);

    for (uint32_t l = 0; l < level; ++l) {
        // Each edge is split once; both triangles that share it find its
        // midpoint under the key (smaller end, larger end).
        std::unordered_map<uint64_t, uint32_t> midpoints;
        midpoints.reserve(tris.size() * 3 / 2);
        auto midpoint = [&](uint32_t a, uint32_t b) {
            uint64_t key = (static_cast<uint64_t>(std::min(a, b)) << 32) | std::max(a, b);
            auto it = midpoints.find(key);
            if (it != midpoints.end()) return it->second;
            uint32_t m = push(dirs[3 * a] + dirs[3 * b], dirs[3 * a + 1] + dirs[3 * b + 1],
                              dirs[3 * a + 2] + dirs[3 * b + 2]);
            midpoints.emplace(key, m);
            return m;
        };
        std::vector<uint32_t> next;
        next.reserve(tris.size() * 4);
        for (size_t i = 0; i < tris.size(); i += 3) {
            uint32_t a = tris[i], b = tris[i + 1], c = tris[i + 2];
            uint32_t ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
            const uint32_t split[4][3] = {{a, ab, ca}, {b, bc, ab}, {c, ca, bc}, {ab, bc, ca}};
            for (const auto& s : split) next.insert(next.end(), s, s + 3);
        }
        tris.swap(next);
    }
}

}  // namespace

void MeshBox(const Mesh& mesh, double boxMin[3], double boxMax[3]) {
    size_t n = mesh.VertexCount();
    for (int a = 0; a < 3; ++a) {
        boxMin[a] = n ? std::numeric_limits<double>::infinity() : 0;
        boxMax[a] = n ? -std::numeric_limits<double>::infinity() : 0;
    }
    for (size_t v = 0; v < n; ++v)
        for (int a = 0; a < 3; ++a) {
            double c = mesh.positions[3 * v + a];
            boxMin[a] = std::min(boxMin[a], c);
            boxMax[a] = std::max(boxMax[a], c);
        }
}

double MeshDiagonal(const Mesh& mesh) {
    double lo[3], hi[3];
    MeshBox(mesh, lo, hi);
    double d0 = hi[0] - lo[0], d1 = hi[1] - lo[1], d2 = hi[2] - lo[2];
    return std::sqrt(d0 * d0 + d1 * d1 + d2 * d2);
}

void CompactMesh(Mesh& mesh) {
    constexpr uint32_t kUnused = std::numeric_limits<uint32_t>::max();
    std::vector<uint32_t> remap(mesh.VertexCount(), kUnused);
    for (uint32_t i : mesh.indices) {
        assert(i < remap.size());
        remap[i] = 0;
    }
    std::vector<float> kept;
    uint32_t next = 0;
    for (size_t v = 0; v < remap.size(); ++v) {
        if (remap[v] == kUnused) continue;
        remap[v] = next++;
        kept.insert(kept.end(), &mesh.positions[3 * v], &mesh.positions[3 * v] + 3);
    }
    for (uint32_t& i : mesh.indices) i = remap[i];
    mesh.positions.swap(kept);
}

Mesh MakeGrid(uint32_t w, uint32_t h, float amplitude) {
    Mesh m;
    m.positions.reserve(3ull * (w + 1) * (h + 1));
    m.indices.reserve(6ull * w * h);
    for (uint32_t y = 0; y <= h; ++y)
        for (uint32_t x = 0; x <= w; ++x) {
            double z = amplitude ? amplitude * std::sin(x * 0.31) * std::cos(y * 0.17) : 0.0;
            PushVertex(m, x, y, z);
        }
    const uint32_t row = w + 1;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t v = y * row + x;
            PushQuad(m, v, v + 1, v + row + 1, v + row);
        }
    return m;
}

Mesh MakeGridWithHole(uint32_t w, uint32_t h, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    Mesh m = MakeGrid(w, h);
    std::vector<uint32_t> kept;
    kept.reserve(m.indices.size());
    // MakeGrid emits the quads row by row, two triangles each.
    size_t quad = 0;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x, ++quad) {
            if (x >= x0 && x < x1 && y >= y0 && y < y1) continue;
            kept.insert(kept.end(), m.indices.begin() + 6 * quad, m.indices.begin() + 6 * quad + 6);
        }
    m.indices.swap(kept);
    CompactMesh(m);
    return m;
}

Mesh MakeIcosphere(uint32_t level, float radius) {
    return MakeNoisySphere(level, 0, 0, radius);
}

Mesh MakeNoisySphere(uint32_t level, float amplitude, uint64_t seed, float radius) {
    std::vector<double> dirs;
    Mesh m;
    IcosphereDirections(level, dirs, m.indices);
    size_t n = dirs.size() / 3;
    m.positions.reserve(dirs.size());
    for (size_t v = 0; v < n; ++v) {
        double r = radius;
        if (amplitude) r *= 1 + amplitude * (2 * Unit(Mix(seed ^ Mix(v))) - 1);
        PushVertex(m, r * dirs[3 * v], r * dirs[3 * v + 1], r * dirs[3 * v + 2]);
    }
    return m;
}

Mesh MakeUvSphere(uint32_t slices, uint32_t stacks, float radius) {
    assert(slices >= 3 && stacks >= 2);
    Mesh m;
    m.positions.reserve(3ull * (slices * (stacks - 1) + 2));
    m.indices.reserve(6ull * slices * (stacks - 1));
    PushVertex(m, 0, 0, radius);  // north pole, vertex 0
    for (uint32_t k = 1; k < stacks; ++k) {
        double theta = std::numbers::pi * k / stacks;
        double z = radius * std::cos(theta), ring = radius * std::sin(theta);
        for (uint32_t j = 0; j < slices; ++j) {
            double phi = kTwoPi * j / slices;
            PushVertex(m, ring * std::cos(phi), ring * std::sin(phi), z);
        }
    }
    const uint32_t south = 1 + (stacks - 1) * slices;
    PushVertex(m, 0, 0, -radius);

    auto ringVertex = [slices](uint32_t k, uint32_t j) {
        return 1 + (k - 1) * slices + j % slices;
    };
    for (uint32_t j = 0; j < slices; ++j)
        PushTriangle(m, 0, ringVertex(1, j), ringVertex(1, j + 1));
    // Seen from outside with north up, the upper ring runs left to right.
    for (uint32_t k = 1; k + 1 < stacks; ++k)
        for (uint32_t j = 0; j < slices; ++j)
            PushQuad(m, ringVertex(k, j), ringVertex(k + 1, j), ringVertex(k + 1, j + 1),
                     ringVertex(k, j + 1));
    for (uint32_t j = 0; j < slices; ++j)
        PushTriangle(m, south, ringVertex(stacks - 1, j + 1), ringVertex(stacks - 1, j));
    return m;
}

Mesh MakeTorus(uint32_t rings, uint32_t sides, float major, float minor, float bumps) {
    assert(rings >= 3 && sides >= 3);
    Mesh m;
    m.positions.reserve(3ull * rings * sides);
    m.indices.reserve(6ull * rings * sides);
    for (uint32_t i = 0; i < rings; ++i) {
        double u = kTwoPi * i / rings;
        for (uint32_t j = 0; j < sides; ++j) {
            double v = kTwoPi * j / sides;
            double r = minor * (1 + bumps * std::sin(12 * u) * std::sin(6 * v));
            double d = major + r * std::cos(v);
            PushVertex(m, d * std::cos(u), d * std::sin(u), r * std::sin(v));
        }
    }
    // d/du x d/dv points away from the tube's centre line, so the quad
    // (i, j), (i + 1, j), (i + 1, j + 1), (i, j + 1) faces outwards.
    auto at = [rings, sides](uint32_t i, uint32_t j) { return (i % rings) * sides + j % sides; };
    for (uint32_t i = 0; i < rings; ++i)
        for (uint32_t j = 0; j < sides; ++j)
            PushQuad(m, at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
    return m;
}

namespace {

// Builds a surface from positions: equal positions (worked out the same way)
// become one vertex, and each face is wound so that its normal points along
// the outward direction it is given.
class Welder {
public:
    explicit Welder(Mesh& mesh) : m_(mesh) {}

    uint32_t At(double x, double y, double z) {
        const float f[3] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
        uint64_t key = 0;
        for (float v : f) {
            uint32_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            key = Mix(key ^ bits);
        }
        auto [it, added] = index_.try_emplace(key, static_cast<uint32_t>(m_.VertexCount()));
        if (added) PushVertex(m_, f[0], f[1], f[2]);
        return it->second;
    }
    void Triangle(uint32_t a, uint32_t b, uint32_t c, const double outward[3]) {
        if (a == b || b == c || a == c) return;
        const float* p = m_.positions.data();
        double u[3], v[3];
        for (int i = 0; i < 3; ++i)
            u[i] = p[3 * b + i] - p[3 * a + i], v[i] = p[3 * c + i] - p[3 * a + i];
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                             u[0] * v[1] - u[1] * v[0]};
        if (n[0] * outward[0] + n[1] * outward[1] + n[2] * outward[2] >= 0)
            PushTriangle(m_, a, b, c);
        else
            PushTriangle(m_, a, c, b);
    }
    // The quad a-b-c-d (in order around it) as two triangles.
    void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d, const double outward[3]) {
        Triangle(a, b, c, outward);
        Triangle(a, c, d, outward);
    }

private:
    Mesh& m_;
    std::unordered_map<uint64_t, uint32_t> index_;
};

// A block of depth 1 along z whose cross-section lies between y = 0 and the
// profile (x[i], top[i]), x rising: flat bottom, end walls at the first and
// last x, and two flat end caps, every face meshed in cells of about `cell`.
Mesh ExtrudeProfile(const std::vector<double>& x, const std::vector<double>& top, double cell) {
    Mesh m;
    Welder w(m);
    const uint32_t nz = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(1.0 / cell)));
    const uint32_t ny = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(2.0 / cell)));
    const size_t n = x.size();
    auto z = [&](uint32_t k) { return static_cast<double>(k) / nz; };
    // Row j of the column at profile point i, on the caps and end walls.
    auto y = [&](size_t i, uint32_t j) { return top[i] * j / ny; };
    for (size_t i = 0; i + 1 < n; ++i) {
        // Along the profile walked with x rising, the material lies to the
        // right, so (-dy, dx) points out of it.
        const double up[3] = {-(top[i + 1] - top[i]), x[i + 1] - x[i], 0};
        const double down[3] = {0, -1, 0};
        for (uint32_t k = 0; k < nz; ++k) {
            w.Quad(w.At(x[i], top[i], z(k)), w.At(x[i + 1], top[i + 1], z(k)),
                   w.At(x[i + 1], top[i + 1], z(k + 1)), w.At(x[i], top[i], z(k + 1)), up);
            w.Quad(w.At(x[i], 0, z(k)), w.At(x[i + 1], 0, z(k)), w.At(x[i + 1], 0, z(k + 1)),
                   w.At(x[i], 0, z(k + 1)), down);
        }
        for (uint32_t j = 0; j < ny; ++j)
            for (double cz : {0.0, 1.0}) {
                const double out[3] = {0, 0, cz == 0 ? -1.0 : 1.0};
                w.Quad(w.At(x[i], y(i, j), cz), w.At(x[i + 1], y(i + 1, j), cz),
                       w.At(x[i + 1], y(i + 1, j + 1), cz), w.At(x[i], y(i, j + 1), cz), out);
            }
    }
    for (size_t i : {size_t{0}, n - 1}) {
        const double out[3] = {i == 0 ? -1.0 : 1.0, 0, 0};
        for (uint32_t j = 0; j < ny; ++j)
            for (uint32_t k = 0; k < nz; ++k)
                w.Quad(w.At(x[i], y(i, j), z(k)), w.At(x[i], y(i, j + 1), z(k)),
                       w.At(x[i], y(i, j + 1), z(k + 1)), w.At(x[i], y(i, j), z(k + 1)), out);
    }
    return m;
}

// Appends points from a to b (a included, b not) about `cell` apart.
void Span(std::vector<double>& x, std::vector<double>& top, double x0, double y0, double x1,
          double y1, double cell) {
    const uint32_t steps = std::max<uint32_t>(
        1, static_cast<uint32_t>(std::lround(std::hypot(x1 - x0, y1 - y0) / cell)));
    for (uint32_t s = 0; s < steps; ++s) {
        const double t = static_cast<double>(s) / steps;
        x.push_back(x0 + (x1 - x0) * t);
        top.push_back(y0 + (y1 - y0) * t);
    }
}

// Appends the arc around (cx, cy) of radius r from angle a0 to a1 (a0
// included, a1 not), points about `cell` apart.
void Arc(std::vector<double>& x, std::vector<double>& top, double cx, double cy, double r,
         double a0, double a1, double cell) {
    const uint32_t steps =
        std::max<uint32_t>(2, static_cast<uint32_t>(std::lround(std::abs(a1 - a0) * r / cell)));
    for (uint32_t s = 0; s < steps; ++s) {
        const double a = a0 + (a1 - a0) * s / steps;
        x.push_back(cx + r * std::cos(a));
        top.push_back(cy + r * std::sin(a));
    }
}

}  // namespace

Mesh MakeGroovedBlock(double cell) {
    // 4 wide, 2 high, a half-round groove of radius 0.6 along the top.
    std::vector<double> x, top;
    Span(x, top, 0, 2, 1.4, 2, cell);
    Arc(x, top, 2, 2, 0.6, std::numbers::pi, 2 * std::numbers::pi, cell);
    Span(x, top, 2.6, 2, 4, 2, cell);
    x.push_back(4);
    top.push_back(2);
    return ExtrudeProfile(x, top, cell);
}

Mesh MakeFilletBlock(double cell) {
    // 4 wide, 2 high, the top right edge rounded with radius 0.8.
    std::vector<double> x, top;
    Span(x, top, 0, 2, 3.2, 2, cell);
    Arc(x, top, 3.2, 1.2, 0.8, std::numbers::pi / 2, 0, cell);
    x.push_back(4);
    top.push_back(1.2);
    return ExtrudeProfile(x, top, cell);
}

Mesh MakeCadGroovedBlock(uint32_t arcSegments) {
    // The grooved block as CAD programs tessellate it: every flat face is
    // triangulated between its boundary vertices only, and the groove is a
    // strip of long quads across the block, one per arc segment.
    Mesh m;
    Welder w(m);
    const uint32_t n =
        std::max<uint32_t>(2, arcSegments + arcSegments % 2);  // even: a lowest point
    auto arc = [&](uint32_t k, double z) {
        const double a = std::numbers::pi * (1.0 + static_cast<double>(k) / n);
        return w.At(2 + 0.6 * std::cos(a), 2 + 0.6 * std::sin(a), z);
    };
    const double up[3] = {0, 1, 0}, down[3] = {0, -1, 0}, left[3] = {-1, 0, 0},
                 right[3] = {1, 0, 0};
    // Top left and right of the groove, bottom, end walls: one quad each.
    w.Quad(w.At(0, 2, 0), w.At(1.4, 2, 0), w.At(1.4, 2, 1), w.At(0, 2, 1), up);
    w.Quad(w.At(2.6, 2, 0), w.At(4, 2, 0), w.At(4, 2, 1), w.At(2.6, 2, 1), up);
    w.Quad(w.At(0, 0, 0), w.At(4, 0, 0), w.At(4, 0, 1), w.At(0, 0, 1), down);
    w.Quad(w.At(0, 0, 0), w.At(0, 2, 0), w.At(0, 2, 1), w.At(0, 0, 1), left);
    w.Quad(w.At(4, 0, 0), w.At(4, 2, 0), w.At(4, 2, 1), w.At(4, 0, 1), right);
    for (uint32_t k = 0; k < n; ++k) {
        // The groove's wall faces its axis.
        const double a = std::numbers::pi * (1.0 + (k + 0.5) / n);
        const double in[3] = {-std::cos(a), -std::sin(a), 0};
        w.Quad(arc(k, 0), arc(k + 1, 0), arc(k + 1, 1), arc(k, 1), in);
    }
    // The end caps: the lowest arc point with the two bottom corners, and a
    // fan from each bottom corner over its half of the arc and its top
    // corner (the corner sees that half whole, so no triangle leaves the cap).
    for (double z : {0.0, 1.0}) {
        const double out[3] = {0, 0, z == 0 ? -1.0 : 1.0};
        const uint32_t lowest = arc(n / 2, z);
        w.Triangle(w.At(0, 0, z), w.At(4, 0, z), lowest, out);
        for (uint32_t k = 0; k < n / 2; ++k)
            w.Triangle(w.At(0, 0, z), arc(k, z), arc(k + 1, z), out);
        w.Triangle(w.At(0, 0, z), w.At(0, 2, z), arc(0, z), out);
        for (uint32_t k = n / 2; k < n; ++k)
            w.Triangle(w.At(4, 0, z), arc(k, z), arc(k + 1, z), out);
        w.Triangle(w.At(4, 0, z), arc(n, z), w.At(4, 2, z), out);
    }
    return m;
}

Mesh MakeCadJug(uint32_t around, uint32_t along) {
    // The jug's body as CAD programs tessellate it: the discs are polygons
    // of their rim points fanned out from one of them, the wall is rows of
    // quads between rings.
    Mesh m;
    Welder w(m);
    around = std::max<uint32_t>(3, around);
    along = std::max<uint32_t>(1, along);
    auto radius = [](double z) { return 1.0 + 0.3 * std::sin(std::numbers::pi * z / 2); };
    auto at = [&](uint32_t a, double z) {
        const double t = kTwoPi * (a % around) / around;
        return w.At(radius(z) * std::cos(t), radius(z) * std::sin(t), z);
    };
    for (uint32_t k = 0; k < along; ++k) {
        const double z0 = 2.0 * k / along, z1 = 2.0 * (k + 1) / along;
        for (uint32_t a = 0; a < around; ++a) {
            const double t = kTwoPi * (a + 0.5) / around;
            const double out[3] = {std::cos(t), std::sin(t), 0};
            w.Quad(at(a, z0), at(a + 1, z0), at(a + 1, z1), at(a, z1), out);
        }
    }
    for (double z : {0.0, 2.0}) {
        const double out[3] = {0, 0, z == 0 ? -1.0 : 1.0};
        for (uint32_t a = 1; a + 1 < around; ++a) w.Triangle(at(0, z), at(a, z), at(a + 1, z), out);
    }
    return m;
}

Mesh MakeJug(double cell) {
    Mesh m;
    Welder w(m);
    // A body of revolution around z, 2 high: flat bottom and top discs of
    // radius 1 and a wall bulging to 1.3 between them.
    const uint32_t around =
        std::max<uint32_t>(8, static_cast<uint32_t>(std::lround(kTwoPi / cell)));
    const uint32_t along = std::max<uint32_t>(2, static_cast<uint32_t>(std::lround(2.0 / cell)));
    const uint32_t rings = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(1.0 / cell)));
    auto radius = [](double z) { return 1.0 + 0.3 * std::sin(std::numbers::pi * z / 2); };
    auto at = [&](uint32_t a, double r, double z) {
        const double t = kTwoPi * (a % around) / around;
        return w.At(r * std::cos(t), r * std::sin(t), z);
    };
    for (uint32_t k = 0; k < along; ++k) {
        const double z0 = 2.0 * k / along, z1 = 2.0 * (k + 1) / along;
        for (uint32_t a = 0; a < around; ++a) {
            const double t = kTwoPi * (a + 0.5) / around;
            const double out[3] = {std::cos(t), std::sin(t), 0};
            w.Quad(at(a, radius(z0), z0), at(a + 1, radius(z0), z0), at(a + 1, radius(z1), z1),
                   at(a, radius(z1), z1), out);
        }
    }
    for (double z : {0.0, 2.0}) {
        const double out[3] = {0, 0, z == 0 ? -1.0 : 1.0};
        for (uint32_t j = 0; j < rings; ++j) {
            // Ring j + 1 is the disc's rim, the wall's first or last ring.
            const double r0 = static_cast<double>(j) / rings;
            const double r1 = j + 1 == rings ? radius(z) : static_cast<double>(j + 1) / rings;
            for (uint32_t a = 0; a < around; ++a) {
                if (j == 0)
                    w.Triangle(w.At(0, 0, z), at(a, r1, z), at(a + 1, r1, z), out);
                else
                    w.Quad(at(a, r0, z), at(a + 1, r0, z), at(a + 1, r1, z), at(a, r1, z), out);
            }
        }
    }
    // The handle: a ring of tube standing out of the wall in the x-z plane,
    // its inner part inside the body, as a handle is modelled on its own.
    const uint32_t tube = std::max<uint32_t>(6, static_cast<uint32_t>(std::lround(0.75 / cell)));
    Mesh handle = MakeTorus(2 * tube * 4, tube, 0.6f, 0.12f);
    const uint32_t first = static_cast<uint32_t>(m.VertexCount());
    for (size_t v = 0; v < handle.VertexCount(); ++v) {
        const float* p = &handle.positions[3 * v];
        // A quarter turn about x keeps the winding: (x, y, z) -> (x, -z, y).
        PushVertex(m, p[0] + 1.25, -p[2], p[1] + 1.0);
    }
    for (uint32_t i : handle.indices) m.indices.push_back(first + i);
    return m;
}

void TorusSegmentsFor(uint64_t triangles, uint32_t* rings, uint32_t* sides) {
    // 2 * (2s) * s = n
    double s = std::sqrt(static_cast<double>(triangles) / 4);
    *sides = std::max<uint32_t>(3, static_cast<uint32_t>(std::lround(s)));
    *rings = 2 * *sides;
}

void UvSphereSegmentsFor(uint64_t triangles, uint32_t* slices, uint32_t* stacks) {
    // 2 * (2t) * (t - 1) = n
    double t = (1 + std::sqrt(1 + static_cast<double>(triangles))) / 2;
    *stacks = std::max<uint32_t>(2, static_cast<uint32_t>(std::lround(t)));
    *slices = 2 * *stacks;
}

}  // namespace mevix::test
