// The reduction run: score every point, then remove the best candidate again
// and again. Each removal moves the stamp on by one, so every stamp reached is
// a level of detail.
//
// Another thread may show recorded levels while the run goes on: each scoring
// or removal step and the progress callback after it run under the model's
// level lock, and showing a level takes the same lock. Callbacks therefore
// must not wait for the thread that shows levels.
//
// The run's own work (heap, arrays, helper threads) is in the ReductionRun;
// the model only gains the records of the levels.
#include <algorithm>
#include <memory>
#include <mutex>

#include "engine/memory/messages.h"
#include "engine/optimise/normals.h"
#include "engine/reduce/candidate_heap.h"
#include "engine/reduce/helper_tuner.h"
#include "engine/reduce/reduce.h"
#include "engine/reduce/score_range.h"

namespace mevix {

namespace {

template <typename A>
bool ReserveOnce(A& array, uint64_t count) {
    if (array.items) return true;
    return array.Reserve(static_cast<uint32_t>(std::min<uint64_t>(count, A::kMaxCount)));
}

bool Run(Model& m, ReductionRun& run, float ratio, const ReduceCallbacks& cb) {
    if (!ReserveReductionArrays(m, run)) return false;

    // T: every triangle not dead at the loaded stamp. The helper threads
    // below read the triangles' flags while normals clear the mark bit they
    // may set; a mark left over from elsewhere would make that clearing a
    // write into triangles the other thread reads, so none is left.
    uint32_t live = 0;
    {
        std::lock_guard<std::mutex> lock(m.levelLock);
        m.triangles.ForEach([&](uint32_t, Triangle& t) {
            live += t.death > m.currentStamp;
            t.flags &= ~kTriGrouped;
        });
        m.trianglesAlive = live;
        m.currentStamp = kStampOriginal;
    }
    const uint32_t target = static_cast<uint32_t>(static_cast<double>(live) * (1.0 - ratio) + 0.5);
    const double p0 = m.pointsAlive ? m.pointsAlive : 1;

    // Helper threads share the scoring of every range of points.
    std::unique_ptr<ScoringHelpers>& helpers = run.helpers;
    if (!helpers) {
        const int32_t wanted = run.work.settings.scoringHelpers;
        helpers = ScoringHelpers::Start(wanted < 0 ? ScoringHelpers::DefaultCount()
                                                   : static_cast<uint32_t>(wanted));
    }
    for (uint32_t i = 0; helpers && i < helpers->Count(); ++i) {
        helpers->Work(i).settings = run.work.settings;
        if (!ReserveFanWork(helpers->Work(i))) helpers.reset();
    }
    CandidateHeap& candidates = run.candidates;

    if (!cb.buildProgress(cb.context, 0.0)) return false;
    const uint32_t pointCount = m.points.Count();
    constexpr uint32_t kRange = ScoringHelpers::kMaxRange;
    float keys[kRange];
    uint8_t scored[kRange];
    for (uint32_t first = 0; first < pointCount; first += kRange) {
        std::lock_guard<std::mutex> lock(m.levelLock);
        const uint32_t n = std::min(kRange, pointCount - first);
        if (!ScoreRange(m, run.work, helpers.get(), first, n, false, keys, scored)) return false;
        for (uint32_t i = 0; i < n; ++i) {
            Candidate c;
            if (!MakeCandidate(scored[i], keys[i], first + i, &c)) continue;
            if (!candidates.PushBack(c)) return false;
            if (!cb.buildProgress(cb.context, candidates.Count() / p0)) return false;
        }
    }
    MakeCandidateHeap(candidates);

    {
        std::lock_guard<std::mutex> lock(m.levelLock);
        m.currentStamp = kStampFirstRemoval;
        if (!cb.reduceProgress(cb.context, 0.0, m.currentStamp)) return false;
    }
    // How many helpers the removals count on is measured as the run goes.
    HelperTuner tuner(helpers ? helpers->Count() : 0);
    if (helpers) helpers->SetSmallRangeHelpers(tuner.Helpers());
    while (candidates.Count() > 0 && m.trianglesAlive >= target) {
        // The lock is let go after each step that moved the stamp; most pops
        // find a stale candidate and change nothing, so they are taken
        // together under one lock.
        std::lock_guard<std::mutex> lock(m.levelLock);
        const uint32_t stamp = m.currentStamp;
        do {
            Candidate c;
            if (!PopCandidate(candidates, &c)) return false;
            // Most candidates popped are stale and are done with after one
            // look at their point record; ask for the next one's record now.
            if (candidates.count > 0 && candidates[0].point < m.points.Count())
                __builtin_prefetch(&m.points[candidates[0].point]);
            if (!RemovePoint(m, run, c.point)) return false;
            double fraction = (m.currentStamp - kStampFirstRemoval) / p0;
            if (!cb.reduceProgress(cb.context, fraction, m.currentStamp)) return false;
        } while (m.currentStamp == stamp && candidates.Count() > 0);
        if (m.currentStamp != stamp && tuner.Removed() && helpers)
            helpers->SetSmallRangeHelpers(tuner.Helpers());
    }
    return true;
}

}  // namespace

uint32_t RemovedPercent(uint32_t originalTriangles, uint32_t liveTriangles) {
    if (originalTriangles == 0) return 100;
    if (liveTriangles >= originalTriangles) return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(originalTriangles - liveTriangles) * 100 /
                                 originalTriangles);
}

