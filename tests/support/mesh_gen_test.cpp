#include "tests/support/mesh_gen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <utility>

namespace mevix::test {
namespace {

struct Topology {
    size_t edges = 0;             // undirected
    size_t borderEdges = 0;       // used by one triangle only
    size_t repeatedDirected = 0;  // a directed edge used twice: bad winding or non-manifold
    long Euler(const Mesh& m) const {
        return static_cast<long>(m.VertexCount()) - static_cast<long>(edges) +
               static_cast<long>(m.TriangleCount());
    }
};

Topology Inspect(const Mesh& m) {
    std::map<std::pair<uint32_t, uint32_t>, int> directed;
    for (size_t t = 0; t < m.TriangleCount(); ++t)
        for (int c = 0; c < 3; ++c)
            ++directed[{m.indices[3 * t + c], m.indices[3 * t + (c + 1) % 3]}];
    Topology topo;
    for (const auto& [e, n] : directed) {
        if (n > 1) ++topo.repeatedDirected;
        bool hasTwin = directed.count({e.second, e.first}) > 0;
        if (!hasTwin) ++topo.borderEdges;
        // Each shared edge is seen from both sides; count it from one.
        if (!hasTwin || e.first < e.second) ++topo.edges;
    }
    return topo;
}

// Sum of a . (b x c) / 6: the enclosed volume for a closed outward surface.
double SignedVolume(const Mesh& m) {
    double v = 0;
    for (size_t t = 0; t < m.TriangleCount(); ++t) {
        const float* a = &m.positions[3 * m.indices[3 * t]];
        const float* b = &m.positions[3 * m.indices[3 * t + 1]];
        const float* c = &m.positions[3 * m.indices[3 * t + 2]];
        v += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
             a[2] * (b[0] * c[1] - b[1] * c[0]);
    }
    return v / 6;
}

// Area projected on the xy plane, signed: positive for triangles facing +z.
double ProjectedArea(const Mesh& m) {
    double area = 0;
    for (size_t t = 0; t < m.TriangleCount(); ++t) {
        const float* a = &m.positions[3 * m.indices[3 * t]];
        const float* b = &m.positions[3 * m.indices[3 * t + 1]];
        const float* c = &m.positions[3 * m.indices[3 * t + 2]];
        area += (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    }
    return area / 2;
}

struct ShapeCase {
    std::string name;
    Mesh mesh;
    size_t triangles, vertices, borderEdges;
    long euler;
    double volume;     // closed shapes; 0 for open ones
    double volumeTol;  // relative
    double projected;  // open shapes: area seen from +z
};

TEST(MeshGenTest, ShapesHaveTheirCountsTopologyAndOrientation) {
    const double pi = std::numbers::pi;
    const ShapeCase cases[] = {
        // An inscribed polyhedron: a little under the ball's volume.
        {"icosphere", MakeIcosphere(3), 1280, 642, 0, 2, 4 * pi / 3, 0.02, 0},
        {"noisy sphere", MakeNoisySphere(3, 0.05f, 7), 1280, 642, 0, 2, 4 * pi / 3, 0.15, 0},
        {"uv sphere", MakeUvSphere(24, 12), 528, 266, 0, 2, 4 * pi / 3, 0.05, 0},
        {"uv sphere, caps only", MakeUvSphere(3, 2), 6, 5, 0, 2, 0.866, 0.01, 0},
        // 2 pi^2 R r^2 for R = 1, r = 0.3.
        {"torus", MakeTorus(48, 24), 2304, 1152, 0, 0, 2 * pi * pi * 0.09, 0.02, 0},
        {"bumpy torus", MakeTorus(48, 24, 1, 0.3f, 0.15f), 2304, 1152, 0, 0, 2 * pi * pi * 0.09,
         0.1, 0},
        {"grid", MakeGrid(6, 4), 48, 35, 20, 1, 0, 0, 24},
        {"bumpy grid", MakeGrid(6, 4, 2.0f), 48, 35, 20, 1, 0, 0, 24},
        // A 3 x 3 hole drops 9 quads and the 4 vertices inside it.
        {"grid with hole", MakeGridWithHole(8, 8, 2, 3, 5, 6), 110, 77, 32 + 12, 0, 0, 0, 55},
        // The block 4 x 2 x 1 less half a cylinder of radius 0.6 and length 1.
        {"grooved block", MakeGroovedBlock(0.25), 1088, 546, 0, 2, 8 - pi * 0.36 / 2, 0.01, 0},
        // Less the corner outside a quarter circle of radius 0.8.
        {"fillet block", MakeFilletBlock(0.25), 992, 498, 0, 2, 8 - 0.64 * (1 - pi / 4), 0.01, 0},
        // The body, pi * integral of (1 + 0.3 sin(pi z / 2))^2 over 0..2,
        // plus the handle's 2 pi^2 R r^2 (R = 0.6, r = 0.12): two closed
        // surfaces, Euler characteristic 2 + 0.
        // As CAD programs tessellate them: the same bodies, fewer vertices.
        {"CAD grooved block", MakeCadGroovedBlock(40), 176, 90, 0, 2, 8 - pi * 0.36 / 2, 0.01, 0},
        {"CAD jug body", MakeCadJug(40, 10), 876, 440, 0, 2, pi * (2.09 + 2.4 / pi), 0.01, 0},
        {"jug", MakeJug(0.25), 1326, 665, 0, 2, pi * (2.09 + 2.4 / pi) + 2 * pi * pi * 0.6 * 0.0144,
         0.03, 0},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.mesh.TriangleCount(), c.triangles);
        EXPECT_EQ(c.mesh.VertexCount(), c.vertices);
        for (uint32_t i : c.mesh.indices) ASSERT_LT(i, c.mesh.VertexCount());
        Topology topo = Inspect(c.mesh);
        EXPECT_EQ(topo.repeatedDirected, 0u) << "inconsistent winding";
        EXPECT_EQ(topo.borderEdges, c.borderEdges);
        EXPECT_EQ(topo.Euler(c.mesh), c.euler);
        if (c.volume > 0) {
            EXPECT_NEAR(SignedVolume(c.mesh), c.volume, c.volume * c.volumeTol);
        } else {
            EXPECT_NEAR(ProjectedArea(c.mesh), c.projected, 1e-6);
        }
    }
}

TEST(MeshGenTest, SpheresLieOnTheirRadius) {
    Mesh ico = MakeIcosphere(2, 2.5f);
    for (size_t v = 0; v < ico.VertexCount(); ++v) {
        const float* p = &ico.positions[3 * v];
        EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 2.5, 1e-5);
    }

