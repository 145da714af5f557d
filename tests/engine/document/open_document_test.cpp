// Opening a document: file types by extension, the messages of a failed open
// and what a failed open leaves behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/engine/io/load_fixture.h"

namespace mevix::test {
namespace {

const char kSmallModel[] =
    "Mevix 1.0\n"
    "triangle 2\n"
    "shape 1\n"
    "HIERARCHY 1\n"
    ">part\n"
    "SHAPE part\n"
    "TRIANGLE 2\n"
    "0 0 0\n100 0 0\n0 100 0\n"
    "100 0 0\n100 100 0\n0 100 0\n";

// Always after a dot with a name before it; the first formats in one case
// only, the imported ones in any case.
TEST(FileType, ExtensionsAreRecognisedByTheirCaseRules) {
    struct Case {
        const char* path;
        uint32_t type;
    };
    const Case cases[] = {
        {"a.mevix", kFileNative},      {"A.MEVIX", kFileNative},
        {"amevix", kFileUnknown},      {"a.Mevix", kFileUnknown},
        {"cowobj", kFileUnknown},      {"out_stl", kFileUnknown},
        {"model-wrl", kFileUnknown},   {".obj", kFileUnknown},
        {"dir.obj/a", kFileUnknown},   {"dir/a.stl", kFileStl},
        {"a.mevIX", kFileUnknown},     {"a.wrl", kFileVrml},
        {"a.WRL", kFileVrml},          {"a.stl", kFileStl},
        {"a.STL", kFileStl},           {"a.obj", kFileWavefront},
        {"a.OBJ", kFileWavefront},     {"a.Obj", kFileUnknown},
        {"a.oBJ", kFileUnknown},       {"a.3ds", kFile3ds},
        {"a.3DS", kFile3ds},           {"a.3Ds", kFile3ds},
        {"mevix.obj", kFileWavefront}, {"a.obj.bak", kFileUnknown},
        {"vix", kFileUnknown},         {"", kFileUnknown},
        {"scan.ply", kFilePly},        {"SCAN.Ply", kFilePly},
        {"a.gltf", kFileGltf},         {"a.GLB", kFileGlb},
        {"a.Fbx", kFileFbx},           {"a.dae", kFileCollada},
        {"a.OFF", kFileOff},           {"takeoff", kFileUnknown},
        {".ply", kFileUnknown},        {"a.ply.bak", kFileUnknown},
    };
    for (const Case& c : cases) EXPECT_EQ(FileTypeFromPath(c.path), c.type) << c.path;
}

// The same two triangles as a Wavefront file.
const char kSmallObj[] = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3\nf 2 4 3\n";

TEST_F(LoadTest, OpenSetsTheFileTypeBitsAndTheTitle) {
    struct Case {
        const char* name;
        uint32_t type;
        bool ok;
        const char* title;
        const char* text;
    };
    const Case cases[] = {
        {"model.mevix", kFileNative, true, "model", kSmallModel},
        // Without a dot a name has no type, whatever it ends in.
        {"modelmevix", kFileUnknown, false, "modelmevix", kSmallModel},
        {"model.MEVIX", kFileNative, true, "model", kSmallModel},
        {"model.OBJ", kFileWavefront, true, "model", kSmallObj},
        {"modelobj", kFileUnknown, false, "modelobj", kSmallObj},
        {"model.Obj", kFileUnknown, false, "model", kSmallObj},
    };
    for (const Case& c : cases) {
        std::string path = dir.Write(c.name, c.text);
        EXPECT_EQ(Open(path), c.ok) << c.name;
        EXPECT_EQ(FileTypeOf(gEngineState), c.type) << c.name;
        EXPECT_EQ(host.documentPath, path);
        EXPECT_EQ(host.title, c.title) << c.name;
        EXPECT_EQ(model.trianglesAtStart, c.ok ? 2u : 0u) << c.name;
    }
}

TEST_F(LoadTest, FailedOpensShowTheImportMessage) {
    dir.Write("comment.mevix", "# made by hand\nMevix\nHIERARCHY 0\n");
    dir.Write("nohead.mevix", "Mevix\ntriangle 1\n");
    dir.Write("empty.mevix", "");
    dir.Write("model.Obj", kSmallModel);
    // HIERARCHY inside a comment ends the head early; the body then meets a
    // line end before any section, on line 1 of the file.
    dir.Write("late.mevix", "# HIERARCHY\nMevix\n");
    std::filesystem::create_directory(dir.Path("folder.mevix"));
    dir.Write("empty.obj", "");
    ASSERT_EQ(mkfifo(dir.Path("pipe.stl").c_str(), 0600), 0);
    struct Case {
        const char* name;
        const char* reason;  // after "Cannot import <path>"
    };
    const Case cases[] = {
        {"missing.mevix", ": File not found."},
        {"folder.mevix", ": it is a folder, not a file."},
        {"comment.mevix/inside.mevix", ": Not a directory."},
        {"pipe.stl", ": not a regular file."},
        {"empty.obj", ": the file is empty."},
        {"comment.mevix", ": Mevix file head not found."},
        {"nohead.mevix", ": Mevix file head not found."},
        {"empty.mevix", ": Cannot read Mevix file head."},
        {"model.Obj",
         ": unknown file type (Mevix reads .mevix, .obj, .stl, .wrl, .ply, .gltf, .glb, .fbx, "
         ".dae, .off and .3ds files, the first four in lower or upper case only)."},
        {"late.mevix", " (line 1): Mevix file head not found."},
    };
    for (const Case& c : cases) {
        FakeHost fresh;
        std::string path = dir.Path(c.name);
        EXPECT_FALSE(OpenDocument(fresh, ctx, model, path.c_str())) << c.name;
        EXPECT_EQ(fresh.errorsShown, 1) << c.name;
        EXPECT_EQ(fresh.errorCaption, "Mevix");
        EXPECT_EQ(fresh.errorText, "Cannot import " + path + c.reason);
        EXPECT_EQ(fresh.emptyResets, 1) << c.name;
        EXPECT_EQ(fresh.documentPath, path);
        EXPECT_EQ(gEngineState.code, kMsgNoError) << "the shown message is cleared";
    }
}

// A file that cannot be read for want of permission says so, not that it is
// missing. (Whoever runs as root reads it anyway.)
TEST_F(LoadTest, APermissionProblemIsNotReportedAsAMissingFile) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    const std::string path = dir.Write("closed.mevix", kSmallModel);
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    EXPECT_FALSE(Open(path));
    EXPECT_EQ(host.errorText, "Cannot import " + path + ": Permission denied.");
}

// Reads the file at path, then the same bytes from memory (each on a fresh
// model: a native head pass meets the previous model's arrays), and expects
// the same outcome: success or the same message at the same line, and the
// same records.
void ExpectMemoryReadsAsTheFile(const std::string& path, uint32_t type, const std::string& bytes,
                                const std::string* library) {
    InitEngineState(gEngineState);
    ModelCopy fromFile;
    const bool fileOk = fromFile.Read(path);
    const EngineState fileState = gEngineState;

    InitEngineState(gEngineState);
    ModelCopy fromBuffer;
    bool counted = false;
    const auto* lib = library ? reinterpret_cast<const uint8_t*>(library->data()) : nullptr;
    const bool bufferOk =
        ReadModelBuffer(fromBuffer.ctx, fromBuffer.model, fromBuffer.host, type,
                        reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &counted, lib,
                        library ? library->size() : 0);
    ASSERT_EQ(bufferOk, fileOk);
    EXPECT_EQ(gEngineState.code, fileState.code);
    EXPECT_EQ(gEngineState.errorLine, fileState.errorLine);
    const Model& a = fromFile.model;
    const Model& b = fromBuffer.model;
    ASSERT_EQ(b.triangles.Count(), a.triangles.Count());
    for (uint32_t t = 0; t < a.triangles.Count(); ++t)
        ASSERT_EQ(std::memcmp(&b.triangles[t], &a.triangles[t], sizeof(Triangle)), 0) << t;
    EXPECT_EQ(b.shapes.Count(), a.shapes.Count());
    EXPECT_EQ(b.materials.Count(), a.materials.Count());
    EXPECT_EQ(b.groups.Count(), a.groups.Count());
    EXPECT_EQ(b.lines.Count(), a.lines.Count());
    EXPECT_EQ(b.points.Count(), a.points.Count());
}

TEST_F(LoadTest, ANativeFileInMemoryReadsAsTheFileDoes) {
    std::vector<std::filesystem::path> files = {
        std::filesystem::path(MEVIX_TEST_DATA_DIR) / "models/rich.mevix",
        std::filesystem::path(MEVIX_TEST_DATA_DIR) / "cli/comment_first.mevix",
        std::filesystem::path(MEVIX_TEST_DATA_DIR) / "../../examples/sample.mevix"};
    for (const auto& e :
         std::filesystem::directory_iterator(std::filesystem::path(MEVIX_FUZZ_DIR) / "seeds"))
        files.push_back(e.path());
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        const std::string bytes = ScratchDir::Read(file.string());
        ExpectMemoryReadsAsTheFile(dir.Write("copy.mevix", bytes), kFileNative, bytes, nullptr);
    }
}

