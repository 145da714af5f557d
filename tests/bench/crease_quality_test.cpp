// Sharp creases between flat and curved faces, tessellated as CAD programs
// do (flat faces between their boundary vertices only), against
// meshoptimizer at the same triangle counts: the creases must not be cut
// into chords while the rest of the surface keeps its detail.
#include <meshoptimizer.h>

#include <gtest/gtest.h>

#include <vector>

#include "bench/mesh_error.h"
#include "engine/document/mesh.h"
#include "engine/io/parser_context.h"
#include "tests/support/model_mesh.h"

namespace mevix::bench {
namespace {

TEST(CreaseQualityTest, CadTessellatedBodyKeepsWithinThePeersError) {
    const Mesh input = test::MakeCadJug(200, 50);
    TagPool pool;
    Model model(pool);
    ParserContext ctx(pool);
    LevelTable levels;
    Quantizer frame{};
    MeshInput in = test::InputOf(input);
    in.loadNormals = false;
    ASSERT_TRUE(ReduceMesh(ctx, model, in, ReductionSettings{}, 1.0f, levels, &frame));
    MeshErrorMeter meter(input, 20000);
    ASSERT_TRUE(meter.Valid());
    for (uint32_t percent : {50u, 75u, 90u}) {
        const LevelEntry* e = FindLevel(levels, percent);
        ASSERT_NE(e, nullptr) << percent;
        MeshOutput level;
        ASSERT_TRUE(ExtractLevel(model, frame, e->stamp, level));
        Mesh ours;
        ours.positions = level.positions;
        ours.indices = level.indices;

        std::vector<uint32_t> kept(input.indices.size());
        const size_t count = meshopt_simplify(
            kept.data(), input.indices.data(), input.indices.size(), input.positions.data(),
            input.VertexCount(), 3 * sizeof(float), ours.indices.size(), 1.0f, 0, nullptr);
        Mesh theirs;
        theirs.positions = input.positions;
        theirs.indices.assign(kept.begin(), kept.begin() + count);

        MeshError a{}, b{};
        ASSERT_TRUE(meter.Measure(ours, a));
        ASSERT_TRUE(meter.Measure(theirs, b));
        EXPECT_LE(a.hausdorff, b.hausdorff) << percent << " % removed";
        EXPECT_LT(a.rms, b.rms) << percent << " % removed";
    }
}

}  // namespace
}  // namespace mevix::bench
