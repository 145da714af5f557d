// Small meshes for tests, built through the model's own append operations.
// Call BuildPoints afterwards (the fixture's scratch list serves).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "engine/model/model.h"
#include "tests/engine/model/model_fixture.h"

namespace mevix::test {

// Appends a shape with a material of its own (textured when a texture name is
// given) and returns the shape's index.
inline uint32_t AddShape(Model& m, float creaseAngle = 0, const char* texture = nullptr) {
    Material mat = NewMaterial();
    if (texture) {
        mat.texture = StoreString(m, texture, static_cast<uint32_t>(std::strlen(texture)));
        EXPECT_NE(mat.texture, 0u);
    }
    Shape s = NewShape();
    s.creaseAngle = creaseAngle;
    s.material = static_cast<int32_t>(m.materials.Count());
    s.start = s.firstTriangle = static_cast<int32_t>(m.triangles.Count());
    EXPECT_TRUE(AppendMaterial(m, mat));
    EXPECT_TRUE(AppendShape(m, s));
    return m.shapes.Count() - 1;
}

inline void AddTriangle(Model& m, uint32_t shape, Pos a, Pos b, Pos c) {
    EXPECT_TRUE(AppendTriangle(m, MakeTriangle(shape, a, b, c)));
}

// An axis-aligned cube of half-size h around the origin: 12 triangles wound
// counter-clockwise seen from outside, two per face.
inline void AppendCube(Model& m, uint32_t shape, int16_t h) {
    const int16_t n = static_cast<int16_t>(-h);
    // Each face as a quad a b c d; triangles a b c and a c d.
    const Pos faces[6][4] = {
        {{h, n, n}, {h, h, n}, {h, h, h}, {h, n, h}},  // +x
        {{n, n, n}, {n, n, h}, {n, h, h}, {n, h, n}},  // -x
        {{n, h, n}, {n, h, h}, {h, h, h}, {h, h, n}},  // +y
        {{n, n, n}, {h, n, n}, {h, n, h}, {n, n, h}},  // -y
        {{n, n, h}, {h, n, h}, {h, h, h}, {n, h, h}},  // +z
        {{n, n, n}, {n, h, n}, {h, h, n}, {h, n, n}},  // -z
    };
    for (const auto& f : faces) {
        AddTriangle(m, shape, f[0], f[1], f[2]);
        AddTriangle(m, shape, f[0], f[2], f[3]);
    }
}

// A sphere of the given radius around the origin: an icosahedron whose faces
// are split into four `subdivisions` times, wound outwards.
inline void AppendIcosphere(Model& m, uint32_t shape, double radius, int subdivisions) {
    using V = std::array<double, 3>;
    const double g = (1 + std::sqrt(5.0)) / 2;
    std::vector<V> v = {{-1, g, 0},  {1, g, 0},  {-1, -g, 0}, {1, -g, 0}, {0, -1, g},  {0, 1, g},
                        {0, -1, -g}, {0, 1, -g}, {g, 0, -1},  {g, 0, 1},  {-g, 0, -1}, {-g, 0, 1}};
    std::vector<std::array<int, 3>> f = {
        {0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
        {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
        {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    auto unit = [](V p) {
        double l = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        return V{p[0] / l, p[1] / l, p[2] / l};
    };
    for (V& p : v) p = unit(p);
    for (int s = 0; s < subdivisions; ++s) {
        std::map<std::pair<int, int>, int> mid;
        auto midpoint = [&](int a, int b) {
            auto key = std::minmax(a, b);
            auto it = mid.find(key);
            if (it != mid.end()) return it->second;
            v.push_back(unit({v[a][0] + v[b][0], v[a][1] + v[b][1], v[a][2] + v[b][2]}));
            int i = static_cast<int>(v.size()) - 1;
            mid.emplace(key, i);
            return i;
        };
        std::vector<std::array<int, 3>> next;
        for (auto& t : f) {
            int ab = midpoint(t[0], t[1]), bc = midpoint(t[1], t[2]), ca = midpoint(t[2], t[0]);
            next.push_back({t[0], ab, ca});
            next.push_back({t[1], bc, ab});
            next.push_back({t[2], ca, bc});
            next.push_back({ab, bc, ca});
        }
        f = std::move(next);
    }
    auto q = [&](const V& p) {
        return Pos{static_cast<int16_t>(std::lround(p[0] * radius)),
                   static_cast<int16_t>(std::lround(p[1] * radius)),
                   static_cast<int16_t>(std::lround(p[2] * radius))};
    };
    for (auto& t : f) {
        // Wind outwards: the face normal must point away from the centre.
        const V &a = v[t[0]], &b = v[t[1]], &c = v[t[2]];
        V e1{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        V n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
            e1[0] * e2[1] - e1[1] * e2[0]};
        bool outward = n[0] * a[0] + n[1] * a[1] + n[2] * a[2] > 0;
        if (outward)
            AddTriangle(m, shape, q(a), q(b), q(c));
        else
            AddTriangle(m, shape, q(a), q(c), q(b));
    }
}

// A closed fan of n triangles (centre, r[i], r[i+1]) around the origin in the
// z = 0 plane, rim on a circle; triangle i goes to shapes[i]. With `closed`
// false the last triangle is left out, leaving r[0] and r[n-1] on the border.
inline std::vector<Pos> AppendRingFan(Model& m, const std::vector<uint32_t>& shapes,
                                      bool closed = true, int16_t radius = 1000) {
    const size_t n = shapes.size();
    std::vector<Pos> rim;
    for (size_t i = 0; i < n; ++i) {
        double a = 2 * 3.14159265358979323846 * static_cast<double>(i) / static_cast<double>(n);
        rim.push_back(Pos{static_cast<int16_t>(std::lround(radius * std::cos(a))),
                          static_cast<int16_t>(std::lround(radius * std::sin(a))), 0});
    }
    for (size_t i = 0; i + (closed ? 0 : 1) < n; ++i)
        AddTriangle(m, shapes[i], {0, 0, 0}, rim[i], rim[(i + 1) % n]);
    return rim;
}

// The point at a quantized position, or -1.
inline int32_t FindPoint(Model& m, Pos p) {
    for (uint32_t i = 0; i < m.points.Count(); ++i) {
        const Point& pt = m.points[i];
        CornerRef r = m.pointCorners[pt.firstCorner];
        const int16_t* q = &m.triangles[CornerTriangle(r)].pos[3 * CornerNumber(r)];
        if (q[0] == p[0] && q[1] == p[1] && q[2] == p[2]) return static_cast<int32_t>(i);
    }
    return -1;
}

// Turns on per-corner texture coordinates for the model; call before the
// first triangle, then give each triangle its record with SetTexCoords.
inline void EnableTexCoords(Model& m, uint32_t triangles) {
    m.attributeFlags |= kAttrTexCoords;
    m.attributeSize = 24;
    ASSERT_TRUE(ReserveAttributes(m, triangles));
}

// Appends the texture coordinates (s, t per corner) of the next triangle.
inline void AppendTexCoords(Model& m, std::array<float, 6> st) {
    ASSERT_TRUE(AppendTriangleAttributes(m, st.data()));
}

// A model built from triangles whose points are then looked up by position:
// Build makes the points, Fresh empties everything for the next case.
class PointModelTest : public ModelTest {
protected:
    void Build() { ASSERT_TRUE(BuildPoints(model, scratch)); }
    void Fresh() {
        ASSERT_TRUE(pool.Empty());
        ResetModel(model);
        InitEngineState(gEngineState);
    }
    uint32_t At(Pos p) {
        int32_t i = FindPoint(model, p);
        EXPECT_GE(i, 0) << p[0] << " " << p[1] << " " << p[2];
        return static_cast<uint32_t>(i);
    }
};

}  // namespace mevix::test
