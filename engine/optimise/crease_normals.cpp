// Normals made from a crease angle: which shapes get them at load, and giving
// one shape a new angle before the model is reduced.
//
// A corner's normal depends only on the fan of its point: which triangles are
// there, which corners already hold a normal, and the crease angles of the
// shapes. So the normals a load with another angle would give are found by
// clearing, at every point of the shape, the corners whose normals were
// made at load (those of crease-normal shapes; the file's own stay and are
// shared as at load) and working those points out again.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

#include "engine/fan/vertex_fan.h"
#include "engine/optimise/normals.h"

namespace mevix {

namespace {

bool GivesShading(const Triangle& t) {
    if (SmoothingGroupOf(t) != 0) return true;
    for (int c = 0; c < 9; ++c)
        if (t.normal[c] != 0) return true;
    return false;
}

// The points of the triangles alive at the loaded level of the shapes
// marked with the counted bit, in ascending order without repeats.
using ShapePoints = TaggedArray<uint32_t, kTagNormalsScratch>;

bool CollectMarkedShapePoints(Model& m, ShapePoints& points) {
    const uint32_t triCount = m.triangles.Count();
    const uint32_t pointCount = m.points.Count(), shapeCount = m.shapes.Count();
    if (!points.Reserve(std::max<uint32_t>(1, 3 * triCount))) return false;
    for (uint32_t t = 0; t < triCount; ++t) {
        const Triangle& tri = m.triangles[t];
        const uint32_t s = tri.Shape();
        if (s >= shapeCount || !(m.shapes[s].flags & kShapeCounted) || !tri.AliveAt(kStampLoaded))
            continue;
        for (int c = 0; c < 3; ++c)
            if (tri.point[c] >= 0 && static_cast<uint32_t>(tri.point[c]) < pointCount &&
                !points.PushBack(static_cast<uint32_t>(tri.point[c])))
                return false;
    }
    std::sort(points.begin(), points.end());
    points.count =
        static_cast<uint32_t>(std::unique(points.begin(), points.end()) - points.begin());
    return true;
}

// Clears the normals made at load of the corners at p.
void ClearMadeNormalsAt(Model& m, uint32_t p) {
    const Point& pt = m.points[p];
    const uint32_t cornerCount = m.pointCorners.Count(), triCount = m.triangles.Count();
    const uint32_t run = pt.CornerCount();
    if (pt.firstCorner > cornerCount || run > cornerCount - pt.firstCorner) return;
    for (uint32_t k = 0; k < run; ++k) {
        CornerRef r = m.pointCorners[pt.firstCorner + k];
        uint32_t t = CornerTriangle(r), c = CornerNumber(r);
        if (t >= triCount || c > 2) continue;
        Triangle& tri = m.triangles[t];
        const uint32_t s = tri.Shape();
        if (!tri.AliveAt(kStampLoaded) || s >= m.shapes.Count() ||
            !(m.shapes[s].flags & kShapeCreaseNormals))
            continue;
        tri.normal[3 * c] = tri.normal[3 * c + 1] = tri.normal[3 * c + 2] = 0;
    }
}

}  // namespace

uint32_t MarkCreaseNormalShapes(Model& m) {
    const uint32_t shapeCount = m.shapes.Count();
    for (uint32_t s = 0; s < shapeCount; ++s) m.shapes[s].flags |= kShapeCreaseNormals;
    // Whether each flagged shape holds a live triangle at all: kept in the
    // counted bit while the triangles are walked.
    for (uint32_t s = 0; s < shapeCount; ++s) m.shapes[s].flags &= ~kShapeCounted;
    m.triangles.ForEach([&](uint32_t, const Triangle& t) {
        const uint32_t s = t.Shape();
        if (s >= shapeCount || !t.AliveAt(kStampLoaded)) return;
        m.shapes[s].flags |= kShapeCounted;
        if (GivesShading(t)) m.shapes[s].flags &= ~kShapeCreaseNormals;
    });
    uint32_t flagged = 0;
    for (uint32_t s = 0; s < shapeCount; ++s) {
        Shape& shape = m.shapes[s];
        if (!(shape.flags & kShapeCounted)) shape.flags &= ~kShapeCreaseNormals;
        if (shape.flags & kShapeCreaseNormals) ++flagged;
        shape.flags &= ~kShapeCounted;
    }
    return flagged;
}

void SetCreaseBytesFromShapes(Model& m) {
    const uint32_t shapeCount = m.shapes.Count();
    m.triangles.ForEach([&](uint32_t, Triangle& t) {
        const uint32_t s = t.Shape();
        if (s >= shapeCount || !(m.shapes[s].flags & kShapeCreaseNormals)) return;
        const double angle = std::clamp<double>(m.shapes[s].creaseAngle, 0.0, std::numbers::pi);
        // Rounded down, so that no angle above the shape's is smoothed.
        const double steps = angle / std::numbers::pi * 255;
        SetCreaseByte(t, static_cast<uint8_t>(std::min(255.0, std::floor(steps + 1e-9))));
    });
}

bool SetShapeCreaseAngles(Model& m, const uint32_t* shapes, uint32_t count, float angle) {
    if (m.currentStamp != kStampLoaded) return false;
    const float clamped = std::clamp(angle, 0.0f, static_cast<float>(std::numbers::pi));
    const uint32_t shapeCount = m.shapes.Count();
    // The shapes whose normals change carry the counted bit meanwhile.
    for (uint32_t s = 0; s < shapeCount; ++s) m.shapes[s].flags &= ~kShapeCounted;
    bool changed = false;
    for (uint32_t i = 0; i < count; ++i) {
        assert(shapes[i] < shapeCount);
        if (shapes[i] >= shapeCount) continue;
        Shape& shape = m.shapes[shapes[i]];
        if (!(shape.flags & kShapeCreaseNormals)) continue;
        shape.creaseAngle = clamped;
        shape.flags |= kShapeCounted;
        changed = true;
    }
    if (!changed) return true;

    bool ok = true;
    {
        ShapePoints points(m.pool);
        NormalsWork w(m.pool);
        ok = CollectMarkedShapePoints(m, points);
        for (uint32_t k = 0; k < points.count && ok; ++k) {
            const uint32_t p = points[k];
            if (!m.points[p].AliveAt(kStampLoaded)) continue;
            ClearMadeNormalsAt(m, p);
            ok = GatherFan(m, w, p, kStampLoaded) && ComputePointNormals(m, w, kNormalsRecalculate);
        }
    }
    for (uint32_t s = 0; s < shapeCount; ++s) m.shapes[s].flags &= ~kShapeCounted;
    // The groups and bytes follow the new normals (the arrays above are
    // released first: the derivation uses one of their tags).
    return ok && DeriveSmoothingGroups(m);
}

}  // namespace mevix
