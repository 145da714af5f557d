#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <numbers>

#include "engine/fan/vertex_fan.h"
#include "tests/engine/reduce/reduce_fixture.h"

namespace mevix::test {
namespace {

using ScoreTest = ReduceTest;

// z of the normal of planned triangle k, from the fan coordinates.
double PlannedNormalZ(FanWork& w, uint32_t k) {
    const NewTriangle& t = w.planned[k];
    const FanCoord& a = w.fanCoords[t.corners[0]];
    const FanCoord& b = w.fanCoords[t.corners[1]];
    const FanCoord& c = w.fanCoords[t.corners[2]];
    return (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
}

TEST_F(ScoreTest, FlatInteriorPointPlansKMinusTwoTrianglesWithKeyZero) {
    for (ReductionMethod method : {kMethodFast, kMethodAdvanced}) {
        pool.Empty();
        Work().settings.method = method;
        uint32_t s = AddShape(model);
        AppendRingFan(model, {s, s, s, s, s, s, s});
        Finish();
        model.currentStamp = kStampOriginal;
        float key = -1;
        ASSERT_TRUE(
            ScorePoint(model, Work(), static_cast<uint32_t>(FindPoint(model, {0, 0, 0})), &key));
        EXPECT_EQ(key, 0.0f);
        ASSERT_EQ(Work().planned.Count(), 5u);
        // The fan is wound counter-clockwise seen from +z, and so is the plan.
        for (uint32_t k = 0; k < 5; ++k) EXPECT_GT(PlannedNormalZ(Work(), k), 0) << k;
        EmptyFanWork(Work());
    }
}

TEST_F(ScoreTest, OneTriangleFanCostsTheFourthPowerOfTheDistanceToTheOppositeSide) {
    uint32_t s = AddShape(model);
    AddTriangle(model, s, {0, 0, 0}, {1000, 0, 0}, {0, 1000, 0});
    Finish();
    model.currentStamp = kStampOriginal;
    float key = 0;
    ASSERT_TRUE(ScorePoint(model, Work(), 0, &key));
    EXPECT_EQ(Work().planned.Count(), 0u);
    // The virtual edge from (10, 0, 0) to (0, 10, 0) is 10 / sqrt 2 away from
    // the point; L^2 is the one pair's squared distance, 200.
    double d = 10 / std::sqrt(2.0);
    double expected = std::pow(d, 4) / std::pow(200.0, 0.35);
    EXPECT_NEAR(key, -expected, expected * 1e-5);
}

TEST_F(ScoreTest, NonManifoldPointIsUnfillable) {
    uint32_t s = AddShape(model);
    AddTriangle(model, s, {0, 0, 0}, {100, 0, 0}, {0, 100, 0});
    AddTriangle(model, s, {0, 0, 0}, {100, 0, 0}, {0, -100, 0});
    AddTriangle(model, s, {0, 0, 0}, {100, 0, 0}, {0, 0, 100});
    Finish();
    model.currentStamp = kStampOriginal;
    float key = 0;
    ASSERT_TRUE(
        ScorePoint(model, Work(), static_cast<uint32_t>(FindPoint(model, {0, 0, 0})), &key));
    EXPECT_TRUE(Work().unfillable);
    EXPECT_EQ(key, -1.0f);
    EXPECT_EQ(Work().planned.Count(), 0u);
}

TEST_F(ScoreTest, OneTextureSeamIsFilledAsOneRingAndPenalised) {
    uint32_t s = AddShape(model, 0, "wood.png");
    EnableTexCoords(model, 6);
    AppendRingFan(model, {s, s, s, s, s, s});
    // u runs around the rim; the last triangle ends at u = 1 where the first
    // starts at u = 0, so rim point 0 is the one seam.
    for (int i = 0; i < 6; ++i)
        AppendTexCoords(model, {0.5f, 0.5f, i / 6.0f, 0.0f, (i + 1) / 6.0f, 0.0f});
    Finish();
    model.currentStamp = kStampOriginal;
    float key = 0;
    ASSERT_TRUE(
        ScorePoint(model, Work(), static_cast<uint32_t>(FindPoint(model, {0, 0, 0})), &key));
    EXPECT_EQ(Work().fan.summary.textureSeams, 1u);
    EXPECT_EQ(Work().planned.Count(), 4u);
    EXPECT_EQ(key, -10000.0f);  // flat, so the penalty floor
}

TEST_F(ScoreTest, TwoMaterialSeamsSplitTheFanWithTheOldShapesOnEachSide) {
    uint32_t a = AddShape(model), b = AddShape(model);
    AppendRingFan(model, {a, a, a, b, b, b});
    Finish();
    model.currentStamp = kStampOriginal;
    float key = -1;
    ASSERT_TRUE(
        ScorePoint(model, Work(), static_cast<uint32_t>(FindPoint(model, {0, 0, 0})), &key));
    EXPECT_EQ(Work().fan.summary.materialSeams, 2u);
    EXPECT_TRUE(Work().fan.summary.flags & kFanSplitDone);
    EXPECT_EQ(key, 0.0f);  // no penalty; the chord passes through the point
    ASSERT_EQ(Work().planned.Count(), 4u);
    for (uint32_t k = 0; k < 4; ++k) {
        const NewTriangle& t = Work().planned[k];
        // Each ring takes the shape of the old triangles on its side, and a
        // ring's corners all come from that side of the chord (y >= 0 for
        // shape a's half, y <= 0 for b's).
        int32_t shape = t.shapeOverride;
        ASSERT_TRUE(shape == static_cast<int32_t>(a) || shape == static_cast<int32_t>(b));
        for (uint16_t c : t.corners) {
            double y = Work().fanCoords[c].y;
            if (shape == static_cast<int32_t>(a)) {
                EXPECT_GE(y, -1e-9);
            } else {
                EXPECT_LE(y, 1e-9);
            }
        }
    }
    EXPECT_NE(Work().planned[0].subRing, Work().planned[3].subRing);
}

// A point answers to the largest fixation among the shapes of its
// triangles, whichever of them comes first in its fan. Below 1 the key is
// scaled by a power of two near (1 / (1 - t))^4, exactly, so a part's points
// keep their order among themselves; at 1 the point is of a fixed part and
// keeps its plain key to order it among those.
TEST_F(ScoreTest, FixationScalesTheKeyOrFixesThePoint) {
    struct Case {
        float first, other;  // fixations of the first three triangles' shape, the others'
        float factor;        // of the unfixed key; 0 for a fixed point
    };
    const Case cases[] = {{0, 0, 1},          {0.5f, 0, 16}, {0.9f, 0, 8192}, {0, 0.9f, 8192},
                          {0.9f, 0.5f, 8192}, {1, 0, 0},     {0, 1, 0},       {0.5f, 1, 0}};
    float base = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " " << c.other);
        pool.Empty();
        uint32_t a = AddShape(model), b = AddShape(model);
        // A raised centre, so the removal has a cost.
        AppendRingFan(model, {a, a, a, b, b});
        for (uint32_t i = 0; i < model.triangles.Count(); ++i) model.triangles[i].pos[2] = 300;
        Finish();
        model.shapes[a].fixation = c.first;
        model.shapes[b].fixation = c.other;
        model.currentStamp = kStampOriginal;
        float key = 0;
        ASSERT_TRUE(
            ScorePoint(model, Work(), static_cast<uint32_t>(FindPoint(model, {0, 0, 300})), &key));
        EmptyFanWork(Work());
        if (c.first == 0 && c.other == 0) base = key;
        ASSERT_LT(base, 0.0f);
        EXPECT_EQ(Work().fixedPart, c.factor == 0);
        EXPECT_EQ(key, base * (c.factor == 0 ? 1 : c.factor));
    }
}

// A removal that costs nothing in a partly fixed part still goes after the
// free removals of the less fixed parts (a tie there would be broken by the
// point index, which depends on what the other parts did), and before every
// removal of its own part that costs something.
TEST_F(ScoreTest, AFreeRemovalOfAFixedPartGetsTheLeastCostScaled) {
    const struct {
        float fixation;
        float key;
    } cases[] = {{0, 0}, {0.5f, -16 * FLT_TRUE_MIN}, {0.9f, -8192 * FLT_TRUE_MIN}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixation);
        pool.Empty();
        uint32_t s = AddShape(model);
        AppendRingFan(model, {s, s, s, s, s, s});
        Finish();
        model.shapes[s].fixation = c.fixation;
        model.currentStamp = kStampOriginal;
        float key = -1;
        ASSERT_TRUE(
            ScorePoint(model, Work(), static_cast<uint32_t>(FindPoint(model, {0, 0, 0})), &key));
        EmptyFanWork(Work());
        EXPECT_EQ(key, c.key);
        EXPECT_FALSE(Work().fixedPart);
    }
}

