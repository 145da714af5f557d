#include <gtest/gtest.h>

#include "engine/reduce/plane_error.h"
#include "tests/engine/reduce/reduce_fixture.h"

namespace mevix::test {
namespace {

using OptimiseTest = ReduceTest;

// A quad 0 1 2 3 with corner 2 raised, planned as (0 1 2) and (0 2 3); the
// removed point P decides whether the other diagonal fits better.
class QuadPlan : public OptimiseTest {
protected:
    void Plan(FanCoord p, FanCoord raised = {1, 1, 1}) {
        ASSERT_TRUE(ReserveReductionArrays(model, Run()));
        ASSERT_TRUE(Work().fanCoords.Reserve(8));
        ASSERT_TRUE(Work().fanNeighbours.Reserve(8));
        const FanCoord corners[] = {{0, 0, 0}, {1, 0, 0}, raised, {0, 1, 0}, p};
        for (const FanCoord& c : corners) ASSERT_TRUE(Work().fanCoords.PushBack(c));
        ASSERT_TRUE(Work().fanNeighbours.Resize(4));
        const uint16_t tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (const auto& t : tris) {
            NewTriangle n{};
            n.shapeOverride = -1;
            for (int i = 0; i < 3; ++i) {
                n.corners[i] = t[i];
                n.st[i][0] = t[i];  // each corner's coordinates name it
                n.st[i][1] = 10.0f * t[i];
            }
            ASSERT_TRUE(Work().planned.PushBack(n));
        }
    }
    double Error() {
        const FanCoord& p = Work().fanCoords[4];
        double e = 0;
        for (uint32_t k = 0; k < Work().planned.Count(); ++k) {
            const NewTriangle& t = Work().planned[k];
            e += PlaneError(p, Work().fanCoords[t.corners[0]], Work().fanCoords[t.corners[1]],
                            Work().fanCoords[t.corners[2]]);
        }
        return e;
    }
};

// Corner 2 pulled in towards 0 makes the quad concave there: the diagonal
// 1-3 runs outside it, and (1 2 3) would face down against its neighbours,
// though with P below that triangle its plane error drops from 0.047 to
// 0.004. Such a flip is refused; the filling stays as planned.
TEST_F(QuadPlan, RefusesAFlipThatTurnsAFaceOver) {
    Plan({0.7, 0.1, 0}, {0.3, 0.3, 0.2});
    ASSERT_TRUE(OptimiseFan(model, Work()));
    ASSERT_EQ(Work().planned.Count(), 2u);
    const NewTriangle& a = Work().planned[0];
    const NewTriangle& b = Work().planned[1];
    EXPECT_EQ((std::array<uint16_t, 3>{a.corners[0], a.corners[1], a.corners[2]}),
              (std::array<uint16_t, 3>{0, 1, 2}));
    EXPECT_EQ((std::array<uint16_t, 3>{b.corners[0], b.corners[1], b.corners[2]}),
              (std::array<uint16_t, 3>{0, 2, 3}));
}

TEST_F(QuadPlan, FlipsWhenTheOtherDiagonalLowersTheError) {
    struct Case {
        FanCoord p;
        bool flips;
    };
    for (const Case& c : {Case{{0.6, 0.6, 0.2}, true}, Case{{0.2, 0.2, 0}, false}}) {
        pool.Empty();
        Plan(c.p);
        double before = Error();
        ASSERT_TRUE(OptimiseFan(model, Work()));
        ASSERT_EQ(Work().planned.Count(), 2u);
        const NewTriangle& a = Work().planned[0];
        const NewTriangle& b = Work().planned[1];
        if (c.flips) {
            // (0 1 2), (0 2 3) become (1 2 3) and (3 0 1): the diagonal joins 1
            // and 3 and both keep the quad's winding.
            EXPECT_EQ((std::array<uint16_t, 3>{a.corners[0], a.corners[1], a.corners[2]}),
                      (std::array<uint16_t, 3>{1, 2, 3}));
            EXPECT_EQ((std::array<uint16_t, 3>{b.corners[0], b.corners[1], b.corners[2]}),
                      (std::array<uint16_t, 3>{3, 0, 1}));
            EXPECT_LT(Error(), before);
        } else {
            EXPECT_EQ(a.corners[0], 0);
            EXPECT_EQ(a.corners[2], 2);
            EXPECT_EQ(b.corners[2], 3);
            EXPECT_EQ(Error(), before);
        }
        // Texture coordinates travel with their corners.
        for (const NewTriangle* t : {&a, &b})
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(t->st[i][0], t->corners[i]);
                EXPECT_EQ(t->st[i][1], 10.0f * t->corners[i]);
            }
    }
}

TEST_F(OptimiseTest, OneTriangleRunStaysAsItIs) {
    ASSERT_TRUE(ReserveReductionArrays(model, Run()));
    ASSERT_TRUE(Work().fanCoords.Reserve(8));
    ASSERT_TRUE(Work().fanNeighbours.Reserve(8));
    for (const FanCoord& c :
         {FanCoord{0, 0, 0}, FanCoord{1, 0, 0}, FanCoord{0, 1, 0}, FanCoord{0.3, 0.3, 1}})
        ASSERT_TRUE(Work().fanCoords.PushBack(c));
    ASSERT_TRUE(Work().fanNeighbours.Resize(3));
    NewTriangle n{};
    n.corners[0] = 0, n.corners[1] = 1, n.corners[2] = 2;
    ASSERT_TRUE(Work().planned.PushBack(n));
    ASSERT_TRUE(OptimiseFan(model, Work()));
    EXPECT_EQ(Work().planned[0].corners[1], 1);
    EXPECT_EQ(Work().ribs.Count(), 0u);
}

// With Fast selected, or for a fan with a seam, the plan is the ear
// clipping's alone.
TEST_F(OptimiseTest, FastMethodAndSeamedFansKeepTheEarClippingPlan) {
    using Plan = std::vector<std::array<uint16_t, 3>>;
    auto planFor = [&](ReductionMethod method, bool seam) {
        pool.Empty();
        uint32_t a = AddShape(model), b = seam ? AddShape(model) : a;
        // A bumpy rim, so that flips have something to gain.
        const Pos rim[] = {{1000, 0, 300},   {500, 800, -200},  {-500, 800, 400},
                           {-1000, 0, -300}, {-500, -800, 250}, {500, -800, -350}};
        for (int i = 0; i < 6; ++i)
            AddTriangle(model, i < 3 ? a : b, {0, 0, 0}, rim[i], rim[(i + 1) % 6]);
        Finish();
        model.currentStamp = kStampOriginal;
        Work().settings.method = method;
        float key;
        EXPECT_TRUE(
            ScorePoint(model, Work(), static_cast<uint32_t>(FindPoint(model, {0, 0, 0})), &key));
        EXPECT_EQ(Work().fan.summary.materialSeams, seam ? 2u : 0u);
        Plan plan;
        for (uint32_t k = 0; k < Work().planned.Count(); ++k)
            plan.push_back({Work().planned[k].corners[0], Work().planned[k].corners[1],
                            Work().planned[k].corners[2]});
        EmptyFanWork(Work());
        return plan;
    };
    EXPECT_NE(planFor(kMethodAdvanced, false), planFor(kMethodFast, false));
    EXPECT_EQ(planFor(kMethodAdvanced, true), planFor(kMethodFast, true));
}

}  // namespace
}  // namespace mevix::test
