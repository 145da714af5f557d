// The work arrays of scoring and removing one point: its fan, the ring and
// plan that fill its hole, the diagonal flips and the normal groups.
//
// A model carries one set for the thread that runs its reduction; a thread
// that scores points beside it brings its own set, on its own tag pool,
// since every array of a pool owns its tag's single region.
#pragma once

#include <cstdint>

#include "engine/memory/tagged_array.h"
#include "engine/fan/fan_records.h"
#include "engine/reduce/reduce_records.h"

namespace mevix {

struct FanWork {
    explicit FanWork(TagPool& pool)
        : fanTriangles(pool),
          fanEdges(pool),
          fanNeighbours(pool),
          fanPoints(pool),
          fanCoords(pool),
          normalGroup(pool),
          normalStack(pool),
          ring(pool),
          earHeap(pool),
          planned(pool),
          ribs(pool),
          ribEnds(pool),
          ribHeap(pool) {}
    FanWork(const FanWork&) = delete;
    FanWork& operator=(const FanWork&) = delete;

    // The fan of one point (engine/fan/vertex_fan.h), rebuilt for every
    // point scored, removed or given normals; emptied, not freed, per gather.
    TaggedArray<uint32_t, ZMAIN_FTRNS> fanTriangles;
    TaggedArray<FanEdge, MRF_EDGES> fanEdges;
    TaggedArray<FanNeighbour, MRF_PNTS> fanNeighbours;
    TaggedArray<uint32_t, ZMAIN_FPNTS> fanPoints;
    TaggedArray<FanCoord, ZMAIN_FCOORDS> fanCoords;  // neighbours, then the centre
    VertexFan fan{};

    // The groups of one point's normals (engine/optimise/normals.h).
    TaggedArray<uint32_t, MFN_TRNS> normalGroup;   // triangles of the group being built
    TaggedArray<uint32_t, MFN_EDGES> normalStack;  // fan edges still to expand

    // Hole filling (engine/reduce/reduce.h): the ring of rim neighbours, its
    // ear heap and the planned triangles, with the ring selector and the ear
    // version counter.
    TaggedArray<RingNode, ZMAIN_FSEGMS> ring;
    TaggedArray<EarEntry, ZMAIN_FANGLES> earHeap;
    TaggedArray<NewTriangle, ZMAIN_TRIGS> planned;
    uint32_t subRing = 0;
    uint32_t earVersion = 0;

    // Diagonal flips of the Advanced method.
    TaggedArray<Rib, MRF_RIBS> ribs;
    TaggedArray<RibEnd, MRF_TPNTS> ribEnds;
    TaggedArray<RibCandidate, MRF_HRIBS> ribHeap;
    uint16_t flipCounter = 0;
};

}  // namespace mevix
