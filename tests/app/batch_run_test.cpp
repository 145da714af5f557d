// A batch without a window: which files it takes and in what order, how it
// counts, and the texts it shows.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/core/batch_run.h"
#include "engine/document/batch_files.h"

namespace mevix::test {
namespace {

// Steps a BatchRun through small folders by hand and compares its file list, paths, counts and
// texts with exact expectations. Each fixture test gets a fresh temporary folder, which Touch
// fills with one-letter files, so no real model is ever loaded. Begin reads the folder; the tests
// then report each file's outcome through the counting calls and read the summary last. The naming
// of results is tested apart from the fixture, on plain lists of names.
class BatchRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "batch-XXXXXX";
        // mkdtemp writes the unique name over the X's in place, so it needs a writable buffer, and
        // dir can be set only afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    void Touch(const std::string& name) { std::ofstream(dir + "/" + name) << "x"; }
    std::string dir;
};

TEST_F(BatchRunTest, ModelFilesAreTakenInOrderWithoutRegardToCase) {
    for (const char* name :
         {"c.stl", "b.OBJ", "A.wrl", ".hidden.obj", "x.mevix", "y.3ds", "notes.txt", "d.Stl", "obj",
          "e.wrl.bak", "s.PLY", "t.gltf", "u.Fbx", "v.dae", "w.off", "z.glb", ".ply"})
        Touch(name);
    std::filesystem::create_directory(dir + "/folder.obj");
    // A link to a file is taken under its own name, while the folder above and the broken link
    // below are left out despite their extensions.
    std::filesystem::create_symlink(dir + "/c.stl", dir + "/link.stl");
    std::filesystem::create_symlink(dir + "/nowhere", dir + "/dangling.obj");
    BatchRun batch;
    ASSERT_TRUE(batch.Begin(dir, dir + "/out", 50, kBatchNoJoin));
    EXPECT_EQ(batch.files,
              (std::vector<std::string>{"A.wrl", "b.OBJ", "c.stl", "d.Stl", "link.stl", "s.PLY",
                                        "t.gltf", "u.Fbx", "v.dae", "w.off", "y.3ds", "z.glb"}));
    EXPECT_TRUE(batch.running);
    EXPECT_TRUE(batch.nextFilePending);
    EXPECT_EQ(batch.CurrentPath(), dir + "/A.wrl");
    EXPECT_EQ(batch.OutputPath(), dir + "/out/A.wrl");
}

// A format that is read but not written gives a .glb result; no two results
// of one batch share a name.
TEST(BatchResultName, FormatsNotWrittenBecomeGlbWithoutTwoResultsSharingAName) {
    const std::vector<std::string> files = {"A.wrl", "a.fbx", "a.GLB",  "b.dae",
                                            "c.OFF", "c.ply", "d.gltf", "d.3ds"};
    // A new name that another file would share, letter case aside, takes the old extension in:
    // a.fbx would clash with a.GLB, and d.gltf with d.3ds. b.dae has no rival and becomes plain
    // b.glb.
    const std::vector<std::string> results = {"A.wrl", "a_fbx.glb", "a.GLB",      "b.glb",
                                              "c.glb", "c.ply",     "d_gltf.glb", "d_3ds.glb"};
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(BatchResultName(files, i), results[i]) << files[i];
}

TEST_F(BatchRunTest, AFolderWithoutModelFilesOrThatCannotBeReadRunsNothing) {
    Touch("readme.txt");
    for (const std::string& folder : {dir, dir + "/missing"}) {
        BatchRun batch;
        EXPECT_FALSE(batch.Begin(folder, "/tmp", 50, kBatchNoJoin));
        EXPECT_FALSE(batch.running);
        // The text names the folder even though Begin failed.
        EXPECT_EQ(batch.NoFilesText(), folder +
                                           "\nThere are no model files in the folder (.wrl, .obj, "
                                           ".stl, .ply, .glb, .gltf, .fbx, .dae, .off or .3ds).");
    }
}

TEST_F(BatchRunTest, CountsTitlesAndSummaries) {
    for (const char* name : {"a.obj", "b.obj", "c.obj"}) Touch(name);
    struct Case {
        const char* what;
        std::vector<const char*> steps;  // "r" reduced, "s" skipped, "stop"
        std::string summary;
    } cases[] = {
        {"two reduced, one unreadable",
         {"r", "s", "r"},
         "\n2 files were reduced.\n1 file was skipped.\nBatch reduction ended with files "
         "skipped: 2 of 3 files reduced, 1 skipped.\n\nb.obj: why"},
        {"every file reduced",
         {"r", "r", "r"},
         "\n3 files were reduced.\n0 files were skipped.\nBatch reduction was successfully "
         "completed."},
        {"stopped during the second file",
         {"r", "stop"},
         "\n1 file was reduced.\n0 files were skipped.\nBatch reduction was stopped."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BatchRun batch;
        // The folder comes with a trailing slash here; the summary must still show just one, and
        // the title only the last part of the path.
        ASSERT_TRUE(batch.Begin(dir + "/", dir + "/out", 100, kBatchJoinSimilar));
        EXPECT_EQ(batch.Ratio(), 1.0f);
        EXPECT_EQ(batch.TitleSuffix(), "1(3)  " + std::filesystem::path(dir).filename().string());
        for (const std::string step : c.steps) {
            // Counting a file also moves on to the next, so in "r", "s", "r" the skip falls on
            // b.obj.
            if (step == "r") batch.CountReduced();
            if (step == "s") batch.CountSkipped("why");
            // The file under way when the batch stops counts as neither reduced nor skipped.
            if (step == "stop") batch.Stop();
        }
        EXPECT_EQ(batch.Summary(), dir + "/" + c.summary);
    }
}

// A file saved with a note (a picture left behind) counts as reduced, and
// its note closes the summary, after the skipped files.
TEST_F(BatchRunTest, NotesOfFilesSavedAllTheSameEndTheSummary) {
    for (const char* name : {"a.obj", "b.obj", "c.obj"}) Touch(name);
    BatchRun batch;
    ASSERT_TRUE(batch.Begin(dir + "/", dir + "/out", 50, kBatchNoJoin));
    batch.CountSkipped("why");
    // A note belongs to the current file, b.obj after the skip, so it must come before the
    // CountReduced that moves on.
    batch.Note("the picture wood.png was not found");
    batch.CountReduced();
    batch.CountReduced();
    EXPECT_EQ(batch.reduced, 2u);
    const std::string summary = batch.Summary();
    const std::string tail = "\n\na.obj: why\n\nb.obj: the picture wood.png was not found";
    // Were the summary shorter than the tail, the unsigned subtraction below would wrap and substr
    // would throw.
    ASSERT_GE(summary.size(), tail.size());
    EXPECT_EQ(summary.substr(summary.size() - tail.size()), tail) << summary;
}

}  // namespace
}  // namespace mevix::test
