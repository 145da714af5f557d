// The batch's running of files: in this process or in children side by
// side, reported in file order with the same text either way, children that
// die counted as skipped files. The work here stands in for a reduction, so
// that the timing and the ways a child ends are the test's to choose.
#include "cli/batch_command.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace mevix::cli {
namespace {

// What a report wrote, read back from its temporary file.
std::string Text(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    return text;
}

long NowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

TEST(BatchProcesses, ChildrenEndingOutOfOrderAreReportedInFileOrder) {
    // The first file ends last; one child is killed, one leaves without a
    // word. Only skipped files are named.
    const std::vector<std::string> names = {"slow.obj", "quick.obj", "done.obj", "killed.obj",
                                            "silent.obj"};
    const FileWork work = [](size_t file, const RunProgress&) -> FileOutcome {
        switch (file) {
            case 0:
                usleep(300 * 1000);
                return FileOutcome{false, 0, "no triangle could be removed"};
            case 1:
                return FileOutcome{false, 0, "File not found"};
            case 2:
                return FileOutcome{true, 50, ""};
            case 3:
                raise(SIGKILL);
                break;
        }
        _exit(3);
    };
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    BatchReport report(names, false, out);
    RunFilesInProcesses(names.size(), 5, work, report);
    EXPECT_EQ(Text(out),
              "slow.obj: no triangle could be removed\n"
              "quick.obj: File not found\n"
              "killed.obj: the reduction stopped on signal 9 (Killed)\n"
              "silent.obj: the reduction ended without a result (exit status 3)\n");
    EXPECT_EQ(report.reduced, 1u);
    EXPECT_EQ(report.skipped, 4u);
    std::fclose(out);
}

TEST(BatchProcesses, NoMoreChildrenRunThanJobs) {
    // Each child says when it ran; the parent counts the most at once.
    constexpr size_t kFiles = 6;
    constexpr unsigned kJobs = 2;
    const std::vector<std::string> names(kFiles, "model.obj");
    const FileWork work = [](size_t, const RunProgress&) {
        const long begin = NowMs();
        usleep(150 * 1000);
        return FileOutcome{false, 0, std::to_string(begin) + " " + std::to_string(NowMs())};
    };
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    BatchReport report(names, false, out);
    RunFilesInProcesses(kFiles, kJobs, work, report);
    std::vector<std::pair<long, int>> events;  // +1 at a start, -1 at an end
    long begin = 0, end = 0;
    std::fflush(out);
    std::rewind(out);
    while (std::fscanf(out, "model.obj: %ld %ld\n", &begin, &end) == 2) {
        events.push_back({begin, +1});
        events.push_back({end, -1});
    }
    ASSERT_EQ(events.size(), 2 * kFiles) << Text(out);
    std::sort(events.begin(), events.end());  // an end before a start at the same time
    int running = 0, most = 0;
    for (const auto& e : events) most = std::max(most, running += e.second);
    EXPECT_EQ(most, static_cast<int>(kJobs));
    std::fclose(out);
}

// Each file's line on a terminal ends with the share its result removed, or
// the share reached when it was skipped; the build phase is not shown.
TEST(BatchProcesses, ProgressLinesAreTheSameHereAndInChildren) {
    const std::vector<std::string> names = {"a.wrl", "b.obj"};
    const FileWork work = [](size_t file, const RunProgress& progress) {
        progress.show(progress.user, RunPhase::kBuild, 70);
        progress.show(progress.user, RunPhase::kReduce, 40);
        return file == 0 ? FileOutcome{true, 25, ""} : FileOutcome{false, 0, "stopped"};
    };
    struct Runner {
        const char* name;
        void (*run)(size_t count, const FileWork& work, BatchReport& report);
    };
    const Runner runners[] = {
        {"here", [](size_t n, const FileWork& w, BatchReport& r) { RunFilesHere(n, w, r); }},
        {"children",
         [](size_t n, const FileWork& w, BatchReport& r) { RunFilesInProcesses(n, 2, w, r); }},
    };
    for (const Runner& runner : runners) {
        SCOPED_TRACE(runner.name);
        std::FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        BatchReport report(names, true, out);
        runner.run(names.size(), work, report);
        const std::string text = Text(out);
        EXPECT_NE(text.find("\r[1/2] a.wrl 25%\033[K\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\r[2/2] b.obj 40%\033[K\nb.obj: stopped\n"), std::string::npos)
            << text;
        EXPECT_EQ(text.find("70%"), std::string::npos) << text;
        std::fclose(out);
    }
}

// reduce and batch read --remove by one rule: whole percentages 1 to 100;
// batch takes one of them.
TEST(RemoveShares, WholePercentagesFrom1To100) {
    struct Case {
        const char* text;
        std::vector<uint32_t> percents;  // empty: refused
        bool one;                        // also a single share for batch
    };
    const Case cases[] = {
        {"1", {1}, true},   {"50", {50}, true}, {"100", {100}, true}, {"25,50,25", {25, 50}, false},
        {"0", {}, false},   {"101", {}, false}, {"33.5", {}, false},  {"-5", {}, false},
        {"+5", {}, false},  {" 5", {}, false},  {"abc", {}, false},   {"", {}, false},
        {"50,", {}, false}, {",50", {}, false}, {"1e2", {}, false},   {"4294967346", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<uint32_t> percents;
        EXPECT_EQ(ParsePercents(c.text, &percents), !c.percents.empty());
        if (!c.percents.empty()) {
            EXPECT_EQ(percents, c.percents);
        }
        uint32_t one = 0;
        EXPECT_EQ(ParsePercent(c.text, &one), c.one);
        if (c.one) {
            EXPECT_EQ(one, c.percents[0]);
        }
    }
}

}  // namespace
}  // namespace mevix::cli
