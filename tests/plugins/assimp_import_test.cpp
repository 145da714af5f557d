// PLY, glTF, FBX, COLLADA, OFF and 3DS files through the import program:
// what each file says comes back as the model (triangles, world positions
// through every node transform, materials, texture names, colours, texture
// coordinates, normals, the named nodes as groups), and a file that cannot
// be read fails with its reason and leaves nothing behind. The fixtures are
// opened on the document's own road (OpenDocument), which runs the real
// import program; the program is also run alone to see what it leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/io/common/kept_triangles.h"
#include "engine/io/import/run_import.h"
#include "engine/io/save_model.h"
#include "engine/model/model.h"
#include "tests/plugins/imported_model.h"
#include "tests/support/scoped_env.h"

namespace mevix::test {
namespace {

const std::string kData = MEVIX_TEST_DATA_DIR "/import/";

class AssimpImportTest : public ImportedModelTest {
protected:
    AssimpImportTest() : ImportedModelTest(kData) {}
    bool Near(const Vec& a, const Vec& b) const {
        const double e = 1.5 * Step();
        return std::abs(a.x - b.x) <= e && std::abs(a.y - b.y) <= e && std::abs(a.z - b.z) <= e;
    }
    // The triangle's corners are `want` in the same turning order; which of
    // them a file lists first is its own affair.
    void ExpectTriangle(uint32_t triangle, const std::vector<Vec>& want) const {
        int first = -1;
        for (int c = 0; c < 3 && first < 0; ++c)
            if (Near(Corner(triangle, c), want[0])) first = c;
        ASSERT_GE(first, 0) << "triangle " << triangle << " lacks the corner " << want[0].x << " "
                            << want[0].y << " " << want[0].z;
        for (int k = 1; k < 3; ++k) {
            const Vec got = Corner(triangle, (first + k) % 3);
            EXPECT_TRUE(Near(got, want[k]))
                << "triangle " << triangle << " corner " << k << ": got " << got.x << " " << got.y
                << " " << got.z << ", want " << want[k].x << " " << want[k].y << " " << want[k].z;
        }
    }
    // The tree matches `want`, where "*/d" stands for a group of any name at
    // depth d: the group the program makes for a node's own shape when the
    // node holds further nodes, which the file does not name.
    void ExpectGroups(const std::vector<std::string>& want) const {
        const std::vector<std::string> got = Groups();
        bool same = got.size() == want.size();
        for (size_t i = 0; same && i < got.size(); ++i)
            same = want[i][0] == '*' ? got[i].substr(got[i].rfind('/')) == want[i].substr(1)
                                     : got[i] == want[i];
        std::string said;
        for (const std::string& g : got) said += g + " ";
        EXPECT_TRUE(same) << "groups: " << said;
    }
    // The shape whose group is named `group`; -1 when there is none.
    int32_t ShapeInGroup(const std::string& group) const {
        for (uint32_t s = 0; s < model.shapes.Count(); ++s)
            if (GroupOfShape(s) == group) return int32_t(s);
        return -1;
    }
    // The shape with `count` triangles; -1 when none or more than one has.
    int32_t ShapeWithTriangles(size_t count) const {
        int32_t found = -1;
        for (uint32_t s = 0; s < model.shapes.Count(); ++s)
            if (TrianglesOf(s).size() == count) {
                if (found >= 0) return -1;
                found = int32_t(s);
            }
        return found;
    }
};

TEST_F(AssimpImportTest, EveryFormatOpensWithItsTrianglesBoxAndGroups) {
    struct Case {
        const char* file;
        uint32_t triangles, shapes;
        Vec boxMin, boxMax;
        std::vector<std::string> groups;
    } cases[] = {
        {"quad_textured.gltf", 2, 1, {0, 0, 0}, {2, 1, 0}, {"Quad/1"}},
        {"quad_textured.dae", 2, 1, {0, 0, 0}, {2, 1, 0}, {"Quad/1"}},
        // A node with two meshes (one per material) gets a group per mesh.
        {"cube_two_materials.dae", 12, 2, {0, 0, 0}, {1, 2, 3}, {"Cube/1", "*/2", "*/2"}},
        {"cube_two_materials.fbx", 12, 2, {0, 0, 0}, {1, 2, 3}, {"Cube/1", "*/2", "*/2"}},
        // The exporter that wrote these put the cube in a node named Scene.
        {"cube_two_materials.glb",
         12,
         2,
         {0, 0, 0},
         {1, 2, 3},
         {"Scene/1", "Cube/2", "*/3", "*/3"}},
        // 3DS is z-up: the box's height along z is its height along y here.
        {"cube_two_materials.3ds",
         12,
         2,
         {0, 0, -2},
         {1, 3, 0},
         {"Scene/1", "Cube/2", "*/3", "*/3"}},
        {"parts.3ds", 6, 2, {0, 0, -2}, {4, 2, 0}, {"Body/1", "*/2", "Fin/2"}},
        // Turned holds a shape and Leaf: its shape gets a group of its own.
        {"nodes.gltf",
         3,
         3,
         {7, 0, 0},
         {12, 3, 4},
         {"Root/1", "Moved/2", "Turned/2", "*/3", "Leaf/3"}},
        {"nodes.dae",
         3,
         3,
         {7, 0, 0},
         {12, 3, 4},
         {"Root/1", "Moved/2", "Turned/2", "*/3", "Leaf/3"}},
        {"nodes.fbx",
         3,
         3,
         {7, 0, 0},
         {12, 3, 4},
         {"Root/1", "Moved/2", "Turned/2", "*/3", "Leaf/3"}},
        // The quad face is two triangles. Nodes without names take the
        // file's name.
        {"colours_ascii.ply", 3, 1, {0, 0, 0}, {1, 1, 1}, {"colours_ascii/1"}},
        {"colours_binary.ply", 3, 1, {0, 0, 0}, {1, 1, 1}, {"colours_binary/1"}},
        {"normals.ply", 1, 1, {0, 0, 0}, {1, 1, 0}, {"normals/1"}},
        {"pyramid.off", 6, 1, {0, 0, 0}, {2, 2, 3}, {"pyramid/1"}},
        {"pyramid_colours.off", 6, 1, {0, 0, 0}, {2, 2, 3}, {"pyramid_colours/1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        OpenFixture(c.file);
        EXPECT_EQ(model.trianglesAtStart, c.triangles);
        EXPECT_EQ(model.shapes.Count(), c.shapes);
        const double lo[3] = {c.boxMin.x, c.boxMin.y, c.boxMin.z};
        const double hi[3] = {c.boxMax.x, c.boxMax.y, c.boxMax.z};
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(gEngineState.boxMin[a], lo[a], 1e-5) << "axis " << a;
            EXPECT_NEAR(gEngineState.boxMax[a], hi[a], 1e-5) << "axis " << a;
        }
        ExpectGroups(c.groups);
        for (uint32_t s = 0; s < model.shapes.Count(); ++s) EXPECT_NE(GroupOfShape(s), "-") << s;
    }
}

TEST_F(AssimpImportTest, NodeTransformsGiveWorldPositions) {
    // Root moves by (10 0 0); Moved adds (1 2 3); Turned scales by (2 3 4)
    // and then turns a quarter about z; Leaf first moves by (0 0 1) inside
    // Turned. The triangle is (0 0 0) (1 0 0) (0 1 0) everywhere.
    const std::map<std::string, std::vector<Vec>> want = {
        {"Moved", {{11, 2, 3}, {12, 2, 3}, {11, 3, 3}}},
        {"Turned", {{10, 0, 0}, {10, 2, 0}, {7, 0, 0}}},
        {"Leaf", {{10, 0, 4}, {10, 2, 4}, {7, 0, 4}}},
    };
    for (const char* file : {"nodes.gltf", "nodes.dae", "nodes.fbx"}) {
        SCOPED_TRACE(file);
        OpenFixture(file);
        ASSERT_EQ(model.shapes.Count(), 3u);
        std::vector<bool> seen(3, false);
        for (const char* node : {"Moved", "Leaf"}) {
            const int32_t s = ShapeInGroup(node);
            ASSERT_GE(s, 0) << node;
            seen[uint32_t(s)] = true;
            ExpectTriangle(TrianglesOf(uint32_t(s)).at(0), want.at(node));
        }
        // Turned's own shape is the one left, in a group inside Turned.
        const uint32_t turned = uint32_t(std::find(seen.begin(), seen.end(), false) - seen.begin());
        ASSERT_LT(turned, 3u);
        const int32_t group = model.shapes[turned].group;
        ASSERT_GE(group, 0);
        EXPECT_EQ(model.groups[uint32_t(group)].depth, 3u);
        ExpectTriangle(TrianglesOf(turned).at(0), want.at("Turned"));
    }

    // A 3DS corner (x y z) comes as (x z -y); Fin stands up along the file's z.
    OpenFixture("parts.3ds");
    const int32_t fin = ShapeInGroup("Fin");
    ASSERT_GE(fin, 0);
    const std::vector<uint32_t> t = TrianglesOf(uint32_t(fin));
    ASSERT_EQ(t.size(), 2u);
    ExpectTriangle(t[0], {{3, 0, 0}, {4, 0, 0}, {4, 1, 0}});
    ExpectTriangle(t[1], {{3, 0, 0}, {4, 1, 0}, {3, 1, 0}});
}

TEST_F(AssimpImportTest, MaterialsAreTheFiles) {
    const float kUnchecked = -1;
    struct Want {
        const char* file;
        size_t triangles;  // picks the shape
        float diffuse[3];
        float transparency, shininess;
        const char* texture;  // null: none
    } wants[] = {
        // Shininess 32 of the 128 a view allows; opacity 0.75.
        {"cube_two_materials.dae", 4, {0.8f, 0.1f, 0.1f}, 0, kUnchecked, nullptr},
        {"cube_two_materials.dae", 8, {0.2f, 0.4f, 0.9f}, 0.25f, 0.25f, nullptr},
        {"cube_two_materials.fbx", 4, {0.8f, 0.1f, 0.1f}, 0, kUnchecked, nullptr},
        {"cube_two_materials.fbx", 8, {0.2f, 0.4f, 0.9f}, 0.25f, 0.25f, nullptr},
        {"cube_two_materials.glb", 4, {0.8f, 0.1f, 0.1f}, 0, kUnchecked, nullptr},
        {"cube_two_materials.glb", 8, {0.2f, 0.4f, 0.9f}, 0.25f, 0.25f, nullptr},
        {"cube_two_materials.3ds", 4, {0.8f, 0.1f, 0.1f}, 0, kUnchecked, nullptr},
        {"cube_two_materials.3ds", 8, {0.2f, 0.4f, 0.9f}, 0.25f, kUnchecked, nullptr},
        // 3DS gives shininess and transparency in percent: 40 and 25.
        {"parts.3ds", 4, {0.2f, 0.4f, 0.8f}, 0.25f, 0.4f, nullptr},
        {"parts.3ds", 2, {1.0f, 0.6f, 0.0f}, 0, kUnchecked, "fin.png"},
        {"quad_textured.gltf", 2, {1.0f, 0.5f, 0.25f}, 0, kUnchecked, "textures/checker.png"},
        {"quad_textured.dae", 2, {1, 1, 1}, 0, kUnchecked, "textures/checker.png"},
    };
    for (const Want& w : wants) {
        SCOPED_TRACE(std::string(w.file) + ", the shape of " + std::to_string(w.triangles));
        OpenFixture(w.file);
        const int32_t s = ShapeWithTriangles(w.triangles);
        ASSERT_GE(s, 0);
        const Material& m = MaterialOfShape(uint32_t(s));
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(m.diffuse[k], w.diffuse[k], 1e-3) << k;
        EXPECT_NEAR(m.transparency, w.transparency, 1e-3);
        if (w.shininess != kUnchecked) {
            EXPECT_NEAR(m.shininess, w.shininess, 1e-3);
        }
        const char* texture = NameOf(model, m.texture);
        if (w.texture) {
            EXPECT_STREQ(texture, w.texture);
        } else {
            EXPECT_TRUE(texture == nullptr || texture[0] == 0) << texture;
        }
    }
}

// A host that keeps the notes an open leaves for the status bar.
struct NotingHost : FakeHost {
    void warn(const char* text) override { notes.emplace_back(text); }
    std::vector<std::string> notes;
};

// COLLADA's transparency 0 in the A_ONE mode is opacity 0: nothing of such
// a model would show. It is drawn opaque, and the note says why, coming
// from the import program's process through its error stream.
TEST_F(AssimpImportTest, AMaterialOfOpacityZeroIsDrawnOpaqueAndTheOpenSaysWhy) {
    NotingHost noting;
    ASSERT_TRUE(OpenDocument(noting, ctx, model, (kData + "clear_box.dae").c_str()))
        << noting.errorText;
    ASSERT_EQ(model.trianglesAtStart, 12u);
    for (uint32_t s = 0; s < model.shapes.Count(); ++s)
        EXPECT_EQ(MaterialOfShape(s).transparency, 0.0f) << s;
    ASSERT_EQ(noting.notes.size(), 1u);
    EXPECT_NE(noting.notes[0].find("\"Clear\""), std::string::npos) << noting.notes[0];
    EXPECT_NE(noting.notes[0].find("drawn opaque"), std::string::npos) << noting.notes[0];

    // In glTF only the BLEND mode makes the base colour's alpha a
    // transparency; the default OPAQUE mode draws the surface whole
    // whatever the alpha.
    const std::string gltf = ScratchDir::Read(kData + "quad_textured.gltf");
    const std::string opaque = "\"baseColorFactor\": [1.0, 0.5, 0.25, 1.0]";
    const std::string named = "{\"name\": \"Checker\", ";
    ASSERT_NE(gltf.find(opaque), std::string::npos);
    ASSERT_NE(gltf.find(named), std::string::npos);
    for (const bool blend : {false, true}) {
        SCOPED_TRACE(blend ? "BLEND" : "OPAQUE");
        std::string text = gltf;
        text.replace(text.find(opaque), opaque.size(),
                     "\"baseColorFactor\": [1.0, 0.5, 0.25, 0.5]");
        if (blend) text.insert(text.find(named) + named.size(), "\"alphaMode\": \"BLEND\", ");
        ASSERT_TRUE(Open(dir.Write("half.gltf", text))) << host.errorText;
        EXPECT_NEAR(MaterialOfShape(0).transparency, blend ? 0.5f : 0.0f, 1e-3);
    }

    // A material that lets some light through keeps its transparency, and
    // the open has nothing to say.
    NotingHost quiet;
    ASSERT_TRUE(OpenDocument(quiet, ctx, model, (kData + "cube_two_materials.dae").c_str()));
    EXPECT_NEAR(MaterialOfShape(uint32_t(ShapeWithTriangles(8))).transparency, 0.25f, 1e-3);
    EXPECT_TRUE(quiet.notes.empty()) << quiet.notes.front();
}

TEST_F(AssimpImportTest, TextureCoordinatesCountUpFromTheImagesFoot) {
    // glTF counts v down from the image's top, COLLADA up from its foot;
    // both files put v = 0.25 along the quad's lower edge as their way says.
    struct Case {
        const char* file;
        std::vector<std::pair<Vec, std::pair<float, float>>> corners;
    } cases[] = {
        {"quad_textured.gltf",
         {{{0, 0, 0}, {0, 0.75f}},
          {{2, 0, 0}, {1, 0.75f}},
          {{2, 1, 0}, {1, 0}},
          {{0, 1, 0}, {0, 0}}}},
        {"quad_textured.dae",
         {{{0, 0, 0}, {0, 0.25f}},
          {{2, 0, 0}, {1, 0.25f}},
          {{2, 1, 0}, {1, 1}},
          {{0, 1, 0}, {0, 1}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        OpenFixture(c.file);
        ASSERT_TRUE(model.attributeFlags & kAttrTexCoords);
        int matched = 0;
        for (uint32_t t = 0; t < model.triangles.Count(); ++t)
            for (int k = 0; k < 3; ++k)
                for (const auto& [position, st] : c.corners)
                    if (Near(Corner(t, k), position)) {
                        float got[2];
                        TexCoordsOf(model, t, k, got);
                        EXPECT_NEAR(got[0], st.first, 1e-4) << t << " " << k;
                        EXPECT_NEAR(got[1], st.second, 1e-4) << t << " " << k;
                        ++matched;
                    }
        EXPECT_EQ(matched, 6);
    }
}

TEST_F(AssimpImportTest, VertexColoursArriveAtEveryCorner) {
    using Colours = std::vector<std::pair<Vec, std::vector<int>>>;
    // The text and binary PLY fixtures hold the same coloured points.
    const Colours plyColours = {{{0, 0, 0}, {255, 0, 0}},
                                {{1, 0, 0}, {0, 255, 0}},
                                {{1, 1, 0}, {0, 0, 255}},
                                {{0, 1, 0}, {255, 255, 255}},
                                {{0.5, 0, 1}, {128, 64, 32}}};
    struct Case {
        const char* file;
        uint32_t triangles;
        Colours colours;
    } cases[] = {
        {"colours_ascii.ply", 3, plyColours},
        {"colours_binary.ply", 3, plyColours},
        // COFF gives the colours as 0-255.
        {"pyramid_colours.off",
         6,
         {{{0, 0, 0}, {255, 0, 0}},
          {{2, 0, 0}, {0, 255, 0}},
          {{2, 2, 0}, {0, 0, 255}},
          {{0, 2, 0}, {255, 255, 255}},
          {{1, 1, 3}, {128, 64, 32}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        OpenFixture(c.file);
        ASSERT_TRUE(model.attributeFlags & kAttrColors);
        ASSERT_EQ(model.triangles.Count(), c.triangles);
        for (uint32_t t = 0; t < model.triangles.Count(); ++t)
            for (int k = 0; k < 3; ++k) {
                const auto at =
                    std::find_if(c.colours.begin(), c.colours.end(),
                                 [&](const auto& pc) { return Near(Corner(t, k), pc.first); });
                ASSERT_NE(at, c.colours.end()) << "triangle " << t << " corner " << k;
                uint8_t rgb[3];
                ColorOf(model, t, k, rgb);
                for (int a = 0; a < 3; ++a)
                    EXPECT_NEAR(rgb[a], at->second[a], 1) << "triangle " << t << " corner " << k;
            }
    }
}

TEST_F(AssimpImportTest, NormalsAreTheFilesWhenItHasThem) {
    OpenFixture("normals.ply");
    ASSERT_EQ(model.triangles.Count(), 1u);
    EXPECT_TRUE(model.shapes[0].flags & kShapeFileNormals);
    const std::vector<std::pair<Vec, Vec>> want = {
        {{0, 0, 0}, {0, 0, 1}}, {{1, 0, 0}, {0.6, 0, 0.8}}, {{0, 1, 0}, {0, 0.6, 0.8}}};
    for (int k = 0; k < 3; ++k) {
        const auto at = std::find_if(want.begin(), want.end(),
                                     [&](const auto& pn) { return Near(Corner(0, k), pn.first); });
        ASSERT_NE(at, want.end()) << k;
        const int16_t* n = model.triangles[0].normal + 3 * k;
        EXPECT_NEAR(NormalComponent(n[0]), at->second.x, 1e-3) << k;
        EXPECT_NEAR(NormalComponent(n[1]), at->second.y, 1e-3) << k;
        EXPECT_NEAR(NormalComponent(n[2]), at->second.z, 1e-3) << k;
    }
    // Files without normals: no shape claims the file's normals, so the
    // document's come from the crease angle.
    for (const char* file : {"pyramid.off", "nodes.gltf", "cube_two_materials.dae"}) {
        SCOPED_TRACE(file);
        OpenFixture(file);
        for (uint32_t s = 0; s < model.shapes.Count(); ++s)
            EXPECT_FALSE(model.shapes[s].flags & kShapeFileNormals) << "shape " << s;
    }
}

TEST_F(AssimpImportTest, ThreeDsFacesInNoSmoothingGroupAreFlat) {
    // Neither file puts a face in a smoothing group, and their faces meet at
    // 55 degrees or more: every corner's normal is its face's.
    for (const char* file : {"parts.3ds", "cube_two_materials.3ds"}) {
        SCOPED_TRACE(file);
        OpenFixture(file);
        for (uint32_t t = 0; t < model.triangles.Count(); ++t) {
            const Vec a = Corner(t, 0), b = Corner(t, 1), c = Corner(t, 2);
            const Vec u = {b.x - a.x, b.y - a.y, b.z - a.z}, v = {c.x - a.x, c.y - a.y, c.z - a.z};
            Vec n = {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
            const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            ASSERT_GT(length, 0) << t;
            n = {n.x / length, n.y / length, n.z / length};
            for (int k = 0; k < 3; ++k) {
                const int16_t* got = model.triangles[t].normal + 3 * k;
                EXPECT_NEAR(NormalComponent(got[0]), n.x, 1e-3)
                    << "triangle " << t << " corner " << k;
                EXPECT_NEAR(NormalComponent(got[1]), n.y, 1e-3)
                    << "triangle " << t << " corner " << k;
                EXPECT_NEAR(NormalComponent(got[2]), n.z, 1e-3)
                    << "triangle " << t << " corner " << k;
            }
        }
    }
}

// The program alone: its exit status and what it wrote on stderr.
struct Outcome {
    int status = -1;
    std::string errors;
};

Outcome RunImporter(const std::string& in, const std::string& out) {
    Outcome o;
    char program[4096];
    if (!FindImportProgram("mevix-import", program, sizeof program)) return o;
    ScratchDir err;
    const std::string errors = err.Path("stderr");
    std::string command = std::string("'") + program + "'";
    for (const std::string& arg : {in, out})
        if (!arg.empty()) command += " '" + arg + "'";
    const int status = std::system((command + " 2>'" + errors + "'").c_str());
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.errors = ScratchDir::Read(errors);
    return o;
}

// Every fixture written as .glb and as .ply and read back through the import
// program is the same triangles, corner for corner within a step of the
// quantization either way.
TEST_F(AssimpImportTest, EveryFixtureWrittenAsGlbAndPlyComesBackTheSame) {
    for (const char* fixture :
         {"quad_textured.gltf", "quad_textured.dae", "cube_two_materials.dae",
          "cube_two_materials.fbx", "cube_two_materials.3ds", "cube_two_materials.glb",
          "nodes.gltf", "nodes.dae", "nodes.fbx", "colours_ascii.ply", "colours_binary.ply",
          "normals.ply", "pyramid.off", "pyramid_colours.off", "parts.3ds"}) {
        OpenFixture(fixture);
        // Each triangle as its three corners, in the file's units.
        auto triangles = [this] {
            std::vector<std::array<Vec, 3>> out;
            for (uint32_t t = 0; t < model.triangles.Count(); ++t)
                if (model.triangles[t].AliveAt(kStampLoaded))
                    out.push_back({Corner(t, 0), Corner(t, 1), Corner(t, 2)});
            return out;
        };
        const std::vector<std::array<Vec, 3>> before = triangles();
        const double step = Step();
        for (const char* ext : {".glb", ".ply"}) {
            SCOPED_TRACE(std::string(fixture) + " as " + ext);
            OpenFixture(fixture);
            const std::string out = dir.Path(std::string("round") + ext);
            ASSERT_TRUE(SaveModelFile(ctx, model, gEngineState, out.c_str(), kStampLoaded,
                                      ShapeFilter{nullptr, nullptr}));
            ASSERT_TRUE(Open(out)) << host.errorText;
            const std::vector<std::array<Vec, 3>> after = triangles();
            ASSERT_EQ(after.size(), before.size());
            const double e = 1.5 * (step + Step());
            auto near = [e](const Vec& a, const Vec& b) {
                return std::abs(a.x - b.x) <= e && std::abs(a.y - b.y) <= e &&
                       std::abs(a.z - b.z) <= e;
            };
            // The same corners in the same turning order, whichever comes first.
            for (const auto& want : before) {
                const bool found = std::any_of(after.begin(), after.end(), [&](const auto& got) {
                    for (int r = 0; r < 3; ++r)
                        if (near(got[r], want[0]) && near(got[(r + 1) % 3], want[1]) &&
                            near(got[(r + 2) % 3], want[2]))
                            return true;
                    return false;
                });
                EXPECT_TRUE(found) << want[0].x << " " << want[0].y << " " << want[0].z;
            }
        }
    }
}

TEST_F(AssimpImportTest, DamagedFilesFailWithTheirReasonAndLeaveNothing) {
    struct File {
        const char* name;
        bool endCounts;  // a cut in the last bytes loses something the reader checks
    } files[] = {
        {"colours_ascii.ply", true},
        {"colours_binary.ply", true},
        {"quad_textured.gltf", true},
        {"cube_two_materials.glb", true},
        // The last bytes are the footer, which holds nothing of the model.
        {"cube_two_materials.fbx", false},
        {"nodes.dae", true},
        {"pyramid.off", true},
        {"parts.3ds", true},
    };
    // A parser that hangs on one of them is ended soon.
    ScopedEnv limit("MEVIX_IMPORT_TIME_LIMIT", "5");
    const std::string previous = WriteOneTriangleModel();
    for (const File& file : files) {
        const std::string good = ScratchDir::Read(kData + file.name);
        const std::string suffix = std::filesystem::path(file.name).extension().string();
        std::vector<std::pair<std::string, std::string>> cases;
        // Cut in the header, at its half and three quarters, and before its
        // last bytes.
        std::vector<size_t> cuts = {10, good.size() / 2, good.size() * 3 / 4};
        if (file.endCounts) cuts.push_back(good.size() - 7);
        for (size_t cut : cuts)
            cases.push_back({"cut" + std::to_string(cut) + suffix, good.substr(0, cut)});
        std::string garbage;
        for (int i = 0; i < 600; ++i) garbage += char((i * 73 + 41) % 256);
        cases.push_back({"garbage" + suffix, garbage});
        for (const auto& [name, bytes] : cases) {
            SCOPED_TRACE(std::string(file.name) + " as " + name);
            const std::string path = dir.Write(name, bytes);
            ScratchDir out;
            const Outcome o = RunImporter(path, out.Path("m.mevix"));
            EXPECT_EQ(o.status, 1) << o.errors;
            const std::string start = "mevix-import: " + path + ": ";
            EXPECT_EQ(o.errors.substr(0, start.size()), start) << o.errors;
            EXPECT_GT(o.errors.size(), start.size() + 2);
            EXPECT_EQ(std::count(o.errors.begin(), o.errors.end(), '\n'), 1) << o.errors;
            EXPECT_TRUE(std::filesystem::is_empty(out.dir()));

            // Opened as a document, the reason is shown and nothing is kept.
            ASSERT_TRUE(Open(previous));
            FakeHost fresh;
            EXPECT_FALSE(OpenDocument(fresh, ctx, model, path.c_str()));
            const std::string shown = "Cannot import " + path + ": ";
            EXPECT_EQ(fresh.errorText.substr(0, shown.size()), shown) << fresh.errorText;
            EXPECT_EQ(RecordsHeld(), 0u);
        }
    }
}

TEST_F(AssimpImportTest, MissingFilesFoldersAndUsageErrorsFailCleanly) {
    ScratchDir out;
    const std::string result = out.Path("m.mevix");
    const std::string folder = dir.Path("folder.ply");
    std::filesystem::create_directory(folder);
    for (const std::string& in : {dir.Path("missing.ply"), folder}) {
        SCOPED_TRACE(in);
        const Outcome o = RunImporter(in, result);
        EXPECT_EQ(o.status, 1) << o.errors;
        const std::string start = "mevix-import: " + in + ": ";
        EXPECT_EQ(o.errors.substr(0, start.size()), start) << o.errors;
        EXPECT_EQ(std::count(o.errors.begin(), o.errors.end(), '\n'), 1) << o.errors;
        EXPECT_TRUE(std::filesystem::is_empty(out.dir()));
    }
    // Without both names, or with an option it does not know, it says how
    // it is used and converts nothing.
    const std::string good = kData + "pyramid.off";
    struct Usage {
        std::string in, out;
    } usages[] = {{"", ""}, {good, ""}, {"-x", result}};
    for (const Usage& u : usages) {
        SCOPED_TRACE(u.in + " " + u.out);
        const Outcome o = RunImporter(u.in, u.out);
        EXPECT_EQ(o.status, 2);
        EXPECT_NE(o.errors.find("usage: mevix-import"), std::string::npos) << o.errors;
        EXPECT_TRUE(std::filesystem::is_empty(out.dir()));
    }
    EXPECT_EQ(RunImporter(good, result).status, 0);
    EXPECT_TRUE(std::filesystem::exists(result));
}

// A file whose positions are no numbers is damaged: the conversion names
// the input and what is wrong with it, not the native file it would have
// written, and the open says so as a read problem.
TEST_F(AssimpImportTest, APositionThatIsNoNumberIsTheInputsDamage) {
    const std::string path = dir.Write("nan.off", "OFF\n3 1 0\n0 0 0\nnan 0 0\n0 1 0\n3 0 1 2\n");
    ScratchDir out;
    const Outcome o = RunImporter(path, out.Path("m.mevix"));
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.errors, "mevix-import: " + path + ": a position is not a finite number\n");
    EXPECT_TRUE(std::filesystem::is_empty(out.dir()));
    FakeHost host;
    EXPECT_FALSE(OpenDocument(host, ctx, model, path.c_str()));
    EXPECT_EQ(host.errorText, "Cannot import " + path + ": a position is not a finite number.");
}

// The glTF reader refuses a damaged file without a word of why ("no
// suitable reader"); the conversion says what is wrong with it.
TEST_F(AssimpImportTest, DamagedGltfFilesSayWhatIsWrong) {
    const std::string good = ScratchDir::Read(kData + "cube_two_materials.glb");
    auto with = [&good](size_t at, const std::string& bytes) {
        std::string b = good;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    auto le32 = [](uint32_t v) {
        return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    };
    struct Case {
        const char* name;
        std::string bytes;
        std::string reason;
    } cases[] = {
        {"magic.glb", with(0, "gltf"),
         "it is not a glTF binary file (it does not begin with \"glTF\")"},
        {"version.glb", with(4, le32(1)),
         "it is a binary glTF file of version 1 (only version 2 is read)"},
        {"length.glb", with(8, le32(uint32_t(good.size() + 4))),
         "it is cut short or damaged: its head gives a length of " +
             std::to_string(good.size() + 4) + " bytes, the file holds " +
             std::to_string(good.size())},
        {"head.glb", good.substr(0, 8) + le32(12), "it is damaged: it holds no JSON chunk"},
        {"chunk.glb", with(12, le32(uint32_t(good.size()))),
         "it is damaged: its chunk 1 runs past the end of the file"},
        {"json.glb", with(16, "XXXX"),
         "it is damaged: it does not begin with a JSON chunk holding an object"},
        {"text.gltf", "[1, 2, 3]\n", "it is not a glTF file (it does not hold a JSON object)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Write(c.name, c.bytes);
        ScratchDir out;
        const Outcome o = RunImporter(path, out.Path("m.mevix"));
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.errors, "mevix-import: " + path + ": " + c.reason + "\n");
        EXPECT_TRUE(std::filesystem::is_empty(out.dir()));
    }
}

// Files the fuzz loop found that make the parser crash, loop or ask for
// more memory than there is: the import
// program dies or ends itself, the open fails with the file named and
// keeps nothing, and the next file opens as if nothing had happened.
TEST_F(AssimpImportTest, FilesThatCrashOrHangTheParserFailOnlyTheirOpen) {
    ScopedEnv limit("MEVIX_IMPORT_TIME_LIMIT", "3");
    for (const char* file :
         {"ply_header_hang.ply", "ply_header_segv.ply", "ply_bad_free.ply", "ply_huge_count.ply",
          "dae_null_read.dae", "dae_count_not_a_number.dae", "off_huge_count.off",
          "3ds_huge_count.3ds"}) {
        SCOPED_TRACE(file);
        const std::string path = kData + "crash/" + file;
        FakeHost fresh;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(OpenDocument(fresh, ctx, model, path.c_str()));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        const std::string shown = "Cannot import " + path + ": ";
        EXPECT_EQ(fresh.errorText.substr(0, shown.size()), shown) << fresh.errorText;
        EXPECT_GT(fresh.errorText.size(), shown.size() + 2);
        EXPECT_EQ(RecordsHeld(), 0u);
        OpenFixture("pyramid.off");
        EXPECT_EQ(model.trianglesAtStart, 6u);
    }
}

// A COLLADA array whose count is not a number made assimp's reader write
// past the array it made (a crash the fuzz loop found): it is refused first,
// with the reason.
TEST_F(AssimpImportTest, ACountThatIsNotANumberIsRefusedBeforeTheReaderSeesIt) {
    const std::string in = kData + "crash/dae_count_not_a_number.dae";
    ScratchDir out;
    const Outcome o = RunImporter(in, out.Path("m.mevix"));
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.errors,
              "mevix-import: " + in + ": a count attribute holds something that is not a number\n");
}

// A model that never ends (a pipe no one writes to) once kept the parser
// waiting until the program's own time limit ended it. The program now
// opens the model without blocking and only as a regular file, so such a
// name is refused at once, long before its time limit (here 1 s) could
// end it, and with its reason instead of the limit's.
TEST_F(AssimpImportTest, APipeGivenAsTheModelIsRefusedBeforeTheTimeLimit) {
    char program[4096];
    ASSERT_TRUE(FindImportProgram("mevix-import", program, sizeof program));
    const std::string pipe = dir.Path("endless.ply");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    ScratchDir out;
    ScopedEnv limit("MEVIX_IMPORT_TIME_LIMIT", "1");
    ImportRun run;
    run.timeoutSeconds = 20;
    char why[512] = "";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(
        RunImportProgram(program, pipe.c_str(), out.Path("m.mevix").c_str(), run, why, sizeof why));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(10)) << why;
    EXPECT_STREQ(why, "it is not a regular file");
    EXPECT_TRUE(std::filesystem::is_empty(out.dir()));
}

}  // namespace
}  // namespace mevix::test
