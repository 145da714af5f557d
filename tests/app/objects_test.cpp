// Marks, statistics and fixation over a real group tree, without widgets.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <utility>

#include "app/core/objects.h"
#include "engine/reduce/reduce.h"
#include "tests/engine/mesh_builders.h"

namespace mevix::test {
namespace {

// body (group)          0
//   wheel  (object 0)   1   2 triangles
//   door   (object 1)   2   1 triangle
//   trim   (group)      3
//     strip (object 2)  4   no triangles
// base   (object 3)     5   4 triangles
class ObjectsTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        const struct {
            uint32_t depth;
            int32_t shape;
        } groups[] = {{1, -1}, {2, 0}, {2, 1}, {2, -1}, {3, 2}, {1, 3}};
        const int triangles[4] = {2, 1, 0, 4};
        for (int s = 0; s < 4; ++s) {
            AddShape(model);
            for (int t = 0; t < triangles[s]; ++t)
                Add(uint32_t(s), {int16_t(10 * t), 0, int16_t(s)},
                    {int16_t(10 * t + 10), 0, int16_t(s)}, {int16_t(10 * t), 10, int16_t(s)});
        }
        for (const auto& g : groups) {
            Group group = NewGroup();
            group.depth = g.depth;
            group.shape = g.shape;
            ASSERT_TRUE(AppendGroup(model, group));
            if (g.shape >= 0)
                model.shapes[uint32_t(g.shape)].group = int32_t(model.groups.Count() - 1);
        }
        ASSERT_TRUE(BuildGroupsHierarchy(model));
        ASSERT_TRUE(BuildPoints(model, scratch));
        ASSERT_TRUE(ListShapeTriangles(model, kStampLoaded));
        SetLoadedCounters(model);
    }
    std::string Marks() {
        std::string s;
        for (uint32_t g = 0; g < model.groups.Count(); ++g) s += char('0' + MarkOf(model, g));
        return s;
    }
};

TEST_F(ObjectsTest, TogglesSetTheSubtreeAndTheAncestors) {
    const struct {
        uint32_t group;
        const char* marks;  // after the toggle, groups 0..5
    } steps[] = {
        {1, "321111"},  // a visible object among visible siblings: parent partly visible
        {2, "322111"}, {4, "222221"},  // the last visible child hidden: the body is hidden too
        {0, "111111"},                 // a hidden group: the whole subtree visible again
        {4, "311221"}, {0, "111111"},  // a partly visible group becomes wholly visible
        {5, "111112"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.group);
        ToggleMark(model, s.group);
        EXPECT_EQ(Marks(), s.marks);
    }
    // Objects' shapes follow their marks.
    EXPECT_FALSE(model.shapes[3].flags & kShapeVisible);
    EXPECT_TRUE(model.shapes[0].flags & kShapeVisible);
    MarkAll(model, false);
    EXPECT_EQ(Marks(), "222222");
    for (uint32_t s = 0; s < 4; ++s) EXPECT_FALSE(model.shapes[s].flags & kShapeVisible);
    MarkAll(model, true);
    EXPECT_EQ(Marks(), "111111");
}

TEST_F(ObjectsTest, StatisticsAndFixation) {
    model.shapes[0].fixation = 0.5f;  // 2 triangles
    model.shapes[2].fixation = 1.0f;  // no triangles: weighs 1
    PartStatistics body = GatherStatistics(model, 0);
    EXPECT_EQ(body.groups, 2u);  // the body itself and trim
    EXPECT_EQ(body.objects, 3u);
    EXPECT_EQ(body.trianglesAtLoad, 3u);
    EXPECT_NEAR(body.fixation, (0.5 * 2 + 1.0 * 1) / 3, 1e-9);
    EXPECT_GT(body.pointsAtLoad, 0u);
    for (uint32_t s = 0; s < 4; ++s) EXPECT_FALSE(model.shapes[s].flags & kShapeCounted);

    PartStatistics all = GatherStatistics(model, -1);
    EXPECT_EQ(all.objects, 4u);
    EXPECT_EQ(all.trianglesAtLoad, 7u);
    EXPECT_EQ(all.pointsAtLoad, model.pointsAtStart);

    // A hidden group shows nothing and fixes nothing.
    ToggleMark(model, 0);
    PartStatistics hidden = GatherStatistics(model, 0);
    EXPECT_EQ(hidden.groups, 0u);
    EXPECT_EQ(hidden.objects, 0u);
    EXPECT_EQ(hidden.trianglesAtLoad, 0u);
    EXPECT_FALSE(FixationDiffers(model, 0, 0.3f));
    ApplyFixation(model, 0, 0.3f);
    EXPECT_FLOAT_EQ(model.shapes[0].fixation, 0.5f);
    // The whole model's visible part: only the base.
    EXPECT_EQ(GatherStatistics(model, -1).objects, 1u);
    ToggleMark(model, 0);
    EXPECT_TRUE(FixationDiffers(model, 0, 0.3f));
    ApplyFixation(model, 0, 0.3f);
    EXPECT_FALSE(FixationDiffers(model, 0, 0.3f));
    EXPECT_FLOAT_EQ(model.shapes[3].fixation, 0.0f);  // outside the body
}

