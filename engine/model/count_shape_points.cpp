// Points of a shape at one level: a point counts when it is alive and at least
// one of its corners belongs to a live triangle of the shape (or of any shape
// carrying the marker bit, for shape -1).
#include "engine/model/model.h"

namespace mevix {

uint32_t CountShapePoints(Model& m, int32_t shape, int marker, uint32_t stamp) {
    uint32_t shapeCount = m.shapes.Count();
    uint32_t markerBit = marker == 1 ? kShapeCounted : kShapeVisible;
    uint32_t triCount = m.triangles.Count();
    uint32_t cornerCount = m.pointCorners.Count();
    uint32_t result = 0;
    m.points.ForEach([&](uint32_t, const Point& p) {
        if (!p.AliveAt(stamp)) return;
        uint32_t n = p.CornerCount();
        for (uint32_t k = 0; k < n && p.firstCorner + k < cornerCount; ++k) {
            uint32_t t = CornerTriangle(m.pointCorners[p.firstCorner + k]);
            if (t >= triCount) continue;
            const Triangle& tri = m.triangles[t];
            if (!tri.AliveAt(stamp)) continue;
            uint32_t s = tri.Shape();
            bool match = shape >= 0 ? s == static_cast<uint32_t>(shape)
                                    : (s < shapeCount && (m.shapes[s].flags & markerBit));
            if (match) {
                ++result;
                return;
            }
        }
    });
    return result;
}

}  // namespace mevix
