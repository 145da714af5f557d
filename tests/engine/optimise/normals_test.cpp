#include "engine/optimise/normals.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <vector>

#include "engine/fan/vertex_fan.h"
#include "tests/engine/mesh_builders.h"

namespace mevix::test {
namespace {

using N = std::array<int16_t, 3>;

class NormalsTest : public PointModelTest {
protected:
    N NormalOf(uint32_t t, int corner) {
        const int16_t* n = &model.triangles[t].normal[3 * corner];
        return N{n[0], n[1], n[2]};
    }
    // The normals of every corner at a position.
    std::vector<N> NormalsAt(Pos p) {
        std::vector<N> out;
        const Point& pt = model.points[At(p)];
        for (uint32_t k = 0; k < pt.CornerCount(); ++k) {
            CornerRef r = model.pointCorners[pt.firstCorner + k];
            out.push_back(NormalOf(CornerTriangle(r), static_cast<int>(CornerNumber(r))));
        }
        return out;
    }
    std::vector<int16_t> AllNormals() {
        std::vector<int16_t> out;
        for (uint32_t t = 0; t < model.triangles.Count(); ++t)
            out.insert(out.end(), model.triangles[t].normal, model.triangles[t].normal + 9);
        return out;
    }
};

// A direction as stored in a corner: normalised, times 32767, rounded.
N Expected(double x, double y, double z) {
    double l = std::sqrt(x * x + y * y + z * z);
    return N{static_cast<int16_t>(std::lround(x / l * 32767)),
             static_cast<int16_t>(std::lround(y / l * 32767)),
             static_cast<int16_t>(std::lround(z / l * 32767))};
}

// The face normal of cube triangle t: both triangles of face f = t / 2.
N CubeFace(uint32_t t) {
    static const N faces[6] = {{32767, 0, 0},  {-32767, 0, 0}, {0, 32767, 0},
                               {0, -32767, 0}, {0, 0, 32767},  {0, 0, -32767}};
    return faces[t / 2];
}

TEST_F(NormalsTest, CubeCornersAreSharpAtCreaseOneAndSmoothAtCreaseTwo) {
    const int16_t h = 1000, n = -1000;
    // At crease 2.0 rad the 90-degree edges are smoothed: a corner's normal is
    // the sum of its triangles' face normals weighted by area. Corner (-,-,-)
    // touches two triangles of each of its faces, corner (+,-,-) two of +x
    // and one each of -y and -z.
    struct Smooth {
        Pos corner;
        N normal;
    };
    const Smooth smooth[] = {{{n, n, n}, Expected(-1, -1, -1)},
                             {{h, h, h}, Expected(1, 1, 1)},
                             {{h, n, n}, Expected(2, -1, -1)}};
    for (float crease : {1.0f, 2.0f}) {
        SCOPED_TRACE(crease);
        Fresh();
        AppendCube(model, AddShape(model, crease), h);
        Build();
        ASSERT_TRUE(RecalculateNormals(model, 0));
        if (crease == 1.0f) {
            for (uint32_t t = 0; t < 12; ++t)
                for (int k = 0; k < 3; ++k) EXPECT_EQ(NormalOf(t, k), CubeFace(t)) << t << " " << k;
        } else {
            for (const Smooth& c : smooth)
                for (const N& got : NormalsAt(c.corner)) EXPECT_EQ(got, c.normal);
        }
        // The group arrays are handed back; a second run can use them again.
        EXPECT_EQ(pool.Entry(kTagNormalGroup).committedBytes, 0u);
        EXPECT_EQ(pool.Entry(kTagNormalStack).committedBytes, 0u);
        std::vector<int16_t> first = AllNormals();
        ASSERT_TRUE(RecalculateNormals(model, 0));
        EXPECT_EQ(AllNormals(), first);
    }
}

// Two triangles folded at 90 degrees along the edge a-b: T0 faces +z, T1
// faces +y.
TEST_F(NormalsTest, FoldedPairJoinsByModeCreaseGroupAndByte) {
    const Pos a{0, 0, 0}, b{1000, 0, 0}, c0{0, 1000, 0}, c1{0, 0, 1000};
    struct Case {
        const char* name;
        NormalMode mode;
        float crease[2];
        uint32_t group[2];
        uint8_t byte[2];
        bool joined;
    };
    const Case cases[] = {
        {"crease above 90 degrees", kNormalsRecalculate, {2.0f, 2.0f}, {0, 0}, {0, 0}, true},
        {"just above a right angle", kNormalsRecalculate, {1.58f, 1.58f}, {0, 0}, {0, 0}, true},
        {"smaller crease decides", kNormalsRecalculate, {2.0f, 1.5f}, {0, 0}, {0, 0}, false},
        {"negative crease is 0", kNormalsRecalculate, {-1.0f, 2.0f}, {0, 0}, {0, 0}, false},
        {"crease clamped to pi", kNormalsRecalculate, {9.0f, 9.0f}, {0, 0}, {0, 0}, true},
        {"recalculate ignores groups", kNormalsRecalculate, {0, 0}, {5, 5}, {255, 255}, false},
        {"equal groups at any angle", kNormalsRefine, {0, 0}, {5, 5}, {0, 0}, true},
        {"different groups", kNormalsRefine, {2.0f, 2.0f}, {5, 6}, {0, 0}, false},
        {"group 0 is no group", kNormalsRefine, {0, 0}, {0, 0}, {0, 0}, false},
        {"bytes above 90 degrees", kNormalsRefine, {0, 0}, {0, 0}, {128, 128}, true},
        {"smaller byte decides", kNormalsRefine, {0, 0}, {5, 6}, {127, 200}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        uint32_t s0 = AddShape(model, c.crease[0]), s1 = AddShape(model, c.crease[1]);
        AddTriangle(model, s0, a, b, c0);
        AddTriangle(model, s1, a, c1, b);
        Build();
        for (uint32_t t = 0; t < 2; ++t) {
            SetSmoothingGroup(model.triangles[t], c.group[t]);
            SetCreaseByte(model.triangles[t], c.byte[t]);
        }
        ASSERT_TRUE(c.mode == kNormalsRefine ? RefineNormals(model, 0)
                                             : RecalculateNormals(model, 0));
        const N z{0, 0, 32767}, y{0, 32767, 0}, mid = Expected(0, 1, 1);
        for (Pos p : {a, b}) {
            int k0 = p == a ? 0 : 1, k1 = p == a ? 0 : 2;
            EXPECT_EQ(NormalOf(0, k0), c.joined ? mid : z);
            EXPECT_EQ(NormalOf(1, k1), c.joined ? mid : y);
        }
        EXPECT_EQ(NormalOf(0, 2), z);  // the far corners have one triangle each
        EXPECT_EQ(NormalOf(1, 1), y);
    }
}

TEST_F(NormalsTest, ExistingNormalIsKeptAndSharedWithItsGroup) {
    const int16_t h = 1000;
    const Pos corner{h, h, h};
    const N preset{100, 200, 32000};
    // Triangle 0 is on the +x face and has a corner at (h, h, h).
    for (float crease : {2.0f, 1.0f}) {
        SCOPED_TRACE(crease);
        Fresh();
        AppendCube(model, AddShape(model, crease), h);
        Build();
        int k = -1;
        for (int c = 0; c < 3; ++c)
            if (model.triangles[0].point[c] == static_cast<int32_t>(At(corner))) k = c;
        ASSERT_GE(k, 0);
        for (int a = 0; a < 3; ++a) model.triangles[0].normal[3 * k + a] = preset[a];
        ASSERT_TRUE(RecalculateNormals(model, 0));
        EXPECT_EQ(NormalOf(0, k), preset);
        const Point& pt = model.points[At(corner)];
        for (uint32_t i = 0; i < pt.CornerCount(); ++i) {
            CornerRef r = model.pointCorners[pt.firstCorner + i];
            uint32_t t = CornerTriangle(r);
            N got = NormalOf(t, static_cast<int>(CornerNumber(r)));
            // Smooth: the whole corner takes the preset. Sharp: only the +x
            // face (triangles 0 and 1) is its group.
            EXPECT_EQ(got, crease == 2.0f || t < 2 ? preset : CubeFace(t)) << t;
        }
        // Other corners are computed as usual.
        if (crease == 2.0f) {
            for (const N& got : NormalsAt({-h, -h, -h})) EXPECT_EQ(got, Expected(-1, -1, -1));
        }
    }
}

// Two triangles back to back, crease pi: they join, and their face normals
// cancel.
TEST_F(NormalsTest, CancellingGroupGetsFaceNormals) {
    const Pos c{0, 0, 0}, a{1000, 0, 0}, b{0, 1000, 0};
    const N up{0, 0, 32767}, down{0, 0, -32767};
    for (bool preset : {false, true}) {
        SCOPED_TRACE(preset);
        Fresh();
        uint32_t s = AddShape(model, 4.0f);
        AddTriangle(model, s, c, a, b);
        AddTriangle(model, s, c, b, a);
        Build();
        // A preset at the shared corner c shows that the two form one group:
        // the other triangle receives a copy of it.
        const N mark{0, 32767, 0};
        if (preset)
            for (int i = 0; i < 3; ++i) model.triangles[0].normal[i] = mark[i];
        ASSERT_TRUE(RecalculateNormals(model, 0));
        EXPECT_EQ(NormalOf(0, 0), preset ? mark : up);
        EXPECT_EQ(NormalOf(1, 0), preset ? mark : down);
        for (int k = 1; k < 3; ++k) {
            EXPECT_EQ(NormalOf(0, k), up);
            EXPECT_EQ(NormalOf(1, k), down);
        }
    }
}

TEST_F(NormalsTest, TinyTrianglesReceiveNoNormal) {
    uint32_t s = AddShape(model, 2.0f);
    AppendRingFan(model, {s, s, s, s});  // a flat square fan facing +z
    // A collinear sliver on a rim edge is alive but flagged tiny: it has no
    // direction to give or receive.
    AddTriangle(model, s, {0, 0, 0}, {1000, 0, 0}, {2000, 0, 0});
    ASSERT_TRUE(model.triangles[4].flags & kTriTiny);
    Build();
    ASSERT_TRUE(RecalculateNormals(model, 0));
    for (const N& got : NormalsAt({0, 0, 0})) {
        if (got == N{0, 0, 0}) continue;  // the sliver's corner
        EXPECT_EQ(got, (N{0, 0, 32767}));
    }
    EXPECT_EQ(NormalOf(4, 0), (N{0, 0, 0}));
}

TEST_F(NormalsTest, ComputePointNormalsFailsOnABrokenFan) {
    uint32_t s = AddShape(model, 1.0f);
    AppendRingFan(model, {s, s, s, s});
    Build();
    const uint32_t centre = At({0, 0, 0});
    NormalsWork work(pool);
    struct Case {
        const char* name;
        void (*breakFan)(Model&, NormalsWork&);
    };
    const Case cases[] = {
        {"triangle does not name the centre",
         [](Model& m, NormalsWork& w) { m.triangles[w.fanTriangles[1]].point[0] = -1; }},
        {"fan triangle out of range", [](Model&, NormalsWork& w) { w.fanTriangles[2] = 4000; }},
        {"edge triangle out of range",
         [](Model&, NormalsWork& w) { w.fanEdges[3].triangle = 4000; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ResetLevelNormals(model, 0));  // also repairs point indices
        ASSERT_TRUE(GatherFan(model, work, centre, 0));
        c.breakFan(model, work);
        EXPECT_FALSE(ComputePointNormals(model, work, kNormalsRecalculate));
        // The temporary marks never outlive the step.
        for (uint32_t t = 0; t < model.triangles.Count(); ++t)
            EXPECT_FALSE(model.triangles[t].flags & kTriGrouped);
    }
}

TEST_F(NormalsTest, ResetLevelNormalsClearsListedTrianglesAndNamesLevelPoints) {
    uint32_t s = AddShape(model, 1.0f);
    AddTriangle(model, s, {0, 0, 0}, {1000, 0, 0}, {1000, 1000, 0});
    AddTriangle(model, s, {0, 0, 0}, {1000, 1000, 0}, {0, 1000, 0});
    Build();
    // Triangle 1 dies at stamp 10; point 0 gets a new version there that
    // shares its corner run.
    model.triangles[1].death = 10;
    Point next = model.points[0];
    next.birth = 10;
    model.points[0].death = 10;
    ASSERT_TRUE(model.points.PushBack(next));
    const int32_t newVersion = static_cast<int32_t>(model.points.Count() - 1);

    struct Case {
        uint32_t stamp;
        int32_t point0;  // the version triangle 0 names afterwards
        bool secondCleared;
    };
    const Case cases[] = {{10, newVersion, false}, {5, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stamp);
        for (uint32_t t = 0; t < 2; ++t)
            for (int16_t& v : model.triangles[t].normal) v = 1000;
        ASSERT_TRUE(ListShapeTriangles(model, c.stamp));
        model.triangles[0].point[0] = 77;
        ASSERT_TRUE(ResetLevelNormals(model, c.stamp));
        EXPECT_EQ(NormalOf(0, 0), (N{0, 0, 0}));
        EXPECT_EQ(NormalOf(0, 2), (N{0, 0, 0}));
        EXPECT_EQ(NormalOf(1, 1) == (N{0, 0, 0}), c.secondCleared);
        EXPECT_EQ(model.triangles[0].point[0], c.point0);
        // The level's normals come back through its own point versions.
        ASSERT_TRUE(RecalculateNormals(model, c.stamp));
        EXPECT_EQ(NormalOf(0, 0), (N{0, 0, 32767}));
    }
}

TEST_F(NormalsTest, SmoothSphereIsOneGroup) {
    uint32_t s = AddShape(model, 1.0f);
    AppendIcosphere(model, s, 20000, 2);
    const uint32_t live = model.triangles.Count();
    AddTriangle(model, s, {5, 5, 5}, {5, 5, 5}, {6, 5, 5});  // coincident: never alive
    ASSERT_EQ(model.triangles[live].death, 0u);
    model.triangles[live].flags |= 7u << kTriSmoothShift;  // stale group bits
    Build();
    ASSERT_TRUE(RecalculateNormals(model, 0));
    ASSERT_TRUE(DeriveSmoothingGroups(model));
    for (uint32_t t = 0; t < live; ++t) {
        EXPECT_EQ(SmoothingGroupOf(model.triangles[t]), 1u) << t;
        EXPECT_EQ(model.triangles[t].Byte(), 254u) << t;
    }
    EXPECT_EQ(SmoothingGroupOf(model.triangles[live]), 0u);
    EXPECT_EQ(model.triangles[live].Byte(), 0u);
    // The work arrays are released.
    EXPECT_EQ(pool.Entry(kTagNormalsScratch).base, nullptr);
    EXPECT_EQ(pool.Entry(kTagCreaseTable).base, nullptr);
}

// Derived groups and bytes let refine mode reproduce the loaded shading.
TEST_F(NormalsTest, DerivedGroupsReproduceNormalsInRefineMode) {
    struct Case {
        float crease;
        uint32_t groups;
        uint32_t firstGroup;
        uint8_t byte;  // one step below the 90-degree crease, or none
    };
    // Sharp: six flat sides, each triangle with its own face normal, so
    // group 0 and byte 0 (nothing to smooth). Smooth: one group.
    const Case cases[] = {{1.0f, 1, 0, 0}, {2.0f, 1, 1, 254}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.crease);
        Fresh();
        AppendCube(model, AddShape(model, c.crease), 1000);
        Build();
        ASSERT_TRUE(RecalculateNormals(model, 0));
        ASSERT_TRUE(DeriveSmoothingGroups(model));
        std::set<uint32_t> groups;
        for (uint32_t t = 0; t < 12; ++t) {
            groups.insert(SmoothingGroupOf(model.triangles[t]));
            EXPECT_EQ(model.triangles[t].Byte(), c.byte);
            // Both triangles of a face always share a group.
            if (t % 2) {
                EXPECT_EQ(SmoothingGroupOf(model.triangles[t]),
                          SmoothingGroupOf(model.triangles[t - 1]));
            }
        }
        EXPECT_EQ(groups.size(), c.groups);
        EXPECT_EQ(*groups.begin(), c.firstGroup);

        std::vector<int16_t> loaded = AllNormals();
        ASSERT_TRUE(ListShapeTriangles(model, 0));
        ASSERT_TRUE(ResetLevelNormals(model, 0));
        ASSERT_TRUE(RefineNormals(model, 0));
        EXPECT_EQ(AllNormals(), loaded);
    }
}

// Normals within 255 units per component count as continuous.
TEST_F(NormalsTest, SmoothnessToleratesSmallNormalDifferences) {
    struct Case {
        int16_t delta;
        uint32_t groups;
    };
    const Case cases[] = {{0, 1}, {255, 1}, {256, 2}, {-300, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delta);
        Fresh();
        uint32_t s = AddShape(model);
        AddTriangle(model, s, {0, 0, 0}, {1000, 0, 0}, {1000, 1000, 0});
        AddTriangle(model, s, {0, 0, 0}, {1000, 1000, 0}, {0, 1000, 0});
        Build();
        for (int k = 0; k < 3; ++k) {
            model.triangles[0].normal[3 * k + 2] = 32000;
            model.triangles[1].normal[3 * k + 0] = c.delta;
            model.triangles[1].normal[3 * k + 2] = 32000;
        }
        ASSERT_TRUE(DeriveSmoothingGroups(model));
        EXPECT_EQ(SmoothingGroupOf(model.triangles[1]), c.groups);
        // Coplanar faces make no crease: both groups keep the widest angle.
        EXPECT_EQ(model.triangles[0].Byte(), 254u);
        EXPECT_EQ(model.triangles[1].Byte(), 254u);
    }
}

}  // namespace
}  // namespace mevix::test
