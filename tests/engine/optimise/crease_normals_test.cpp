// A new crease angle for shapes whose normals were made from one gives the
// normals a load with that angle gives; normals a file gave stay.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/document/mesh.h"
#include "engine/io/parser_context.h"
#include "engine/memory/messages.h"
#include "engine/optimise/normals.h"
#include "engine/reduce/level_table.h"
#include "tests/engine/io/load_fixture.h"
#include "tests/support/mesh_gen.h"
#include "tests/support/model_mesh.h"

namespace mevix::test {
namespace {

struct Loaded {
    TagPool pool;
    Model model{pool};
    ParserContext ctx{pool};
};

// Every triangle record: normals, smoothing groups and crease bytes.
std::vector<Triangle> Records(const Model& m) {
    std::vector<Triangle> out;
    for (uint32_t t = 0; t < m.triangles.Count(); ++t) out.push_back(m.triangles[t]);
    return out;
}

bool SameRecords(const std::vector<Triangle>& a, const std::vector<Triangle>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0;
}

TEST(CreaseNormalsTest, ANewAngleGivesTheNormalsOfALoadWithIt) {
    // A torus whose faces meet at 15 degrees around its axis and at 30
    // around its tube: each angle smooths or creases a different set.
    const Mesh mesh = MakeTorus(24, 12, 1, 0.4f);
    struct Case {
        float from, to;
    };
    const Case cases[] = {{kAutoSmoothAngle, 0.1f}, {0.1f, kAutoSmoothAngle}, {0.5f, 2.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        Loaded changed, fresh;
        MeshInput in = InputOf(mesh);
        in.creaseAngle = c.from;
        ASSERT_TRUE(LoadMesh(changed.ctx, changed.model, in, nullptr));
        in.creaseAngle = c.to;
        ASSERT_TRUE(LoadMesh(fresh.ctx, fresh.model, in, nullptr));
        ASSERT_TRUE(changed.model.shapes[0].flags & kShapeCreaseNormals);
        EXPECT_FALSE(SameRecords(Records(changed.model), Records(fresh.model)));
        const uint32_t shape = 0;
        ASSERT_TRUE(SetShapeCreaseAngles(changed.model, &shape, 1, c.to))
            << FormatError(gEngineState);
        EXPECT_EQ(changed.model.shapes[0].creaseAngle, c.to);
        EXPECT_TRUE(SameRecords(Records(changed.model), Records(fresh.model)));
    }
}

TEST(CreaseNormalsTest, GivenNormalsAndReducedModelsAreLeftAlone) {
    const Mesh mesh = MakeIcosphere(2);
    std::vector<float> normals;
    for (uint32_t v : mesh.indices)
        normals.insert(normals.end(), {mesh.positions[3 * v], mesh.positions[3 * v + 1],
                                       mesh.positions[3 * v + 2]});
    MeshInput in = InputOf(mesh);
    in.creaseAngle = 0.3f;
    in.cornerNormals = normals.data();
    Loaded given;
    ASSERT_TRUE(LoadMesh(given.ctx, given.model, in, nullptr));
    EXPECT_FALSE(given.model.shapes[0].flags & kShapeCreaseNormals);
    const std::vector<Triangle> before = Records(given.model);
    const uint32_t shape = 0;
    EXPECT_TRUE(SetShapeCreaseAngles(given.model, &shape, 1, 3.0f));
    EXPECT_EQ(given.model.shapes[0].creaseAngle, 0.3f);
    EXPECT_TRUE(SameRecords(Records(given.model), before));

    // Once reduced, the levels hold the old normals: no new angle.
    in.cornerNormals = nullptr;
    Loaded reduced;
    LevelTable levels;
    ASSERT_TRUE(ReduceMesh(reduced.ctx, reduced.model, in, {}, 0.5f, levels, nullptr));
    ASSERT_TRUE(reduced.model.shapes[0].flags & kShapeCreaseNormals);
    EXPECT_FALSE(SetShapeCreaseAngles(reduced.model, &shape, 1, 3.0f));
    EXPECT_EQ(reduced.model.shapes[0].creaseAngle, 0.3f);
}

}  // namespace
}  // namespace mevix::test
