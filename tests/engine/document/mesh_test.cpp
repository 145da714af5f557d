/*
 * Loads meshes handed over as arrays and checks that loading, reducing and extracting them gives
 * what the native file route gives. A RichMesh owns the arrays, Input points a MeshInput at them,
 * and NativeText writes the same mesh as file text, so one source feeds both routes;
 * ExpectSameModel then compares the two models record by record. ReduceMesh does its own load,
 * while ReduceModel works on a model that LoadMesh or a file read has filled. Message codes land
 * in the global gEngineState, so the test that checks one resets it first.
 */
#include "engine/document/mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

#include "engine/io/parser_context.h"
#include "engine/memory/messages.h"
#include "tests/engine/io/load_fixture.h"
#include "tests/support/mesh_gen.h"
#include "tests/support/model_mesh.h"

namespace mevix::test {
namespace {

// A mesh with what real meshes bring: a triangle given twice, a vertex no
// triangle uses, normals on some corners only, texture coordinates.
struct RichMesh {
    Mesh mesh;
    // Per corner, not per vertex: three floats of normal and two of texture coordinate for each
    // index. Both stay empty when the mesh has no attributes, which Input turns into null
    // pointers.
    std::vector<float> normals, texCoords;

    explicit RichMesh(bool attributes) : mesh(MakeNoisySphere(2, 0.05f, 7, 3.0f)) {
        mesh.indices.insert(mesh.indices.end(), mesh.indices.begin() + 6, mesh.indices.begin() + 9);
        // Appended behind the last used vertex, so no index moves and none refers to it. It still
        // counts in the box, and so affects how every position is quantized.
        mesh.positions.insert(mesh.positions.end(), {9.0f, -4.0f, 0.5f});
        if (!attributes) return;
        // Counted after the extra triangle went in, so its corners get attributes too and the
        // arrays keep pace with the index list.
        const size_t corners = mesh.indices.size();
        for (size_t k = 0; k < corners; ++k) {
            const float* p = &mesh.positions[3 * mesh.indices[k]];
            // The direction from the origin serves as the vertex normal, so no used vertex may lie
            // at the origin.
            const float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            // Every third triangle leaves its normals to the load.
            const bool given = (k / 3) % 3 != 0;
            // Three zeros stand for a normal that is not given. Corners 0 to 2 (triangle 0) and 9
            // to 11 (triangle 3) get zeros, corner 4 (triangle 1) a unit vector.
            for (int a = 0; a < 3; ++a) normals.push_back(given ? p[a] / length : 0.0f);
            // Eighths are exact in decimal text, so the file says the same.
            texCoords.push_back(static_cast<float>(k % 8) / 8);
            // The two coordinates repeat after 8 and after 5 corners, so a pair comes back only
            // after 40 and mixed-up corners show.
            texCoords.push_back(static_cast<float>(k % 5) / 8);
        }
    }
    // The attribute pointers lead into this object's vectors, so the RichMesh must outlive the
    // result and its vectors must not grow meanwhile.
    MeshInput Input() const {
        MeshInput in = InputOf(mesh);
        in.cornerNormals = normals.empty() ? nullptr : normals.data();
        in.cornerTexCoords = texCoords.empty() ? nullptr : texCoords.data();
        // Exact in binary and in decimal text, so the creaseAngle line of the file yields the same
        // value.
        in.creaseAngle = 0.75f;
        return in;
    }
};

// The native file that holds the same mesh: quantized positions against the
// box of all vertices, normals times 32767, one shape "mesh".
std::string NativeText(const RichMesh& r, const MeshInput& in) {
    // The box is taken from r while the corners come from in, so both must describe the same mesh.
    // Otherwise positions would be quantized against the wrong frame.
    double lo[3], hi[3];
    MeshBox(r.mesh, lo, hi);
    const Quantizer q = MakeQuantizer(lo, hi);
    const bool tex = in.cornerTexCoords != nullptr, nor = in.cornerNormals != nullptr;
    std::ostringstream f;
    // Seventeen significant digits bring a finite double back unchanged from text, so the box read
    // from the file can equal the one computed here.
    f.precision(17);
    f << "Mevix 1.0\ntriangle " << in.triangleCount << "\nline 0\nshape 1\nbuffer 0\n";
    f << "bound_box " << lo[0] << ' ' << lo[1] << ' ' << lo[2] << ' ' << hi[0] << ' ' << hi[1]
      << ' ' << hi[2] << '\n';
    if (tex) f << "vertex_format T2\n";
    f << "HIERARCHY 1\n>mesh\nSHAPE mesh\ncreaseAngle " << in.creaseAngle << '\n';
    // The tag names the values in the order each corner line gives them before the position; with
    // both attributes it reads T2N3.
    f << "TRIANGLE " << in.triangleCount << ' ' << (tex ? "T2" : "") << (nor ? "N3" : "") << '\n';
    // Each corner writes its position in full, so the file has no vertex numbers and the load has
    // to join equal positions itself. The unused vertex shows only in the box.
    for (uint32_t k = 0; k < 3 * in.triangleCount; ++k) {
        if (tex) f << in.cornerTexCoords[2 * k] << ' ' << in.cornerTexCoords[2 * k + 1] << ' ';
        // A component of 0.5 is written as 16384, since lround takes 16383.5 away from zero. A
        // normal that is not given stays 0 0 0.
        if (nor)
            for (int a = 0; a < 3; ++a)
                f << std::lround(static_cast<double>(in.cornerNormals[3 * k + a]) * 32767) << ' ';
        const float* p = &in.positions[3 * in.indices[k]];
        f << Quantize(q, 0, p[0]) << ' ' << Quantize(q, 1, p[1]) << ' ' << Quantize(q, 2, p[2])
          << '\n';
    }
    return f.str();
}

// Everything of a model a level, a normal or a written file depends on.
void ExpectSameModel(const Model& a, const Model& b) {
    // Counts come first because the loops index both models by the count of a. A failed ASSERT
    // leaves only this function, so the calling test goes on.
    ASSERT_EQ(a.triangles.Count(), b.triangles.Count());
    for (uint32_t i = 0; i < a.triangles.Count(); ++i)
        ASSERT_EQ(std::memcmp(&a.triangles[i], &b.triangles[i], sizeof(Triangle)), 0) << i;
    ASSERT_EQ(a.points.Count(), b.points.Count());
    for (uint32_t i = 0; i < a.points.Count(); ++i)
        ASSERT_EQ(std::memcmp(&a.points[i], &b.points[i], sizeof(Point)), 0) << i;
    ASSERT_EQ(a.attributes.Count(), b.attributes.Count());
    // The byte count is widened to 64 bits before the multiplication, so a large count times
    // attributeSize cannot wrap.
    if (a.attributes.Count()) {
        EXPECT_EQ(std::memcmp(a.attributes.items, b.attributes.items,
                              uint64_t{a.attributes.Count()} * a.attributeSize),
                  0);
    }
    ASSERT_EQ(a.shapes.Count(), 1u);
    ASSERT_EQ(b.shapes.Count(), 1u);
    EXPECT_EQ(std::memcmp(&a.shapes[0], &b.shapes[0], sizeof(Shape)), 0);
    EXPECT_EQ(std::memcmp(&a.materials[0], &b.materials[0], sizeof(Material)), 0);
    ASSERT_EQ(a.groups.Count(), b.groups.Count());
    // Names are looked up in each model and compared as text, so the two may keep them at
    // different places.
    EXPECT_STREQ(NameOf(a, a.groups[0].name), NameOf(b, b.groups[0].name));
    EXPECT_EQ(a.attributeFlags, b.attributeFlags);
    EXPECT_EQ(a.trianglesAtStart, b.trianglesAtStart);
    EXPECT_EQ(a.pointsAtStart, b.pointsAtStart);
    EXPECT_EQ(a.currentStamp, b.currentStamp);
}

class MeshTest : public LoadTest {};

// Opening the native file that holds a mesh and reducing it gives what the
// mesh entry point gives: the same records after the load and after the
// whole run, and the same level table.
TEST_F(MeshTest, ReducesLikeTheNativeFileHoldingTheMesh) {
    for (bool attributes : {false, true}) {
        for (ReductionMethod method : {kMethodFast, kMethodAdvanced}) {
            SCOPED_TRACE(std::string(attributes ? "normals and texture coordinates" : "positions") +
                         (method == kMethodFast ? ", Fast" : ", Advanced"));
            const RichMesh r(attributes);
            const MeshInput in = r.Input();
            ReductionSettings settings;
            settings.method = method;

            // ModelCopy brings a model of its own, so the file's result can stand beside the
            // fixture's model, which takes the mesh.
            ModelCopy fromFile;
            ASSERT_TRUE(fromFile.Read(dir.Write("mesh.mevix", NativeText(r, in))))
                << FormatError(gEngineState);
            // The duplicate died in both.
            EXPECT_EQ(fromFile.model.trianglesAtStart, in.triangleCount - 1);

            // LoadMesh hands back its quantizer here. The scale must equal the one made from the
            // box that gEngineState holds after the load.
            Quantizer frame{};
            ASSERT_TRUE(LoadMesh(ctx, model, in, &frame)) << FormatError(gEngineState);
            ExpectSameModel(model, fromFile.model);
            EXPECT_EQ(frame.scale, MakeQuantizer(gEngineState.boxMin, gEngineState.boxMax).scale);

            LevelTable fileLevels, meshLevels;
            // This table is filled level by level through the callback, so it has to start out
            // cleared. ReduceMesh gets meshLevels as it is and must fill the whole of it, since
            // the two are compared as bytes.
            ClearLevelTable(fileLevels);
            // The callbacks capture nothing and reach their state through the void pointer, so rec
            // must live until ReduceModel returns.
            struct Recorder {
                Model* m;
                LevelTable* t;
                uint32_t last;
            } rec{&fromFile.model, &fileLevels, 0};
            ReduceCallbacks cb{&rec, [](void*, double) { return true; },
                               [](void* c, double fraction, uint32_t stamp) {
                                   auto* r = static_cast<Recorder*>(c);
                                   RecordRunLevel(*r->t, r->last, *r->m, fraction, stamp);
                                   return true;
                               }};
            ASSERT_TRUE(ReduceModel(fromFile.model, settings, 1.0f, cb));
            // ReduceMesh loads the input again before reducing, so the load checked above is
            // replaced, not continued.
            ASSERT_TRUE(ReduceMesh(ctx, model, in, settings, 1.0f, meshLevels, nullptr));
            ExpectSameModel(model, fromFile.model);
            EXPECT_EQ(std::memcmp(&meshLevels, &fileLevels, sizeof(LevelTable)), 0);
            // Two runs that recorded next to nothing would match as well, so the table also has to
            // reach 90.
            EXPECT_GE(meshLevels.highest, 90);
        }
    }
}

// Without the load's normals the run chooses the same removals: every level
// has the same triangles at the same places.
TEST_F(MeshTest, LevelsDoNotDependOnTheLoadsNormals) {
    // Without given normals, any normal found after the load was made by the load itself.
    const RichMesh r(false);
    std::vector<Triangle> records[2];
    LevelTable levels[2];
    for (int withNormals = 0; withNormals < 2; ++withNormals) {
        MeshInput in = r.Input();
        in.loadNormals = withNormals != 0;
        // This load serves only the look at the normals; ReduceMesh below takes the same input and
        // loads it again.
        ASSERT_TRUE(LoadMesh(ctx, model, in, nullptr));
        bool anyNormal = false;
        model.triangles.ForEach([&](uint32_t, const Triangle& t) {
            anyNormal = anyNormal || (t.normal[0] | t.normal[1] | t.normal[2]) != 0;
        });
        EXPECT_EQ(anyNormal, withNormals != 0);

        ASSERT_TRUE(ReduceMesh(ctx, model, in, {}, 1.0f, levels[withNormals], nullptr));
        model.triangles.ForEach(
            [&](uint32_t, const Triangle& t) { records[withNormals].push_back(t); });
    }
    EXPECT_EQ(std::memcmp(&levels[0], &levels[1], sizeof(LevelTable)), 0);
    // Only positions, birth and death are compared below. Normals are left out, as the two loads
    // start the run with different ones.
    ASSERT_EQ(records[0].size(), records[1].size());
    for (size_t i = 0; i < records[0].size(); ++i) {
        const Triangle& a = records[0][i];
        const Triangle& b = records[1][i];
        ASSERT_EQ(std::memcmp(a.pos, b.pos, sizeof a.pos), 0) << i;
        ASSERT_EQ(a.birth, b.birth) << i;
        ASSERT_EQ(a.death, b.death) << i;
    }
}

// The level is taken straight after the load, with no reduction between, so the output can be held
// against the input corner by corner.
TEST_F(MeshTest, ExtractGivesTheLevelWithItsCornerAttributes) {
    const RichMesh r(true);
    const MeshInput in = r.Input();
    Quantizer frame{};
    ASSERT_TRUE(LoadMesh(ctx, model, in, &frame));
    MeshOutput out;
    ASSERT_TRUE(ExtractLevel(model, frame, kStampOriginal, out, true, true));
    // The duplicate is gone, so is the unused vertex.
    ASSERT_EQ(out.indices.size(), 3u * (in.triangleCount - 1));
    EXPECT_EQ(out.positions.size(), 3u * (in.vertexCount - 1));
    ASSERT_EQ(out.cornerNormals.size(), 3 * out.indices.size());
    ASSERT_EQ(out.cornerTexCoords.size(), 2 * out.indices.size());
    // One quantization step in mesh units, the most a position may move: a scale of 3.2767 would
    // allow 0.0001.
    const double step = frame.scale / 32767;
    // Output corner k is compared with input corner k. That works because the duplicate is the
    // last triangle, so its removal shifts no other corner. Vertices go through each side's own
    // indices and may be numbered differently.
    for (size_t k = 0; k < out.indices.size(); ++k) {
        for (int a = 0; a < 3; ++a)
            ASSERT_NEAR(out.positions[3 * out.indices[k] + a], in.positions[3 * in.indices[k] + a],
                        step)
                << k;
        EXPECT_EQ(out.cornerTexCoords[2 * k], in.cornerTexCoords[2 * k]) << k;
        // Every corner has a unit normal now: given ones kept, missing ones made.
        double length = 0;
        for (int a = 0; a < 3; ++a)
            length += out.cornerNormals[3 * k + a] * out.cornerNormals[3 * k + a];
        // This is the squared length, which needs no root when the target is 1.
        EXPECT_NEAR(length, 1.0, 1e-3) << k;
        // A zero x is taken as not given; a given normal whose x happens to be 0 is merely
        // skipped. Rounding to 1/32767 moves a component by about 0.000015, well inside 1e-4.
        if (in.cornerNormals[3 * k] != 0) {
            EXPECT_NEAR(out.cornerNormals[3 * k], in.cornerNormals[3 * k], 1e-4) << k;
        }
    }
}

TEST_F(MeshTest, BadInputFailsWithItsReasonAndLeavesTheModelEmpty) {
    const Mesh grid = MakeGrid(2, 2);
    struct Case {
        const char* name;
        void (*spoil)(MeshInput&, std::vector<float>&, std::vector<uint32_t>&);
    };
    // The bad index equals vertexCount, the first value out of range. Element 7 is the y of vertex
    // 2, element 2 the z of vertex 0.
    const Case cases[] = {
        {"index past the last vertex", [](MeshInput& in, std::vector<float>&,
                                          std::vector<uint32_t>& i) { i[4] = in.vertexCount; }},
        {"position not a number",
         [](MeshInput&, std::vector<float>& p, std::vector<uint32_t>&) { p[7] = std::nanf(""); }},
        {"infinite position",
         [](MeshInput&, std::vector<float>& p, std::vector<uint32_t>&) { p[2] = INFINITY; }},
        {"no index array",
         [](MeshInput& in, std::vector<float>&, std::vector<uint32_t>&) { in.indices = nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A good load first gives the failing one records to clear; on an empty model the last
        // check would prove nothing.
        ASSERT_TRUE(LoadMesh(ctx, model, InputOf(grid), nullptr));
        std::vector<float> positions = grid.positions;
        std::vector<uint32_t> indices = grid.indices;
        MeshInput in = InputOf(grid);
        // The input is pointed at the copies before spoil runs, so the damage reaches the load
        // while grid stays whole for the next case.
        in.positions = positions.data();
        in.indices = indices.data();
        c.spoil(in, positions, indices);
        // Reset so that the code checked below comes from the failing load.
        InitEngineState(gEngineState);
        EXPECT_FALSE(LoadMesh(ctx, model, in, nullptr));
        EXPECT_EQ(gEngineState.code, kMsgNoCoords);
        EXPECT_EQ(RecordsHeld(), 0u);
    }
}

// Two models, each on a pool of its own, loaded and reduced side by side:
// neither changes the other, and each ends as it would alone.
TEST(TwoModels, WithPoolsOfTheirOwnStayApart) {
    // The engine state is global and shared by both sides; only pools, models and parser contexts
    // are separate.
    InitEngineState(gEngineState);
    const Mesh meshes[2] = {MakeNoisySphere(2, 0.05f, 3, 2.0f), MakeTorus(24, 12, 4, 1, 0.1f)};
    auto alone = [](const Mesh& mesh, std::vector<Triangle>& out) {
        // Declared first, here and in Side below: the model and the context are built on the pool,
        // and reverse destruction lets it outlive them.
        TagPool pool;
        Model model(pool);
        ParserContext ctx(pool);
        LevelTable levels;
        ASSERT_TRUE(ReduceMesh(ctx, model, InputOf(mesh), {}, 1.0f, levels, nullptr));
        model.triangles.ForEach([&](uint32_t, const Triangle& t) { out.push_back(t); });
    };
    std::vector<Triangle> expected[2];
    alone(meshes[0], expected[0]);
    alone(meshes[1], expected[1]);

    struct Side {
        TagPool pool;
        Model model{pool};
        ParserContext ctx{pool};
    } sides[2];
    // Both loaded before either is reduced, so each run works while the
    // other model is held in memory.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(LoadMesh(sides[i].ctx, sides[i].model, InputOf(meshes[i]), nullptr));
    const uint32_t loadedOther = sides[1].model.triangles.Count();
    ASSERT_TRUE(ReduceModel(sides[0].model, ReductionSettings{}, 1.0f,
                            {nullptr, [](void*, double) { return true; },
                             [](void*, double, uint32_t) { return true; }}));
    EXPECT_EQ(sides[1].model.triangles.Count(), loadedOther) << "the other model is untouched";
    // Model 0 already holds its finished result, which this run must not disturb, so both are
    // compared only afterwards.
    ASSERT_TRUE(ReduceModel(sides[1].model, ReductionSettings{}, 1.0f,
                            {nullptr, [](void*, double) { return true; },
                             [](void*, double, uint32_t) { return true; }}));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // The expected records come from ReduceMesh, these from LoadMesh followed by ReduceModel,
        // so a match also shows that both ways end alike.
        ASSERT_EQ(sides[i].model.triangles.Count(), expected[i].size());
        for (uint32_t t = 0; t < expected[i].size(); ++t)
            ASSERT_EQ(std::memcmp(&sides[i].model.triangles[t], &expected[i][t], sizeof(Triangle)),
                      0)
                << t;
    }
}

}  // namespace
}  // namespace mevix::test
