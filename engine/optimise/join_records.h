// Work records of material matching and the shape joins.
#pragma once

#include <cstdint>

namespace mevix {

// A shape and its material index. Matching sorts these by material content and
// keeps them until a join, which reads the runs of equal material index.
struct MaterialShape {
    uint32_t material;
    uint32_t shape;
};
static_assert(sizeof(MaterialShape) == 8);

// Two shapes of one material that share a point; lower < higher.
struct ShapePair {
    uint32_t lower;
    uint32_t higher;
};
static_assert(sizeof(ShapePair) == 8);

// The shape of one triangle at a point, with that shape's material index.
struct PointShape {
    uint32_t shape;
    uint32_t material;
};
static_assert(sizeof(PointShape) == 8);

}  // namespace mevix
