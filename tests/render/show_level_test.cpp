// The level table a run fills and the levels the view shows from it; no GL
// context here, so the vertices stay in the in-memory arrays to be counted.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/document/mesh.h"
#include "engine/io/parser_context.h"
#include "engine/model/model.h"

#include "render/render_gl.h"
#include "tests/engine/reduce/reduce_fixture.h"
#include "tests/support/mesh_gen.h"

namespace mevix::test {
namespace {

class ShowLevelTest : public ReduceTest {
protected:
    RenderState render{pool};

    uint32_t VerticesBuilt() {
        uint32_t n = 0;
        for (const RenderShape& s : render.shapes) n += uint32_t(s.endVertex - s.firstVertex);
        return n;
    }
    static bool Record(void* context, double fraction, uint32_t) {
        auto* t = static_cast<ShowLevelTest*>(context);
        const uint32_t percent =
            fraction == 0 ? 0 : RemovedPercent(t->model.trianglesAtStart, t->model.trianglesAlive);
        // Only the first stamp of a percentage is recorded.
        if (percent > uint32_t(std::max(t->render.levels.highest, -1)) || fraction == 0)
            RecordLevel(t->model, t->render, percent);
        return true;
    }
    static bool NoBuild(void*, double) { return true; }
};

TEST_F(ShowLevelTest, RecordLevelFillsEveryShareFromItsOwn) {
    const uint32_t s = AddShape(model);
    AppendCube(model, s, 1000);
    Finish();
    model.currentStamp = kStampFirstRemoval + 7;
    model.trianglesAlive = 9;
    RecordLevel(model, render, 30);
    model.currentStamp = kStampFirstRemoval + 9;
    model.trianglesAlive = 5;
    RecordLevel(model, render, 55);
    const struct {
        uint32_t percent, stamp, triangles;
    } cases[] = {{30, kStampFirstRemoval + 7, 9},
                 {54, kStampFirstRemoval + 7, 9},
                 {55, kStampFirstRemoval + 9, 5},
                 {100, kStampFirstRemoval + 9, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        const LevelEntry& e = render.levels.entries[c.percent];
        EXPECT_EQ(e.stamp, c.stamp);
        EXPECT_EQ(e.triangles, c.triangles);
    }
    // Shares past the highest recorded are not offered.
    EXPECT_EQ(render.levels.highest, 55);
    EXPECT_EQ(FindLevel(render.levels, 56), nullptr);
}

// Showing 50 % builds the vertices of that level's triangles only, about
// half the model's; 0 % is the original model; a share the run did not
// reach is refused and leaves the buffers as they were.
TEST_F(ShowLevelTest, ShowLevelBuildsTheRecordedLevel) {
    const uint32_t s = AddShape(model, 1.0f);
    AppendIcosphere(model, s, 20000, 3);  // 1280 triangles
    Finish();
    ASSERT_TRUE(ReserveRenderArrays(model, render));
    const uint32_t t0 = model.trianglesAtStart;
    ASSERT_EQ(t0, 1280u);
    ReduceCallbacks callbacks{this, &NoBuild, &Record};
    ASSERT_TRUE(ReduceModel(model, Run(), 0.6f, callbacks));
    ASSERT_GE(render.levels.highest, 59);
    ASSERT_LT(render.levels.highest, 61);

    ASSERT_TRUE(ShowLevelAt(model, render, 50, false));
    const LevelEntry* half = FindLevel(render.levels, 50);
    EXPECT_EQ(VerticesBuilt(), 3 * half->triangles);
    EXPECT_LE(half->triangles, t0 / 2);
    EXPECT_GE(half->triangles, t0 / 2 - 4);  // one removal takes a few triangles

    ASSERT_TRUE(ShowLevelAt(model, render, 0, false));
    EXPECT_EQ(VerticesBuilt(), 3 * t0);

    EXPECT_FALSE(ShowLevelAt(model, render, 75, false));
    EXPECT_EQ(VerticesBuilt(), 3 * t0);

    // The model's current stamp is shown like any other.
    ASSERT_TRUE(ShowLevel(model, render, model.currentStamp, false));
    EXPECT_EQ(VerticesBuilt(), 3 * model.trianglesAlive);
}

TEST_F(ShowLevelTest, AModelWithoutTrianglesHasNoLevelToShow) {
    AddShape(model);
    Finish();
    EXPECT_FALSE(ShowLevel(model, render, kDisplayLevelOriginal, false));
    EXPECT_EQ(render.shapes.Count(), 0u);
}

// The view shows recorded levels while the run goes on in another thread;
// every level shown afterwards has the vertices of its recorded count.
TEST(ShowLevelThreadTest, LevelsAreShownWhileTheRunGoesOn) {
    // A pool of its own: the parser context binds tags the fixtures use.
    TagPool pool;
    Model model(pool);
    RenderState render(pool);
    InitEngineState(gEngineState);
    const Mesh mesh = MakeNoisySphere(5, 0.02f, 7);  // 20,480 triangles
    MeshInput in;
    in.positions = mesh.positions.data();
    in.vertexCount = uint32_t(mesh.VertexCount());
    in.indices = mesh.indices.data();
    in.triangleCount = uint32_t(mesh.TriangleCount());
    ParserContext parser(pool);
    ASSERT_TRUE(LoadMesh(parser, model, in, nullptr));
    ASSERT_TRUE(ReserveRenderArrays(model, render));

    std::atomic<bool> done{false};
    bool reduced = false;
    std::thread worker([&] {
        reduced = ReduceRecordingLevels(model, render, ReductionSettings{}, 1.0f);
        done = true;
    });
    int shown = 0;
    // A user's pace rather than a tight loop, which would keep the lock from
    // the run most of the time.
    for (uint32_t p = 1; !done; p = p % 99 + 1) {
        shown += ShowLevelAt(model, render, p, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    worker.join();
    ASSERT_TRUE(reduced);
    RecordProperty("levels shown during the run", shown);

    ASSERT_GE(render.levels.highest, 90);
    for (uint32_t p = 0; p <= uint32_t(render.levels.highest); p += 5) {
        ASSERT_TRUE(ShowLevelAt(model, render, p, false));
        uint32_t vertices = 0;
        for (const RenderShape& s : render.shapes)
            vertices += uint32_t(s.endVertex - s.firstVertex);
        const uint32_t expected =
            p == 0 ? uint32_t(mesh.TriangleCount()) : render.levels.entries[p].triangles;
        EXPECT_EQ(vertices, 3 * expected) << p << " %";
    }
}

}  // namespace
}  // namespace mevix::test
