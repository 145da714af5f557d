// Join by material: every shape goes into the lowest shape with its material.
//
// Matching leaves the shapes sorted by material in runs of equal material
// index, the lowest shape first. The first shape of a run keeps its triangles; every
// later one hands them over and is marked joined away.
#include "engine/optimise/join_common.h"
#include "engine/optimise/join_shapes.h"

namespace mevix {

bool JoinSimilarShapes(Model& m) {
    JoinWork w(m.pool);
    uint32_t shapeCount = m.shapes.Count();
    // Matching again gives the runs the load's matching gave (it changes no
    // material that it has matched before) and covers any shape added since.
    if (!MatchMaterials(m, w)) return false;
    const auto& pairs = w.materialShapes;
    uint32_t n = pairs.Count();
    if (n != shapeCount) return true;  // no material: nothing is equal

    bool moved = false;
    for (uint32_t i = 0; i < n;) {
        uint32_t target = pairs[i].shape;
        uint32_t j = i + 1;
        for (; j < n && pairs[j].material == pairs[i].material; ++j) {
            uint32_t s = pairs[j].shape;
            m.shapes[s].joinTarget = static_cast<int32_t>(target);
            MarkJoinedAway(m, s);
            moved = true;
        }
        i = j;
    }
    if (!moved) return true;

    // A run's first shape is never joined away: it is the lowest shape of its
    // material, and every join sends a shape to a lower one.
    MoveJoinedTriangles(m, [&m, shapeCount](uint32_t s) {
        const Shape& shape = m.shapes[s];
        if (!(shape.flags & kShapeJoinedAway)) return s;
        int32_t t = shape.joinTarget;
        if (t < 0 || static_cast<uint32_t>(t) >= shapeCount) return s;
        return static_cast<uint32_t>(t);
    });
    return true;
}

}  // namespace mevix
