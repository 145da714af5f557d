// The post-load pipeline's normals, smoothing groups and crease bytes against
// the plain reference in reference_post_load.h: every triangle record must
// come out the same, byte for byte. The expected records are not stored
// anywhere; each case builds its model twice, runs the engine's pipeline on
// one copy and the reference (with the engine's material matching, which the
// records do not see) on the other.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/document/document_host.h"
#include "engine/document/mesh.h"
#include "engine/io/common/file_access.h"
#include "engine/io/file_type.h"
#include "engine/io/import/import_files.h"
#include "engine/io/native/native_files.h"
#include "engine/io/parser_context.h"
#include "engine/io/stl/stl_files.h"
#include "engine/io/wavefront/wavefront_files.h"
#include "engine/memory/messages.h"
#include "engine/model/model.h"
#include "engine/optimise/join_shapes.h"
#include "engine/optimise/point_threads.h"
#include "tests/engine/mesh_builders.h"
#include "tests/engine/optimise/reference_post_load.h"
#include "tests/support/mesh_gen.h"
#include "tests/support/model_mesh.h"

namespace mevix::test {
namespace {

// A model with its reader context on a pool of its own.
struct ModelSet {
    TagPool pool;
    Model model{pool};
    ParserContext ctx{pool};
    HeadlessHost host;
};

// The reference pipeline on a model as the reader left it.
bool ReferencePipeline(Model& m, NormalMode mode) {
    mode = reference::PrepareCreaseNormals(m, mode);
    return reference::LevelNormals(m, kStampLoaded, mode) && MatchMaterials(m) &&
           (reference::DeriveSmoothingGroups(m), true);
}

// Every triangle record, and every shape's material, the same in both.
void ExpectSameRecords(const Model& got, const Model& want) {
    ASSERT_EQ(got.triangles.Count(), want.triangles.Count());
    int reported = 0;
    for (uint32_t t = 0; t < got.triangles.Count() && reported < 5; ++t) {
        const Triangle &a = got.triangles[t], &b = want.triangles[t];
        if (std::memcmp(&a, &b, sizeof a) == 0) continue;
        ++reported;
        ADD_FAILURE() << "triangle " << t << ": normals "
                      << (std::memcmp(a.normal, b.normal, sizeof a.normal) == 0 ? "same" : "differ")
                      << ", smoothing group " << SmoothingGroupOf(a) << " (reference "
                      << SmoothingGroupOf(b) << "), crease byte " << int{a.Byte()} << " (reference "
                      << int{b.Byte()} << "), flags " << a.flags << " (reference " << b.flags
                      << ")";
    }
    ASSERT_EQ(got.shapes.Count(), want.shapes.Count());
    for (uint32_t s = 0; s < got.shapes.Count(); ++s)
        EXPECT_EQ(got.shapes[s].material, want.shapes[s].material) << s;
}

// Reads a file with its reader alone and does what the pipeline does before
// its optimisation steps; the normal mode is the one the envelope picks.
bool ReadWithoutPipeline(ModelSet& s, const std::string& path, NormalMode& mode) {
    const uint32_t type = FileTypeFromPath(path.c_str());
    SetFileType(gEngineState, type);
    bool counted = false, ok = false;
    mode = kNormalsRecalculate;
    switch (type) {
        case kFileNative:
            ok = ReadNativeFile(s.ctx, s.model, s.host, path.c_str(), &counted);
            break;
        case kFileWavefront:
            ok = ReadWavefrontFile(s.ctx, s.model, s.host, path.c_str(), &counted);
            mode = kNormalsRefine;
            break;
        case kFileStl:
            ok = ReadStlFile(s.ctx, s.model, s.host, path.c_str());
            break;
        case kFileVrml:
            ok = ReadVrmlFile(s.ctx, s.model, s.host, path.c_str());
            break;
        case kFile3ds:
            ok = Read3dsFile(s.ctx, s.model, s.host, path.c_str());
            mode = kNormalsRefine;
            break;
        default:
            break;
    }
    CloseModelFile(s.ctx);
    if (!ok) return false;
    ComputeModelExtent(s.model, gEngineState);
    return ListShapeTriangles(s.model, kStampLoaded);
}

class PostLoadReferenceTest : public ::testing::Test {
protected:
    void SetUp() override { InitEngineState(gEngineState); }

    void TearDown() override { SetThreadShare(0); }

