// The removal key of one point: the negated cost of filling its hole, made
// worse for seams that the filling cannot respect and for fixed shapes.
// Keys are never positive; the largest is removed first.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/fan/vertex_fan.h"
#include "engine/memory/messages.h"
#include "engine/reduce/reduce.h"

namespace mevix {

namespace {

// A seam the filling cannot follow (one texture seam, or material seams not
// split) tears colours or texture apart, which shows more than the same
// error of the surface: its cost counts ten times.
constexpr float kSeamCostFactor = 10.0f;
// And at least this much, far above the cost of the removals that make the
// usual levels, so seam points go after the ordinary ones; the factor keeps
// their order among themselves.
constexpr float kSeamCostFloor = -10000.0f;

}  // namespace

void EmptyFanWork(FanWork& w) {
    w.fanTriangles.count = 0;
    w.fanEdges.count = 0;
    w.fanNeighbours.count = 0;
    w.fanPoints.count = 0;
    w.fanCoords.count = 0;
    w.ring.count = 0;
    w.earHeap.count = 0;
    w.planned.count = 0;
}

namespace {

bool Plan(Model& m, FanWork& w, uint32_t point, PlannedErrors* errors) {
    w.planTurnsOver = false;
    if (!GatherFan(m, w, point, m.currentStamp)) return false;
    if (w.fanNeighbours.Count() < 2) return true;
    ClassifyFan(m, w);
    if (!CloseBoundary(w) || !SplitAtSeam(w) || !TriangulateFan(m, w)) return false;

    const FanSummary& s = w.fan.summary;
    bool manifold = (s.flags & kFanManifold) != 0;
    if (w.settings.method == kMethodAdvanced && manifold && s.textureSeams == 0 &&
        s.materialSeams == 0) {
        if (!OptimiseFan(m, w, errors)) return false;
    }
    w.planTurnsOver = PlanTurnsOver(w);
    return true;
}

}  // namespace

bool PlanRemoval(Model& m, FanWork& w, uint32_t point) {
    return Plan(m, w, point, nullptr);
}

bool ScorePoint(Model& m, FanWork& w, uint32_t point, float* key) {
    *key = 0;
    // The flips leave the plane errors of the planned triangles for the cost.
    PlannedErrors errors;
    if (!Plan(m, w, point, &errors)) return false;
    if (w.fanNeighbours.Count() < 2) return true;

    const FanSummary& s = w.fan.summary;
    bool manifold = (s.flags & kFanManifold) != 0;
    float k = manifold ? static_cast<float>(-FanCost(m, w, &errors)) : -FLT_MAX;
    if ((s.textureSeams != 0 || s.materialSeams != 0) && !(s.flags & kFanSplitDone)) {
        // In single precision on purpose: the most negative float overflows to
        // minus infinity and so stays behind every finite key.
        k = std::min(k * kSeamCostFactor, kSeamCostFloor);
    }

    uint32_t shape = m.triangles[w.fanTriangles[0]].Shape();
    float t = shape < m.shapes.Count() ? m.shapes[shape].fixation : 0.0f;
    if (t >= 1.0f) {
        k = -FLT_MAX;
    } else if (k != 0 && k != -FLT_MAX) {
        // The fourth power: the error is a length to the fourth, so a shape
        // fixed by t weighs as if it were 1 / (1 - t) times larger.
        double f = 1.0 / (1.0 - t);
        k = static_cast<float>(k * (f * f * f * f));
    }
    *key = k;
    return true;
}

}  // namespace mevix
