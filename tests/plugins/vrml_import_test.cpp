// VRML files through the import program: what the file says comes back as
// the model (shapes, positions through every transform, materials, texture
// names, colours, normals, crease angles, the named nodes as groups), and a
// file that cannot be read fails with its reason, leaves no partial result
// and no empty model that looks like a success. The document's own road is
// used (OpenDocument on the .wrl), which runs the real import program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/io/import/run_import.h"
#include "tests/plugins/crafted_vrml.h"
#include "tests/plugins/imported_model.h"
#include "tests/support/scoped_env.h"

namespace mevix::test {
namespace {

const std::string kData = MEVIX_TEST_DATA_DIR "/vrml/";

class VrmlImportTest : public ImportedModelTest {
protected:
    VrmlImportTest() : ImportedModelTest(kData) {}
    void ExpectCorners(uint32_t triangle, const std::vector<Vec>& want) const {
        for (int c = 0; c < 3; ++c) {
            const Vec got = Corner(triangle, c);
            EXPECT_NEAR(got.x, want[c].x, Step()) << "triangle " << triangle << " corner " << c;
            EXPECT_NEAR(got.y, want[c].y, Step()) << "triangle " << triangle << " corner " << c;
            EXPECT_NEAR(got.z, want[c].z, Step()) << "triangle " << triangle << " corner " << c;
        }
    }
};

TEST_F(VrmlImportTest, TransformsAndSharedShapesGiveWorldPositionsAndNamedGroups) {
    OpenFixture("nested.wrl");
    // World moves by (1 2 3); Arm turns a quarter about z after doubling;
    // the second instance is moved by (0 0 -5) inside World.
    EXPECT_EQ(Groups(), (std::vector<std::string>{"World/1", "Arm/2", "Tri/3", "Tri_2/2"}));
    ASSERT_EQ(model.shapes.Count(), 2u);
    EXPECT_EQ(GroupOfShape(0), "Tri");
    EXPECT_EQ(GroupOfShape(1), "Tri_2");
    ExpectCorners(TrianglesOf(0).at(0), {{1, 2, 3}, {1, 4, 3}, {-1, 2, 3}});
    ExpectCorners(TrianglesOf(1).at(0), {{1, 2, -2}, {2, 2, -2}, {1, 3, -2}});
}

TEST_F(VrmlImportTest, ColoursPerFaceAndPerVertexArriveAtEveryCorner) {
    OpenFixture("colours.wrl");
    ASSERT_TRUE(model.attributeFlags & kAttrColors);
    struct Want {
        uint32_t shape, index;
        uint8_t rgb[3][3];
    } wants[] = {
        {0, 0, {{255, 0, 0}, {255, 0, 0}, {255, 0, 0}}},
        {0, 1, {{0, 0, 255}, {0, 0, 255}, {0, 0, 255}}},
        // colorIndex 2 1 0 over the corners.
        {1, 0, {{255, 0, 255}, {0, 255, 255}, {255, 255, 0}}},
    };
    for (const Want& w : wants) {
        const uint32_t t = TrianglesOf(w.shape).at(w.index);
        for (int c = 0; c < 3; ++c) {
            uint8_t rgb[3];
            ColorOf(model, t, c, rgb);
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(rgb[k], w.rgb[c][k]) << "shape " << w.shape << " corner " << c;
        }
    }
    EXPECT_EQ(GroupOfShape(0), "PerFace");
    EXPECT_EQ(GroupOfShape(1), "PerVertex");
}

TEST_F(VrmlImportTest, MaterialsTexturesNormalsAndCreaseAnglesAreTheFiles) {
    struct Case {
        const char* file;
        uint32_t triangles;
        std::vector<std::string> groups;
    } cases[] = {
        {"textured.wrl", 12, {"Crate/1"}},
        {"crease.wrl", 4, {"Roof/1"}},
        // The named group's first shape gets a group of its own when the
        // named group holds further groups: a group with a shape is a leaf.
        {"materials.wrl", 3, {"Parts/1", "Parts_1/2", "Parts_2/2", "Shape_1/1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        OpenFixture(c.file);
        EXPECT_EQ(model.trianglesAtStart, c.triangles);
        EXPECT_EQ(Groups(), c.groups);
    }

    // The box: the first URL as texture name, texture coordinates, its own
    // normals, its corners at half its size.
    OpenFixture("textured.wrl");
    EXPECT_STREQ(NameOf(model, MaterialOfShape(0).texture), "textures/crate.png");
    EXPECT_TRUE(model.attributeFlags & kAttrTexCoords);
    EXPECT_TRUE(model.shapes[0].flags & kShapeFileNormals);
    for (int a = 0; a < 3; ++a) EXPECT_EQ(gEngineState.boxMax[a], double(a + 1));
    float lo = 1, hi = 0;
    for (uint32_t t = 0; t < model.triangles.Count(); ++t)
        for (int c = 0; c < 3; ++c) {
            float st[2];
            TexCoordsOf(model, t, c, st);
            lo = std::min({lo, st[0], st[1]});
            hi = std::max({hi, st[0], st[1]});
        }
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 1.0f);

    // No normals in the file: the crease angle is kept and the document's
    // normals are smooth across the 45-degree ridge (under 1.2 radians).
    OpenFixture("crease.wrl");
    EXPECT_FLOAT_EQ(model.shapes[0].creaseAngle, 1.2f);
    EXPECT_FALSE(model.shapes[0].flags & kShapeFileNormals);
    for (uint32_t t = 0; t < model.triangles.Count(); ++t)
        for (int c = 0; c < 3; ++c) {
            const int16_t* n = model.triangles[t].normal + 3 * c;
            EXPECT_GT(std::abs(n[0]) + std::abs(n[1]) + std::abs(n[2]), 30000) << t;
        }

    // Ambient is the ambient intensity times the diffuse colour; unnamed
    // shapes get groups below their named parent.
    OpenFixture("materials.wrl");
    const Material& m = MaterialOfShape(0);
    const float ambient[3] = {0.4f, 0.2f, 0.1f}, diffuse[3] = {0.8f, 0.4f, 0.2f},
                specular[3] = {0.1f, 0.2f, 0.3f}, emissive[3] = {0.05f, 0, 0};
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(m.ambient[k], ambient[k]);
        EXPECT_FLOAT_EQ(m.diffuse[k], diffuse[k]);
        EXPECT_FLOAT_EQ(m.specular[k], specular[k]);
        EXPECT_FLOAT_EQ(m.emissive[k], emissive[k]);
    }
    EXPECT_FLOAT_EQ(m.shininess, 0.7f);
    EXPECT_FLOAT_EQ(m.transparency, 0.25f);
    EXPECT_FLOAT_EQ(MaterialOfShape(1).diffuse[1], 1.0f);
    EXPECT_EQ(GroupOfShape(0), "Parts_1");
    EXPECT_EQ(GroupOfShape(1), "Parts_2");
    EXPECT_EQ(GroupOfShape(2), "Shape_1");
}

TEST_F(VrmlImportTest, ACounterClockwiseFalseFaceSetIsTurnedToFaceTheSameWay) {
    const char* faces =
        "Shape { geometry IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0, 0 1 0] }"
        " coordIndex [0 1 2 -1] ccw %s } }\n";
    char a[512], b[512];
    std::snprintf(a, sizeof a, faces, "TRUE");
    std::snprintf(b, sizeof b, faces, "FALSE");
    ASSERT_TRUE(Open(dir.Write("ccw.wrl", std::string("#VRML V2.0 utf8\n") + a)));
    ExpectCorners(0, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    ASSERT_TRUE(Open(dir.Write("cw.wrl", std::string("#VRML V2.0 utf8\n") + b)));
    ExpectCorners(0, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}});
}

// A node used again and again through its name costs what its triangles
// cost: 16 levels of doubling, 65,536 instances of one triangle, each its
// own shape in a group numbered on from the last (L0, L0_2, ... L0_65536).
// Held to a minute, where this took more than five before.
TEST_F(VrmlImportTest, SixteenLevelsOfSharedInstancesConvertInTime) {
    ScopedEnv time("MEVIX_IMPORT_TIME_LIMIT", "60");
    ASSERT_TRUE(Open(dir.Write("doubling.wrl", DoublingVrml(16)))) << host.errorText;
    EXPECT_EQ(model.trianglesAtStart, 65536u);
    ASSERT_EQ(model.shapes.Count(), 65536u);
    // Every level's instances: 1 + 2 + ... + 65536 groups.
    ASSERT_EQ(model.groups.Count(), 131071u);
    const std::vector<std::string> groups = Groups();
    EXPECT_EQ(groups.front(), "L16/1");
    EXPECT_EQ(groups[1], "L15/2");
    EXPECT_EQ(groups[16], "L0/17");
    EXPECT_EQ(groups[17], "L0_2/17");
    EXPECT_EQ(groups.back(), "L0_65536/17");
    EXPECT_EQ(GroupOfShape(65535), "L0_65536");
    // The last instance is moved by every level's step: 2 (1 + 2 + ... + 32)
    // along x, 2 (1 + ... + 16) along y and z.
    ExpectCorners(TrianglesOf(65535).at(0), {{126, 62, 62}, {127, 62, 62}, {126, 63, 62}});
}

// Runs the import program itself with explicit paths.
int RunImporter(const std::string& in, const std::string& out) {
    char program[4096];
    if (!FindImportProgram("mevix-vrml-import", program, sizeof program)) return -1;
    const std::string command =
        std::string("'") + program + "' '" + in + "' '" + out + "' 2>/dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Both import programs, called with their input as their output (directly or
// through a link), refuse and leave the input as it was.
TEST(ImportProgramTest, TheInputIsNeverReplacedByItsConversion) {
    const struct {
        const char* program;
        std::string source;
    } cases[] = {{"mevix-vrml-import", kData + "textured.wrl"},
                 {"mevix-import", MEVIX_TEST_DATA_DIR "/import/normals.ply"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        char program[4096];
        ASSERT_TRUE(FindImportProgram(c.program, program, sizeof program));
        ScratchDir dir;
        const std::string bytes = ScratchDir::Read(c.source);
        const std::string name = std::filesystem::path(c.source).filename().string();
        const std::string in = dir.Write(name, bytes), link = dir.Path("link-" + name);
        ASSERT_EQ(symlink(in.c_str(), link.c_str()), 0);
        for (const std::string& out : {in, link}) {
            const std::string errors = dir.Path("errors.txt");
            const int status = std::system(
                ("'" + std::string(program) + "' '" + in + "' '" + out + "' 2>'" + errors + "'")
                    .c_str());
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 1) << out;
            EXPECT_NE(ScratchDir::Read(errors).find("it is the file being read"), std::string::npos)
                << ScratchDir::Read(errors);
            EXPECT_EQ(ScratchDir::Read(in), bytes);
        }
    }
}

TEST_F(VrmlImportTest, BadFilesFailWithTheirReasonAndLeaveNothing) {
    const std::string good = ScratchDir::Read(kData + "textured.wrl");
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;  // the start of what follows "Cannot import <path>: "
    } cases[] = {
        {"truncated.wrl", good.substr(0, good.size() / 2), "Couldn't read value for field"},
        {"binary.wrl",
         std::string("\x7f"
                     "ELF\x02\x01\x01\0\0\0\xff\xfe",
                     12),
         "it is not a VRML file"},
        {"old.wrl", "#VRML V1.0 ascii\nSeparator { Cube {} }\n", "it is not a VRML 2.0 file"},
        {"range.wrl",
         "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate "
         "{ point [0 0 0, 1 0 0, 0 1 0] } coordIndex [0 1 7 -1] } }\n",
         "coordIndex 7 is out of range (3 values)"},
        {"normals.wrl",
         "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate "
         "{ point [0 0 0, 1 0 0, 0 1 0] } coordIndex [0 1 2 -1] normal Normal { vector [0 0 1] }"
         " normalIndex [0 0] } }\n",
         "normalIndex has fewer values than coordIndex"},
        {"nothing.wrl", "#VRML V2.0 utf8\nViewpoint { position 0 0 10 }\n",
         "the file holds no geometry"},
        {"empty.wrl", "", "the file is empty"},
    };
    const std::string previous = WriteOneTriangleModel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Open(previous));
        FakeHost fresh;
        const std::string path = dir.Write(c.name, c.bytes);
        EXPECT_FALSE(OpenDocument(fresh, ctx, model, path.c_str()));
        const std::string start = "Cannot import " + path + ": " + c.reason;
        EXPECT_EQ(fresh.errorText.substr(0, start.size()), start) << fresh.errorText;
        EXPECT_EQ(RecordsHeld(), 0u);