// A Wavefront file and its library in memory read as the two files do.
TEST_F(LoadTest, AWavefrontFileInMemoryReadsAsItsFilesDo) {
    const std::string marker = "@@MTL@@";
    int compared = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(MEVIX_FUZZ_DIR) /
                                                             "wavefront_seeds")) {
        SCOPED_TRACE(e.path().string());
        const std::string input = ScratchDir::Read(e.path().string());
        const size_t at = input.find(marker);
        const std::string obj = input.substr(0, at);
        const std::string mtl = at == std::string::npos ? "" : input.substr(at + marker.size());
        ScratchDir files;
        if (at != std::string::npos) files.Write("m.mtl", mtl);
        ExpectMemoryReadsAsTheFile(files.Write("m.obj", obj), kFileWavefront, obj,
                                   at == std::string::npos ? nullptr : &mtl);
        ++compared;
    }
    EXPECT_GT(compared, 0);
}

TEST_F(LoadTest, AFailedOpenLeavesAnEmptyModel) {
    const char* failing[] = {"missing.mevix", "model.Obj", "model.OBJ", "bad.mevix"};
    dir.Write("model.Obj", kSmallModel);
    dir.Write("model.OBJ", "");  // nothing to read
    dir.Write("bad.mevix", "\nMevix\nHIERARCHY 0\n");
    std::string good = dir.Write("good.mevix", kSmallModel);
    for (const char* name : failing) {
        ASSERT_TRUE(Open(good));
        ASSERT_EQ(model.triangles.Count(), 2u);
        gEngineState.commandFlags |= kCommandFlagSaveSelected;
        EXPECT_FALSE(Open(dir.Path(name))) << name;
        EXPECT_EQ(RecordsHeld(), 0u) << name;
        EXPECT_EQ(model.extent[0], 0) << name;
        EXPECT_EQ(gEngineState.commandFlags & kCommandFlagSaveSelected, 0u) << name;
    }
}

