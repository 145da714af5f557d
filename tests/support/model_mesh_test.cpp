/*
 * Loads generated meshes into a model and extracts them again, checking what survives the trip.
 * One test compares whole meshes corner by corner, one edits birth and death stamps by hand to
 * imitate a reduction, and one feeds in broken and empty input. The tests share a fixture holding
 * pool, model and context, and also depend on the global gEngineState, which carries the box from
 * load to extraction and the code of a failure.
 */
#include "tests/support/model_mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/io/parser_context.h"
#include "engine/memory/messages.h"

namespace mevix::test {
namespace {

class ModelMeshTest : public ::testing::Test {
protected:
    // The state is global and outlives the fixture, so each test has to start it afresh.
    void SetUp() override { InitEngineState(gEngineState); }

    // The largest distance on any axis between a triangle corner of `a` and
    // the same corner of `b`; -1 when the triangle counts differ.
    static double CornerDeviation(const Mesh& a, const Mesh& b) {
        // Callers must check for -1 separately, since it would pass a test for an upper bound
        // alone.
        if (a.TriangleCount() != b.TriangleCount()) return -1;
        double worst = 0;
        // Corners are looked up through each mesh's own indices, so the vertices may be
        // renumbered, but triangles and their corners must keep their order.
        for (size_t k = 0; k < a.indices.size(); ++k)
            for (int axis = 0; axis < 3; ++axis)
                worst = std::max(worst, std::fabs(double{a.positions[3 * a.indices[k] + axis]} -
                                                  b.positions[3 * b.indices[k] + axis]));
        return worst;
    }

    // The pool is declared first because the model and context are constructed from it; it is also
    // destroyed last.
    TagPool pool;
    Model model{pool};
    ParserContext ctx{pool};
};

TEST_F(ModelMeshTest, RoundTripKeepsTrianglesAndPositionsWithinOneStep) {
    struct Case {
        const char* name;
        Mesh mesh;
    };
    const Case cases[] = {
        {"noisy sphere", MakeNoisySphere(3, 0.05f, 3, 40.0f)},
        {"torus", MakeTorus(30, 12, 5, 1.5f, 0.1f)},
        {"bumpy grid", MakeGrid(20, 7, 1.5f)},
        {"grid with hole", MakeGridWithHole(9, 9, 3, 3, 6, 6)},
    };
    // The cases share one model, so the exact counts also show that each load replaces the one
    // before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(LoadMeshIntoModel(c.mesh, ctx, model)) << FormatError(gEngineState);
        EXPECT_EQ(model.triangles.Count(), c.mesh.TriangleCount());
        EXPECT_EQ(model.trianglesAtStart, c.mesh.TriangleCount());
        EXPECT_EQ(model.trianglesAlive, c.mesh.TriangleCount());
        EXPECT_EQ(model.points.Count(), c.mesh.VertexCount());
        EXPECT_EQ(model.pointsAlive, c.mesh.VertexCount());
        ASSERT_EQ(model.shapes.Count(), 1u);
        EXPECT_EQ(model.shapes[0].trianglesAtLoad, static_cast<int32_t>(c.mesh.TriangleCount()));
        EXPECT_EQ(model.shapeTriangles.Count(), c.mesh.TriangleCount());

        double lo[3], hi[3];
        MeshBox(c.mesh, lo, hi);
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(gEngineState.boxMin[a], lo[a]);
            EXPECT_EQ(gEngineState.boxMax[a], hi[a]);
        }
        // The box was just found equal to the one in gEngineState, so this step belongs to the
        // same quantizer that ExtractMesh builds.
        const double step = MakeQuantizer(lo, hi).scale / 32767;

        Mesh back;
        ExtractMesh(model, kStampOriginal, back);
        EXPECT_EQ(back.TriangleCount(), c.mesh.TriangleCount());
        EXPECT_EQ(back.VertexCount(), c.mesh.VertexCount());
        double deviation = CornerDeviation(c.mesh, back);
        EXPECT_GE(deviation, 0);
        EXPECT_LE(deviation, step);
    }
}

