// The frame's phases without a window: which commands each phase allows,
// the ratio rules, the texts; and the reduction worker with its stop.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "app/core/phases.h"
#include "app/core/reduction_job.h"
#include "engine/document/mesh.h"
#include "engine/io/parser_context.h"
#include "engine/memory/messages.h"
#include "engine/model/model.h"
#include "tests/support/mesh_gen.h"

namespace mevix::test {
namespace {

// The enabled slots as a string of 33 characters, 'x' for enabled.
std::string Enabled(const ReductionPhases& p) {
    std::string s;
    // Characters follow slot order, so the position of an 'x' in the string is the number of the
    // slot it stands for.
    for (const CommandState& c : p.states) s += c.enabled ? 'x' : '.';
    return s;
}

// One ReductionPhases object goes through the whole table, so each row starts from the state the
// row before left behind. A step added or moved changes what the later rows must expect.
TEST(PhasesTest, EachTransitionLeavesItsCommandStates) {
    ReductionPhases p;
    struct Step {
        const char* name;
        void (*act)(ReductionPhases&);
        ReductionPhase phase;
        const char* enabled;  // slots 0..32
    };
    //                                      0         1         2         3
    //                                      012345678901234567890123456789012
    const Step steps[] = {
        {"empty", [](ReductionPhases& q) { q.ResetToEmpty(); }, ReductionPhase::kEmpty,
         "x.x.............................x"},
        {"loaded", [](ReductionPhases& q) { q.EnterLoaded(12); }, ReductionPhase::kLoaded,
         "xxxxxxxxxxxxxxxxx...............x"},
        {"start", [](ReductionPhases& q) { EXPECT_TRUE(q.Start()); }, ReductionPhase::kInitializing,
         "....xxxxxxxxxxxxxx..............x"},
        {"first reduce report",
         [](ReductionPhases& q) {
             // A report of 0 already enables slots 30 and 31, while the ratio slots 18 to 29 stay
             // off until a percentage reaches them. At 37 in the next step, slots 18, 19 and 20
             // (10, 20 and 30 %) come on.
             q.ReduceStarted();
             q.ReduceProgress(0);
         },
         ReductionPhase::kReducing, "....xxxxxxxxxxxxxx............xxx"},
        {"37 % reached", [](ReductionPhases& q) { EXPECT_TRUE(q.ReduceProgress(37)); },
         ReductionPhase::kReducing, "....xxxxxxxxxxxxxxxxx.........xxx"},
        {"stop", [](ReductionPhases& q) { EXPECT_TRUE(q.Stop()); }, ReductionPhase::kStopping,
         "....xxxxxxxxxxxxxxxxx.........xxx"},
        {"finished", [](ReductionPhases& q) { q.ReductionEnded(); }, ReductionPhase::kFinished,
         "xxxxxxxxxxxxxxxx..xxx.........xxx"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act(p);
        EXPECT_EQ(p.phase, s.phase);
        EXPECT_EQ(Enabled(p), s.enabled);
    }
    // Stop was checked while stopping and is not once finished; a model is
    // reduced once per load.
    EXPECT_FALSE(p.states[kSlotStop].checked);
    EXPECT_FALSE(p.Start());
    // The end of the run keeps the highest percentage reached as the limit, here the 37 reported
    // before the stop.
    EXPECT_EQ(p.spinMaximum, 37u);
    p.EnterLoaded(12);
    EXPECT_TRUE(p.Start());
    EXPECT_FALSE(p.Start());
}

// A file read without a fault may hold no triangle: loaded, it has nothing
// to reduce, and a later load with triangles may start again.
TEST(PhasesTest, AModelWithoutTrianglesCannotBeStarted) {
    ReductionPhases p;
    p.EnterLoaded(0);
    EXPECT_EQ(p.phase, ReductionPhase::kLoaded);
    EXPECT_FALSE(p.states[kSlotStart].enabled);
    EXPECT_FALSE(p.Start());
    // A refused start must leave the phase as it was, not halfway into initialising.
    EXPECT_EQ(p.phase, ReductionPhase::kLoaded);
    p.EnterLoaded(1);
    EXPECT_TRUE(p.states[kSlotStart].enabled);
    EXPECT_TRUE(p.Start());
}

TEST(PhasesTest, StoppingWhileWeightsInitialiseLeavesNoRatio) {
    ReductionPhases p;
    p.EnterLoaded(12);
    ASSERT_TRUE(p.Start());
    // This 40 is progress of the preparation, not of the reduction. If it were taken for a
    // reduction percentage, the slots for 10 to 40 % would come on below.
    p.PrepareProgress(40);
    ASSERT_TRUE(p.Stop());
    EXPECT_TRUE(p.states[kSlotStop].checked);
    EXPECT_FALSE(p.Stop());  // once
    p.ReductionEnded();
    EXPECT_FALSE(p.states[kSlotRatioText].enabled);
    EXPECT_FALSE(p.states[kSlotRatioText].checked);
    EXPECT_FALSE(p.states[kSlotSpin].enabled);
    for (uint32_t s = kSlotFirstRatio; s <= kSlotLastRatio; ++s) EXPECT_FALSE(p.states[s].enabled);
}

TEST(PhasesTest, RatiosFollowThePercentageReached) {
    // The cases sit on both sides of the limits: 9 is below the first ratio and enables nothing,
    // 10 enables slot 18. 74 stops at slot 24 (70 %) and 75 adds slot 25. At 100 the spin limit is
    // held at 99, and the last ratio slot, 29, stands for 95 %.
    const struct {
        uint32_t achieved, spin;
        uint32_t highestSlot;  // the last ratio slot enabled, 0 for none
    } cases[] = {{0, 0, 0},    {9, 9, 0},    {10, 10, 18}, {37, 37, 20},
                 {74, 74, 24}, {75, 75, 25}, {100, 99, 29}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.achieved);
        // Each case needs a new object, because the slots enabled by an earlier, higher percentage
        // would otherwise hide a missing or extra one.
        ReductionPhases p;
        p.EnterLoaded(12);
        p.Start();
        p.ReduceStarted();
        p.ReduceProgress(0);
        p.ReduceProgress(c.achieved);
        EXPECT_EQ(p.spinMaximum, c.spin);
        for (uint32_t s = kSlotFirstRatio; s <= kSlotLastRatio; ++s)
            EXPECT_EQ(p.states[s].enabled, c.highestSlot != 0 && s <= c.highestSlot) << s;
    }
    // Slots and percentages both ways.
    const uint32_t ratios[] = {10, 20, 30, 40, 50, 60, 70, 75, 80, 85, 90, 95};
    // The ratios go up by 10 as far as 70 and by 5 from there, so one step formula cannot cover
    // them. 75 has index 7 and so slot 18 + 7 = 25.
    for (uint32_t i = 0; i < 12; ++i) {
        EXPECT_EQ(RatioOfSlot(kSlotFirstRatio + i), ratios[i]);
        EXPECT_EQ(SlotOfRatio(ratios[i]), kSlotFirstRatio + i);
    }
    // Only an exact ratio has a slot: 37 and 65 are not rounded to a neighbour, and 0 and 100 have
    // none.
    for (uint32_t odd : {0u, 5u, 37u, 65u, 99u, 100u})
        EXPECT_EQ(SlotOfRatio(odd), kNoCommandSlot) << odd;
}

TEST(PhasesTest, ChoosingARatioShowsTheReducedModel) {
    ReductionPhases p;
    p.EnterLoaded(12);
    p.Start();
    p.ReduceStarted();
    p.ReduceProgress(60);
    // Progress alone does not switch the view: the original stays selected at 60 % until a ratio
    // is chosen.
    EXPECT_EQ(p.modelChoice.selected, uint32_t{kSlotOriginal});
    // The result tells whether the choice changed anything. 50 can be chosen while the reduction
    // is still going on, as 60 has been reached.
    EXPECT_TRUE(p.ChooseRatio(50));
    EXPECT_EQ(p.modelChoice.selected, uint32_t{kSlotReduced});
    EXPECT_TRUE(p.states[kSlotReduced].checked);
    EXPECT_FALSE(p.states[kSlotOriginal].checked);
    EXPECT_FALSE(p.ChooseRatio(50));  // shown already
    EXPECT_EQ(p.displayedRatio, 50u);
}

TEST(PhasesTest, TitlesAndCounts) {
    ReductionPhases p;
    // With an empty name the program's name comes first; with a model name it comes last.
    EXPECT_EQ(p.Title(""), "Mevix - Untitled");
    p.EnterLoaded(12);
    EXPECT_EQ(p.Title("bunny"), "bunny - Mevix");
    p.Start();
    p.PrepareProgress(12);
    // The percentage in front belongs to the stage under way, so it goes from 12 in the
    // preparation to 33 in the reduction, and it disappears when the run ends.
    EXPECT_EQ(p.Title("bunny"), "12% bunny - Mevix");
    EXPECT_STREQ(p.PhaseText(), kInitializeText);
    p.ReduceStarted();
    p.ReduceProgress(33);
    EXPECT_EQ(p.Title("bunny"), "33% bunny - Mevix");
    EXPECT_STREQ(p.PhaseText(), kReducingText);
    p.ReductionEnded();
    EXPECT_EQ(p.Title("bunny"), "bunny - Mevix");
    EXPECT_STREQ(p.PhaseText(), kIdleText);

    const struct {
        uint64_t n;
        const char* text;
    } counts[] = {
        {0, "0"}, {123, "123"}, {1000, "1,000"}, {1234567, "1,234,567"}, {999999, "999,999"}};
    for (const auto& c : counts) EXPECT_EQ(FormatCount(c.n), c.text);
}

// What the window would receive, in order, from the worker thread.
class RecordingSink : public ProgressSink {
public:
    void PrepareProgress(uint32_t p) override { Add("prepare", p); }
    void ReduceStarted() override { Add("start", 0); }
    void ReduceProgress(uint32_t a) override { Add("reduce", a); }
    void Ended(bool ok, const std::string& message) override {
        Add(ok ? "ended" : "stopped", 0);
        // The message must be empty for a stopped run too: a stop by request is not reported as an
        // error.
        EXPECT_TRUE(message.empty()) << message;
    }
    // Returns a copy made under the lock, so a test can go through the events without holding the
    // mutex.
    std::vector<std::pair<std::string, uint32_t>> Events() {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }

private:
    void Add(const char* what, uint32_t value) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.emplace_back(what, value);
    }
    std::mutex mutex_;
    std::vector<std::pair<std::string, uint32_t>> events_;
};

class ReductionJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The engine state is global and outlives each test, so it is set up anew before the model
        // is loaded.
        InitEngineState(gEngineState);
        mesh = MakeNoisySphere(4, 0.02f, 3);  // 5,120 triangles
        MeshInput in;
        // The input only points into the mesh's arrays, so they must stay unchanged until LoadMesh
        // has returned.
        in.positions = mesh.positions.data();
        in.vertexCount = uint32_t(mesh.VertexCount());
        in.indices = mesh.indices.data();
        in.triangleCount = uint32_t(mesh.TriangleCount());
        ASSERT_TRUE(LoadMesh(parser, model, in, nullptr));
    }
    // The pool is declared first because the model, the parser and the render state are built on
    // it; members are destroyed in reverse order, so it also goes last.
    TagPool pool;
    Model model{pool};
    ParserContext parser{pool};
    RenderState render{pool};
    Mesh mesh;
};

