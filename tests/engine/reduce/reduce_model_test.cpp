#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/optimise/point_threads.h"
#include "engine/reduce/score_range.h"
#include "tests/engine/reduce/reduce_fixture.h"

namespace mevix::test {
namespace {

// What the application's callbacks do, recorded for the tests: whole
// percentages into a level table, plus every step's stamp and live count.
struct Recorder {
    Model* model;
    LevelTable table;
    uint32_t last = 0;
    int buildCalls = 0;
    int stopBuildAfter = -1;
    int reduceCalls = 0;
    std::vector<std::pair<uint32_t, uint32_t>> steps;  // (stamp, live triangles)

    Recorder() { ClearLevelTable(table); }

    static bool Build(void* ctx, double) {
        auto* r = static_cast<Recorder*>(ctx);
        ++r->buildCalls;
        return r->stopBuildAfter < 0 || r->buildCalls <= r->stopBuildAfter;
    }
    static bool Reduce(void* ctx, double fraction, uint32_t stamp) {
        auto* r = static_cast<Recorder*>(ctx);
        Model& m = *r->model;
        ++r->reduceCalls;
        uint32_t p = fraction == 0 ? 0 : RemovedPercent(m.trianglesAtStart, m.trianglesAlive);
        if (fraction == 0) r->last = 0;
        if (p != r->last || fraction == 0) {
            RecordLevel(r->table, p, m.trianglesAlive, stamp);
            r->last = p;
        }
        r->steps.emplace_back(stamp, m.trianglesAlive);
        return true;
    }
    ReduceCallbacks Callbacks() { return ReduceCallbacks{this, &Build, &Reduce}; }
};

using RunTest = ReduceTest;

TEST_F(RunTest, RunToTheEndKeepsEveryLevelComplete) {
    struct Case {
        const char* name;
        int mesh;
        ReductionMethod method;
        bool closed;
    };
    const Case cases[] = {
        {"icosphere fast", 0, kMethodFast, true},
        {"icosphere advanced", 0, kMethodAdvanced, true},
        {"noisy sphere fast", 1, kMethodFast, true},
        {"noisy sphere advanced", 1, kMethodAdvanced, true},
        {"grid with hole fast", 2, kMethodFast, false},
        {"grid with hole advanced", 2, kMethodAdvanced, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pool.Empty();
        Work().settings.method = c.method;
        uint32_t s = AddShape(model, 1.0f);
        if (c.mesh == 0) AppendIcosphere(model, s, 20000, 3);
        if (c.mesh == 1) AppendNoisySphere(s, 20000, 3);
        if (c.mesh == 2) AppendGridWithHole(s, 20, 16, 8, 12, 6, 9);
        Finish();
        const uint32_t t0 = model.trianglesAtStart;
        Recorder rec;
        rec.model = &model;
        // Snapshots of two early levels, taken while the run goes on.
        ASSERT_TRUE(ReduceModel(model, Run(), 1.0f, rec.Callbacks()));
        EXPECT_EQ(Run().candidates.items, nullptr);  // released

        // Every step's live count is the count at its stamp, and steps only
        // ever lower it.
        uint32_t previous = t0;
        for (const auto& [stamp, live] : rec.steps) {
            ASSERT_EQ(LiveCount(stamp), live) << "stamp " << stamp;
            ASSERT_LE(live, previous);
            previous = live;
        }
        // The level table names complete levels.
        ASSERT_GE(rec.table.highest, 90);
        for (int p = 0; p <= rec.table.highest; ++p) {
            const LevelEntry* e = FindLevel(rec.table, static_cast<uint32_t>(p));
            ASSERT_NE(e, nullptr);
            ASSERT_EQ(LiveCount(e->stamp), e->triangles) << p;
            ASSERT_GE(RemovedPercent(t0, e->triangles), static_cast<uint32_t>(p));
        }
        // A closed input stays closed at 50 % and 90 %.
        if (c.closed) {
            EXPECT_TRUE(ClosedAt(FindLevel(rec.table, 50)->stamp)) << "50 %";
            EXPECT_TRUE(ClosedAt(FindLevel(rec.table, 90)->stamp)) << "90 %";
        }
    }
}

// Helper threads share out the scoring of every range of points; the
// records a run leaves must be the ones a single thread leaves, down to the
// last corner normal, whatever the number of helpers (more than this
// machine's threads, too: the run must never wait on one that has no core).
// The hub of 80 triangles has normals too large for the shared path, which
// are given after each range.
TEST_F(RunTest, AnyNumberOfHelpersLeavesTheRecordsOfOneThread) {
    Work().settings.method = kMethodAdvanced;
    const int32_t helperCounts[] = {0, 1, 3, 7};
    constexpr size_t kRuns = std::size(helperCounts);
    std::vector<Triangle> runs[kRuns];
    std::vector<Point> points[kRuns];
    for (size_t r = 0; r < kRuns; ++r) {
        pool.Empty();
        uint32_t s = AddShape(model, 1.0f);
        AppendNoisySphere(s, 20000, 3);
        AppendRingFan(model, std::vector<uint32_t>(80, s), false);
        Finish();
        Work().settings.scoringHelpers = helperCounts[r];
        Recorder rec;
        rec.model = &model;
        ASSERT_TRUE(ReduceModel(model, Run(), 1.0f, rec.Callbacks()));
        model.triangles.ForEach([&](uint32_t, const Triangle& t) { runs[r].push_back(t); });
        model.points.ForEach([&](uint32_t, const Point& p) { points[r].push_back(p); });
    }
    ASSERT_GT(runs[0].size(), 3000u);
    for (size_t r = 1; r < kRuns; ++r) {
        SCOPED_TRACE(testing::Message() << helperCounts[r] << " helpers");
        ASSERT_EQ(runs[0].size(), runs[r].size());
        ASSERT_EQ(points[0].size(), points[r].size());
        for (size_t i = 0; i < runs[0].size(); ++i)
            ASSERT_EQ(std::memcmp(&runs[0][i], &runs[r][i], sizeof(Triangle)), 0)
                << "triangle " << i;
        for (size_t i = 0; i < points[0].size(); ++i)
            ASSERT_EQ(std::memcmp(&points[0][i], &points[r][i], sizeof(Point)), 0) << "point " << i;
    }
}

// A run starts a helper for every thread of the process's share beside its
// own, so jobs run side by side that each take a share stay within it.
TEST(ScoringHelpersTest, DefaultCountFollowsTheThreadShare) {
    struct Case {
        uint32_t share, helpers;
    };
    const Case cases[] = {{1, 0}, {2, 1}, {4, 3}, {40, ScoringHelpers::kMaxHelpers}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.share);
        SetThreadShare(c.share);
        EXPECT_EQ(ScoringHelpers::DefaultCount(), c.helpers);
    }
    SetThreadShare(0);
}

// Ids of this process's threads of one name, from /proc.
std::vector<pid_t> ThreadsNamed(const char* name) {
    std::vector<pid_t> ids;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(e.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name)
            ids.push_back(static_cast<pid_t>(std::stol(e.path().filename().string())));
    }
    return ids;
}

// A thread that takes the signal stays in its handler until released: as
// good as a thread the machine gives no core.
std::atomic<int> gHeld{0};
std::atomic<bool> gRelease{false};
void HoldUntilReleased(int) {
    gHeld.fetch_add(1);
    while (!gRelease.load()) {
        timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
    gHeld.fetch_sub(1);
}

// A helper without a core must never hold the run up. Here every helper is
// held from before the run's first range until its last step, so the run
// thread has to score every point itself; it must get to that last step
// without them and leave the records of a run without helpers.
TEST_F(RunTest, HelpersHeldOffTheirCoresNeverHoldTheRunUp) {
    Work().settings.method = kMethodAdvanced;
    auto build = [this] {
        pool.Empty();
        AppendNoisySphere(AddShape(model, 1.0f), 20000, 4);
        Finish();
    };
    build();
    if (HasFatalFailure()) return;
    Work().settings.scoringHelpers = 0;
    Recorder alone;
    alone.model = &model;
    ASSERT_TRUE(ReduceModel(model, Run(), 1.0f, alone.Callbacks()));
    std::vector<Triangle> want;
    model.triangles.ForEach([&](uint32_t, const Triangle& t) { want.push_back(t); });
    const uint32_t lastStamp = model.currentStamp;
    ASSERT_GT(want.size(), 3000u);

    build();
    if (HasFatalFailure()) return;
    // However the test ends, held helpers go free and the handler goes
    // back, so that a failure fails instead of hanging at the run's end.
    struct Holding {
        struct sigaction previous {};
        bool installed = false;
        ~Holding() {
            gRelease = true;
            if (installed) sigaction(SIGUSR1, &previous, nullptr);
        }
    } holding;
    struct sigaction hold {};
    hold.sa_handler = HoldUntilReleased;
    sigemptyset(&hold.sa_mask);
    gRelease = false;
    ASSERT_EQ(sigaction(SIGUSR1, &hold, &holding.previous), 0);
    holding.installed = true;
    ASSERT_TRUE(ThreadsNamed(ScoringHelpers::kThreadName).empty());
    Run().helpers = ScoringHelpers::Start(3);
    ASSERT_TRUE(Run().helpers);
    const std::vector<pid_t> helpers = ThreadsNamed(ScoringHelpers::kThreadName);
    ASSERT_EQ(helpers.size(), 3u);
    // A thread held while it still sets itself up could hold a lock of the
    // allocator that others need; the helpers go to sleep well within this.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (pid_t id : helpers) ASSERT_EQ(syscall(SYS_tgkill, getpid(), id, SIGUSR1), 0);
    const auto asked = std::chrono::steady_clock::now();
    while (gHeld.load() < 3 && std::chrono::steady_clock::now() - asked < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(gHeld.load(), 3) << "the helpers did not take the signal";

    // The helpers go free at the run's last step, or after a minute when the
    // run waits for them and never gets there.
    struct Watch {
        uint32_t lastStamp;
        std::atomic<bool> reached{false};
        static bool Build(void*, double) { return true; }
        static bool Reduce(void* ctx, double, uint32_t stamp) {
            auto* w = static_cast<Watch*>(ctx);
            // Freed here, on the run thread, so that nothing has to start
            // while they are held.
            if (stamp >= w->lastStamp) w->reached = gRelease = true;
            return true;
        }
    } watch{lastStamp};
    std::thread watchdog([&] {
        const auto start = std::chrono::steady_clock::now();
        while (!watch.reached && std::chrono::steady_clock::now() - start < std::chrono::minutes(1))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        gRelease = true;
    });
    const bool ok = ReduceModel(model, Run(), 1.0f, {&watch, &Watch::Build, &Watch::Reduce});
    watchdog.join();
    ASSERT_TRUE(ok);
    EXPECT_TRUE(watch.reached) << "the run waited for a held helper";
    EXPECT_EQ(model.currentStamp, lastStamp);
    std::vector<Triangle> got;
    model.triangles.ForEach([&](uint32_t, const Triangle& t) { got.push_back(t); });
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(std::memcmp(&got[i], &want[i], sizeof(Triangle)), 0) << "triangle " << i;
}

TEST_F(RunTest, LaterStepsNeverChangeEarlierLevels) {
    uint32_t s = AddShape(model, 1.0f);
    AppendNoisySphere(s, 20000, 2);
    Finish();
    struct Snapshot {
        uint32_t stamp;
        std::vector<uint32_t> live;
    };
    struct Ctx {
        RunTest* test;
        std::vector<Snapshot> snapshots;
        int steps = 0;
    } ctx{this, {}, 0};
    auto build = [](void*, double) { return true; };
    auto reduce = [](void* p, double, uint32_t stamp) {
        auto* c = static_cast<Ctx*>(p);
        if (++c->steps % 37 == 0) c->snapshots.push_back({stamp, c->test->LiveSet(stamp)});
        return true;
    };
    ASSERT_TRUE(ReduceModel(model, Run(), 1.0f, ReduceCallbacks{&ctx, build, reduce}));
    ASSERT_GT(ctx.snapshots.size(), 5u);
    for (const Snapshot& snap : ctx.snapshots)
        EXPECT_EQ(LiveSet(snap.stamp), snap.live) << snap.stamp;
}

// Every triangle the run creates gets its attribute record; the room the
// load reserves for them must last a whole run.
TEST_F(RunTest, AttributesKeepStepWithTheTrianglesOverAWholeRun) {
    uint32_t s = AddShape(model, 1.0f, "skin.png");
    // Large enough that a reservation for the loaded count alone (rounded up
    // to whole granules) would run out long before the end.
    AppendIcosphere(model, s, 20000, 5);
    EnableTexCoords(model, model.triangles.Count());
    for (uint32_t i = 0; i < model.triangles.Count(); ++i)
        AppendTexCoords(model, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f});
    Finish();
    Recorder rec;
    rec.model = &model;
    ASSERT_TRUE(ReduceModel(model, Run(), 1.0f, rec.Callbacks()));
    EXPECT_GT(model.triangles.Count(), 2 * model.trianglesAtStart);
    EXPECT_EQ(model.attributes.Count(), model.triangles.Count());
}

TEST_F(RunTest, RatioHalfStopsAtTheFirstStepBelowTheTarget) {
    uint32_t s = AddShape(model);
    AppendGridWithHole(s, 25, 20, 0, 0, 0, 0);  // 1000 triangles
    Finish();
    ASSERT_EQ(model.trianglesAtStart, 1000u);
    Recorder rec;
    rec.model = &model;
    ASSERT_TRUE(ReduceModel(model, Run(), 0.5f, rec.Callbacks()));
    EXPECT_LT(model.trianglesAlive, 500u);
    ASSERT_GE(rec.steps.size(), 2u);
    EXPECT_GE(rec.steps[rec.steps.size() - 2].second, 500u);
}

TEST_F(RunTest, OneTriangleModel) {
    uint32_t s = AddShape(model);
    AddTriangle(model, s, {0, 0, 0}, {100, 0, 0}, {0, 100, 0});
    Finish();
    Recorder rec;
    rec.model = &model;
    ASSERT_TRUE(ReduceModel(model, Run(), 1.0f, rec.Callbacks()));
    EXPECT_EQ(rec.buildCalls, 4);  // once with 0, then per candidate
    EXPECT_EQ(model.trianglesAlive, 0u);
    EXPECT_FALSE(model.triangles[0].AliveAt(model.currentStamp));
    EXPECT_EQ(rec.table.highest, 100);
}

TEST_F(RunTest, AllTrianglesDegenerateReportsWithoutDividingByZero) {
    uint32_t s = AddShape(model);
    AddTriangle(model, s, {0, 0, 0}, {0, 0, 0}, {100, 0, 0});
    Finish();
    Recorder rec;
    rec.model = &model;
    ASSERT_TRUE(ReduceModel(model, Run(), 1.0f, rec.Callbacks()));
    EXPECT_EQ(RemovedPercent(0, 0), 100u);
    EXPECT_EQ(rec.table.highest, 100);
}

TEST_F(RunTest, StopDuringScoringRecordsNothing) {
    uint32_t s = AddShape(model);
    AppendIcosphere(model, s, 3000, 1);
    Finish();
    Recorder rec;
    rec.model = &model;
    rec.stopBuildAfter = 3;
    EXPECT_FALSE(ReduceModel(model, Run(), 1.0f, rec.Callbacks()));
    EXPECT_EQ(gEngineState.code, 0);
    EXPECT_EQ(rec.reduceCalls, 0);
    EXPECT_EQ(rec.table.highest, -1);
    EXPECT_EQ(Run().candidates.items, nullptr);
}

TEST_F(RunTest, EqualKeysGoInDescendingPointOrder) {
    uint32_t s = AddShape(model);
    // Points that only dead triangles touch all score 0.
    for (int16_t i = 0; i < 5; ++i)
        AddTriangle(model, s, {static_cast<int16_t>(100 * i), 0, 0},
                    {static_cast<int16_t>(100 * i), 0, 0}, {static_cast<int16_t>(100 * i), 50, 0});
    Finish();
    Recorder rec;
    rec.model = &model;
    ASSERT_TRUE(ReduceModel(model, Run(), 1.0f, rec.Callbacks()));
    uint32_t n = model.points.Count();
    ASSERT_EQ(n, 10u);
    for (uint32_t p = 0; p < n; ++p)
        EXPECT_EQ(model.points[p].death, kStampFirstRemoval + (n - p)) << p;
}

// Three parts apart from each other: two bumpy sheets side by side, A on
// the right and B, and part C, two noisy balls that touch at one point,
// which no filling can mend (non-manifold) and which goes last of C's. C
// lies at lower x than A, so its points have the lower indices. Fixation
// goes on A; for each fixation the run goes to the end and A's live points
// are counted at every recorded level. (Where parts share points, a filling
// at their border can give one part's area to the other, and the counts at
// the last levels are not bound to follow the fixation.)
TEST_F(RunTest, AHigherFixationKeepsAtLeastAsManyPointsAtEveryLevel) {
    const float fixations[] = {0, 0.5f, 0.9f, 1.0f};
    constexpr size_t kCases = std::size(fixations);
    std::vector<uint32_t> pointsOfA[kCases];
    uint32_t a = 0, c = 0;
    for (size_t f = 0; f < kCases; ++f) {
        SCOPED_TRACE(testing::Message() << "fixation " << fixations[f]);
        std::vector<Triangle> records[2];
        for (int32_t helpers : {0, 3}) {
            pool.Empty();
            a = AddShape(model);
            const uint32_t b = AddShape(model);
            c = AddShape(model);
            constexpr int kW = 16, kH = 12, kStep = 100;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    const bool right = x >= kW / 2;
                    auto v = [right](int vx, int vy) {
                        return Pos{static_cast<int16_t>(vx * kStep + (right ? kStep : 0)),
                                   static_cast<int16_t>(vy * kStep),
                                   static_cast<int16_t>(((vx * 7 + vy * 13) % 5) * 10)};
                    };
                    const uint32_t shape = right ? a : b;
                    AddTriangle(model, shape, v(x, y), v(x + 1, y), v(x + 1, y + 1));
                    AddTriangle(model, shape, v(x, y), v(x + 1, y + 1), v(x, y + 1));
                }
            // The balls: the second is moved so that its leftmost corner lies
            // on the first one's rightmost.
            const uint32_t first = model.triangles.Count();
            AppendNoisySphere(c, 600, 2);
            const uint32_t second = model.triangles.Count();
            AppendNoisySphere(c, 600, 2);
            auto extreme = [&](uint32_t from, uint32_t to, int sign) {
                Pos best{};
                bool any = false;
                for (uint32_t i = from; i < to; ++i)
                    for (int k = 0; k < 3; ++k) {
                        const int16_t* q = &model.triangles[i].pos[3 * k];
                        if (!any || sign * q[0] > sign * best[0]) best = {q[0], q[1], q[2]};
                        any = true;
                    }
                return best;
            };
            const Pos right = extreme(first, second, 1);
            const Pos left = extreme(second, model.triangles.Count(), -1);
            for (uint32_t i = first; i < model.triangles.Count(); ++i)
                for (int k = 0; k < 3; ++k)
                    for (int axis = 0; axis < 3; ++axis) {
                        int16_t& q = model.triangles[i].pos[3 * k + axis];
                        const int shift = i < second ? 0 : right[axis] - left[axis];
                        q = static_cast<int16_t>(q + shift - (axis == 0 ? 3000 : 0));
                    }
            Finish();
            model.shapes[a].fixation = fixations[f];
            Work().settings.scoringHelpers = helpers;
            Recorder rec;
            rec.model = &model;
            ASSERT_TRUE(ReduceModel(model, Run(), 1.0f, rec.Callbacks()));
            model.triangles.ForEach(
                [&](uint32_t, const Triangle& t) { records[helpers ? 1 : 0].push_back(t); });
            if (helpers) continue;

            const uint32_t loaded =
                CountShapePoints(model, static_cast<int32_t>(a), 0, kStampLoaded);
            for (int p = 0; p <= rec.table.highest; ++p)
                pointsOfA[f].push_back(CountShapePoints(model, static_cast<int32_t>(a), 0,
                                                        FindLevel(rec.table, uint32_t(p))->stamp));
            EXPECT_LT(pointsOfA[f].back(), loaded) << "the run went to the end";
            if (fixations[f] < 1) continue;
            // Fully fixed, A loses no point before every other point that
            // could go has gone: when A's first point goes, the balls (which
            // A's removals cannot change) are already as far reduced as they
            // ever get, the point they share too.
            auto trianglesOfC = [&](uint32_t stamp) {
                uint32_t n = 0;
                model.triangles.ForEach(
                    [&](uint32_t, const Triangle& t) { n += t.AliveAt(stamp) && t.Shape() == c; });
                return n;
            };
            const auto& steps = rec.steps;
            for (const auto& [stamp, live] : steps) {
                if (CountShapePoints(model, static_cast<int32_t>(a), 0, stamp) == loaded) continue;
                EXPECT_EQ(trianglesOfC(stamp), trianglesOfC(model.currentStamp)) << stamp;
                break;
            }
        }
        // Whatever the number of scoring threads, the same records.
        ASSERT_EQ(records[0].size(), records[1].size());
        for (size_t i = 0; i < records[0].size(); ++i)
            ASSERT_EQ(std::memcmp(&records[0][i], &records[1][i], sizeof(Triangle)), 0)
                << "triangle " << i;
    }
    for (size_t f = 1; f < kCases; ++f) {
        SCOPED_TRACE(testing::Message() << fixations[f] << " against " << fixations[f - 1]);
        const size_t levels = std::min(pointsOfA[f].size(), pointsOfA[f - 1].size());
        ASSERT_GE(levels, 90u);
        for (size_t p = 0; p < levels; ++p)
            EXPECT_GE(pointsOfA[f][p], pointsOfA[f - 1][p]) << p << " %";
    }
}

// The desktop program shows recorded levels while the worker keeps removing
// points; showing a level takes the model's level lock.
TEST_F(RunTest, LevelsCanBeListedWhileTheRunGoesOn) {
    uint32_t s = AddShape(model, 1.0f);
    AppendNoisySphere(s, 20000, 3);
    Finish();
    Recorder rec;
    rec.model = &model;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        EXPECT_TRUE(ReduceModel(model, Run(), 1.0f, rec.Callbacks()));
        done = true;
    });
    int listed = 0;
    while (!done) {
        {
            std::lock_guard<std::mutex> lock(model.levelLock);
            if (rec.table.highest >= 0) {
                uint32_t p = static_cast<uint32_t>(listed % (rec.table.highest + 1));
                const LevelEntry* e = FindLevel(rec.table, p);
                ASSERT_TRUE(ListShapeTriangles(model, e->stamp));
                ASSERT_EQ(model.shapeTriangles.Count(), e->triangles);
                ++listed;
            }
        }
        std::this_thread::yield();
    }
    worker.join();
    EXPECT_GT(listed, 0);
}