    // Builds the model, then the reference on it, and the engine's
    // optimisation steps on a model built again for each number of threads
    // its passes may use: one, two, and five (an odd share, more threads
    // than this machine may have).
    void ExpectSameAsReference(const std::function<void(ModelSet&)>& build, NormalMode mode) {
        ModelSet plain;
        build(plain);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(ReferencePipeline(plain.model, mode));
        for (uint32_t threads : {1u, 2u, 5u}) {
            SCOPED_TRACE(testing::Message() << threads << " threads");
            SetThreadShare(threads);
            ModelSet engine;
            build(engine);
            if (HasFatalFailure()) return;
            ASSERT_GT(engine.model.triangles.Count(), 0u);
            ASSERT_TRUE(RunPostLoadOptimisation(engine.model, mode)) << FormatError(gEngineState);
            ExpectSameRecords(engine.model, plain.model);
        }
    }
};

// Every model the tests and the example ship, opened as the program opens
// it, against the reader's model with the reference pipeline.
TEST_F(PostLoadReferenceTest, ShippedModelsMatchReference) {
    namespace fs = std::filesystem;
    const fs::path data = MEVIX_TEST_DATA_DIR;
    std::vector<fs::path> files{data.parent_path().parent_path() / "examples" / "sample.mevix"};
    for (const fs::path& dir : {data / "models", data / "obj"})
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file() && FileTypeFromPath(e.path().c_str()) != 0)
                files.push_back(e.path());
    ASSERT_GE(files.size(), 10u);
    uint32_t triangles = 0;
    for (const fs::path& f : files) {
        SCOPED_TRACE(f.string());
        ModelSet opened, plain;
        bool counted;
        ASSERT_TRUE(ReadModelFile(opened.ctx, opened.model, opened.host, f.c_str(), &counted))
            << FormatError(gEngineState);
        NormalMode mode;
        ASSERT_TRUE(ReadWithoutPipeline(plain, f.string(), mode)) << FormatError(gEngineState);
        ASSERT_TRUE(ReferencePipeline(plain.model, mode));
        ExpectSameRecords(opened.model, plain.model);
        triangles += opened.model.triangles.Count();
    }
    EXPECT_GT(triangles, 100u);  // the comparison saw real models
}

// A corner normal per triangle corner: the sphere's own (radial) on the
// corners the pattern picks, none (zero) elsewhere.
std::vector<float> SomeRadialNormals(const Mesh& mesh, uint32_t every) {
    std::vector<float> n(9 * mesh.TriangleCount(), 0.0f);
    for (size_t c = 0; c < mesh.indices.size(); c += every) {
        const float* p = &mesh.positions[3 * mesh.indices[c]];
        double len = std::sqrt(double{p[0]} * p[0] + double{p[1]} * p[1] + double{p[2]} * p[2]);
        for (int a = 0; a < 3; ++a) n[3 * c + a] = static_cast<float>(p[a] / len);
    }
    return n;
}

// Generated meshes, loaded as meshes in memory are; large enough that most
// passes share their points between threads.
TEST_F(PostLoadReferenceTest, GeneratedMeshesMatchReference) {
    struct Case {
        const char* name;
        Mesh mesh;
        float crease;
        NormalMode mode;
        uint32_t normalsEvery;  // corners with a normal of their own; 0 for none
        bool groupsAndBytes;    // smoothing groups and crease bytes in a pattern
    };
    const Case cases[] = {
        {"smooth sphere", MakeIcosphere(5), 1.0f, kNormalsRecalculate, 0, false},
        {"faceted scan", MakeNoisySphere(5, 0.01f, 7), 0.0f, kNormalsRecalculate, 0, false},
        {"scan with creases", MakeNoisySphere(5, 0.02f, 3), 0.15f, kNormalsRecalculate, 0, false},
        {"bumpy torus", MakeTorus(96, 48, 1, 0.3f, 0.2f), 0.5f, kNormalsRecalculate, 0, false},
        // 96 triangles around each pole: fans past the cached faces.
        {"uv sphere poles", MakeUvSphere(96, 40), 1.0f, kNormalsRecalculate, 0, false},
        {"flat grid with hole", MakeGridWithHole(60, 40, 10, 10, 30, 20), 0.0f, kNormalsRecalculate,
         0, false},
        {"wavy grid", MakeGrid(120, 80, 3.0f), 0.4f, kNormalsRecalculate, 0, false},
        {"some normals given", MakeNoisySphere(5, 0.01f, 11), 0.3f, kNormalsRecalculate, 4, false},
        {"all normals given", MakeIcosphere(4), 1.0f, kNormalsRefine, 1, false},
        {"groups and bytes", MakeNoisySphere(5, 0.02f, 5), 0.0f, kNormalsRefine, 0, true},
        {"groups, bytes, normals", MakeTorus(64, 32, 1, 0.3f, 0.3f), 0.0f, kNormalsRefine, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> normals;
        if (c.normalsEvery) normals = SomeRadialNormals(c.mesh, c.normalsEvery);
        ExpectSameAsReference(
            [&](ModelSet& s) {
                MeshInput in = InputOf(c.mesh);
                in.creaseAngle = c.crease;
                in.loadNormals = false;
                if (c.normalsEvery) in.cornerNormals = normals.data();
                ASSERT_TRUE(LoadMesh(s.ctx, s.model, in, nullptr)) << FormatError(gEngineState);
                if (!c.groupsAndBytes) return;
                // Runs of triangles in a few groups (some in none), bytes
                // spread over the whole range.
                for (uint32_t t = 0; t < s.model.triangles.Count(); ++t) {
                    Triangle& tri = s.model.triangles[t];
                    SetSmoothingGroup(tri, (t / 300) % 5);
                    SetCreaseByte(tri, static_cast<uint8_t>((t * 37u) % 256u));
                }
            },
            c.mode);
    }
}

// Shapes the loaders can give but meshes in memory cannot: triangles over
// the same three points (with either winding), edges shared by three
// triangles, a fan of many triangles around one point, degenerate triangles
// and shapes with different crease angles meeting.
TEST_F(PostLoadReferenceTest, IrregularMeshesMatchReference) {
    auto irregular = [](ModelSet& s) {
        Model& m = s.model;
        const uint32_t smooth = AddShape(m, 1.2f), sharp = AddShape(m, 0.2f);
        AppendIcosphere(m, smooth, 9000, 2);
        // A copy of part of the sphere facing the other way, a copy facing
        // the same way, and fins on the sphere's edges.
        const uint32_t n = m.triangles.Count();
        for (uint32_t t = 0; t < n; t += 3) {
            Triangle copy = m.triangles[t];
            if (t % 2)
                for (int a = 0; a < 3; ++a) std::swap(copy.pos[a], copy.pos[3 + a]);
            copy.SetShape(t % 4 ? smooth : sharp);
            ASSERT_TRUE(AppendTriangle(m, copy));
        }
        for (uint32_t t = 1; t < n; t += 5) {
            const int16_t* p = m.triangles[t].pos;
            Pos a{p[0], p[1], p[2]}, b{p[3], p[4], p[5]};
            Pos tip{static_cast<int16_t>(p[6] / 2), static_cast<int16_t>(p[7] / 2),
                    static_cast<int16_t>(p[8] / 2)};
            AddTriangle(m, sharp, a, b, tip);
        }
        // A fan of 80 thin triangles around (0, 0, 12000), and degenerate
        // ones: coincident corners and a collinear sliver.
        for (int i = 0; i < 80; ++i) {
            double a0 = i * 2 * std::numbers::pi / 80, a1 = (i + 1) * 2 * std::numbers::pi / 80;
            auto rim = [](double a, int z) {
                return Pos{static_cast<int16_t>(std::lround(3000 * std::cos(a))),
                           static_cast<int16_t>(std::lround(3000 * std::sin(a))),
                           static_cast<int16_t>(z)};
            };
            AddTriangle(m, i % 9 ? smooth : sharp, {0, 0, 12000}, rim(a0, 11000 + (i % 3) * 300),
                        rim(a1, 11000 + ((i + 1) % 3) * 300));
        }
        AddTriangle(m, smooth, {0, 0, 12000}, {0, 0, 12000}, {50, 0, 12000});
        AddTriangle(m, smooth, {0, 0, 12000}, {1500, 0, 11500}, {3000, 0, 11000});
        ASSERT_TRUE(BuildPoints(m, s.ctx.cornerScratch));
        ASSERT_TRUE(ListShapeTriangles(m, kStampLoaded));
    };
    for (NormalMode mode : {kNormalsRecalculate, kNormalsRefine}) {
        SCOPED_TRACE(mode);
        ExpectSameAsReference(
            [&](ModelSet& s) {
                irregular(s);
                if (mode != kNormalsRefine) return;
                for (uint32_t t = 0; t < s.model.triangles.Count(); ++t) {
                    SetSmoothingGroup(s.model.triangles[t], t % 3 ? 1 : 2);
                    SetCreaseByte(s.model.triangles[t], static_cast<uint8_t>(t % 256));
                }
            },
            mode);
    }
}

}  // namespace
}  // namespace mevix::test
