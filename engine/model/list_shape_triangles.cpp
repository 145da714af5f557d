// The per-shape triangle list of one level: for each shape in order, the
// indices of its triangles alive at the stamp, ascending.
#include <cassert>

#include "engine/model/model.h"

namespace mevix {

namespace {

void AssignStarts(Model& m) {
    int32_t sum = 0;
    m.shapes.ForEach([&sum](uint32_t, Shape& s) {
        s.start = sum;
        s.firstTriangle = sum;
        sum += s.trianglesAlive;
    });
}

}  // namespace

bool ListShapeTriangles(Model& m, uint32_t stamp) {
    uint32_t shapeCount = m.shapes.Count();
    m.shapes.ForEach([](uint32_t, Shape& s) { s.trianglesAlive = 0; });

    uint32_t total = 0;
    m.triangles.ForEach([&](uint32_t, const Triangle& t) {
        if (!t.AliveAt(stamp)) return;
        uint32_t s = t.Shape();
        assert(s < shapeCount);
        if (s >= shapeCount) return;
        ++m.shapes[s].trianglesAlive;
        ++total;
    });

    AssignStarts(m);
    // The alive counts are this level's from here on.
    m.listedStamp = stamp;
    if (!m.shapeTriangles.Resize(total)) return false;

    // Each shape's start runs forward over its slots, then is set back.
    m.triangles.ForEach([&](uint32_t i, const Triangle& t) {
        if (!t.AliveAt(stamp)) return;
        uint32_t s = t.Shape();
        if (s >= shapeCount) return;
        Shape& shape = m.shapes[s];
        m.shapeTriangles[static_cast<uint32_t>(shape.start)] = i;
        ++shape.start;
    });
    AssignStarts(m);

    if (stamp == kStampLoaded)
        m.shapes.ForEach([](uint32_t, Shape& s) { s.trianglesAtLoad = s.trianglesAlive; });
    return true;
}

}  // namespace mevix