// The method comes to a run in its settings, filled from the engine state by
// the caller; the run itself never reads the engine state's method.
TEST_F(RunTest, TheRunTakesItsMethodFromItsSettings) {
    for (ReductionMethod method : {kMethodFast, kMethodAdvanced}) {
        gEngineState.reductionMethod = method;
        gEngineState.methodFixedByFile = 1;
        const ReductionSettings s = ReductionSettingsFrom(gEngineState);
        EXPECT_EQ(s.method, method);
        EXPECT_DOUBLE_EQ(s.costExponent, 0.35);
        EXPECT_TRUE(s.recreatedRibsFlip);
        EXPECT_EQ(s.scoringHelpers, ReductionSettings::kHelpersPerMachine);
    }

    // Each case: the method of the settings and the one the engine state
    // holds while the run goes on.
    const std::pair<ReductionMethod, ReductionMethod> cases[] = {
        {kMethodAdvanced, kMethodAdvanced},
        {kMethodAdvanced, kMethodFast},
        {kMethodFast, kMethodAdvanced},
    };
    std::vector<Triangle> records[3];
    for (int i = 0; i < 3; ++i) {
        pool.Empty();
        uint32_t s = AddShape(model, 1.0f);
        AppendNoisySphere(s, 20000, 2);
        Finish();
        Work().settings.method = cases[i].first;
        gEngineState.reductionMethod = cases[i].second;
        Recorder rec;
        rec.model = &model;
        ASSERT_TRUE(ReduceModel(model, Run(), 1.0f, rec.Callbacks()));
        model.triangles.ForEach([&](uint32_t, const Triangle& t) { records[i].push_back(t); });
    }
    gEngineState.reductionMethod = kMethodAdvanced;
    auto same = [](const std::vector<Triangle>& a, const std::vector<Triangle>& b) {
        return a.size() == b.size() &&
               std::memcmp(a.data(), b.data(), a.size() * sizeof(Triangle)) == 0;
    };
    EXPECT_TRUE(same(records[0], records[1])) << "the engine state's method is not read";
    EXPECT_FALSE(same(records[0], records[2])) << "the settings' method is";
}

}  // namespace
}  // namespace mevix::test
