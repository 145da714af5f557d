// Moving generated meshes into the engine's Model and levels back out, so a
// reduced level can be measured against its input.
#pragma once

#include <cstdint>

#include "engine/model/model.h"
#include "tests/support/mesh_gen.h"

namespace mevix::test {

// Loads the mesh as a reader would: empties the model's pool, quantizes the
// positions against the mesh's bounding box (stored in gEngineState), appends
// one shape with one material and every triangle, builds the points, lists
// the shape's triangles at stamp 0 and sets the extent and the counters.
// Fails with message 44 when an index names no vertex, and with the
// container messages when the model cannot grow; the model is then empty.
bool LoadMeshIntoModel(const Mesh& mesh, Model& m, TaggedArray<uint32_t, ZPARSER_STRNS>& scratch);

// The triangles alive at the stamp, in index order with their corner order,
// dequantized against the box in gEngineState. Corners at one quantized
// position share one vertex; vertices are in ascending quantized x, y, z.
void ExtractMesh(Model& m, uint32_t stamp, Mesh& out);

}  // namespace mevix::test
