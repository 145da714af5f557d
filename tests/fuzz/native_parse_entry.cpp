/*
 * Parses one input from memory as a native model and checks that the result holds together. A
 * refused input is no fault as long as the read leaves no records; an accepted one goes through
 * CheckIndices, which returns the first broken link it finds. The slot is made once and reused, so
 * each read starts on whatever the last one left there.
 */
#include "tests/fuzz/native_parse_entry.h"

#include "engine/document/document_host.h"
#include "engine/memory/messages.h"
#include "tests/fuzz/fuzz_files.h"

namespace mevix::fuzz {

namespace {

// Every index a loaded model holds points at something that is there: the
// shape, points and corners of each live triangle, each shape's material and
// group, each group's shape and parent.
const char* CheckIndices(const Model& m) {
    const uint32_t shapes = m.shapes.Count(), points = m.points.Count();
    const uint32_t groups = m.groups.Count(), materials = m.materials.Count();
    for (uint32_t t = 0; t < m.triangles.Count(); ++t) {
        const Triangle& tri = m.triangles[t];
        if (!tri.AliveAt(kStampLoaded)) continue;
        if (tri.Shape() >= shapes) return "a live triangle of no shape";
        for (int c = 0; c < 3; ++c) {
            // Unlike the links of shapes and groups below, where a negative index passes as none,
            // a corner must have its point.
            if (tri.point[c] < 0 || static_cast<uint32_t>(tri.point[c]) >= points)
                return "a live triangle's corner names no point";
            if (!m.points[static_cast<uint32_t>(tri.point[c])].AliveAt(kStampLoaded))
                return "a live triangle's corner names a dead point";
        }
    }
    for (uint32_t s = 0; s < shapes; ++s) {
        const Shape& shape = m.shapes[s];
        if (shape.material >= 0 && static_cast<uint32_t>(shape.material) >= materials)
            return "a shape's material is not there";
        if (shape.group >= 0 && static_cast<uint32_t>(shape.group) >= groups)
            return "a shape's group is not there";
    }
    for (uint32_t g = 0; g < groups; ++g) {
        const Group& group = m.groups[g];
        // A parent must come earlier: group 3 may name 0 to 2 or a negative index, but not itself,
        // so no chain of parents can loop.
        if (group.parent >= static_cast<int32_t>(g)) return "a group after its parent";
        if (group.shape >= 0 && static_cast<uint32_t>(group.shape) >= shapes)
            return "a group's shape is not there";
    }
    uint32_t live = 0;
    for (uint32_t t = 0; t < m.triangles.Count(); ++t) live += m.triangles[t].AliveAt(kStampLoaded);
    if (live != m.trianglesAtStart) return "the live count is not the triangles alive";
    return nullptr;
}

}  // namespace

const char* RunNativeParseInput(const uint8_t* data, size_t size) {
    static ModelSlot slot;
    static HeadlessHost host;
    // The state is global; setting it afresh keeps one input from affecting the next.
    InitEngineState(gEngineState);
    bool counted = false;
    if (!ReadModelBuffer(slot.ctx, slot.model, host, kFileNative, data, size, &counted))
        return CheckFailedReadLeftNothing(slot.model);
    return CheckIndices(slot.model);
}

}  // namespace mevix::fuzz