bool RecordRunLevel(LevelTable& table, uint32_t& last, const Model& m, double fraction,
                    uint32_t stamp) {
    const uint32_t percent =
        fraction == 0 ? 0 : RemovedPercent(m.trianglesAtStart, m.trianglesAlive);
    if (fraction != 0 && percent == last) return false;
    RecordLevel(table, percent, m.trianglesAlive, stamp);
    last = percent;
    return true;
}

bool ReserveFanWork(FanWork& w) {
    return ReserveOnce(w.ring, 65536) && ReserveOnce(w.earHeap, 4 * 65536) &&
           ReserveOnce(w.planned, 65536) && ReserveOnce(w.ribs, 8 * 65536) &&
           ReserveOnce(w.ribEnds, 6 * 65536) && ReserveOnce(w.ribHeap, 8 * 65536);
}

bool ReserveReductionArrays(const Model& m, ReductionRun& run) {
    // Starting sizes; address space is cheap, so the arrays that grow with
    // the model are reserved far beyond what a run is expected to use.
    uint64_t t = m.triangles.Count(), p = m.points.Count();
    return ReserveOnce(run.candidates, 4 * t + 4 * p + 65536) &&
           ReserveOnce(run.affectedPoints, 65536) && ReserveOnce(run.newCorners, 3 * 65536) &&
           ReserveFanWork(run.work);
}

void ReleaseReductionArrays(ReductionRun& run) {
    run.candidates.Clear();
    run.affectedPoints.Decommit();
    run.newCorners.Decommit();
    FanWork& w = run.work;
    w.ring.Decommit();
    w.earHeap.Decommit();
    w.planned.Decommit();
    w.ribs.Decommit();
    w.ribEnds.Decommit();
    w.ribHeap.Decommit();
    w.fanTriangles.Decommit();
    w.fanEdges.Decommit();
    w.fanNeighbours.Decommit();
    w.fanPoints.Decommit();
    w.fanCoords.Decommit();
}

ReductionSettings ReductionSettingsFrom(const EngineState& s) {
    ReductionSettings settings;
    settings.method = static_cast<ReductionMethod>(s.reductionMethod);
    return settings;
}

ReductionRun::ReductionRun(TagPool& pool, const ReductionSettings& settings)
    : candidates(pool), affectedPoints(pool), newCorners(pool), work(pool) {
    work.settings = settings;
}

// Out of line: the helpers' type is complete here.
ReductionRun::~ReductionRun() = default;

bool ReduceModel(Model& m, ReductionRun& run, float ratio, const ReduceCallbacks& callbacks) {
    bool ok = Run(m, run, ratio, callbacks);
    // The helper threads are not needed between runs.
    run.helpers.reset();
    std::lock_guard<std::mutex> lock(m.levelLock);
    ReleaseReductionArrays(run);
    return ok;
}

bool ReduceModel(Model& m, const ReductionSettings& settings, float ratio,
                 const ReduceCallbacks& callbacks) {
    ReductionRun run(m.pool, settings);
    return ReduceModel(m, run, ratio, callbacks);
}

}  // namespace mevix
