#include "engine/io/common/replace_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/engine/io/load_fixture.h"

namespace mevix::test {
namespace {

std::set<std::string> Names(const ScratchDir& dir) {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir.dir()))
        out.insert(e.path().filename().string());
    return out;
}

// The pid of a process that has ended.
long DeadPid() {
    pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return static_cast<long>(child);
}

// A save killed at any point before its rename leaves the folder as it was:
// no partial file, and no hidden temporary either.
TEST(ReplacingFileTest, AKilledSaveLeavesNothingBehind) {
    struct Case {
        const char* name;
        bool finish;  // killed after the data were synced, before the rename
    };
    for (const Case c : {Case{"while writing", false}, Case{"after syncing", true}}) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string target = dir.Path("out.mevix");
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ReplacingFile f;
            if (!f.Begin(target.c_str())) _exit(3);
            std::string block(1 << 20, 'x');
            for (int i = 0; i < 4; ++i) f.Write(block.data(), block.size());
            if (c.finish && !f.Finish()) _exit(4);
            raise(SIGKILL);
            _exit(5);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
        EXPECT_EQ(Names(dir), std::set<std::string>{});
    }
}

// Hidden temporaries of the target left by a process that has ended go with
// the next save; those of a live process and of other files stay.
TEST(ReplacingFileTest, TheNextSaveRemovesTheRemainsOfAKilledOne) {
    ScratchDir dir;
    const std::string target = dir.Path("out.mevix");
    char dead[4200], live[4200], other[4200];
    ASSERT_TRUE(ReplacingFile::TempName(target.c_str(), DeadPid(), 7, dead, sizeof dead));
    ASSERT_TRUE(ReplacingFile::TempName(target.c_str(), static_cast<long>(getppid()), 1, live,
                                        sizeof live));
    ASSERT_TRUE(ReplacingFile::TempName(dir.Path("other.mevix").c_str(), DeadPid(), 0, other,
                                        sizeof other));
    for (const char* p : {dead, live, other}) dir.Write(std::filesystem::path(p).filename(), "x");
    const std::string keep = dir.Write(".out.mevix.notes", "x");  // not of the pattern

    ReplacingFile f;
    ASSERT_TRUE(f.Begin(target.c_str()));
    f.Text("saved\n");
    ASSERT_TRUE(f.Commit());

    const std::set<std::string> expected = {
        "out.mevix", std::filesystem::path(live).filename().string(),
        std::filesystem::path(other).filename().string(), ".out.mevix.notes"};
    EXPECT_EQ(Names(dir), expected);
    EXPECT_EQ(ScratchDir::Read(target), "saved\n");
}

// Two files of one save (a model and its material library) are both complete
// before either is put in place, and a save abandoned after finishing leaves
// the old target untouched.
TEST(ReplacingFileTest, AFinishedButAbandonedSaveKeepsTheOldFile) {
    ScratchDir dir;
    const std::string target = dir.Write("out.obj", "old\n");
    {
        ReplacingFile f;
        ASSERT_TRUE(f.Begin(target.c_str()));
        f.Text("new\n");
        ASSERT_TRUE(f.Finish());
    }
    EXPECT_EQ(ScratchDir::Read(target), "old\n");
    EXPECT_EQ(Names(dir), std::set<std::string>{"out.obj"});
}

}  // namespace
}  // namespace mevix::test
