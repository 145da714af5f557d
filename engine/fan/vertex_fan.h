// engine/fan: the neighbourhood (fan) of one point at one stamp, gathered
// from the model's point corners, classified, and prepared for filling the
// hole its removal leaves. Both the reduction and the normals build on it.
//
// Scoring a point calls GatherFan, stops when the fan has fewer than two
// neighbours, then ClassifyFan, CloseBoundary and SplitAtSeam. The normals use
// GatherFan alone. The fan lives in a FanArrays (part of whatever work set
// the caller brings) and is overwritten by the next gather.
#pragma once

#include <cstdint>

#include "engine/fan/fan_records.h"
#include "engine/memory/tagged_array.h"
#include "engine/model/model.h"

namespace mevix {

// The arrays one fan is gathered into, and its summary. Emptied, not freed,
// per gather. Every array owns its tag in the pool, so one pool holds one
// set at a time; a thread that gathers beside another brings its own pool.
struct FanArrays {
    explicit FanArrays(TagPool& pool)
        : fanTriangles(pool),
          fanEdges(pool),
          fanNeighbours(pool),
          fanPoints(pool),
          fanCoords(pool) {}
    FanArrays(const FanArrays&) = delete;
    FanArrays& operator=(const FanArrays&) = delete;

    TaggedArray<uint32_t, kTagFanTriangles> fanTriangles;
    TaggedArray<FanEdge, kTagFanEdges> fanEdges;
    TaggedArray<FanNeighbour, kTagFanNeighbours> fanNeighbours;
    TaggedArray<uint32_t, kTagFanPoints> fanPoints;
    TaggedArray<FanCoord, kTagFanCoords> fanCoords;  // neighbours, then the centre
    VertexFan fan{};
};

// Builds the fan of a point from the triangles alive at the stamp. False
// (without a message) when the point or a corner reference is out of range;
// false with kMsgNoMemPushBack when a fan array cannot grow or the fan has more rim
// edges than 16-bit edge indices can address.
bool GatherFan(Model& m, FanArrays& w, uint32_t point, uint32_t stamp);

// Manifold and closed flags and the material and texture seams.
void ClassifyFan(Model& m, FanArrays& w);

// Joins the two border neighbours of an open fan with a pair of virtual
// edges. False only when the edge array cannot grow.
bool CloseBoundary(FanArrays& w);

// Adds a virtual chord between exactly two seam neighbours that are not
// adjacent on the rim. kMsgReducePointIndex when a recorded seam id is out of range.
bool SplitAtSeam(FanArrays& w);

// Appends the linked virtual edges a -> b and b -> a of the given kind, listed
// by a and b, with both texture coordinates st. Used by CloseBoundary and
// SplitAtSeam.
bool AppendVirtualPair(FanArrays& w, uint32_t kind, uint16_t a, uint16_t b, float st);

// Empties a per-point work array, reserving it on first use. An array that is
// reserved already re-reads its capacities from the pool: the run that owns
// it may hand the committed pages back between points, and growth must then
// commit them again.
template <typename A>
bool PrepareWorkArray(A& a, uint32_t capacity) {
    if (!a.items) {
        if (!a.Reserve(capacity)) return false;
    } else {
        const TagEntry& e = a.pool->Entry(A::kTag);
        a.elementSize = e.elementSize;
        a.committedCapacity = e.committedCapacity;
        a.reservedCapacity = e.reservedCapacity;
    }
    a.count = 0;
    return true;
}

// Position of a point (of the first corner of its run) in geometry units;
// false when the point or its first corner is out of range.
bool PointPosition(const Model& m, uint32_t point, FanCoord& out);

}  // namespace mevix
