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

// The fixation a point's removal answers to: the largest of the shapes of
// its live triangles, so that a point on the border of a fixed and an
// unfixed part counts as fixed (its removal would change the fixed part's
// triangles too).
float FanFixation(const Model& m, const FanWork& w) {
    const uint32_t shapeCount = m.shapes.Count();
    float t = 0;
    for (uint32_t f = 0; f < w.fanTriangles.Count(); ++f) {
        const uint32_t shape = m.triangles[w.fanTriangles[f]].Shape();
        if (shape < shapeCount) t = std::max(t, m.shapes[shape].fixation);
    }
    return t;
}

// A key made worse by a fixation t below 1, by about (1 / (1 - t))^4: the
// error is a length to the fourth, so a shape fixed by t weighs as if it were
// 1 / (1 - t) times larger. The factor is a whole power of two, so the
// product is exact: the part's points keep their order among themselves
// whatever the fixation (a rounded product could make two keys equal and
// let the point index decide), and a higher fixation only moves all of them
// later against the other parts' points.
//
// A removal that costs nothing costs nothing at any scale, and its ties with
// the free removals of other parts would be broken by point index, which
// follows the order in which versions were made, so a fixed part's free
// points could go earlier at a higher fixation. They are given the least
// cost there is, scaled alike: after every free point of a less fixed part,
// still before every other point of their own.
float ScaleForFixation(float k, float t) {
    if (!(t > 0)) return k;
    const int exponent =
        static_cast<int>(std::round(-4.0 * std::log2(1.0 - static_cast<double>(t))));
    if (exponent <= 0) return k;
    const double cost = k != 0 ? static_cast<double>(k) : -static_cast<double>(FLT_TRUE_MIN);
    const double scaled = std::ldexp(cost, exponent);
    return static_cast<float>(std::max(scaled, -static_cast<double>(FLT_MAX)));
}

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
    w.fixedPart = false;
    w.unfillable = false;
    // The flips leave the plane errors of the planned triangles for the cost.
    PlannedErrors errors;
    if (!Plan(m, w, point, &errors)) return false;
    if (w.fanNeighbours.Count() < 2) return true;

    const FanSummary& s = w.fan.summary;
    bool manifold = (s.flags & kFanManifold) != 0;
    const bool seam = (s.textureSeams != 0 || s.materialSeams != 0) && !(s.flags & kFanSplitDone);
    float k;
    if (manifold) {
        k = static_cast<float>(-FanCost(m, w, &errors));
        if (seam) k = std::min(k * kSeamCostFactor, kSeamCostFloor);
    } else {
        // Nothing fills its hole: it goes after every point whose hole can
        // be filled (the candidate says so), and among such points the less
        // fixed first, then those without a seam.
        w.unfillable = true;
        k = seam ? -2.0f : -1.0f;
    }

    const float t = FanFixation(m, w);
    if (t >= 1.0f) {
        // Ordered after every point of the others by the candidate, and
        // among the fixed points by its key, so that a fixed part, once its
        // turn comes, still loses its cheapest points first.
        w.fixedPart = true;
    } else {
        k = ScaleForFixation(k, t);
    }
    *key = k;
    return true;
}

}  // namespace mevix
