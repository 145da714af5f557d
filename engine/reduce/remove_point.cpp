// One step of the reduction: the point dies at the next stamp, its triangles
// die with it, the planned triangles are born, and every neighbour gets a new
// point version whose corner run names the surviving and the new triangles.
// Nothing is edited in place except death stamps, corner point indices and
// corner normals that are still zero, so every earlier stamp stays a
// complete mesh.
#include <algorithm>
#include <cmath>

#include "engine/fan/vertex_fan.h"
#include "engine/memory/messages.h"
#include "engine/model/round_half_away.h"
#include "engine/optimise/normals.h"
#include "engine/reduce/candidate_heap.h"
#include "engine/reduce/reduce.h"
#include "engine/reduce/score_range.h"

namespace mevix {

namespace {

constexpr int kMaxTally = 10;

inline int16_t ToQuantized(double coord) {
    // Fan coordinates are positions / 100 and hold whole steps, so this only
    // undoes the division; rounding guards against representation error.
    double v = std::clamp(coord * 100.0, -32767.0, 32767.0);
    return static_cast<int16_t>(RoundHalfAway(v));
}

inline bool SamePos(const int16_t* a, const int16_t* b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// Builds the record of planned triangle k (everything but inheritance).
Triangle BuildPlanned(FanWork& w, const NewTriangle& p, int32_t defaultShape, uint32_t np,
                      uint32_t stamp) {
    Triangle t{};
    t.birth = stamp;
    t.death = kStampNever;
    int32_t shape = p.shapeOverride >= 0 ? p.shapeOverride : defaultShape;
    t.shapeAndByte = static_cast<uint32_t>(shape < 0 ? 0 : shape) << 8;
    for (int i = 0; i < 3; ++i) {
        const FanCoord& c = w.fanCoords[p.corners[i]];
        t.point[i] = static_cast<int32_t>(np + p.corners[i]);
        t.pos[3 * i + 0] = ToQuantized(c.x);
        t.pos[3 * i + 1] = ToQuantized(c.y);
        t.pos[3 * i + 2] = ToQuantized(c.z);
    }
    return t;
}

// Smoothing group and crease byte of a new triangle, from the old fan
// triangles it shares an edge (or failing that, a corner) with.
void InheritSmoothing(Model& m, FanWork& w, Triangle& n, uint32_t centre) {
    uint32_t groups[kMaxTally];
    uint32_t votes[kMaxTally];
    int tallied = 0;
    bool matched = false;
    uint32_t fanCount = w.fanTriangles.Count();
    for (uint32_t f = 0; f < fanCount; ++f) {
        const Triangle& t = m.triangles[w.fanTriangles[f]];
        if (t.flags & kTriCoincident) continue;
        const int16_t* others[3];
        int count = 0;
        for (int i = 0; i < 3; ++i)
            if (t.point[i] != static_cast<int32_t>(centre) && count < 3)
                others[count++] = t.pos + 3 * i;
        if (count != 2) continue;
        int shared = 0;
        for (int i = 0; i < 3; ++i)
            if (SamePos(n.pos + 3 * i, others[0]) || SamePos(n.pos + 3 * i, others[1])) ++shared;
        uint32_t group = t.flags >> kTriSmoothShift;
        if (shared == 2) {
            n.flags = (n.flags & 0xFu) | (t.flags & ~0xFu);
            n.shapeAndByte = (n.shapeAndByte & ~0xFFu) | t.Byte();
            matched = true;
        } else if (shared == 1) {
            int g = 0;
            while (g < tallied && groups[g] != group) ++g;
            if (g < tallied) {
                ++votes[g];
            } else if (tallied < kMaxTally) {
                groups[tallied] = group;
                votes[tallied] = 1;
                ++tallied;
            }
        }
    }
    if (matched) return;
    uint32_t best = 0;
    for (int g = 0; g < tallied; ++g) {
        // Most votes; among equal votes the larger group.
        if (g == 0 || votes[g] > votes[best] ||
            (votes[g] == votes[best] && groups[g] > groups[best]))
            best = static_cast<uint32_t>(g);
    }
    uint32_t group = tallied ? groups[best] : 0;
    n.flags = (n.flags & 0xFu) | (group << kTriSmoothShift);
    for (uint32_t f = fanCount; f-- > 0;) {
        const Triangle& t = m.triangles[w.fanTriangles[f]];
        if (!(t.flags & kTriCoincident) && (t.flags >> kTriSmoothShift) == group) {
            n.shapeAndByte = (n.shapeAndByte & ~0xFFu) | t.Byte();
            break;
        }
    }
}

// The attribute record of a new triangle: each corner's colour is the mean of
// the colours its neighbour had in the old fan triangles; the texture
// coordinates are the planned ones.
bool AppendAttributes(Model& m, FanWork& w, const NewTriangle& p) {
    uint8_t record[36] = {};
    uint32_t offset = 0;
    if (m.attributeFlags & kAttrColors) {
        for (int i = 0; i < 3; ++i) {
            const FanNeighbour& nb = w.fanNeighbours[p.corners[i]];
            uint32_t real = std::min(nb.RealCount(), nb.ListedCount());
            uint32_t sum[3] = {0, 0, 0};
            for (uint32_t k = 0; k < real; ++k) {
                const FanEdge& e = w.fanEdges[nb.edges[k]];
                for (int c = 0; c < 3; ++c) sum[c] += e.color[c];
            }
            for (int c = 0; c < 3; ++c)
                record[4 * i + c] =
                    real ? static_cast<uint8_t>(sum[c] / static_cast<double>(real) + 0.5) : 0;
            record[4 * i + 3] = 255;
        }
        offset = 12;
    }
    if (m.attributeFlags & kAttrTexCoords) std::memcpy(record + offset, p.st, sizeof p.st);
    return m.attributes.PushBackRaw(record);
}

// One removal as it goes: the point, the stamp it happens at, and the counts
// of points and triangles before it, where the new versions and triangles
// begin.
struct Removal {
    Model& m;
    ReductionRun& run;
    FanWork& w;
    uint32_t v;   // the point removed
    uint32_t s;   // the stamp it happens at; its deaths and births are at s + 1
    uint32_t np;  // points before the removal
    uint32_t nt;  // triangles before the removal
};

// The other points of the live triangles around v, which die below, sorted
// and without repeats. Only live triangles count: a dead triangle in the run
// (one whose corners coincide) must not take a point down without a new
// version.
bool CollectAffectedPoints(const Removal& r) {
    Model& m = r.m;
    auto& affected = r.run.affectedPoints;
    affected.count = 0;
    const Point& pv = m.points[r.v];
    uint32_t cornerCount = m.pointCorners.Count();
    uint32_t n = pv.CornerCount();
    if (pv.firstCorner > cornerCount || n > cornerCount - pv.firstCorner) return false;
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t tri = CornerTriangle(m.pointCorners[pv.firstCorner + k]);
        if (tri >= r.nt) return false;
        Triangle& t = m.triangles[tri];
        if (t.death <= r.s) continue;
        for (int i = 0; i < 3; ++i)
            if (t.point[i] != static_cast<int32_t>(r.v) &&
                !affected.PushBack(static_cast<uint32_t>(t.point[i])))
                return false;
    }
    std::sort(affected.begin(), affected.end());
    affected.count =
        static_cast<uint32_t>(std::unique(affected.begin(), affected.end()) - affected.begin());
    return true;
}

// The neighbours get new versions below, built from their records, their
// corner runs and the triangles there, which lie anywhere in the model.
// Asking for them early, a stage at a time, lets the memory system fetch
// them while the step goes on. These ask for the records, the corner runs and
// the triangles.
void PrefetchAffectedPoints(const Removal& r) {
    for (uint32_t a : r.run.affectedPoints)
        if (a < r.np) __builtin_prefetch(&r.m.points[a]);
}

void PrefetchFanCornerRuns(const Removal& r, uint32_t cornerTotal) {
    for (uint32_t k = 0; k < r.w.fanPoints.Count(); ++k) {
        if (r.w.fanPoints[k] >= r.np) continue;
        const Point& p = r.m.points[r.w.fanPoints[k]];
        if (p.firstCorner < cornerTotal) __builtin_prefetch(&r.m.pointCorners[p.firstCorner]);
    }
}

void PrefetchFanCornerTriangles(const Removal& r, uint32_t cornerTotal) {
    for (uint32_t k = 0; k < r.w.fanPoints.Count(); ++k) {
        if (r.w.fanPoints[k] >= r.np) continue;
        const Point& p = r.m.points[r.w.fanPoints[k]];
        const uint32_t n = p.CornerCount();
        if (p.firstCorner > cornerTotal || n > cornerTotal - p.firstCorner) continue;
        for (uint32_t c = 0; c < n; ++c) {
            uint32_t t = CornerTriangle(r.m.pointCorners[p.firstCorner + c]);
            if (t < r.nt) __builtin_prefetch(&r.m.triangles[t]);
        }
    }
}

// The point, its live triangles and their other points die at s + 1; the
// count of triangles that died.
uint32_t KillFan(const Removal& r) {
    Model& m = r.m;
    uint32_t killed = 0;
    for (uint32_t f = 0; f < r.w.fanTriangles.Count(); ++f) {
        Triangle& t = m.triangles[r.w.fanTriangles[f]];
        if (t.death > r.s) {
            t.death = r.s + 1;
            ++killed;
        }
    }
    for (uint32_t a : r.run.affectedPoints)
        if (m.points[a].death > r.s) m.points[a].death = r.s + 1;
    m.points[r.v].death = r.s + 1;
    return killed;
}

// The corners of the planned triangles, each with the new point version it
// belongs to.
bool ListNewCorners(const Removal& r, uint32_t planned) {
    auto& corners = r.run.newCorners;
    corners.count = 0;
    for (uint32_t k = 0; k < planned; ++k)
        for (uint32_t i = 0; i < 3; ++i)
            if (!corners.PushBack(
                    NewCorner{r.np + r.w.planned[k].corners[i], MakeCornerRef(r.nt + k, i)}))
                return false;
    return true;
}

// The planned triangles are born at s + 1, after the model's last.
bool AddPlannedTriangles(const Removal& r, uint32_t planned, int32_t defaultShape) {
    Model& m = r.m;
    for (uint32_t k = 0; k < planned; ++k) {
        const NewTriangle& p = r.w.planned[k];
        Triangle t = BuildPlanned(r.w, p, defaultShape, r.np, r.s + 1);
        CheckDegenerate(t);
        InheritSmoothing(m, r.w, t, r.v);
        if (!m.triangles.PushBack(t)) return false;
        if (m.attributeSize != 0 && !AppendAttributes(m, r.w, p)) return false;
    }
    return true;
}

// New point versions, in fan order, so version k of neighbour k is np + k:
// each takes the corners of its old version's triangles that live on, then
// its corners of the new triangles.
bool AddPointVersions(const Removal& r, uint32_t neighbours) {
    Model& m = r.m;
    auto& corners = r.run.newCorners;
    std::sort(corners.begin(), corners.end(), [](const NewCorner& a, const NewCorner& b) {
        return a.point < b.point || (a.point == b.point && a.ref < b.ref);
    });
    uint32_t nc = 0;
    for (uint32_t k = 0; k < neighbours; ++k) {
        const uint32_t version = r.np + k;
        Point p{r.s + 1, kStampNever, 0, m.pointCorners.Count()};
        uint32_t count = 0;
        const Point old = m.points[r.w.fanPoints[k]];
        for (uint32_t c = 0; c < old.CornerCount(); ++c) {
            CornerRef ref = m.pointCorners[old.firstCorner + c];
            Triangle& t = m.triangles[CornerTriangle(ref)];
            if (t.death <= r.s + 1) continue;
            t.point[CornerNumber(ref)] = static_cast<int32_t>(version);
            if (!m.pointCorners.PushBack(ref)) return false;
            ++count;
        }
        for (; nc < corners.Count() && corners[nc].point == version; ++nc) {
            if (!m.pointCorners.PushBack(corners[nc].ref)) return false;
            ++count;
        }
        if (count > 0xFFFFu) return SetError(TagName(kTagPointCorners), kMsgNoMemPushBack);
        p.SetCornerCount(count);
        if (!m.points.PushBack(p)) return false;
    }
    return true;
}

// The new versions are keyed at the new stamp and their corners completed.
bool ScoreNewVersions(const Removal& r, uint32_t neighbours) {
    constexpr uint32_t kRange = ScoringHelpers::kMaxRange;
    float keys[kRange];
    uint8_t scored[kRange];
    for (uint32_t k = 0; k < neighbours; k += kRange) {
        const uint32_t n = std::min(kRange, neighbours - k);
        if (!ScoreRange(r.m, r.w, r.run.helpers.get(), r.np + k, n, true, keys, scored))
            return false;
        for (uint32_t i = 0; i < n; ++i) {
            Candidate c;
            if (MakeCandidate(scored[i], keys[i], r.np + k + i, &c) &&
                !PushCandidate(r.run.candidates, c))
                return false;
        }
    }
    return true;
}

}  // namespace

bool RemovePoint(Model& m, ReductionRun& run, uint32_t v) {
    FanWork& w = run.work;
    const uint32_t s = m.currentStamp;
    if (v >= m.points.Count()) return true;
    if (!m.points[v].AliveAt(s)) return true;
    const Removal r{m, run, w, v, s, m.points.Count(), m.triangles.Count()};

    if (!CollectAffectedPoints(r)) return false;
    PrefetchAffectedPoints(r);

    // Plan v's removal once more at s, while its triangles are still alive:
    // the fan and the plan are the ones it had when it was chosen (its key is
    // not needed again).
    if (!PlanRemoval(m, w, v)) return false;
    const uint32_t cornerTotal = m.pointCorners.Count();
    PrefetchFanCornerRuns(r, cornerTotal);

    const int32_t defaultShape =
        w.fanTriangles.Count() ? static_cast<int32_t>(m.triangles[w.fanTriangles[0]].Shape()) : -1;

    // A plan that turns a face over is not wanted, and one with corners at
    // one position (no area) cannot be built. Points whose fan shows either
    // are not candidates; a fold against a triangle beyond the fan is found
    // here. The removal is skipped and the model stays as it was, until a
    // neighbour's removal gives the point a new version.
    const uint32_t planned = w.planned.Count();
    if (w.planTurnsOver || PlanFoldsOutside(m, w)) {
        EmptyFanWork(w);
        return true;
    }

    // Now the step happens: deaths and births at s + 1.
    const uint32_t killed = KillFan(r);
    if (!ListNewCorners(r, planned) || !AddPlannedTriangles(r, planned, defaultShape)) return false;
    PrefetchFanCornerTriangles(r, cornerTotal);
    const uint32_t neighbours = w.fanNeighbours.Count();
    if (!AddPointVersions(r, neighbours)) return false;

    EmptyFanWork(w);
    m.trianglesAlive =
        static_cast<uint32_t>(static_cast<int64_t>(m.trianglesAlive) + planned - killed);
    m.currentStamp = s + 1;
    return ScoreNewVersions(r, neighbours);
}

}  // namespace mevix
