// The import programs and the files a model names: glTF buffers, COLLADA
// pictures, VRML inlines and pictures are read only when they are regular
// files in the model's folder or below it; and each extension is read only
// by its own reader, so that a file of another format renamed to it does
// not reach a reader the program never offers.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/io/import/run_import.h"
#include "tests/engine/io/load_fixture.h"
#include "tests/support/stuck_pipe.h"

namespace mevix::test {
namespace {

// The macro must expand to a string literal, as the compiler joins it to the text after it.
const std::string kData = MEVIX_TEST_DATA_DIR "/import/";

// A status of -1 stands for a program that was not found or did not exit by itself; it matches
// neither the 0 nor the 1 the tests expect.
struct Outcome {
    int status = -1;
    std::string errors;
    std::chrono::steady_clock::duration took{};
};

// Runs the program through the shell with its error stream sent to a file. That file has a scratch
// folder of its own, so tests can still demand that the output folder is empty after a refusal.
Outcome RunProgram(const char* name, const std::string& in, const std::string& out) {
    Outcome o;
    char program[4096];
    // Returns the untouched Outcome, so the caller's check of the status is what fails.
    if (!FindImportProgram(name, program, sizeof program)) return o;
    ScratchDir err;
    const std::string errors = err.Path("stderr");
    // The quotes let paths hold spaces; a path must not hold a single quote itself.
    const std::string command =
        std::string("'") + program + "' '" + in + "' '" + out + "' 2>'" + errors + "'";
    // A steady clock, so setting the system's time during a run cannot upset the limits on `took`.
    // The shell's start is counted in.
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    o.took = std::chrono::steady_clock::now() - start;
    // std::system returns a wait status rather than the exit code, so the code has to be unpacked
    // from it.
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.errors = ScratchDir::Read(errors);
    return o;
}

// The program's first line on stderr, with its line feed (a sanitizer's
// report may follow it).
std::string FirstLine(const std::string& errors) {
    // With "a\nb" the line feed is at 1 and two characters are kept. Without a line feed npos + 1
    // wraps to 0 and the result is empty, so a message cut short never matches.
    return errors.substr(0, errors.find('\n') + 1);
}

// A glTF file of one triangle whose positions are in the buffer `uri`.
std::string GltfWithBuffer(const std::string& uri) {
    // The 36 bytes are three corners of three 4-byte floats, just what TriangleBytes gives; the
    // two must change together. The uri goes in unescaped, so it must hold no quote or backslash.
    return R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
  "nodes": [{"name": "N", "mesh": 0}],
  "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
  "buffers": [{"byteLength": 36, "uri": ")" +
           uri + R"("}],
  "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36}],
  "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                 "min": [0, 0, 0], "max": [1, 1, 0]}]})";
}

// The positions of that triangle, little-endian floats.
std::string TriangleBytes() {
    // Copied in the machine's own byte order, which is the order glTF wants only on a
    // little-endian machine.
    const float p[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    return std::string(reinterpret_cast<const char*>(p), sizeof p);
}

// All the buffers but the pipe hold the same good bytes, so a refusal can come only from where the
// file lies or what kind it is.
TEST(ImportReferencesTest, GltfBuffersOutsideTheFolderOrNotFilesAreRefused) {
    ScratchDir dir;
    std::filesystem::create_directories(dir.Path("model"));
    dir.Write("model/tri.bin", TriangleBytes());
    const std::string outside = dir.Write("outside.bin", TriangleBytes());
    // The link's name stays within the model's folder while its target does not, so a check of the
    // written path alone would let it through.
    std::filesystem::create_symlink(outside, dir.Path("model/link.bin"));
    // Opening a pipe to read waits for a writer, so an import that opened this one before looking
    // at its kind would hang.
    StuckPipe pipe(dir.Path("model/pipe.bin"));
    ASSERT_TRUE(pipe.made());
    const struct {
        std::string uri;
        std::string why;  // the reason; empty when it converts
    } cases[] = {
        {"pipe.bin", "the file pipe.bin is not read: it is not a regular file"},
        {"../outside.bin",
         "the file ../outside.bin it names is not read: it leads out of the "
         "model's folder; only files in that folder and below are read"},
        {outside, "the file " + outside +
                      " it names is not read: it is an absolute path; only files in the "
                      "model's folder and below are read"},
        {"link.bin",
         "the file link.bin it names is not read: it leads out of the model's "
         "folder; only files in that folder and below are read"},
        {"tri.bin", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        const std::string in = dir.Write("model/m.gltf", GltfWithBuffer(c.uri));
        // A new output folder for each case, so that finding it empty speaks for this run alone.
        ScratchDir out;
        const Outcome o = RunProgram("mevix-import", in, out.Path("m.mevix"));
        // The plain file beside the model must convert; without this case, a program that refused
        // every buffer would pass.
        if (c.why.empty()) {
            EXPECT_EQ(o.status, 0) << o.errors;
            continue;
        }
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(FirstLine(o.errors), "mevix-import: " + in + ": " + c.why + "\n");
        // Refusing needs no reading, so a long run means that the program waited on something.
        EXPECT_LT(o.took, std::chrono::seconds(10));
        EXPECT_TRUE(std::filesystem::is_empty(out.dir()));
    }
    // The pipe is finished before it is asked whether it had to release a reader, and only after
    // the last run that could have opened it.
    pipe.finish();
    EXPECT_FALSE(pipe.released()) << "the import waited in the pipe";
}

// A file of another format named with one of ours: before, assimp asked all
// its readers by the file's content once the extension's own turned it
// down, and read it.
TEST(ImportReferencesTest, AFileOfAnotherFormatIsReadOnlyByItsExtensionsReader) {
    ScratchDir dir;
    // A DirectX text mesh of one triangle, and the same as an AC3D file.
    const std::string x =
        "xof 0303txt 0032\nMesh {\n 3;\n 0.0;0.0;0.0;,\n 1.0;0.0;0.0;,\n 0.0;1.0;0.0;;\n"
        " 1;\n 3;0,1,2;;\n}\n";
    // (No material: the reader makes one up, so the file reads as it is.)
    const std::string ac =
        "AC3Db\nOBJECT world\nkids 1\nOBJECT poly\nname \"t\"\nnumvert 3\n0 0 0\n1 0 0\n"
        "0 1 0\nnumsurf 1\nSURF 0x10\nrefs 3\n0 0 0\n1 0 0\n2 0 0\nkids 0\n";
    const struct {
        const char* name;
        // Points at one of the two texts above, which several cases share.
        const std::string* bytes;
        const char* why;  // what the reason starts with
    } cases[] = {
        {"x.glb", &x, "it is not a glTF binary file"},
        {"ac.glb", &ac, "it is not a glTF binary file"},
        {"x.gltf", &x, "it is not a glTF file"},
        {"ac.gltf", &ac, "it is not a glTF file"},
        {"x.dae", &x, ""},
        {"x.fbx", &x, ""},
        {"x.3ds", &x, ""},
        {"x.off", &x, ""},
        {"x.ply", &x, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = dir.Write(c.name, *c.bytes);
        ScratchDir out;
        const Outcome o = RunProgram("mevix-import", in, out.Path("m.mevix"));
        EXPECT_EQ(o.status, 1) << o.errors;
        // An empty `why` leaves just the program's name and the path to match, so for those
        // extensions the wording of the reason is free.
        const std::string start = "mevix-import: " + in + ": " + c.why;
        EXPECT_EQ(o.errors.substr(0, start.size()), start) << o.errors;
        EXPECT_TRUE(std::filesystem::is_empty(out.dir()));
    }
}

// Unlike a buffer, a picture that may not be read does not stop the import: the model is written,
// with a warning and the bare file name.
TEST(ImportReferencesTest, ColladaPicturesOutsideTheFolderAreNamedOnlyByTheirFileName) {
    ScratchDir dir;
    std::filesystem::create_directories(dir.Path("model"));
    const std::string fixture = ScratchDir::Read(kData + "quad_textured.dae");
    const size_t at = fixture.find("<init_from>");
    ASSERT_NE(at, std::string::npos);
    const size_t end = fixture.find("</init_from>", at);
    // 11 is the length of "<init_from>", so this is the text between the tags, the picture's name
    // in the fixture.
    const std::string named = fixture.substr(at + 11, end - at - 11);
    // One name climbs out of the folder and one is absolute; both end in wood.png, the part that
    // should be left.
    for (const std::string& picture : {std::string("../maps/wood.png"), dir.Path("wood.png")}) {
        SCOPED_TRACE(picture);
        std::string text = fixture;
        // Works on a fresh copy of the fixture each time, so the offset and length found above
        // still hold for the second, longer or shorter name.
        text.replace(at + 11, named.size(), picture);
        const std::string in = dir.Write("model/q.dae", text);
        const std::string out = dir.Path("model/q.mevix");
        const Outcome o = RunProgram("mevix-import", in, out);
        ASSERT_EQ(o.status, 0) << o.errors;
        EXPECT_NE(o.errors.find("mevix-import: warning: picture " + picture + " not read: it "),
                  std::string::npos)
            << o.errors;
        const std::string written = ScratchDir::Read(out);
        EXPECT_NE(written.find("texture wood.png\n"), std::string::npos);
        // Looks through the whole written model, as the bare name in the texture line does not
        // rule out the full path elsewhere.
        EXPECT_EQ(written.find(picture), std::string::npos);
    }
}

// A VRML file of one triangle, then `more`.
std::string VrmlTriangle(const std::string& more, float z = 0) {
    // `z` raises only the first corner, which gives the files triangles that differ from each
    // other. `more` follows the shape as further top-level nodes.
    return "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate { point [0 0 " +
           std::to_string(z) + ", 1 0 0, 0 1 0] } coordIndex [0 1 2 -1] } }\n" + more;
}

// An inline that may not be read is left out with a warning and the rest still converts, so the
// count of shapes shows which files were read.
TEST(ImportReferencesTest, VrmlInlinesAreReadOnlyFromTheModelsTreeAndOnlyAsFiles) {
    ScratchDir dir;
    std::filesystem::create_directories(dir.Path("model/sub"));
    dir.Write("outside.wrl", VrmlTriangle("", 5));
    // deeper.wrl is named relative to sub, and the model's folder has no file of that name: it is
    // found only if each inline is resolved from the folder of the file that names it.
    dir.Write("model/sub/inner.wrl", VrmlTriangle("Inline { url \"deeper.wrl\" }\n", 3));
    dir.Write("model/sub/deeper.wrl", VrmlTriangle("", 4));
    std::filesystem::create_symlink(dir.Path("outside.wrl"), dir.Path("model/link.wrl"));
    StuckPipe pipe(dir.Path("model/pipe.wrl"));
    ASSERT_TRUE(pipe.made());
    const struct {
        std::string url;
        // Each file read adds one triangle. self.wrl inlines itself: its own shape and eight
        // levels of inlines make 9, and the ninth level is refused. sub/inner.wrl gives 3: the
        // model, inner and deeper.
        int shapes;       // shapes in the model read
        const char* why;  // the note's reason; null for none
    } cases[] = {
        {"../outside.wrl", 1, "it leads out of the model's folder"},
        {dir.Path("outside.wrl"), 1, "it is an absolute path"},
        {"link.wrl", 1, "it leads out of the model's folder"},
        {"pipe.wrl", 1, "it is not a regular file"},
        {"self.wrl", 1 + 8, "files are inlined deeper than 8"},
        // Inlined in turn from its own folder.
        {"sub/inner.wrl", 3, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // The name matters: the case "self.wrl" recurses only because the model is written under
        // that very name.
        const std::string in =
            dir.Write("model/self.wrl", VrmlTriangle("Inline { url \"" + c.url + "\" }\n"));
        const std::string out = dir.Path("model/m.mevix");
        const Outcome o = RunProgram("mevix-vrml-import", in, out);
        // Has to stop the test: m.mevix is the same file for every case, so going on after a
        // failure could count the shapes of an earlier model.
        ASSERT_EQ(o.status, 0) << o.errors;
        EXPECT_LT(o.took, std::chrono::seconds(10));
        if (c.why) {
            EXPECT_NE(o.errors.find("mevix-vrml-import: warning: inlined file " + c.url +
                                    " not read: " + c.why),
                      std::string::npos)
                << o.errors;
        } else {
            // Only lines of the program itself are ruled out; other text on the error stream does
            // not fail the case.
            EXPECT_EQ(o.errors.find("mevix-vrml-import: "), std::string::npos) << o.errors;
        }
        ModelCopy copy;
        ASSERT_TRUE(copy.Read(out));
        EXPECT_EQ(copy.model.shapes.Count(), uint32_t(c.shapes));
    }
    pipe.finish();
    EXPECT_FALSE(pipe.released()) << "the import waited in the pipe";
}

// Here the model itself is the pipe, so the program has to look at the kind of file before it
// opens it for reading.
TEST(ImportReferencesTest, VrmlModelThatIsAPipeIsRefusedAtOnce) {
    ScratchDir dir;
    StuckPipe pipe(dir.Path("m.wrl"));
    ASSERT_TRUE(pipe.made());
    const Outcome o = RunProgram("mevix-vrml-import", dir.Path("m.wrl"), dir.Path("m.mevix"));
    // Finished before the checks, so the pipe is dealt with whatever they find.
    pipe.finish();
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(FirstLine(o.errors),
              "mevix-vrml-import: " + dir.Path("m.wrl") + ": it is not a regular file\n");
    EXPECT_FALSE(pipe.released()) << "the import waited in the pipe";
}

TEST(ImportReferencesTest, VrmlPicturesOutsideTheFolderAreNamedOnlyByTheirFileName) {
    ScratchDir dir;
    // The second name is absolute yet points into the model's own folder; even so only wood.png
    // may be left in the written model.
    for (const std::string& picture : {std::string("../maps/wood.png"), dir.Path("wood.png")}) {
        SCOPED_TRACE(picture);
        const std::string in =
            dir.Write("m.wrl",
                      "#VRML V2.0 utf8\nShape { appearance Appearance { texture ImageTexture { "
                      "url \"" +
                          picture +
                          "\" } } geometry IndexedFaceSet { coord Coordinate { "
                          "point [0 0 0, 1 0 0, 0 1 0] } coordIndex [0 1 2 -1] } }\n");
        const Outcome o = RunProgram("mevix-vrml-import", in, dir.Path("m.mevix"));
        ASSERT_EQ(o.status, 0) << o.errors;
        // Stops short of the reason, which may differ between the two names.
        EXPECT_NE(o.errors.find("mevix-vrml-import: warning: picture " + picture + " not read: "),
                  std::string::npos)
            << o.errors;
        const std::string written = ScratchDir::Read(dir.Path("m.mevix"));
        EXPECT_NE(written.find("texture wood.png\n"), std::string::npos) << written;
        EXPECT_EQ(written.find(picture), std::string::npos);
    }
}

}  // namespace
}  // namespace mevix::test
