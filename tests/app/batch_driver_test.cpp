// A batch driven without a window: a host of the test's own reads, reduces
// and saves as told, and the steps are run from its queue as the window's
// event loop would run them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/core/batch_driver.h"
#include "engine/memory/messages.h"
#include "engine/model/records.h"
#include "render/render_gl.h"

namespace mevix::test {
namespace {

// What a file does when the batch gets to it.
struct FileFate {
    uint32_t triangles = 100;    // 0: the read gave nothing
    const char* readError = "";  // the reason a read that gave nothing failed, if any
    bool reduces = true;         // false: the reduction fails with reduceError
    const char* reduceError = "";
    uint32_t shownStamp = kStampFirstRemoval + 3;  // the level at the batch's share
    bool saves = true;
    const char* saveError = "";
    std::vector<std::string> notes;
};

class FakeBatchHost : public BatchHost {
public:
    std::map<std::string, FileFate> fates;  // by file name
    std::vector<std::string> calls;         // what the driver asked for, in order
    std::vector<std::string> messages;
    std::vector<BatchStep> steps;
    std::function<void(BatchStep)> atStep;
    BatchDriver* driver = nullptr;

    // Runs queued steps until none is left, ending each reduction started
    // as its file's fate says.
    void Drain() {
        while (!queue_.empty() || reducing_) {
            if (reducing_) {
                reducing_ = false;
                const FileFate& f = fates[current_];
                driver->reductionEnded(f.reduces && !stopAsked, f.reduces ? "" : f.reduceError);
                continue;
            }
            auto f = std::move(queue_.front());
            queue_.pop_front();
            f();
        }
    }
    bool stopAsked = false;

    void later(std::function<void()> f) override { queue_.push_back(std::move(f)); }
    void commandsChanged() override {}
    void titleChanged() override {}
    void beginFile(const std::string& name, const std::string&) override { current_ = name; }
    void openFile(const std::string& path) override {
        calls.push_back("open " + Name(path));
        Read();
    }
    void importFile(const std::string& path) override {
        calls.push_back("import " + Name(path));
        // The converted file arrives later, as the import program's
        // notification would bring it.
        later([this] {
            Read();
            driver->fileLoaded();
        });
    }
    uint32_t loadedTriangles() override { return triangles_; }
    void join(bool adjoining) override { calls.push_back(adjoining ? "join adjoining" : "join"); }
    void startReduction() override {
        calls.push_back("reduce " + current_);
        reducing_ = true;
    }
    uint32_t showShare(uint32_t percent) override {
        calls.push_back("show " + std::to_string(percent));
        return fates[current_].shownStamp;
    }
    bool saveShown(const std::string& path, std::vector<std::string>& notes) override {
        calls.push_back("save " + Name(path));
        const FileFate& f = fates[current_];
        if (!f.saves) {
            SetError(f.saveError, kMsgCannotExport);
            return false;
        }
        notes = f.notes;
        return true;
    }
    void inform(const std::string& text) override { messages.push_back(text); }
    void stepped(BatchStep step) override {
        steps.push_back(step);
        if (atStep) atStep(step);
    }

private:
    static std::string Name(const std::string& path) {
        return std::filesystem::path(path).filename().string();
    }
    void Read() {
        const FileFate& f = fates[current_];
        triangles_ = f.triangles;
        if (f.triangles == 0 && *f.readError) SetError(f.readError, kMsgCannotImport);
    }
    std::deque<std::function<void()>> queue_;
    std::string current_;
    uint32_t triangles_ = 0;
    bool reducing_ = false;
};

class BatchDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitEngineState(gEngineState);
        std::string pattern = ::testing::TempDir() + "batch-driver-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        in = pattern;
        out = in + "/out";
        std::filesystem::create_directory(out);
        host.driver = &driver;
    }
    void TearDown() override { std::filesystem::remove_all(in); }
    void Touch(const std::string& name) { std::ofstream(in + "/" + name) << "x"; }

    std::string in, out;
    FakeBatchHost host;
    BatchDriver driver{host};
};