        if (c.bytes.empty()) continue;
        // Run alone, the program says no and writes nothing, not even a
        // temporary file.
        ScratchDir out;
        EXPECT_EQ(RunImporter(path, out.Path("m.mevix")), 1);
        EXPECT_TRUE(std::filesystem::is_empty(out.dir()));
    }
}

// A node used inside its own definition, or a prototype inside its own
// body, makes the scene a cycle that Coin3D follows until its stack runs
// out (the fuzz loop found the first). Such files are refused, naming the
// node, also when gzipped; a name defined again inside and then used is
// the inner node, no cycle, and reads.
TEST_F(VrmlImportTest, ANodeUsedInsideItsOwnDefinitionIsRefusedByName) {
    const std::string loop =
        "#VRML V2.0 utf8\nDEF A Transform { children [ Shape { geometry Box {} }\n"
        "  Transform { translation 3 0 0 children [ USE A ] } ] }\n";
    std::string packed(loop.size() + 64, '\0');
    {
        z_stream z{};
        ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(loop.data()));
        z.avail_in = uInt(loop.size());
        z.next_out = reinterpret_cast<Bytef*>(packed.data());
        z.avail_out = uInt(packed.size());
        ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
        packed.resize(z.total_out);
        deflateEnd(&z);
    }
    ScratchDir dir;
    struct Case {
        std::string path;
        const char* reason;
    } cases[] = {
        {kData + "coin_cycle_crash.wrl",
         "the node Tri is used inside its own definition (line 15)"},
        {dir.Write("loop.wrl", loop), "the node A is used inside its own definition (line 3)"},
        {dir.Write("packed.wrl", packed), "the node A is used inside its own definition (line 3)"},
        {dir.Write("proto.wrl",
                   "#VRML V2.0 utf8\nPROTO P [ field SFFloat s 1 ] {\n"
                   "  Group { children [ Shape { geometry Box {} } P {} ] } }\nP {}\n"),
         "the prototype P is used inside its own definition (line 3)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        FakeHost fresh;
        EXPECT_FALSE(OpenDocument(fresh, ctx, model, c.path.c_str()));
        EXPECT_EQ(fresh.errorText, "Cannot import " + c.path + ": " + c.reason + ".");
        EXPECT_EQ(RecordsHeld(), 0u);
    }
    const std::string inner =
        dir.Write("inner.wrl",
                  "#VRML V2.0 utf8\nDEF A Group { children [ DEF A Shape { geometry Box {} }\n"
                  "  Transform { translation 3 0 0 children USE A } ] }\n");
    FakeHost host;
    ASSERT_TRUE(OpenDocument(host, ctx, model, inner.c_str())) << host.errorText;
    EXPECT_EQ(model.trianglesAtStart, 24u);

    // An inlined file is checked as well: it is left out with the reason,
    // and the file around it reads.
    const std::string outer = dir.Write(
        "outer.wrl", "#VRML V2.0 utf8\nShape { geometry Box {} }\nInline { url \"loop.wrl\" }\n");
    FakeHost around;
    ASSERT_TRUE(OpenDocument(around, ctx, model, outer.c_str())) << around.errorText;
    EXPECT_EQ(model.trianglesAtStart, 12u);
    EXPECT_EQ(around.warnings,
              std::vector<std::string>{"inlined file loop.wrl not read: the node A is used inside "
                                       "its own definition (line 3)"});
}

