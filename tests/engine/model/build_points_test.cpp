/*
 * Checks how corners at equal quantized positions are merged into shared points. The tests append
 * triangles to the fixture's model, run BuildPoints with its scratch list, then walk from each
 * point through its run in pointCorners to the triangle corners and back through the triangle's
 * point indices. The last test builds a valid model first, then damages the corner list or a run
 * length and calls AssignPointCorners directly to see it refuse.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/engine/model/model_fixture.h"

namespace mevix::test {
namespace {

// Checks every invariant of a built model: each corner once in the corner
// list, identical positions within a point's run, strictly ascending point
// positions, and triangle point indices that name the point of the corner.
void ExpectPointInvariants(Model& m) {
    uint32_t triCount = m.triangles.Count();
    // A failed ASSERT leaves only this helper, so the calling test carries on after it.
    ASSERT_EQ(m.pointCorners.Count(), 3 * triCount);
    std::vector<int> seen(3 * triCount, 0);
    const int16_t* prevPos = nullptr;
    for (uint32_t p = 0; p < m.points.Count(); ++p) {
        const Point& pt = m.points[p];
        ASSERT_EQ(pt.birth, 0u);
        ASSERT_EQ(pt.death, kStampNever);
        ASSERT_TRUE(pt.flags & kPointBuilt);
        // An empty run would leave first null, and the order check below reads through it.
        ASSERT_GE(pt.CornerCount(), 1u);
        const int16_t* first = nullptr;
        for (uint32_t k = 0; k < pt.CornerCount(); ++k) {
            CornerRef r = m.pointCorners[pt.firstCorner + k];
            uint32_t t = CornerTriangle(r), c = CornerNumber(r);
            // Both range checks must come before the reference is used to index seen and the
            // triangle's arrays.
            ASSERT_LT(t, triCount);
            ASSERT_LE(c, 2u);
            ++seen[3 * t + c];
            const int16_t* pos = &m.triangles[t].pos[3 * c];
            if (!first) first = pos;
            ASSERT_TRUE(pos[0] == first[0] && pos[1] == first[1] && pos[2] == first[2]);
            ASSERT_EQ(m.triangles[t].point[c], static_cast<int32_t>(p));
        }
        if (prevPos) {
            bool ascending = prevPos[0] < first[0] ||
                             (prevPos[0] == first[0] &&
                              (prevPos[1] < first[1] || (prevPos[1] == first[1] && prevPos[2] < first[2])));
            ASSERT_TRUE(ascending) << "point " << p;
        }
        prevPos = first;
    }
    // A total of 3 * triCount alone could hide one corner listed twice and another missing; the
    // tally per corner cannot.
    for (int v : seen) ASSERT_EQ(v, 1);
}

TEST_F(ModelTest, NoTrianglesGiveNoPoints) {
    ASSERT_TRUE(BuildPoints(model, scratch));
    EXPECT_EQ(model.points.Count(), 0u);
    EXPECT_EQ(model.pointCorners.Count(), 0u);
}

TEST_F(ModelTest, TwoTrianglesSharingAnEdgeGiveFourPoints) {
    AddShapes(1);
    Add(0, {0, 0, 0}, {10, 0, 0}, {10, 10, 0});
    Add(0, {0, 0, 0}, {10, 10, 0}, {0, 10, 0});
    ASSERT_TRUE(BuildPoints(model, scratch));
    ASSERT_EQ(model.points.Count(), 4u);
    int shared = 0;
    // Six corners on four points: the two ends of the diagonal are used twice, the other two once.
    for (uint32_t p = 0; p < 4; ++p) shared += model.points[p].CornerCount() == 2;
    EXPECT_EQ(shared, 2);
    // The shared corners name the same points in both triangles.
    EXPECT_EQ(model.triangles[0].point[0], model.triangles[1].point[0]);
    EXPECT_EQ(model.triangles[0].point[2], model.triangles[1].point[1]);
    ExpectPointInvariants(model);
    EXPECT_EQ(scratch.items, nullptr);  // temporary list released
}

TEST_F(ModelTest, NegativeAndPositiveCoordinatesSortAsSigned) {
    AddShapes(1);
    // Sorted by x, then y, the six positions run -32767, -1, (0, -1, 0), (0, 1, 0), 1, 32767.
    // Compared as unsigned, the negative x values would come last.
    Add(0, {-32767, 5, 5}, {32767, 5, 5}, {0, -1, 0});
    Add(0, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0});
    ASSERT_TRUE(BuildPoints(model, scratch));
    EXPECT_EQ(model.points.Count(), 6u);
    ExpectPointInvariants(model);
    // The first point is the most negative x.
    EXPECT_EQ(model.triangles[0].point[0], 0);
    EXPECT_EQ(model.triangles[0].point[1], 5);
}

TEST_F(ModelTest, RandomSoupAcrossBlocksKeepsInvariants) {
    AddShapes(2);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> coord(-40, 40);  // many shared positions
    // The largest product is 40 * 800 = 32000, which still fits int16_t.
    auto r = [&] { return static_cast<int16_t>(coord(rng) * 800); };
    for (int i = 0; i < 5000; ++i)  // spans three triangle blocks
        Add(static_cast<uint32_t>(i & 1), {r(), r(), r()}, {r(), r(), r()}, {r(), r(), r()});
    ASSERT_TRUE(BuildPoints(model, scratch));
    ExpectPointInvariants(model);
    // A second build starts over instead of appending.
    ASSERT_TRUE(BuildPoints(model, scratch));
    // Appending would leave 30000 corners where the helper expects 3 * 5000 = 15000.
    ExpectPointInvariants(model);
}

TEST_F(ModelTest, GridPointCount) {
    AddShapes(1);
    AddGrid(0, 50, 40);
    ASSERT_TRUE(BuildPoints(model, scratch));
    // 50 x 40 quads have 51 x 41 vertices, so 12000 corners merge into 2091 points.
    EXPECT_EQ(model.points.Count(), 51u * 41u);
    ExpectPointInvariants(model);
}

TEST_F(ModelTest, CornerRefOutOfRangeFailsWith43) {
    AddShapes(1);
    Add(0, {0, 0, 0}, {10, 0, 0}, {10, 10, 0});
    ASSERT_TRUE(BuildPoints(model, scratch));
    struct Case {
        CornerRef ref;
    };
    // With one triangle loaded, only triangle 0 with corners 0 to 2 is valid; each case breaks one
    // of those limits.
    const Case cases[] = {{MakeCornerRef(1, 0)}, {MakeCornerRef(0, 3)}, {MakeCornerRef(0x3FFFFFFF, 1)}};
    for (const Case& c : cases) {
        // Clears the previous case's error, so the code checked below comes from this call.
        InitEngineState(gEngineState);
        CornerRef saved = model.pointCorners[0];
        model.pointCorners[0] = c.ref;
        EXPECT_FALSE(AssignPointCorners(model));
        EXPECT_EQ(gEngineState.code, kMsgBuildPointsIndex);
        EXPECT_STREQ(FormatError(gEngineState), "BuildPoints: Wrong triangle index");
        model.pointCorners[0] = saved;
    }
    // A point whose run passes the end of the corner list.
    model.points[2].SetCornerCount(5);
    // The list has three entries, so a run of five passes its end wherever it starts.
    EXPECT_FALSE(AssignPointCorners(model));
    EXPECT_EQ(gEngineState.code, kMsgBuildPointsIndex);
}

}  // namespace
}  // namespace mevix::test
