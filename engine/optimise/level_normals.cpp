// Normals of a whole level: every point alive at the stamp, one fan at a time.
#include "engine/fan/vertex_fan.h"
#include "engine/optimise/normals.h"

namespace mevix {

namespace {

// The work arrays live for the one pass and are released with it.
bool NormalsOfLevel(Model& m, uint32_t stamp, NormalMode mode) {
    NormalsWork w(m.pool);
    bool ok = true;
    const uint32_t pointCount = m.points.Count();
    for (uint32_t p = 0; p < pointCount && ok; ++p) {
        if (!m.points[p].AliveAt(stamp)) continue;
        ok = GatherFan(m, w, p, stamp) && ComputePointNormals(m, w, mode);
    }
    return ok;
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