    // Noise stays within its amplitude, really moves the vertices, and is
    // fixed by the seed.
    Mesh a = MakeNoisySphere(3, 0.1f, 42), b = MakeNoisySphere(3, 0.1f, 42);
    Mesh other = MakeNoisySphere(3, 0.1f, 43);
    EXPECT_EQ(a.positions, b.positions);
    EXPECT_NE(a.positions, other.positions);
    double lo = 10, hi = 0;
    for (size_t v = 0; v < a.VertexCount(); ++v) {
        const float* p = &a.positions[3 * v];
        double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    EXPECT_GE(lo, 0.9 - 1e-6);
    EXPECT_LE(hi, 1.1 + 1e-6);
    EXPECT_LT(lo, 0.95);
    EXPECT_GT(hi, 1.05);
}

TEST(MeshGenTest, SegmentCountsReachTheRequestedSize) {
    uint32_t rings, sides;
    TorusSegmentsFor(1000000, &rings, &sides);
    EXPECT_EQ(2ull * rings * sides, 1000000u);
    uint32_t slices, stacks;
    UvSphereSegmentsFor(1000000, &slices, &stacks);
    EXPECT_NEAR(2.0 * slices * (stacks - 1), 1e6, 1e6 * 0.01);
    // Tiny requests still give valid shapes.
    TorusSegmentsFor(1, &rings, &sides);
    EXPECT_GE(sides, 3u);
    UvSphereSegmentsFor(1, &slices, &stacks);
    EXPECT_GE(slices, 3u);
    EXPECT_GE(stacks, 2u);
}

TEST(MeshGenTest, CompactDropsUnusedVerticesAndKeepsCorners) {
    Mesh m;
    m.positions = {0, 0, 0, 9, 9, 9, 1, 0, 0, 0, 1, 0, 8, 8, 8};
    m.indices = {0, 2, 3, 3, 2, 0};
    CompactMesh(m);
    EXPECT_EQ(m.positions, (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(m.indices, (std::vector<uint32_t>{0, 1, 2, 2, 1, 0}));

    double lo[3], hi[3];
    MeshBox(m, lo, hi);
    EXPECT_EQ(lo[0], 0);
    EXPECT_EQ(hi[1], 1);
    EXPECT_DOUBLE_EQ(MeshDiagonal(m), std::sqrt(2.0));
    MeshBox(Mesh{}, lo, hi);
    EXPECT_EQ(lo[2], 0);
    EXPECT_EQ(hi[2], 0);
}

}  // namespace
}  // namespace mevix::test
