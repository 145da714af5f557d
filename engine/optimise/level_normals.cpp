// Normals of a whole level: every point alive at the stamp, one fan at a time,
// the points shared out between the machine's threads.
#include <algorithm>
#include <memory>

#include "engine/fan/vertex_fan.h"
#include "engine/optimise/normals.h"
#include "engine/optimise/point_threads.h"

namespace mevix {

namespace {

// Points whose normals mark shared triangles while they are worked out, left
// for the calling thread once both threads are done: the marks are written
// into triangles the other thread may be reading.
using DeferredPoints = TaggedArray<uint32_t, kTagNormalsScratch>;

// Whether every live corner at point p has a normal already (as a file
// gives them), so that its normals would leave the corners as they are.
// False whenever the fan might not be gathered, so that the gather fails as
// it would.
bool NormalsAllGiven(const Model& m, uint32_t p, uint32_t stamp) {
    const Point& pt = m.points[p];
    const uint32_t cornerCount = m.pointCorners.Count(), triCount = m.triangles.Count();
    const uint32_t run = pt.CornerCount();
    if (pt.firstCorner > cornerCount || run > cornerCount - pt.firstCorner ||
        run > kMaxFanRealEdges / 2)
        return false;
    for (uint32_t i = 0; i < run; ++i) {
        CornerRef r = m.pointCorners[pt.firstCorner + i];
        uint32_t t = CornerTriangle(r), c = CornerNumber(r);
        if (t >= triCount || c > 2) return false;
        const Triangle& tri = m.triangles[t];
        if (!tri.AliveAt(stamp)) continue;
        const int16_t* n = &tri.normal[3 * c];
        if (tri.point[c] != static_cast<int32_t>(p) || (n[0] == 0 && n[1] == 0 && n[2] == 0))
            return false;
    }
    return true;
}

// Adds p to a list that has room for every point: address space, committed
// as used.
bool Defer(DeferredPoints& list, uint32_t p, uint32_t pointCount) {
    return (list.items || list.Reserve(pointCount)) && list.PushBack(p);
}

// A further thread's work arrays, on a pool of its own.
struct HelperNormals {
    TagPool pool;
    NormalsWork work{pool};
    DeferredPoints deferred{pool};
};

// The work arrays live for the one pass and are released with it.
bool NormalsOfLevel(Model& m, uint32_t stamp, NormalMode mode) {
    const uint32_t pointCount = m.points.Count();
    const uint32_t threads = PointThreadsFor(pointCount);
    NormalsWork ownWork(m.pool);
    DeferredPoints ownDeferred(m.pool);
    std::unique_ptr<HelperNormals> helpers[kMaxPointThreads];
    for (uint32_t i = 1; i < threads; ++i) helpers[i] = std::make_unique<HelperNormals>();
    auto normals = [&](uint32_t which, PointChunks& chunks) {
        NormalsWork& w = which == 0 ? ownWork : helpers[which]->work;
        DeferredPoints& deferred = which == 0 ? ownDeferred : helpers[which]->deferred;
        uint32_t from, to;
        while (chunks.Next(from, to)) {
            for (uint32_t p = from; p < to; ++p) {
                if (!m.points[p].AliveAt(stamp) || NormalsAllGiven(m, p, stamp)) continue;
                if (!GatherFan(m, w, p, stamp)) return false;
                if (PointNormalsMarkTriangles(w)) {
                    if (!Defer(deferred, p, pointCount)) return false;
                } else if (!ComputePointNormals(m, w, mode)) {
                    return false;
                }
            }
        }
        return true;
    };
    if (!RunOnThreads(pointCount, threads, normals)) return false;
    // The deferred points in ascending order, whichever thread met them, so
    // that the level's normals do not depend on how the chunks fell.
    for (uint32_t i = 1; i < threads; ++i)
        for (uint32_t p : helpers[i]->deferred)
            if (!Defer(ownDeferred, p, pointCount)) return false;
    std::sort(ownDeferred.begin(), ownDeferred.end());
    for (uint32_t p : ownDeferred)
        if (!GatherFan(m, ownWork, p, stamp) || !ComputePointNormals(m, ownWork, mode))
            return false;
    return true;
}

}  // namespace

bool RecalculateNormals(Model& m, uint32_t stamp) {
    return NormalsOfLevel(m, stamp, kNormalsRecalculate);
}

bool RefineNormals(Model& m, uint32_t stamp) {
    return NormalsOfLevel(m, stamp, kNormalsRefine);
}

bool ResetLevelNormals(Model& m, uint32_t stamp) {
    const uint32_t triCount = m.triangles.Count();
    const uint32_t listed = m.shapeTriangles.Count();
    for (uint32_t i = 0; i < listed; ++i) {
        uint32_t t = m.shapeTriangles[i];
        if (t >= triCount) continue;
        int16_t* n = m.triangles[t].normal;
        for (int c = 0; c < 9; ++c) n[c] = 0;
    }

    // A removal gives a point a new version; the triangles that share the
    // position must name the version of this level before fans are gathered.
    const uint32_t cornerCount = m.pointCorners.Count();
    const uint32_t pointCount = m.points.Count();
    for (uint32_t p = 0; p < pointCount; ++p) {
        const Point& pt = m.points[p];
        if (!pt.AliveAt(stamp)) continue;
        uint32_t run = pt.CornerCount();
        if (pt.firstCorner > cornerCount || run > cornerCount - pt.firstCorner) continue;
        for (uint32_t k = 0; k < run; ++k) {
            CornerRef r = m.pointCorners[pt.firstCorner + k];
            uint32_t t = CornerTriangle(r), c = CornerNumber(r);
            if (t < triCount && c <= 2) m.triangles[t].point[c] = static_cast<int32_t>(p);
        }
    }
    return true;
}

}  // namespace mevix