// Every kind of file a batch meets, in one folder: each is read its own
// way, and each failure skips its file with its reason while the rest go on.
TEST_F(BatchDriverTest, EachFileIsReadReducedAndSavedOrSkippedWithItsReason) {
    for (const char* name : {"a.obj", "b.stl", "c.wrl", "d.obj", "e.obj", "f.obj", "g.obj"})
        Touch(name);
    host.fates["b.stl"].triangles = 0;
    host.fates["b.stl"].readError = "the file is empty";
    host.fates["d.obj"].reduces = false;
    host.fates["d.obj"].reduceError = "Not enough memory";
    host.fates["e.obj"].shownStamp = kDisplayLevelOriginal;
    host.fates["f.obj"].notes = {"the picture wood.png stays behind"};
    host.fates["g.obj"].saves = false;
    host.fates["g.obj"].saveError = "the disk is full";
    gEngineState.reductionRatio = 1.0f;

    ASSERT_TRUE(driver.start(in, out, 40, kBatchJoinSimilar));
    EXPECT_TRUE(driver.running());
    EXPECT_FLOAT_EQ(gEngineState.reductionRatio, 0.4f);
    host.Drain();

    EXPECT_EQ(host.calls, (std::vector<std::string>{
                              "open a.obj",   "join", "reduce a.obj", "show 40", "save a.obj",  //
                              "open b.stl",                                                     //
                              "import c.wrl", "join", "reduce c.wrl", "show 40", "save c.wrl",
                              "open d.obj",   "join", "reduce d.obj",             //
                              "open e.obj",   "join", "reduce e.obj", "show 40",  //
                              "open f.obj",   "join", "reduce f.obj", "show 40", "save f.obj",
                              "open g.obj",   "join", "reduce g.obj", "show 40", "save g.obj"}));
    const BatchRun& run = driver.run();
    EXPECT_FALSE(driver.running());
    EXPECT_EQ(run.reduced, 3u);
    EXPECT_EQ(run.skips, (std::vector<std::pair<std::string, std::string>>{
                             {"b.stl", "the file is empty"},
                             {"d.obj", "Not enough memory"},
                             {"e.obj", "no triangle could be removed"},
                             {"g.obj", "the disk is full"}}));
    EXPECT_EQ(run.notes, (std::vector<std::pair<std::string, std::string>>{
                             {"f.obj", "the picture wood.png stays behind"}}));
    EXPECT_EQ(gEngineState.code, kMsgNoError) << "a reason taken is not left pending";
    EXPECT_FLOAT_EQ(gEngineState.reductionRatio, 1.0f);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], run.Summary());
    EXPECT_EQ(std::count(host.steps.begin(), host.steps.end(), BatchStep::kResultWritten), 3);
}

// Stop during the second file's reduction: the first file's result stays,
// the second is neither saved nor counted, and the summary says stopped.
// A read that gives no triangle without a fault is skipped as such.
TEST_F(BatchDriverTest, StopKeepsWhatWasWrittenAndAnEmptyReadIsSkipped) {
    for (const char* name : {"a.obj", "b.obj", "c.obj", "d.obj"}) Touch(name);
    host.fates["a.obj"].triangles = 0;
    host.atStep = [&](BatchStep step) {
        if (step == BatchStep::kReductionStarted && driver.run().index == 2) {
            driver.stop();
            host.stopAsked = true;
        }
    };
    ASSERT_TRUE(driver.start(in, out, 50, kBatchNoJoin));
    host.Drain();
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"open a.obj", "open b.obj", "reduce b.obj", "show 50",
                                        "save b.obj", "open c.obj", "reduce c.obj"}));
    const BatchRun& run = driver.run();
    EXPECT_FALSE(driver.running());
    EXPECT_FALSE(driver.stopped()) << "the summary ends the stopped batch";
    EXPECT_EQ(run.reduced, 1u);
    EXPECT_EQ(run.index, 2u);
    EXPECT_EQ(run.skips,
              (std::vector<std::pair<std::string, std::string>>{{"a.obj", "no triangles found"}}));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].find(TextOf(kMsgBatchStopped)), std::string::npos)
        << host.messages[0];
}

// An output folder that goes away skips the files after it, and a folder
// without model files is told and nothing runs.
TEST_F(BatchDriverTest, AMissingOutputFolderSkipsAndAnEmptyFolderRunsNothing) {
    Touch("a.obj");
    Touch("b.obj");
    host.atStep = [&](BatchStep step) {
        if (step == BatchStep::kResultWritten) std::filesystem::remove_all(out);
    };
    ASSERT_TRUE(driver.start(in, out, 50, kBatchNoJoin));
    host.Drain();
    EXPECT_EQ(driver.run().reduced, 1u);
    EXPECT_EQ(driver.run().skips,
              (std::vector<std::pair<std::string, std::string>>{
                  {"b.obj", "the output folder " + out + " cannot be written"}}));

    const std::string empty = in + "/empty";
    std::filesystem::create_directory(empty);
    FakeBatchHost other;
    BatchDriver idle(other);
    other.driver = &idle;
    gEngineState.reductionRatio = 0.5f;
    EXPECT_FALSE(idle.start(empty, out, 50, kBatchNoJoin));
    other.Drain();
    EXPECT_TRUE(other.calls.empty());
    EXPECT_EQ(other.messages, std::vector<std::string>{idle.run().NoFilesText()});
    EXPECT_FLOAT_EQ(gEngineState.reductionRatio, 1.0f);
}

}  // namespace
}  // namespace mevix::test
