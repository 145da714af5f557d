/*
 * Checks how MatchMaterials points shapes with equal materials at one record. AddShape appends one
 * record per shape, so shape k starts with index k, and an expected index also names the lowest
 * shape with an equal material. The main test runs a table of edits over four equal materials and
 * reads the result twice: from the shapes, and from the pairs left in the JoinWork it passed in.
 * The other tests cover indices outside the records and models without shapes or records.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "tests/engine/optimise/join_fixture.h"

namespace mevix::test {
namespace {

NameHandle Store(Model& m, const char* s) {
    return StoreString(m, s, static_cast<uint32_t>(std::strlen(s)));
}

TEST_F(JoinTest, MatchMaterialsSharesTheIndexOfTheLowestEqualShape) {
    struct Case {
        const char* name;
        void (*edit)(Model&);  // makes some of four equal materials differ
        std::vector<int32_t> materials;
    };
    const Case cases[] = {
        {"all equal", [](Model&) {}, {0, 0, 0, 0}},
        {"last differs in diffuse",
         [](Model& m) { m.materials[3].diffuse[1] = 0.5f; },
         {0, 0, 0, 3}},
        {"first differs", [](Model& m) { m.materials[0].specular[2] = 1; }, {0, 1, 1, 1}},
        {"two kinds interleaved",
         [](Model& m) { m.materials[1].emissive[0] = m.materials[3].emissive[0] = 1; },
         {0, 1, 0, 1}},
        {"flags differ", [](Model& m) { m.materials[2].flags |= kMatHasTexCoords; }, {0, 0, 2, 0}},
        // Bit for bit: -0.0 equals 0.0 as a number but is another material.
        {"negative zero", [](Model& m) { m.materials[1].shininess = -0.0f; }, {0, 1, 0, 0}},
        {"equal NaNs match",
         [](Model& m) { m.materials[0].transparency = m.materials[2].transparency = NAN; },
         {0, 1, 0, 1}},
        // Texture names compare as strings, wherever they are stored.
        {"texture names",
         [](Model& m) {
             m.materials[0].texture = Store(m, "wood.png");
             // Shape 3 keeps no texture name, so it matches neither wood nor stone and stays at 3.
             m.materials[1].texture = Store(m, "stone.png");
             m.materials[2].texture = Store(m, "wood.png");
         },
         {0, 1, 0, 3}},
        {"library name does not count",
         [](Model& m) {
             m.materials[1].libraryName = Store(m, "red");
             m.materials[2].libraryName = Store(m, "blue");
         },
         {0, 0, 0, 0}},
        // A shape may already share a record with another one.
        {"shared record",
         [](Model& m) {
             m.materials[0].diffuse[2] = 1;
             // Shape 2 now reads record 0, edited above, and leaves record 2 unused: 0 and 2
             // match, and the untouched 1 and 3 share index 1.
             m.shapes[2].material = 0;
         },
         {0, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto scene = NewScene();
        Model& m = scene->model;
        for (int k = 0; k < 4; ++k) scene->AddShape(0);
        c.edit(m);
        JoinWork w(m.pool);
        ASSERT_TRUE(MatchMaterials(m, w));
        std::vector<int32_t> got;
        for (uint32_t s = 0; s < 4; ++s) got.push_back(m.shapes[s].material);
        EXPECT_EQ(got, c.materials);

        // The kept pairs: every shape once, with its new material index, in
        // runs of one index whose shapes ascend.
        ASSERT_EQ(w.materialShapes.Count(), 4u);
        std::vector<int> seen(4, 0);
        std::set<uint32_t> closedRuns;
        for (uint32_t i = 0; i < 4; ++i) {
            const MaterialShape& p = w.materialShapes[i];
            // Must stop the test on failure, since the shape indexes seen on the next line.
            ASSERT_LT(p.shape, 4u);
            ++seen[p.shape];
            EXPECT_EQ(static_cast<int32_t>(p.material), m.shapes[p.shape].material);
            if (i == 0) continue;
            const MaterialShape& prev = w.materialShapes[i - 1];
            if (prev.material == p.material) {
                EXPECT_LT(prev.shape, p.shape);
            } else {
                // A change of index closes the previous run. With indices 0, 0, 1, 1 the third
                // pair closes 0, and a later 0 would be reported as a split run. The order of the
                // runs themselves is not checked.
                closedRuns.insert(prev.material);
                EXPECT_EQ(closedRuns.count(p.material), 0u) << "run split at " << i;
            }
        }
        EXPECT_EQ(seen, std::vector<int>(4, 1));
    }
}

TEST_F(JoinTest, MatchMaterialsRefusesAMaterialIndexOutOfRange) {
    // Three records make 0 to 2 valid, so these are the nearest values outside on either side.
    for (int32_t bad : {3, -1}) {
        SCOPED_TRACE(bad);
        auto scene = NewScene();
        Model& m = scene->model;
        for (int k = 0; k < 3; ++k) scene->AddShape(0);
        m.shapes[2].material = bad;
        JoinWork w(m.pool);
        EXPECT_FALSE(MatchMaterials(m, w));
        // No message of its own, no shape changed, no pairs kept.
        EXPECT_EQ(gEngineState.code, kMsgNoError);
        // Shape 1 equals shape 0 and would read 0 had matching gone ahead, so the bad index at
        // shape 2 must be found before a shape is written.
        EXPECT_EQ(m.shapes[1].material, 1);
        EXPECT_EQ(m.shapes[2].material, bad);
        EXPECT_EQ(w.materialShapes.Count(), 0u);
    }
}

TEST_F(JoinTest, MatchMaterialsWithoutShapesOrMaterialsSucceeds) {
    auto scene = NewScene();
    Model& m = scene->model;
    JoinWork w(m.pool);
    EXPECT_TRUE(MatchMaterials(m, w));  // empty model
    Shape s = NewShape();               // material -1, and no material records
    ASSERT_TRUE(AppendShape(m, s));
    // Index -1 is accepted here because there are no records at all; with three records the test
    // above expects it to be refused.
    EXPECT_TRUE(MatchMaterials(m, w));
    EXPECT_EQ(m.shapes[0].material, -1);
    EXPECT_EQ(w.materialShapes.Count(), 0u);
}

}  // namespace
}  // namespace mevix::test
