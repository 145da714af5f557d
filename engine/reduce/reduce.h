// engine/reduce: the greedy reduction. Scoring a point, planning the filling
// of its hole, removing it at a new stamp, and the run that repeats this; the
// run's work (candidate heap, work arrays, helper threads) lives in a
// ReductionRun apart from the model, which keeps only the levels it records.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/model/model.h"
#include "engine/reduce/candidate_heap.h"
#include "engine/reduce/fan_work.h"
#include "engine/reduce/level_table.h"

namespace mevix {

// Plans the triangles that fill the hole of a classified fan (ear clipping of
// its rim, in two rings when a seam chord splits it). Nothing for a
// non-manifold fan.
bool TriangulateFan(Model& m, FanWork& w);
// Error of the planned triangles; lower is better.
double FanCost(Model& m, FanWork& w);
// Improves the planned triangles by diagonal flips (Advanced method).
bool OptimiseFan(Model& m, FanWork& w);

// The plane error of each planned triangle, which the flips keep up to date:
// OptimiseFan can hand them on so that FanCost need not work them out again.
// Valid when count equals the number of planned triangles.
inline constexpr uint32_t kKnownErrors = 64;
struct PlannedErrors {
    uint32_t count = 0;
    double value[kKnownErrors];
};
bool OptimiseFan(Model& m, FanWork& w, PlannedErrors* errors);
double FanCost(Model& m, FanWork& w, const PlannedErrors* errors);
// Whether the planned filling would turn a face over, by what the fan shows:
// a planned triangle without area, facing against the old fan triangle it
// replaces, or folded against another planned triangle. Such a point is not
// a candidate while its fan stays as it is.
bool PlanTurnsOver(const FanWork& w);
// Whether a planned triangle would fold against the triangle outside the fan
// beyond one of its rim edges; looked up in the model, so left for the step
// that carries the plan out, which then skips the point.
bool PlanFoldsOutside(const Model& m, const FanWork& w);
// Full scoring of one point at the current stamp, by the method and cost
// exponent of w.settings. Leaves the fan and the plan
// in the work arrays for the caller. Reads the model only, so threads with
// work arrays of their own may score points of one model side by side.
bool ScorePoint(Model& m, FanWork& w, uint32_t point, float* key);
// ScorePoint without the key: the fan and the plan its removal would carry
// out, for a removal whose key is known already.
bool PlanRemoval(Model& m, FanWork& w, uint32_t point);
// Empties the fan and hole-filling work arrays between points.
void EmptyFanWork(FanWork& w);

class ScoringHelpers;

// What one reduction run needs beside the model: the candidate heap, the
// points and corners of the removal step, the work arrays of scoring and
// removing one point (with the settings), and the thread that scores beside
// the run's own. Nothing of it is needed once the run has ended; the levels
// it made are in the model.
//
// Its arrays own their tags in the pool, so a pool holds one run at a time
// (and, while it does, no other user of those tags: normals of a level, say).
struct ReductionRun {
    ReductionRun(TagPool& pool, const ReductionSettings& settings);
    ~ReductionRun();
    ReductionRun(const ReductionRun&) = delete;
    ReductionRun& operator=(const ReductionRun&) = delete;

    CandidateHeap candidates;
    TaggedArray<uint32_t, kTagAffectedPoints> affectedPoints;  // points a removal touches
    TaggedArray<NewCorner, kTagNewCorners> newCorners;         // corners of the new versions
    FanWork work;                                       // holds the settings
    // Share the scoring of every range of points; null on one hardware
    // thread or when the settings keep the run to one.
    std::unique_ptr<ScoringHelpers> helpers;
};

// Removes one point at the current stamp and fills its hole; the stamp moves
// on by one. True, doing nothing, when the point is no longer alive. The
// run's helpers, if it has any, share the scoring of the neighbours' new
// versions.
bool RemovePoint(Model& m, ReductionRun& run, uint32_t point);

// Progress of a run; both return false to ask the run to stop.
struct ReduceCallbacks {
    void* context;
    bool (*buildProgress)(void* context, double fraction);
    bool (*reduceProgress)(void* context, double fraction, uint32_t stamp);
};

// Scores every point, then removes the best candidate until the heap runs
// empty or `ratio` of the triangles are gone. True when it ran to its end,
// false when stopped or failed (failures leave a message). Each scoring or
// removal step and the progress callback after it run under the model's
// level lock.
bool ReduceModel(Model& m, ReductionRun& run, float ratio, const ReduceCallbacks& callbacks);
// The same with a run of its own on the model's pool, gone when it returns.
bool ReduceModel(Model& m, const ReductionSettings& settings, float ratio,
                 const ReduceCallbacks& callbacks);

// The settings of the user's choice in the engine state (the method; a file
// may have prescribed it), the others at their defaults. The callers that
// own that choice pass the result to the run.
ReductionSettings ReductionSettingsFrom(const EngineState& s);

// Reserves the work arrays of a run at their starting sizes for the model
// (each only once).
bool ReserveReductionArrays(const Model& m, ReductionRun& run);
// The same for one set of fan work arrays.
bool ReserveFanWork(FanWork& w);
// Releases the candidate heap and gives back the committed pages of the
// other work arrays, keeping their reservations.
void ReleaseReductionArrays(ReductionRun& run);

// What a caller's reduceProgress does with the level table, the window's way:
// at the run's first report (fraction 0) percentage 0, then the first stamp
// of every whole percentage of removed triangles. `last` is the percentage
// recorded last. True when this report recorded a level (its percentage is
// then in `last`).
bool RecordRunLevel(LevelTable& table, uint32_t& last, const Model& m, double fraction,
                    uint32_t stamp);

// The share-of-removed-triangles percentage for a live count: (T0 - T) * 100
// / T0, rounded down; 100 when the original level has no live triangle.
uint32_t RemovedPercent(uint32_t originalTriangles, uint32_t liveTriangles);

}  // namespace mevix