TEST_F(ObjectsTest, GroupsLeftWithoutObjectsArePruned) {
    // The strip and the door were joined into other shapes.
    model.shapes[2].flags |= kShapeJoinedAway;
    model.shapes[1].flags |= kShapeJoinedAway;
    const std::vector<uint32_t> removed = PruneGroups(model);
    EXPECT_EQ(removed, (std::vector<uint32_t>{2, 4, 3}));
    EXPECT_EQ(ChildrenOf(model, 0), std::vector<uint32_t>{1});
    EXPECT_EQ(ChildrenOf(model, -1), (std::vector<uint32_t>{0, 5}));
}

// After a reduction the dialog shows the level the view shows, whichever
// recorded level that is: the triangles and the points of a part are
// counted at that one level. Counted here on their own, from the live
// triangles and their distinct corner positions (a point is one position).
//
// ball (object 0)     0   a closed sphere
// sheet (group)       1
//   cloth (object 1)  2   a bumpy open sheet
using ObjectLevelsTest = ModelTest;

TEST_F(ObjectLevelsTest, TrianglesAndPointsAreOfTheLevelShown) {
    AddShapes(2);
    AppendIcosphere(model, 0, 900, 2);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            auto v = [](int vx, int vy) {
                return Pos{int16_t(2000 + vx * 100), int16_t(vy * 100),
                           int16_t(((vx * 7 + vy * 13) % 5) * 20)};
            };
            Add(1, v(x, y), v(x + 1, y), v(x + 1, y + 1));
            Add(1, v(x, y), v(x + 1, y + 1), v(x, y + 1));
        }
    const struct {
        uint32_t depth;
        int32_t shape;
    } groups[] = {{1, 0}, {1, -1}, {2, 1}};
    for (const auto& g : groups) {
        Group group = NewGroup();
        group.depth = g.depth;
        group.shape = g.shape;
        ASSERT_TRUE(AppendGroup(model, group));
    }
    ASSERT_TRUE(BuildGroupsHierarchy(model));
    ASSERT_TRUE(BuildPoints(model, scratch));
    ASSERT_TRUE(ListShapeTriangles(model, kStampLoaded));
    SetLoadedCounters(model);

    struct Levels {
        Model* model;
        LevelTable table;
        uint32_t last = 0;
        static bool Build(void*, double) { return true; }
        static bool Reduce(void* p, double fraction, uint32_t stamp) {
            auto* l = static_cast<Levels*>(p);
            RecordRunLevel(l->table, l->last, *l->model, fraction, stamp);
            return true;
        }
    } levels{&model, {}, 0};
    ClearLevelTable(levels.table);
    ReductionSettings settings;
    settings.scoringHelpers = 0;
    ASSERT_TRUE(ReduceModel(model, settings, 1.0f,
                            ReduceCallbacks{&levels, &Levels::Build, &Levels::Reduce}));
    ASSERT_GE(levels.table.highest, 90);

    // Triangles and distinct positions of the given shapes alive at a stamp.
    auto count = [&](std::set<uint32_t> shapes, uint32_t stamp) {
        uint64_t triangles = 0;
        std::set<std::array<int16_t, 3>> positions;
        model.triangles.ForEach([&](uint32_t, const Triangle& t) {
            if (!t.AliveAt(stamp) || !shapes.count(t.Shape())) return;
            ++triangles;
            for (int k = 0; k < 3; ++k)
                positions.insert({t.pos[3 * k], t.pos[3 * k + 1], t.pos[3 * k + 2]});
        });
        return std::pair<uint64_t, uint64_t>{triangles, positions.size()};
    };
    const struct {
        int32_t group;
        std::set<uint32_t> shapes;
    } parts[] = {{0, {0}}, {1, {1}}, {-1, {0, 1}}};
    const uint32_t percents[] = {0, 20, 50, 80, uint32_t(levels.table.highest)};
    for (uint32_t percent : percents) {
        const uint32_t stamp = FindLevel(levels.table, percent)->stamp;
        ASSERT_TRUE(ListShapeTriangles(model, stamp));  // as the view does to show it
        for (const auto& part : parts) {
            SCOPED_TRACE(testing::Message() << percent << " %, group " << part.group);
            const PartStatistics st = GatherStatistics(model, part.group);
            const auto atLoad = count(part.shapes, kStampOriginal);
            const auto alive = count(part.shapes, stamp);
            EXPECT_EQ(st.trianglesAtLoad, atLoad.first);
            EXPECT_EQ(st.pointsAtLoad, atLoad.second);
            EXPECT_EQ(st.trianglesAlive, alive.first);
            EXPECT_EQ(st.pointsAlive, alive.second);
        }
    }
}

}  // namespace
}  // namespace mevix::test
