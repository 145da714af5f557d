// Work records of the hole filling, the Advanced method and the removal step.
#pragma once

#include <cfloat>
#include <cstdint>

namespace mevix {

inline constexpr uint16_t kNoNode = 0xFFFF;
// Marks a texture coordinate that the hole filling has not set yet.
inline constexpr float kUnsetCoord = FLT_MAX;

// One node of the ring of rim neighbours around a removed point.
struct RingNode {
    uint16_t localId;
    uint16_t prev;
    uint16_t next;
    uint16_t version;  // raised each time the node's ear is re-keyed
};
static_assert(sizeof(RingNode) == 8);

struct EarEntry {
    float priority;
    uint16_t node;
    uint16_t version;  // stale when below the node's version
};
static_assert(sizeof(EarEntry) == 8);

// A triangle planned to fill the hole, in local neighbour ids.
struct NewTriangle {
    int32_t shapeOverride;  // -1: the removal's default shape
    uint16_t subRing;       // 0, or 1 for the second ring of a split fan
    uint16_t corners[3];    // winding order; the centre is never a corner
    float st[3][2];
};
static_assert(sizeof(NewTriangle) == 36);

// An inner diagonal of a planned triangulation (Advanced method).
struct Rib {
    uint16_t validUntil;  // may flip while above the flip counter
    uint16_t neighbourCount;
    uint16_t ends[2];  // smaller local id first
    uint16_t triangles[2];
    uint16_t neighbours[4];
};
static_assert(sizeof(Rib) == 20);

struct RibEnd {
    uint32_t key;
    uint32_t index;
};
static_assert(sizeof(RibEnd) == 8);

struct RibCandidate {
    float gain;
    uint32_t rib;
};
static_assert(sizeof(RibCandidate) == 8);

// A corner of a new triangle and the new point version it belongs to.
struct NewCorner {
    uint32_t point;
    uint32_t ref;  // CornerRef
};
static_assert(sizeof(NewCorner) == 8);

}  // namespace mevix
