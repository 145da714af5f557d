// Material matching and the two shape joins.
//
// Matching runs after every load: shapes whose materials are equal come to
// share one material index, so that the reduction sees no seam between them
// and a join can merge them. A join moves triangles by rewriting their shape
// index only; a merged shape stays in the model, empty, with its joined-away
// flag set. The per-shape triangle list is left for the caller to rebuild
// (ListShapeTriangles at stamp 0).
#pragma once

#include "engine/memory/tagged_array.h"
#include "engine/model/model.h"
#include "engine/optimise/join_records.h"

namespace mevix {

// The work arrays of matching and the joins. Each operation below that
// needs them makes its own on the model's pool, so they are released when
// it returns.
struct JoinWork {
    explicit JoinWork(TagPool& pool) : materialShapes(pool), shapePairs(pool), pointShapes(pool) {}

    TaggedArray<MaterialShape, kTagJoinMaterialShapes> materialShapes;  // shapes sorted by material
    TaggedArray<ShapePair, kTagJoinShapePairs> shapePairs;     // touching shapes of one material
    TaggedArray<PointShape, kTagJoinPointShapes> pointShapes;  // the shapes met at one point
};

// Two materials are equal when every field from the ambient weight up to and
// including the flags is bit for bit the same, and their texture names are
// both absent or equal strings. The library name does not count.
bool MaterialsEqual(const Model& m, const Material& a, const Material& b);

// Gives shapes with equal materials the material index of the lowest such
// shape and leaves the shapes sorted by material in `w.materialShapes`.
// Fails, without a message and without changing a shape, when a shape's
// material index is not below the material count.
bool MatchMaterials(Model& m, JoinWork& w);
// The same with work arrays of its own (the post-load pipeline's step).
bool MatchMaterials(Model& m);

// Merges every shape into the lowest shape with the same material.
bool JoinSimilarShapes(Model& m);

// Merges a shape into the lowest shape with the same material that it shares
// a point with, following such merges to the shape that keeps its triangles.
bool JoinAdjoiningShapes(Model& m);

}  // namespace mevix
