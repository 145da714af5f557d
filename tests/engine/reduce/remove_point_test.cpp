/*
 * Exercises RemovePoint on small models and checks what one removal leaves behind. A test builds
 * shapes and triangles, calls Finish and then StartSteps, and only then removes a point, which
 * moves model.currentStamp on by one. Replaced points and triangles stay in their arrays with
 * birth and death stamps, so a test can query the level before the removal and the one after it
 * from the same model.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/engine/reduce/reduce_fixture.h"

namespace mevix::test {
namespace {

using RemoveTest = ReduceTest;

// Inside a surface, a point with k triangles has k neighbours, and refilling that ring takes k - 2
// triangles. On a border, k triangles have k + 1 neighbours, so k - 1 triangles fill the gap.
TEST_F(RemoveTest, LiveCountDropsByTwoInsideAndByOneOnABorder) {
    struct Case {
        bool closed;
        int drop;
    };
    for (const Case& c : {Case{true, 2}, Case{false, 1}}) {
        pool.Empty();
        uint32_t s = AddShape(model);
        if (c.closed) {
            AppendIcosphere(model, s, 3000, 1);
        } else {
            AppendGridWithHole(s, 4, 4, 0, 0, 0, 0);
        }
        Finish();
        StartSteps();
        // A closed sphere: any point; the grid: a border point that is not a corner.
        int32_t v =
            c.closed ? 0 : FindPoint(model, {-100, -200, static_cast<int16_t>(((1 * 7) % 5) * 10)});
        // The grid point looked up has z = 7 % 5 * 10 = 20. A negative index has to stop the test
        // here, before the cast to unsigned turns it into a huge one.
        ASSERT_GE(v, 0);
        uint32_t before = LiveCount(kStampFirstRemoval);
        ASSERT_TRUE(RemovePoint(model, Run(), static_cast<uint32_t>(v)));
        EXPECT_EQ(model.currentStamp, kStampFirstRemoval + 1);
        EXPECT_EQ(LiveCount(kStampFirstRemoval + 1), before - c.drop);
        EXPECT_EQ(model.trianglesAlive, before - c.drop);
        EXPECT_EQ(LiveCount(kStampFirstRemoval), before);  // the earlier level is intact
    }
}

// The point at x = 500 belongs only to a triangle with two coinciding corners, so its removal has
// no hole to fill and no neighbour to replace.
TEST_F(RemoveTest, IsolatedPointAdvancesTheStampOnly) {
    uint32_t s = AddShape(model);
    AddTriangle(model, s, {0, 0, 0}, {0, 0, 0}, {500, 0, 0});  // never alive
    AddTriangle(model, s, {0, 900, 0}, {100, 900, 0}, {0, 1000, 0});
    Finish();
    StartSteps();
    int32_t v = FindPoint(model, {500, 0, 0});
    uint32_t points = model.points.Count(), triangles = model.triangles.Count();
    ASSERT_TRUE(RemovePoint(model, Run(), static_cast<uint32_t>(v)));
    EXPECT_EQ(model.currentStamp, kStampFirstRemoval + 1);
    EXPECT_EQ(model.points.Count(), points);
    EXPECT_EQ(model.triangles.Count(), triangles);
    EXPECT_EQ(model.points[static_cast<uint32_t>(v)].death, kStampFirstRemoval + 1);
    // The point it shared a dead triangle with keeps living.
    EXPECT_EQ(model.points[static_cast<uint32_t>(FindPoint(model, {0, 0, 0}))].death, kStampNever);
}

// Skipping a dead point still returns true, so the result alone does not tell whether a step was
// made; the stamp does.
TEST_F(RemoveTest, ReplacedPointIsSkippedWithoutAStep) {
    uint32_t s = AddShape(model);
    AppendIcosphere(model, s, 3000, 1);
    Finish();
    StartSteps();
    ASSERT_TRUE(RemovePoint(model, Run(), 0));
    uint32_t stamp = model.currentStamp;
    uint32_t triangles = model.triangles.Count();
    ASSERT_TRUE(RemovePoint(model, Run(), 0));
    EXPECT_EQ(model.currentStamp, stamp);
    EXPECT_EQ(model.triangles.Count(), triangles);
}

TEST_F(RemoveTest, NeighboursGetNewVersionsAndOldTrianglesKeepTheirs) {
    uint32_t s = AddShape(model);
    AppendIcosphere(model, s, 3000, 2);
    Finish();
    StartSteps();
    // New versions are appended, so indices from np and nt upwards are exactly what the removal
    // added.
    const uint32_t np = model.points.Count();
    const uint32_t nt = model.triangles.Count();
    std::vector<uint32_t> before = LiveSet(kStampFirstRemoval);
    const uint32_t v = 7;
    ASSERT_TRUE(RemovePoint(model, Run(), v));
    const uint32_t s1 = model.currentStamp;
    // Without growth the loop below would pass without checking anything.
    ASSERT_GT(model.points.Count(), np);
    for (uint32_t p = np; p < model.points.Count(); ++p) {
        const Point& pt = model.points[p];
        EXPECT_EQ(pt.birth, s1);
        // Every corner of a new version belongs to a live triangle naming it.
        for (uint32_t k = 0; k < pt.CornerCount(); ++k) {
            // A point's corners are one contiguous run in pointCorners, and each reference gives
            // both a triangle and the corner number within it.
            CornerRef r = model.pointCorners[pt.firstCorner + k];
            const Triangle& t = model.triangles[CornerTriangle(r)];
            EXPECT_TRUE(t.AliveAt(s1));
            EXPECT_EQ(t.point[CornerNumber(r)], static_cast<int32_t>(p));
        }
    }
    // Triangles that died still name the removed point; no live one does.
    model.triangles.ForEach([&](uint32_t i, const Triangle& t) {
        bool namesV = t.point[0] == 7 || t.point[1] == 7 || t.point[2] == 7;
        if (t.AliveAt(s1)) {
            EXPECT_FALSE(namesV) << i;
        }
        // Only triangles around the removed point may die in this step.
        if (t.death == s1) {
            EXPECT_TRUE(namesV) << i;
        }
        if (i >= nt) {
            EXPECT_EQ(t.birth, s1);
        }
    });
    EXPECT_EQ(LiveSet(kStampFirstRemoval), before);
}

TEST_F(RemoveTest, NewTrianglesInheritSmoothingGroupAndByte) {
    uint32_t s = AddShape(model);
    AppendRingFan(model, {s, s, s, s, s, s}, false);  // open, so the rim triangles matter
    for (uint32_t i = 0; i < model.triangles.Count(); ++i) {
        model.triangles[i].flags |= 5u << kTriSmoothShift;
        // The byte shares its word with the shape, so it is merged in with OR to keep the shape.
        model.triangles[i].shapeAndByte |= 77u;
    }
    Finish();
    StartSteps();
    uint32_t nt = model.triangles.Count();
    ASSERT_TRUE(RemovePoint(model, Run(), static_cast<uint32_t>(FindPoint(model, {0, 0, 0}))));
    ASSERT_GT(model.triangles.Count(), nt);
    for (uint32_t i = nt; i < model.triangles.Count(); ++i) {
        const Triangle& t = model.triangles[i];
        EXPECT_EQ(t.flags >> kTriSmoothShift, 5u);
        EXPECT_EQ(t.Byte(), 77u);
        // Normals were completed for the new corners.
        for (int c = 0; c < 3; ++c) EXPECT_NE(t.normal[3 * c + 2], 0) << i;
    }
}

TEST_F(RemoveTest, ColoursOfNewCornersAreAveraged) {
    uint32_t s = AddShape(model);
    model.attributeFlags = kAttrColors;
    // Three corners of four bytes each.
    model.attributeSize = 12;
    model.shapes[s].flags |= kShapeColors;
    ASSERT_TRUE(ReserveAttributes(model, 64));
    std::vector<Pos> rim = AppendRingFan(model, {s, s, s, s, s, s});
    // Rim point i carries grey 10 * i in both triangles that touch it, except
    // rim point 0, which is 0 in one and 100 in the other.
    for (int i = 0; i < 6; ++i) {
        uint8_t rec[12] = {0, 0, 0, 255};
        // Triangle i holds the centre, rim point i and rim point i + 1. Rim point 0 thus gets a =
        // 100 from triangle 0 and b = 10 * (6 % 6) = 0 from triangle 5.
        uint8_t a = static_cast<uint8_t>(i == 0 ? 100 : 10 * i),
                b = static_cast<uint8_t>(10 * ((i + 1) % 6));
        rec[4] = rec[5] = rec[6] = a;
        rec[7] = 255;
        rec[8] = rec[9] = rec[10] = b;
        rec[11] = 255;
        ASSERT_TRUE(AppendTriangleAttributes(model, rec));
    }
    Finish();
    StartSteps();
    uint32_t nt = model.triangles.Count();
    ASSERT_TRUE(RemovePoint(model, Run(), static_cast<uint32_t>(FindPoint(model, {0, 0, 0}))));
    bool sawRim0 = false;
    for (uint32_t i = nt; i < model.triangles.Count(); ++i)
        for (int c = 0; c < 3; ++c) {
            uint8_t rgb[3];
            ColorOf(model, i, c, rgb);
            const int16_t* p = &model.triangles[i].pos[3 * c];
            if (p[0] == rim[0][0] && p[1] == rim[0][1]) {
                EXPECT_EQ(rgb[0], 50);  // (100 + 0) / 2
                sawRim0 = true;
            }
        }
    // Fails if no new triangle touches rim point 0, in which case the average was never compared.
    EXPECT_TRUE(sawRim0);
}

}  // namespace
}  // namespace mevix::test