TEST_F(LoadTest, OpenFollowsTheFrame) {
    std::string good = dir.Write("good.mevix", kSmallModel);
    std::string missing = dir.Path("missing.mevix");

    // Open disabled: nothing happens at all.
    host.openAllowed = false;
    EXPECT_FALSE(Open(good));
    EXPECT_EQ(host.loadedCalls + host.errorsShown + host.replacements, 0);
    EXPECT_EQ(model.triangles.Count(), 0u);
    host.openAllowed = true;

    // In a batch a failed file shows nothing and counts as opened.
    host.batch = true;
    EXPECT_TRUE(Open(missing));
    EXPECT_EQ(host.errorsShown, 0);
    EXPECT_EQ(host.emptyResets, 0);
    host.batch = false;

    // A frame that refuses the Loaded phase fails the open.
    host.enterLoadedResult = false;
    EXPECT_FALSE(Open(good));
    EXPECT_EQ(host.errorsShown, 1);
    EXPECT_EQ(host.emptyResets, 1);

    // Views are reset before parsing and told of the new model afterwards.
    FakeHost fresh;
    ASSERT_TRUE(OpenDocument(fresh, ctx, model, good.c_str()));
    EXPECT_EQ(fresh.viewResets, 1);
    EXPECT_EQ(fresh.replacements, 1);
    EXPECT_EQ(fresh.viewUpdates, 1);
    EXPECT_EQ(fresh.loadedCalls, 1);
}

TEST_F(LoadTest, ARecordSkippedInTheBodyGivesItsLineToALaterFailure) {
    // No buffer was announced in the head, so the buffer on line 5 cannot be
    // stored; the load itself succeeds. When the frame then refuses the
    // model, the message names the line where the file first went wrong.
    std::string path = dir.Write("buf.mevix",
                                 "Mevix\n"
                                 "# no buffer count\n"
                                 "HIERARCHY 0\n"
                                 "\n"
                                 "BUFFER 3\nabc\n");
    host.enterLoadedResult = false;
    EXPECT_FALSE(Open(path));
    EXPECT_EQ(host.errorText,
              "Cannot import " + path +
                  " (line 5): Not enough memory is available to storage this vector "
                  "(push_back): embedded buffers.");
}

TEST_F(LoadTest, AnOpenDoesNotReportAnEarlierPendingMessage) {
    SetError("removal candidates", kMsgNoMemPushBack, 7);
    EXPECT_FALSE(Open(dir.Write("model.Obj", kSmallModel)));
    EXPECT_EQ(host.errorText, "Cannot import " + dir.Path("model.Obj") +
                                  ": unknown file type (Mevix reads .mevix, .obj, .stl, .wrl, "
                                  ".ply, .gltf, .glb, .fbx, .dae, .off and .3ds files, the first "
                                  "four in lower or upper case "
                                  "only).");
}

}  // namespace
}  // namespace mevix::test
