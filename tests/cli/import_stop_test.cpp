// An import program ends with the process that started it, whichever way
// that one ends, and the folder made for its result goes with it; the
// folders that a caller killed at a worse moment left behind go at the next
// import.
#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/io/import/run_import.h"
#include "tests/engine/io/load_fixture.h"

extern char** environ;

namespace mevix::test {
namespace {

// The import folders under the user's folder in tmp.
std::vector<std::string> ImportFolders(const std::string& tmp) {
    std::vector<std::string> found;
    const std::string user = tmp + "/mevix-" + std::to_string(getuid());
    if (DIR* d = opendir(user.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strncmp(e->d_name, "import-", 7) == 0) found.push_back(user + "/" + e->d_name);
        closedir(d);
    }
    return found;
}

// Whether the process is gone: no such process, or one that has ended and
// waits only for its new parent to collect it.
bool Ended(pid_t pid) {
    const std::string stat = ScratchDir::Read("/proc/" + std::to_string(pid) + "/stat");
    if (stat.empty()) return true;
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// Asks `done` every 20 ms until it holds or 20 s have gone; whether it held.
template <class Done>
bool WaitFor(Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class ImportStopTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir.Path("plugins"));
        std::filesystem::create_directories(dir.Path("tmp"));
        // The import program a .ply file goes to never finishes.
        std::filesystem::create_symlink(MEVIX_STUCK_IMPORT_PATH, dir.Path("plugins/mevix-import"));
        dir.Write("m.ply", "ply\n");
        setenv("TMPDIR", dir.Path("tmp").c_str(), 1);
        setenv("MEVIX_PLUGINS_DIR", dir.Path("plugins").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("TMPDIR");
        unsetenv("MEVIX_PLUGINS_DIR");
    }
    ScratchDir dir;
};

// The process ids written in the marks of the imports under way; empty
// until `count` of them have started.
std::vector<pid_t> Started(const std::string& tmp, size_t count) {
    std::vector<pid_t> pids;
    for (const std::string& folder : ImportFolders(tmp)) {
        const long pid = std::atol(ScratchDir::Read(folder + "/model.mevix.running").c_str());
        if (pid > 0) pids.push_back(pid_t(pid));
    }
    if (pids.size() < count) pids.clear();
    return pids;
}

TEST_F(ImportStopTest, TheImportsAndTheirFoldersGoWithMevixCliHoweverItIsStopped) {
    std::filesystem::create_directories(dir.Path("in"));
    dir.Write("in/a.ply", "ply\n");
    dir.Write("in/b.ply", "ply\n");
    std::filesystem::create_directories(dir.Path("out"));
    const std::string model = dir.Path("m.ply"), in = dir.Path("in"), out = dir.Path("out");
    struct Command {
        const char* what;
        std::vector<const char*> args;
        size_t imports;
    } commands[] = {
        {"info", {"info", model.c_str()}, 1},
        // Two children of the batch, each with its import.
        {"batch", {"batch", in.c_str(), out.c_str(), "--remove", "50", "--jobs", "2"}, 2},
    };
    for (const Command& c : commands) {
        for (int stop : {SIGKILL, SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(c.what) + ", " + strsignal(stop));
            std::vector<char*> argv{const_cast<char*>(MEVIX_CLI_PATH)};
            for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
            argv.push_back(nullptr);
            pid_t cli = -1;
            ASSERT_EQ(posix_spawn(&cli, MEVIX_CLI_PATH, nullptr, nullptr, argv.data(), environ), 0);
            // The imports are under way once their marks are in their folders.
            std::vector<pid_t> imports;
            WaitFor([&] { return !(imports = Started(dir.Path("tmp"), c.imports)).empty(); });
            kill(cli, stop);
            int status = 0;
            waitpid(cli, &status, 0);
            ASSERT_EQ(imports.size(), c.imports);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == stop);
            for (pid_t import : imports) {
                EXPECT_TRUE(WaitFor([&] { return Ended(import); })) << "import " << import;
                if (!Ended(import)) kill(import, SIGKILL);
            }
            EXPECT_TRUE(WaitFor([&] { return ImportFolders(dir.Path("tmp")).empty(); }))
                << ImportFolders(dir.Path("tmp")).front();
        }
    }
}

TEST_F(ImportStopTest, AnImportFolderOfAnEndedProcessGoesAtTheNextImport) {
    // A process id that has ended: a child that exits at once.
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    ASSERT_GT(ended, 0);
    waitpid(ended, nullptr, 0);
    char user[4096], why[512] = {};
    ASSERT_TRUE(UserImportFolder(user, sizeof user, why, sizeof why)) << why;
    // One left by the ended process, one of a process that lives (the test
    // runner's parent) and one this process makes now.
    const std::string left = std::string(user) + "/import-" + std::to_string(ended) + "-abcdef";
    const std::string living =
        std::string(user) + "/import-" + std::to_string(getppid()) + "-abcdef";
    for (const std::string& folder : {left, living}) {
        ASSERT_TRUE(std::filesystem::create_directory(folder));
        dir.Write(folder.substr(dir.dir().size() + 1) + "/model.mevix", "partly written");
    }
    char made[4096];
    ASSERT_TRUE(MakeImportFolder(made, sizeof made, why, sizeof why)) << why;
    EXPECT_FALSE(std::filesystem::exists(left));
    EXPECT_TRUE(std::filesystem::exists(living + "/model.mevix"));
    EXPECT_TRUE(std::filesystem::is_directory(made));
    RemoveImportFolder(made);
}

}  // namespace
}  // namespace mevix::test
