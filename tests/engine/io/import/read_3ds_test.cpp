// The 3DS reader: a main chunk holding an editor chunk is read by the import
// program; lengths that cannot be right end the walk without reading past
// the chunk that holds them or past the file.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/io/import/read_3ds.h"
#include "tests/engine/io/load_fixture.h"

namespace mevix::test {
namespace {

std::string U16(uint16_t v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

std::string U32(uint32_t v) {
    return U16(static_cast<uint16_t>(v)) + U16(static_cast<uint16_t>(v >> 16));
}

std::string F32s(std::initializer_list<float> values) {
    std::string out;
    for (float f : values) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        out += U32(bits);
    }
    return out;
}

// A chunk with the length its body gives, or with the length stated.
std::string Chunk(uint16_t id, const std::string& body) {
    return U16(id) + U32(static_cast<uint32_t>(6 + body.size())) + body;
}
std::string ChunkWithLength(uint16_t id, uint32_t length, const std::string& body) {
    return U16(id) + U32(length) + body;
}

std::string Main(const std::string& body) {
    return Chunk(k3dsMain, body);
}
std::string Editor(const std::string& body) {
    return Chunk(k3dsEditor, body);
}
std::string Object(const std::string& name, const std::string& body) {
    return Chunk(k3dsNamedObject, name + std::string(1, '\0') + body);
}
std::string Mesh(const std::string& body) {
    return Chunk(k3dsTriangleMesh, body);
}
// n faces of three corners and a flag word, then the sub-chunks.
std::string FaceList(uint16_t n, const std::string& sub = "") {
    std::string faces;
    for (uint16_t i = 0; i < n; ++i) faces += U16(0) + U16(1) + U16(2) + U16(7);
    return Chunk(k3dsFaceList, U16(n) + faces + sub);
}

const std::string kVersion = Chunk(0x0002, U32(3));

// A small scene: a box with two faces, their material and smoothing
// groups, a light, and a keyframer section after the editor.
const std::string kScene = Main(
    kVersion +
    Editor(Chunk(0x3D3E, U32(3)) +
           Object("box",
                  Mesh(Chunk(0x4110, U16(0)) +
                       FaceList(2, Chunk(k3dsFaceMaterial, "wood" + std::string(1, '\0') + U16(0)) +
                                       Chunk(k3dsSmoothingGroups, U32(1) + U32(1))))) +
           Object("light", Chunk(0x4600, std::string(12, '\0')))) +
    Chunk(0xB000, Chunk(0xB00A, "")));

TEST(Walk3ds, FindsTheStructureAndGoesNoFurtherThanTheLengthsAllow) {
    struct Case {
        const char* what;
        std::string bytes;
        bool ok;
        uint32_t objects, meshes, faceLists, faces, passedOver, cutShort;
    };
    const Case cases[] = {
        {"main and editor", Main(Editor("")), true, 0, 0, 0, 0, 0, 0},
        {"a scene", kScene, true, 2, 1, 1, 2, 2, 0},
        {"main not first", kVersion + Chunk(0x1234, "xyz") + Main(Editor("")), true, 0, 0, 0, 0, 0,
         0},
        {"only the first main counts", Main(kVersion) + Main(Editor("")), false, 0, 0, 0, 0, 0, 0},
        {"no main", Editor(Object("a", Mesh(""))), false, 0, 0, 0, 0, 0, 0},
        {"the editor deeper than main's own chunks", Main(Chunk(0xB000, Editor(""))), false, 0, 0,
         0, 0, 0, 0},
        {"an empty file", "", false, 0, 0, 0, 0, 0, 0},
        {"a header cut off", "MM\x10", false, 0, 0, 0, 0, 0, 1},
        {"main of length 0", ChunkWithLength(k3dsMain, 0, Editor("")), false, 0, 0, 0, 0, 0, 1},
        {"main shorter than its header", ChunkWithLength(k3dsMain, 5, Editor("")), false, 0, 0, 0,
         0, 0, 1},
        {"main past the file", ChunkWithLength(k3dsMain, 6 + 6 + 1, Editor("")), false, 0, 0, 0, 0,
         0, 1},
        {"main with a huge length", ChunkWithLength(k3dsMain, 0xFFFFFFFFu, Editor("")), false, 0, 0,
         0, 0, 0, 1},
        {"a chunk of length 0 before main", ChunkWithLength(0x0002, 0, "") + Main(Editor("")),
         false, 0, 0, 0, 0, 0, 1},
        {"the editor past main", Main(ChunkWithLength(k3dsEditor, 7, "")) + "x", false, 0, 0, 0, 0,
         0, 1},
        {"an object past the editor",
         Main(Editor(Object("a", Mesh("")) + ChunkWithLength(k3dsNamedObject, 1000, "b"))) +
             std::string(1000, '\0'),
         true, 1, 1, 0, 0, 0, 1},
        {"a mesh past its object, then the next object",
         Main(Editor(Object("a", ChunkWithLength(k3dsTriangleMesh, 100, "")) +
                     Object("b", Mesh(FaceList(1))))),
         true, 2, 1, 1, 1, 0, 1},
        {"a name without its zero", Main(Editor(Chunk(k3dsNamedObject, "abc") + Object("b", ""))),
         true, 1, 0, 0, 0, 0, 1},
        {"faces past their chunk",
         Main(Editor(Object("a", Mesh(Chunk(k3dsFaceList, U16(5) + std::string(8, '\0')))))), true,
         1, 1, 0, 0, 0, 1},
        {"a face list without its count",
         Main(Editor(Object("a", Mesh(Chunk(k3dsFaceList, "\x01"))))), true, 1, 1, 0, 0, 0, 1},
        {"a sub-chunk of the faces cut off",
         Main(Editor(Object("a", Mesh(FaceList(1, ChunkWithLength(k3dsFaceMaterial, 3, "m")))))),
         true, 1, 1, 1, 1, 0, 1},
    };
    for (const Case& c : cases) {
        // The walk gets exactly the file's bytes, so that a read past them
        // is caught by the address sanitizer.
        std::vector<uint8_t> bytes(c.bytes.begin(), c.bytes.end());
        Walk3dsSummary s;
        EXPECT_EQ(Walk3dsChunks(bytes.data(), bytes.size(), &s), c.ok) << c.what;
        EXPECT_EQ(s.mainFound && s.editorFound, c.ok) << c.what;
        EXPECT_EQ(s.objects, c.objects) << c.what;
        EXPECT_EQ(s.meshes, c.meshes) << c.what;
        EXPECT_EQ(s.faceLists, c.faceLists) << c.what;
        EXPECT_EQ(s.faces, c.faces) << c.what;
        EXPECT_EQ(s.passedOver, c.passedOver) << c.what;
        EXPECT_EQ(s.cutShort, c.cutShort) << c.what;
    }
}

// A triangle named "box": three points and one face over them, and the
// keyframe section's node for it, where the object tree is kept.
const std::string kTriangle =
    Main(kVersion +
         Editor(Object("box", Mesh(Chunk(0x4110, U16(3) + std::string(4 * 3, '\0') +
                                                     F32s({1, 0, 0}) + F32s({0, 1, 0})) +
                                   FaceList(1)))) +
         Chunk(0xB000, Chunk(0xB002, Chunk(0xB030, U16(0)) +
                                         Chunk(0xB010, "box" + std::string(1, '\0') + U16(0) +
                                                           U16(0) + U16(0xFFFF)))));

// A file of that structure opens with its triangles (it used to open as an
// empty model); one that is not 3DS, or that the import program cannot
// read, fails and leaves the model empty.
TEST_F(LoadTest, A3dsFileOpensWithItsTrianglesOrFails) {
    const std::string previous = WriteOneTriangleModel();
    struct Case {
        const char* name;
        std::string bytes;
        const char* failure;  // after "Cannot import <path>: ", or null
        uint32_t triangles;
    };
    const Case cases[] = {
        {"box.3ds", kTriangle, nullptr, 1},
        {"BOX.3Ds", kTriangle, nullptr, 1},
        {"nomain.3ds", Editor(""), "not a 3DS file (no main chunk holding an editor chunk).", 0},
        {"noeditor.3ds", Main(kVersion), "not a 3DS file (no main chunk holding an editor chunk).",
         0},
        {"empty.3ds", "", "the file is empty.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Open(previous));
        FakeHost fresh;
        const std::string path = dir.Write(c.name, c.bytes);
        EXPECT_EQ(OpenDocument(fresh, ctx, model, path.c_str()), c.failure == nullptr);
        EXPECT_EQ(FileTypeOf(gEngineState), kFile3ds);
        EXPECT_EQ(fresh.replacements, 1);
        EXPECT_EQ(model.trianglesAtStart, c.triangles);
        if (c.failure) {
            EXPECT_EQ(fresh.errorText, "Cannot import " + path + ": " + c.failure);
            EXPECT_EQ(RecordsHeld(), 0u);
        } else {
            EXPECT_EQ(fresh.errorsShown, 0);
            ASSERT_EQ(model.groups.Count(), 1u);
            EXPECT_STREQ(NameOf(model, model.groups[0].name), "box");
        }
    }
    // Faces over points the file does not have: the import program's reason.
    ASSERT_TRUE(Open(previous));
    FakeHost fresh;
    const std::string path = dir.Write("scene.3ds", kScene);
    EXPECT_FALSE(OpenDocument(fresh, ctx, model, path.c_str()));
    EXPECT_NE(fresh.errorText.find("no vertices"), std::string::npos) << fresh.errorText;
    EXPECT_EQ(RecordsHeld(), 0u);
}

}  // namespace
}  // namespace mevix::test
