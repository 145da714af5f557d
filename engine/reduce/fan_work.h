// The work arrays of scoring and removing one point: its fan and normal
// groups (NormalsWork), the ring and plan that fill its hole and the
// diagonal flips, with the settings of the run they score for.
//
// A reduction run carries one set for its own thread; a thread that scores
// points beside it brings its own set, on its own tag pool, since every
// array of a pool owns its tag's single region.
#pragma once

#include <cstdint>

#include "engine/memory/messages.h"
#include "engine/memory/tagged_array.h"
#include "engine/optimise/normals.h"
#include "engine/reduce/reduce_records.h"

namespace mevix {

// The cost of a planned filling is its error E divided by L^(2x), L being the
// root mean squared distance between the fan's neighbours (fan_cost.cpp). E
// is a length to the fourth power; 0.35 takes only 0.7 of those four powers
// away, so the cost still grows with a feature's size and small features go
// before large ones of the same shape, only a little less steeply than by E.
inline constexpr double kDefaultCostExponent = 0.35;

// How a run scores and removes points. The callers that own the user's
// choice (the window, batch mode, mevix-cli) fill it from the engine state.
struct ReductionSettings {
    ReductionMethod method = kMethodAdvanced;
    double costExponent = kDefaultCostExponent;
    // Whether ribs re-created after a flip may flip again. They may: on the
    // reduce bench this gives lower surface errors than freezing them.
    bool recreatedRibsFlip = true;
    // Threads that score points beside the run's own: kHelpersPerMachine
    // for one per further thread of the process's share (ThreadShare, within
    // ScoringHelpers' kMaxHelpers), 0 to keep the run on its own thread. The
    // result is the same whatever the count.
    static constexpr int32_t kHelpersPerMachine = -1;
    int32_t scoringHelpers = kHelpersPerMachine;
};

struct FanWork : NormalsWork {
    explicit FanWork(TagPool& pool)
        : NormalsWork(pool),
          ring(pool),
          earHeap(pool),
          planned(pool),
          ribs(pool),
          ribEnds(pool),
          ribHeap(pool) {}

    // Hole filling (engine/reduce/reduce.h): the ring of rim neighbours, its
    // ear heap and the planned triangles, with the ring selector and the ear
    // version counter.
    TaggedArray<RingNode, kTagHoleRing> ring;
    TaggedArray<EarEntry, kTagEarHeap> earHeap;
    TaggedArray<NewTriangle, kTagPlannedTriangles> planned;
    uint32_t subRing = 0;
    uint32_t earVersion = 0;

    // Diagonal flips of the Advanced method.
    TaggedArray<Rib, kTagRibs> ribs;
    TaggedArray<RibEnd, kTagRibEnds> ribEnds;
    TaggedArray<RibCandidate, kTagRibHeap> ribHeap;
    uint16_t flipCounter = 0;

    // Whether the plan just made would turn a face over (PlanTurnsOver), so
    // the point is kept for now.
    bool planTurnsOver = false;
    // Whether the point just scored touches a fully fixed shape: it then
    // waits behind every point of the others (Candidate::fixed), and its
    // key orders it among such points only.
    bool fixedPart = false;
    // Whether its hole cannot be filled (a non-manifold fan): it then waits
    // behind every point that can (Candidate::unfillable), and its key
    // orders it among such points by fixation only.
    bool unfillable = false;

    // The run's settings, read while scoring.
    ReductionSettings settings;
};

}  // namespace mevix
