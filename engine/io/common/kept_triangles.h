// The triangles a writer writes, shape by shape, and what it writes for
// their corners.
#pragma once

#include <cstdint>

#include "engine/memory/tagged_array.h"
#include "engine/model/model.h"

namespace mevix {

// Which shapes a save writes; a null test writes all.
struct ShapeFilter {
    bool (*keep)(void* user, uint32_t shape);
    void* user;
};

// The live triangles at the stamp of the shapes the filter keeps, for the
// writers: the first shape count + 1 slots of `order` give each shape's start
// in the list that follows them (kSkippedShape set for a shape left out; the
// last slot is the total), the list holds each shape's triangles in order.
inline constexpr uint32_t kSkippedShape = 0x80000000u;
bool ListKeptTriangles(const Model& m, uint32_t stamp, ShapeFilter filter,
                       TaggedArray<uint32_t, ZPARSER_STRNS>& order);

// A shape's live triangles in such a list.
struct KeptRun {
    const uint32_t* begin;
    const uint32_t* end;
    uint32_t Count() const { return static_cast<uint32_t>(end - begin); }
};
inline KeptRun KeptRunOf(const uint32_t* order, uint32_t shapeCount, uint32_t shape) {
    const uint32_t* list = order + shapeCount + 1;
    return {list + (order[shape] & ~kSkippedShape), list + (order[shape + 1] & ~kSkippedShape)};
}

// What a writer writes for each corner of a shape beside its position:
// texture coordinates when the model has them and the shape's material says
// its triangles do, or some corner has any; colours likewise; normals when
// the file gave them, or some corner has one (normals computed after
// loading are kept by a save).
struct ShapeFormat {
    bool tex, col, nor;
};
ShapeFormat WrittenShapeFormat(const Model& m, uint32_t shape, KeptRun run);

}  // namespace mevix