// Import programs that crash, hang or are missing, put in place of the real
// one: the open fails with the reason and the caller goes on.
TEST_F(VrmlImportTest, AnImportProgramThatCrashesHangsOrIsMissingFailsTheOpenOnly) {
    ScratchDir plugins;
    const std::string wrl = kData + "textured.wrl";
    struct Case {
        const char* script;  // null: no program at all
        const char* reason;
    } cases[] = {
        {"#!/bin/sh\nkill -SEGV $$\n", "the import program stopped on signal 11"},
        {"#!/bin/sh\nexec sleep 30\n", "the import program took longer than 1 s"},
        {"#!/bin/sh\nkill -ALRM $$\n", "the import program took longer than 1 s"},
        {"#!/bin/sh\necho 'mevix-vrml-import: something broke.' >&2\nexit 1\n", "something broke"},
        {"#!/bin/sh\nexit 0\n", "the import program wrote no model"},
        {nullptr, "the import program "},
    };
    const char* oldDir = std::getenv("MEVIX_PLUGINS_DIR");
    const std::string keptDir = oldDir ? oldDir : "";
    setenv("MEVIX_PLUGINS_DIR", plugins.dir().c_str(), 1);
    setenv("MEVIX_IMPORT_TIME_LIMIT", "1", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const std::string program = plugins.Path("mevix-vrml-import");
        std::filesystem::remove(program);
        if (c.script) {
            plugins.Write("mevix-vrml-import", c.script);
            chmod(program.c_str(), 0755);
        }
        FakeHost fresh;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(OpenDocument(fresh, ctx, model, wrl.c_str()));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        const std::string want = "Cannot import " + wrl + ": " + c.reason;
        EXPECT_EQ(fresh.errorText.substr(0, want.size()), want) << fresh.errorText;
        EXPECT_EQ(RecordsHeld(), 0u);
    }
    unsetenv("MEVIX_IMPORT_TIME_LIMIT");
    if (oldDir)
        setenv("MEVIX_PLUGINS_DIR", keptDir.c_str(), 1);
    else
        unsetenv("MEVIX_PLUGINS_DIR");
}

}  // namespace
}  // namespace mevix::test
