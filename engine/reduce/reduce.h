// The greedy reduction: scoring a point, planning the filling of its hole,
// removing it at a new stamp, and the run that repeats this.
#pragma once

#include <cstdint>

#include "engine/model/model.h"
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
// Full scoring of one point at the current stamp. Leaves the fan and the plan
// in the work arrays for the caller. Reads the model only, so threads with
// work arrays of their own may score points of one model side by side.
bool ScorePoint(Model& m, FanWork& w, uint32_t point, float* key);
// ScorePoint without the key: the fan and the plan its removal would carry
// out, for a removal whose key is known already.
bool PlanRemoval(Model& m, FanWork& w, uint32_t point);
// Empties the fan and hole-filling work arrays between points.
void EmptyFanWork(FanWork& w);

// The same on the model's own work arrays.
inline bool TriangulateFan(Model& m) {
    return TriangulateFan(m, m.work);
}
inline double FanCost(Model& m) {
    return FanCost(m, m.work);
}
inline bool OptimiseFan(Model& m) {
    return OptimiseFan(m, m.work);
}
inline bool ScorePoint(Model& m, uint32_t point, float* key) {
    return ScorePoint(m, m.work, point, key);
}
inline bool PlanRemoval(Model& m, uint32_t point) {
    return PlanRemoval(m, m.work, point);
}
inline void EmptyFanWork(Model& m) {
    EmptyFanWork(m.work);
}

class ScoringHelper;

// Removes one point at the current stamp and fills its hole; the stamp moves
// on by one. True, doing nothing, when the point is no longer alive. A
// helper, when given, scores half of the neighbours' new versions.
bool RemovePoint(Model& m, uint32_t point, ScoringHelper* helper = nullptr);

// Progress of a run; both return false to ask the run to stop.
struct ReduceCallbacks {
    void* context;
    bool (*buildProgress)(void* context, double fraction);
    bool (*reduceProgress)(void* context, double fraction, uint32_t stamp);
};

// Scores every point, then removes the best candidate until the heap runs
// empty or `ratio` of the triangles are gone. True when it ran to its end,
// false when stopped or failed (failures leave a message).
bool ReduceModel(Model& m, float ratio, const ReduceCallbacks& callbacks);

// Reserves the work arrays of a run at their starting sizes (each only once).
bool ReserveReductionArrays(Model& m);
// The same for one set of fan work arrays.
bool ReserveFanWork(FanWork& w);
// Releases the candidate heap and gives back the committed pages of the
// other work arrays, keeping their reservations.
void ReleaseReductionArrays(Model& m);

// The share-of-removed-triangles percentage for a live count: (T0 - T) * 100
// / T0, rounded down; 100 when the original level has no live triangle.
uint32_t RemovedPercent(uint32_t originalTriangles, uint32_t liveTriangles);

}  // namespace mevix
