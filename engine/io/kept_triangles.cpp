// The triangles a writer writes: those alive at the stamp, of the shapes the
// filter keeps, grouped by shape and in triangle order within a shape, by one
// counting sort over the triangle list.
#include "engine/io/model_files.h"

namespace mevix {

bool ListKeptTriangles(const Model& m, uint32_t stamp, ShapeFilter filter,
                       TaggedArray<uint32_t, ZPARSER_STRNS>& order) {
    const uint32_t shapeCount = m.shapes.Count();
    const uint32_t triCount = m.triangles.Count();
    uint64_t need = static_cast<uint64_t>(shapeCount) + 1 + triCount;
    order.Clear();
    if (need > 0xFFFFFFFFu || !order.Reserve(static_cast<uint32_t>(need)) ||
        !order.Resize(static_cast<uint32_t>(need)))
        return false;
    uint32_t* first = order.Data();
    uint32_t* list = first + shapeCount + 1;
    // Shapes left out carry kSkippedShape and count nothing, so the filter is
    // asked once per shape.
    for (uint32_t s = 0; s < shapeCount; ++s)
        first[s] = !filter.keep || filter.keep(filter.user, s) ? 0u : kSkippedShape;
    for (uint32_t i = 0; i < triCount; ++i) {
        const Triangle& t = m.triangles[i];
        uint32_t s = t.Shape();
        if (t.AliveAt(stamp) && s < shapeCount && !(first[s] & kSkippedShape)) ++first[s];
    }
    uint32_t sum = 0;
    for (uint32_t s = 0; s < shapeCount; ++s) {
        uint32_t n = first[s] & ~kSkippedShape;
        first[s] = sum | (first[s] & kSkippedShape);
        sum += n;
    }
    first[shapeCount] = sum;
    for (uint32_t i = 0; i < triCount; ++i) {
        const Triangle& t = m.triangles[i];
        uint32_t s = t.Shape();
        if (t.AliveAt(stamp) && s < shapeCount && !(first[s] & kSkippedShape)) list[first[s]++] = i;
    }
    // Each kept shape's slot has run forward to the next shape's start.
    uint32_t start = 0;
    for (uint32_t s = 0; s < shapeCount; ++s) {
        uint32_t next = (first[s] & kSkippedShape) ? start : first[s];
        first[s] = start | (first[s] & kSkippedShape);
        start = next;
    }
    return true;
}

}  // namespace mevix
