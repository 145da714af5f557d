// Steps shared by the two shape joins.
#pragma once

#include <cstdint>

#include "engine/model/model.h"

namespace mevix {

// Sets the shape's joined-away flag and hides its group node, if it has one.
void MarkJoinedAway(Model& m, uint32_t shape);

// Gives every triangle the shape that receives its shape's triangles:
// receiverOf(shape) returns that shape, or the shape itself when it keeps its
// triangles. Every triangle record is rewritten, not only those alive at one
// level, so that no record is left naming an emptied shape. The flag byte in
// bits 0-7 is kept.
template <typename F>
void MoveJoinedTriangles(Model& m, F&& receiverOf) {
    uint32_t shapeCount = m.shapes.Count();
    // Triangles of a shape come in long runs; remember the last answer.
    uint32_t lastShape = UINT32_MAX, lastReceiver = UINT32_MAX;
    m.triangles.ForEach([&](uint32_t, Triangle& t) {
        uint32_t s = t.Shape();
        if (s >= shapeCount) return;
        if (s != lastShape) {
            lastShape = s;
            lastReceiver = receiverOf(s);
        }
        if (lastReceiver != s) t.SetShape(lastReceiver);
    });
}

}  // namespace mevix