TEST_F(ScoreTest, ConvexRimCutsTheSharpestCornerFirst) {
    // A convex planar rim with one sharp corner at (2000, 0).
    const Pos rim[] = {{2000, 0, 0},    {300, 600, 0},   {-500, 500, 0},
                       {-700, -100, 0}, {-300, -600, 0}, {400, -500, 0}};
    uint32_t s = AddShape(model);
    for (int i = 0; i < 6; ++i) AddTriangle(model, s, {0, 0, 0}, rim[i], rim[(i + 1) % 6]);
    Finish();
    model.currentStamp = kStampOriginal;
    float key = 0;
    ASSERT_TRUE(
        ScorePoint(model, Work(), static_cast<uint32_t>(FindPoint(model, {0, 0, 0})), &key));
    ASSERT_EQ(Work().planned.Count(), 4u);
    const FanCoord& apex = Work().fanCoords[Work().planned[0].corners[1]];
    EXPECT_DOUBLE_EQ(apex.x, 20.0);
    EXPECT_DOUBLE_EQ(apex.y, 0.0);
    for (uint32_t k = 0; k < 4; ++k) EXPECT_GT(PlannedNormalZ(Work(), k), 0);
}

TEST_F(ScoreTest, PointsWithFewerThanTwoNeighboursScoreZero) {
    uint32_t s = AddShape(model);
    AddTriangle(model, s, {0, 0, 0}, {0, 0, 0}, {100, 0, 0});  // corners coincide: never alive
    Finish();
    model.currentStamp = kStampOriginal;
    for (uint32_t p = 0; p < model.points.Count(); ++p) {
        float key = -1;
        ASSERT_TRUE(ScorePoint(model, Work(), p, &key));
        EXPECT_EQ(key, 0.0f);
        EmptyFanWork(Work());
    }
}

}  // namespace
}  // namespace mevix::test
