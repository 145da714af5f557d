// Generated meshes into the engine's Model and levels back out, through the
// engine's own entry point for meshes in memory (engine/document/mesh.h), so
// a reduced level can be measured against its input.
#pragma once

#include <cstdint>

#include "engine/document/mesh.h"
#include "engine/io/parser_context.h"
#include "tests/support/mesh_gen.h"

namespace mevix::test {

// The mesh as the engine's input; the mesh must outlive it.
MeshInput InputOf(const Mesh& mesh);

// Loads the mesh with LoadMesh. Fails with message kMsgNoCoords when the
// positions or indices do not come in threes, or an index names no vertex,
// and with the container messages when the model cannot grow; the model is
// then empty.
bool LoadMeshIntoModel(const Mesh& mesh, ParserContext& ctx, Model& m);

// The triangles alive at the stamp (ExtractLevel), dequantized against the
// box in gEngineState.
void ExtractMesh(const Model& m, uint32_t stamp, Mesh& out);

}  // namespace mevix::test
