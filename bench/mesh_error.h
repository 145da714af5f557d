// Geometric error between two triangle meshes by dense surface sampling.
//
// Points are drawn uniformly over each surface (area-weighted, stratified
// along the triangle order) and their distances to the other surface are
// found through an AABB tree. The one-sided maximum also takes every used
// vertex, where the distance to a nearby surface usually peaks; the RMS uses
// the area samples alone, so it stays an area average. Everything is reported
// relative to the input's bounding-box diagonal. The draws come from a fixed
// seed, so the same meshes always give the same figures.
//
// The geometry library stays behind this header so only one file of the
// project pays for its compile time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "tests/support/mesh_gen.h"

namespace mevix::bench {

using test::Mesh;

inline constexpr uint64_t kErrorSeed = 0x6D65766978ull;

struct MeshError {
    double hausdorff;   // max(forwardMax, backwardMax)
    double rms;         // over the area samples of both directions
    double forwardMax;  // input surface to the other surface
    double forwardRms;
    double backwardMax;  // other surface to the input surface
    double backwardRms;
    double diagonal;  // the input's box diagonal, in mesh units
};

// Keeps the input's tree and samples so several results of one input are
// measured without rebuilding them.
class MeshErrorMeter {
public:
    MeshErrorMeter(const Mesh& input, size_t samplesPerDirection, uint64_t seed = kErrorSeed);
    ~MeshErrorMeter();
    MeshErrorMeter(const MeshErrorMeter&) = delete;
    MeshErrorMeter& operator=(const MeshErrorMeter&) = delete;

    // False when the input has no triangle of non-zero area.
    bool Valid() const;
    // False when either surface has no triangle of non-zero area or the input
    // has a zero diagonal; `out` is then untouched.
    bool Measure(const Mesh& other, MeshError& out) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// One comparison without keeping anything.
bool MeasureMeshError(const Mesh& input, const Mesh& other, size_t samplesPerDirection,
                      MeshError& out, uint64_t seed = kErrorSeed);

}  // namespace mevix::bench
