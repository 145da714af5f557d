#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/model/model_fixture.h"

namespace mevix::test {
namespace {

class LevelsTest : public ModelTest {
protected:
    // Three shapes; shape 1 has no triangles as read. Triangles get stamps as
    // a reduction would give them: originals die at removal stamps, and
    // replacements are born there.
    void SetUp() override {
        ModelTest::SetUp();
        AddShapes(3);
        AddGrid(0, 2, 1);                                    // t0..t3
        Add(2, {100, 0, 0}, {110, 0, 0}, {100, 10, 0});      // t4
        Add(2, {110, 0, 0}, {110, 10, 0}, {100, 10, 0});     // t5
        Add(2, {100, 0, 0}, {100, 0, 0}, {100, 10, 0});      // t6, coincident: never alive
        // t7 replaces t0 and t1 (shape 0) and is itself replaced by t8 in
        // shape 1, as after a move between shapes.
        Add(0, {0, 0, 0}, {10, 0, 0}, {0, 10, 0});           // t7
        Add(1, {0, 0, 0}, {10, 0, 0}, {0, 10, 0});           // t8
        ASSERT_TRUE(BuildPoints(model, scratch));
        Triangle* t = &model.triangles[0];
        t[0].death = t[1].death = kStampFirstRemoval + 1;    // removed at step 1
        t[5].death = kStampFirstRemoval + 2;
        t[7].birth = kStampFirstRemoval + 1;
        t[7].death = kStampFirstRemoval + 3;
        t[8].birth = kStampFirstRemoval + 3;
    }

    std::vector<uint32_t> Run(uint32_t shape) {
        const Shape& s = model.shapes[shape];
        std::vector<uint32_t> out;
        for (int32_t k = 0; k < s.trianglesAlive; ++k)
            out.push_back(model.shapeTriangles[static_cast<uint32_t>(s.start + k)]);
        return out;
    }
};

TEST_F(LevelsTest, ListsLiveTrianglesPerShapeAtEachStamp) {
    struct Case {
        uint32_t stamp;
        std::vector<uint32_t> runs[3];
    };
    const Case cases[] = {
        {kStampLoaded, {{0, 1, 2, 3}, {}, {4, 5}}},
        {kStampOriginal, {{0, 1, 2, 3}, {}, {4, 5}}},
        {kStampFirstRemoval + 1, {{2, 3, 7}, {}, {4, 5}}},
        {kStampFirstRemoval + 2, {{2, 3, 7}, {}, {4}}},
        {kStampFirstRemoval + 3, {{2, 3}, {8}, {4}}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ListShapeTriangles(model, c.stamp));
        uint32_t total = 0;
        int32_t start = 0;
        for (uint32_t s = 0; s < 3; ++s) {
            EXPECT_EQ(Run(s), c.runs[s]) << "stamp " << c.stamp << " shape " << s;
            EXPECT_EQ(model.shapes[s].start, start);
            EXPECT_EQ(model.shapes[s].firstTriangle, start);
            start += model.shapes[s].trianglesAlive;
            total += static_cast<uint32_t>(c.runs[s].size());
        }
        EXPECT_EQ(model.shapeTriangles.Count(), total);
    }
}

TEST_F(LevelsTest, CountAtLoadIsSetOnlyAtStampZero) {
    ASSERT_TRUE(ListShapeTriangles(model, kStampLoaded));
    EXPECT_EQ(model.shapes[0].trianglesAtLoad, 4);
    EXPECT_EQ(model.shapes[2].trianglesAtLoad, 2);
    ASSERT_TRUE(ListShapeTriangles(model, kStampFirstRemoval + 3));
    EXPECT_EQ(model.shapes[0].trianglesAlive, 2);
    EXPECT_EQ(model.shapes[0].trianglesAtLoad, 4);
}

TEST_F(LevelsTest, CountShapePoints) {
    // Points die with the first removal the way a removed point would.
    for (uint32_t p = 0; p < model.points.Count(); ++p) {
        const Triangle& t0 = model.triangles[0];
        if (static_cast<int32_t>(p) == t0.point[2])  // (10, 10, 0): only in t0..t3
            model.points[p].death = kStampFirstRemoval + 1;
    }
    struct Case {
        int32_t shape;
        int marker;
        uint32_t stamp;
        uint32_t count;
    };
    model.shapes[2].flags |= kShapeCounted;
    const Case cases[] = {
        {0, 0, kStampOriginal, 6},   // 2 x 1 grid
        {2, 0, kStampOriginal, 4},
        {1, 0, kStampOriginal, 0},
        {0, 0, kStampFirstRemoval + 1, 5},
        {2, 0, kStampFirstRemoval + 2, 3},
        {1, 0, kStampFirstRemoval + 3, 3},
        {-1, 1, kStampOriginal, 4},  // only shape 2 carries the counted bit
        {-1, 0, kStampOriginal, 10}, // every visible shape
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountShapePoints(model, c.shape, c.marker, c.stamp), c.count)
            << c.shape << " " << c.stamp;
}

}  // namespace
}  // namespace mevix::test
