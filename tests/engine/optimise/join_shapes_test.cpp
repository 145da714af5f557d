#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/engine/optimise/join_fixture.h"

namespace mevix::test {
namespace {

// A small right triangle with its right angle at (x, y); two of them touch at
// one point when their x differ by 10.
struct Tri {
    uint32_t shape;
    int16_t x, y;
};
void AddTris(Scene& sc, std::initializer_list<Tri> tris) {
    for (const Tri& t : tris) {
        int16_t x1 = static_cast<int16_t>(t.x + 10), y1 = static_cast<int16_t>(t.y + 10);
        sc.Add(t.shape, {t.x, t.y, 0}, {x1, t.y, 0}, {t.x, y1, 0});
    }
}

TEST_F(JoinTest, JoinSimilarThreeEqualAndOneDifferent) {
    auto sc = NewScene();
    Model& m = sc->model;
    for (int kind : {0, 0, 0, 1}) sc->AddShape(kind);
    AddTris(*sc, {{0, 0, 0},
                  {0, 0, 20},
                  {1, 100, 0},
                  {1, 100, 20},
                  {2, 200, 0},
                  {2, 200, 20},
                  {3, 300, 0},
                  {3, 300, 20}});
    // A triangle whose corners coincide is never alive, yet belongs to shape 2.
    sc->Add(2, {200, 50, 0}, {200, 50, 0}, {210, 50, 0});
    m.triangles[2].shapeAndByte |= 0x5Au;  // the flag byte must survive a move
    sc->Build();

    ASSERT_TRUE(MatchMaterials(m));
    EXPECT_EQ(m.shapes[1].material, 0);
    EXPECT_EQ(m.shapes[2].material, 0);
    EXPECT_EQ(m.shapes[3].material, 3);

    ASSERT_TRUE(JoinSimilarShapes(m));
    EXPECT_EQ(sc->ShapesOfTriangles(), (std::vector<uint32_t>{0, 0, 0, 0, 0, 0, 3, 3, 0}));
    EXPECT_EQ(m.triangles[2].Byte(), 0x5Au);
    const bool joined[] = {false, true, true, false};
    const int32_t targets[] = {-1, 0, 0, -1};
    for (uint32_t s = 0; s < 4; ++s) {
        EXPECT_EQ(sc->Joined(s), joined[s]) << s;
        EXPECT_EQ(m.shapes[s].joinTarget, targets[s]) << s;
    }
    sc->ExpectConsistent();
    EXPECT_EQ(m.shapes[0].trianglesAlive, 6);
    EXPECT_EQ(m.shapes[3].trianglesAlive, 2);
    sc->ExpectWorkReleased();
}

TEST_F(JoinTest, JoinSimilarMatchesFirstWhenNoMatchingWasKept) {
    auto sc = NewScene();
    Model& m = sc->model;
    for (int kind : {0, 1, 0}) sc->AddShape(kind);
    AddTris(*sc, {{0, 0, 0}, {1, 100, 0}, {2, 200, 0}});
    sc->Build();
    ASSERT_TRUE(JoinSimilarShapes(m));
    EXPECT_EQ(sc->ShapesOfTriangles(), (std::vector<uint32_t>{0, 1, 0}));
    EXPECT_TRUE(sc->Joined(2));
    sc->ExpectConsistent();
    sc->ExpectWorkReleased();
}

TEST_F(JoinTest, JoinsLeaveASingleShapeAlone) {
    for (bool (*join)(Model&) : {&JoinSimilarShapes, &JoinAdjoiningShapes}) {
        auto sc = NewScene();
        Model& m = sc->model;
        sc->AddShape(0);
        AddTris(*sc, {{0, 0, 0}, {0, 10, 0}, {0, 0, 10}});
        sc->Build();
        ASSERT_TRUE(MatchMaterials(m));
        ASSERT_TRUE(join(m));
        EXPECT_EQ(sc->ShapesOfTriangles(), (std::vector<uint32_t>{0, 0, 0}));
        EXPECT_FALSE(sc->Joined(0));
        EXPECT_EQ(m.shapes[0].joinTarget, -1);
        sc->ExpectConsistent();
        EXPECT_EQ(m.shapes[0].trianglesAlive, 3);
        sc->ExpectWorkReleased();
    }
}

TEST_F(JoinTest, JoinAdjoiningSendsAShapeToTheLowestTouchingShapeOfItsMaterial) {
    struct Case {
        const char* name;
        std::vector<int> kinds;  // material kind per shape
        std::vector<Tri> tris;
        std::vector<uint32_t> owner;  // shape that ends up with each shape's triangles
        std::vector<int32_t> target;  // join target per shape
    };
    const Case cases[] = {
        {"equal materials apart", {0, 0}, {{0, 0, 0}, {1, 100, 0}}, {0, 1}, {-1, -1}},
        {"touching, other material", {0, 1}, {{0, 0, 0}, {1, 10, 0}}, {0, 1}, {-1, -1}},
        {"touching at one point", {0, 0}, {{0, 0, 0}, {1, 10, 0}}, {0, 0}, {-1, 0}},
        // 2 touches only 1, and 1 touches 0: 2 reaches 0 through 1.
        {"chain 2 -> 1 -> 0",
         {0, 0, 0},
         {{0, 0, 0}, {0, 0, 10}, {1, 10, 0}, {2, 20, 0}},
         {0, 0, 0},
         {-1, 0, 1}},
        // 2 touches both 1 and 0 (and 1 touches 0): it goes straight to 0.
        {"lowest target wins",
         {0, 0, 0},
         {{0, 0, 0}, {1, 10, 0}, {2, 0, 10}},
         {0, 0, 0},
         {-1, 0, 0}},
        // Shapes are only ever sent to lower ones: 1 touches nothing but 2,
        // which goes to 0, so 1 keeps its triangles.
        {"one pass towards lower shapes",
         {0, 0, 0},
         {{0, 0, 0}, {2, 10, 0}, {1, 20, 0}},
         {0, 1, 0},
         {-1, -1, 0}},
        // Three shapes around one point; only the equal materials join.
        {"mixed materials at one point",
         {0, 1, 0},
         {{0, 0, 0}, {1, -10, 0}, {2, 0, -10}},
         {0, 1, 0},
         {-1, -1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sc = NewScene();
        Model& m = sc->model;
        for (int kind : c.kinds) sc->AddShape(kind);
        std::vector<uint32_t> expected;
        for (const Tri& t : c.tris) {
            AddTris(*sc, {t});
            expected.push_back(c.owner[t.shape]);
        }
        sc->Build();
        ASSERT_TRUE(MatchMaterials(m));
        ASSERT_TRUE(JoinAdjoiningShapes(m));
        EXPECT_EQ(sc->ShapesOfTriangles(), expected);
        for (uint32_t s = 0; s < c.kinds.size(); ++s) {
            EXPECT_EQ(sc->Joined(s), c.owner[s] != s) << "shape " << s;
            EXPECT_EQ(m.shapes[s].joinTarget, c.target[s]) << "shape " << s;
        }
        sc->ExpectConsistent();
        sc->ExpectWorkReleased();
    }
}

// Hundreds of one-triangle shapes around one point: pairing every two shapes
// met there would need far more room than 3 x the triangle count gives.
TEST_F(JoinTest, JoinAdjoiningManyShapesAtOnePoint) {
    constexpr uint32_t kShapes = 600;
    auto sc = NewScene();
    Model& m = sc->model;
    for (uint32_t s = 0; s < kShapes; ++s) sc->AddShape(0);
    auto rim = [](uint32_t i) -> Pos {
        double a = 2 * M_PI * (i % kShapes) / kShapes;
        return {static_cast<int16_t>(std::lround(20000 * std::cos(a))),
                static_cast<int16_t>(std::lround(20000 * std::sin(a))), 0};
    };
    for (uint32_t s = 0; s < kShapes; ++s) sc->Add(s, {0, 0, 0}, rim(s), rim(s + 1));
    sc->Build();
    ASSERT_TRUE(MatchMaterials(m));
    ASSERT_TRUE(JoinAdjoiningShapes(m)) << FormatError(gEngineState);
    for (uint32_t t = 0; t < kShapes; ++t) ASSERT_EQ(m.triangles[t].Shape(), 0u);
    sc->ExpectConsistent();
    EXPECT_EQ(m.shapes[0].trianglesAlive, static_cast<int32_t>(kShapes));
    sc->ExpectWorkReleased();
}

// A point can hold up to 65535 corners; one with more than 32768 must not
// overflow the per-point list.
TEST_F(JoinTest, JoinAdjoiningAtAPointWithMoreThan32768Corners) {
    constexpr int kFan = 33000;
    auto sc = NewScene();
    Model& m = sc->model;
    sc->AddShape(0);
    sc->AddShape(0);
    for (int i = 0; i < kFan; ++i) {
        int16_t x = static_cast<int16_t>(i - kFan / 2);
        sc->Add(i < kFan / 2 ? 0 : 1, {0, -1000, 0}, {x, 1000, 0},
                {static_cast<int16_t>(x + 1), 1000, 0});
    }
    sc->Build();
    ASSERT_TRUE(MatchMaterials(m));
    ASSERT_TRUE(JoinAdjoiningShapes(m)) << FormatError(gEngineState);
    EXPECT_TRUE(sc->Joined(1));
    sc->ExpectConsistent();
    EXPECT_EQ(m.shapes[0].trianglesAlive, kFan);
    sc->ExpectWorkReleased();
}

}  // namespace
}  // namespace mevix::test
