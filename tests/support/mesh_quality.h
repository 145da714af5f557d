// Faults of a triangle mesh that show in its shading: folded edges, where two
// neighbouring faces are turned almost all the way over against each other,
// and triangles without area. Used to check reduced levels (ours and a
// peer's) against their input.
#pragma once

#include <cstdint>

#include "tests/support/mesh_gen.h"

namespace mevix::test {

struct MeshFaults {
    uint32_t foldedEdges = 0;    // edges of two faces turned more than the limit apart
    uint32_t zeroAreaFaces = 0;  // faces whose corners lie on one line or one point
};

// Counts the faults. An edge counts when exactly two faces share it, once in
// each direction, and their normals are more than `foldDegrees` apart; an
// edge of one face (a border) or of more than two is never a fold. Vertices
// at one position are one vertex.
MeshFaults CountMeshFaults(const Mesh& mesh, double foldDegrees = 170.0);

}  // namespace mevix::test