TEST_F(ReductionJobTest, ProgressArrivesInOrderAndTheTableIsComplete) {
    RecordingSink sink;
    ReductionJob job;
    ASSERT_TRUE(job.Start(model, render, ReductionSettings{}, 1.0f, sink));
    // The worker may have ended already when this runs, so the second start has to be refused
    // until the job is joined, not just while the thread is busy.
    EXPECT_FALSE(job.Start(model, render, ReductionSettings{}, 1.0f, sink));
    // After the join no other thread touches the events or render.levels, so the level lookups
    // below need no lock.
    job.Join();
    const auto events = sink.Events();
    // The shortest complete run gives four events: a prepare, the start, a reduce and the end.
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events.front(), std::make_pair(std::string("prepare"), 0u));
    EXPECT_EQ(events.back().first, "ended");
    uint32_t last = 0;
    bool started = false;
    for (const auto& [what, value] : events) {
        if (what == "start") {
            EXPECT_FALSE(started);
            started = true;
            // Percentages count from 0 again in the second stage, so the last preparation value
            // must not be compared with the first reduce value.
            last = 0;
        } else if (what == "prepare") {
            EXPECT_FALSE(started);
            EXPECT_GE(value, last);
            last = value;
        } else if (what == "reduce") {
            EXPECT_TRUE(started);
            // Equal values are accepted, as the same percentage may be reported twice; only a step
            // back is an error.
            EXPECT_GE(value, last);
            last = value;
            // Each reported percentage has its level.
            EXPECT_NE(FindLevel(render.levels, value), nullptr) << value;
        }
    }
    EXPECT_GE(last, 90u);
}

// A stop ends the run at the next report, and the job leaves no thread
// behind, even when it is destroyed while running.
TEST_F(ReductionJobTest, StopEndsTheRunAndLeavesNoThread) {
    RecordingSink sink;
    {
        ReductionJob job;
        ASSERT_TRUE(job.Start(model, render, ReductionSettings{}, 1.0f, sink));
        // The request comes straight after the start, so it may arrive in either stage. The checks
        // below therefore hold for a stop at any point.
        job.RequestStop();
        job.Join();
        EXPECT_FALSE(job.Joinable());
    }
    EXPECT_EQ(sink.Events().back().first, "stopped");
    // The bound is one above the loaded count because the run may stop before it removes a single
    // triangle.
    EXPECT_LT(model.trianglesAlive, uint32_t(mesh.TriangleCount()) + 1);
    {
        // The sink outlives the job, which reports to it until it ends.
        RecordingSink other;
        ReductionJob job;
        ASSERT_TRUE(job.Start(model, render, ReductionSettings{}, 1.0f, other));
    }  // destroyed while it may still run: stopped and joined
}

}  // namespace
}  // namespace mevix::test