TEST_F(ModelMeshTest, ExtractTakesTheTrianglesAliveAtTheStamp) {
    // Two quads; a later level replaces the second quad's two triangles
    // (1, 2, 5) and (1, 5, 4) by (1, 2, 4), so vertex 5 (top right) is gone.
    Mesh grid = MakeGrid(2, 1);
    ASSERT_TRUE(LoadMeshIntoModel(grid, ctx, model));
    const uint32_t s = kStampFirstRemoval;
    // A death stamp is the first level without the triangle: these two still count at s and are
    // gone at s + 1.
    model.triangles[2].death = s + 1;
    model.triangles[3].death = s + 1;
    Triangle merged = model.triangles[3];
    merged.birth = s + 1;
    merged.death = kStampNever;
    // Starting from the copy of (1, 5, 4), the middle corner is overwritten with that of (1, 2,
    // 5), which turns 5 into 2 and gives (1, 2, 4).
    for (int a = 0; a < 3; ++a) merged.pos[3 + a] = model.triangles[2].pos[3 + a];
    ASSERT_TRUE(AppendTriangle(model, merged));

    Mesh before, after, never;
    ExtractMesh(model, s, before);
    ExtractMesh(model, s + 1, after);
    EXPECT_EQ(before.TriangleCount(), 4u);
    EXPECT_EQ(before.VertexCount(), 6u);
    ASSERT_EQ(after.TriangleCount(), 3u);
    EXPECT_EQ(after.VertexCount(), 5u);
    for (size_t v = 0; v < after.VertexCount(); ++v)
        EXPECT_FALSE(after.positions[3 * v] > 1.5f && after.positions[3 * v + 1] > 0.5f);
    // The first quad is untouched and comes first, in index order.
    Mesh firstQuad = MakeGrid(1, 1);
    for (int k = 0; k < 6; ++k)
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(after.positions[3 * after.indices[k] + a],
                        firstQuad.positions[3 * firstQuad.indices[k] + a], 1e-4);
    // Indices 6 to 8 are the third triangle, the appended one, with vertices 1, 2 and 4 of the
    // grid.
    const float expected[9] = {1, 0, 0, 2, 0, 0, 1, 1, 0};
    for (int k = 0; k < 3; ++k)
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(after.positions[3 * after.indices[6 + k] + a], expected[3 * k + a], 1e-4);
    // A birth stamp above the level hides the new triangle.
    model.triangles[4].birth = kStampNever;
    // Triangles 2 and 3 are dead by this stamp and triangle 4 is not yet born, which leaves the
    // first quad's two.
    ExtractMesh(model, kStampNever - 1, never);
    EXPECT_EQ(never.TriangleCount(), 2u);
}

TEST_F(ModelMeshTest, BadMeshesFailAndLeaveTheModelEmpty) {
    // A good load comes first, so the zero counts below show that the failed load cleared the
    // model.
    ASSERT_TRUE(LoadMeshIntoModel(MakeGrid(3, 3), ctx, model));
    Mesh bad = MakeGrid(2, 2);
    // One past the last vertex: the grid has 9, so 9 is the smallest index that names none.
    bad.indices[4] = static_cast<uint32_t>(bad.VertexCount());
    EXPECT_FALSE(LoadMeshIntoModel(bad, ctx, model));
    EXPECT_EQ(gEngineState.code, kMsgNoCoords);
    EXPECT_EQ(model.triangles.Count(), 0u);
    EXPECT_EQ(model.points.Count(), 0u);

    // Clears the code of the first failure, which would otherwise satisfy the second check too.
    InitEngineState(gEngineState);
    bad = MakeGrid(2, 2);
    // 23 indices remain of 24, so LoadMeshIntoModel refuses the mesh itself, without calling
    // LoadMesh.
    bad.indices.pop_back();
    EXPECT_FALSE(LoadMeshIntoModel(bad, ctx, model));
    EXPECT_EQ(gEngineState.code, kMsgNoCoords);

    // No triangles is a valid, empty model.
    InitEngineState(gEngineState);
    EXPECT_TRUE(LoadMeshIntoModel(Mesh{}, ctx, model));
    EXPECT_EQ(model.triangles.Count(), 0u);
    // Starts out filled, so the zero counts show that extraction replaces old contents.
    Mesh out = MakeGrid(1, 1);
    ExtractMesh(model, kStampLoaded, out);
    EXPECT_EQ(out.TriangleCount(), 0u);
    EXPECT_EQ(out.VertexCount(), 0u);
}

}  // namespace
}  // namespace mevix::test
