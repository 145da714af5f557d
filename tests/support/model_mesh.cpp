/*
 * Lends a mesh's arrays to the engine's loader and moves an extracted level's arrays back out; the
 * box in gEngineState links the two, so a load has to come before an extraction.
 */
#include "tests/support/model_mesh.h"

#include "engine/io/parser_context.h"
#include "engine/memory/messages.h"

namespace mevix::test {

MeshInput InputOf(const Mesh& mesh) {
    MeshInput in;
    in.positions = mesh.positions.data();
    in.vertexCount = static_cast<uint32_t>(mesh.VertexCount());
    in.indices = mesh.indices.data();
    in.triangleCount = static_cast<uint32_t>(mesh.TriangleCount());
    return in;
}

bool LoadMeshIntoModel(const Mesh& mesh, ParserContext& ctx, Model& m) {
    // A leftover number is caught here, before the sizes become whole vertex and triangle counts.
    // The model is emptied first, so nothing from an earlier load survives the failure.
    if (mesh.positions.size() % 3 || mesh.indices.size() % 3) {
        ResetModel(m);
        m.pool.Empty();
        return SetError("positions and indices must come in threes", kMsgNoCoords);
    }
    return LoadMesh(ctx, m, InputOf(mesh), nullptr);
}

void ExtractMesh(const Model& m, uint32_t stamp, Mesh& out) {
    MeshOutput level;
    ExtractLevel(m, MakeQuantizer(gEngineState.boxMin, gEngineState.boxMax), stamp, level);
    out.positions = std::move(level.positions);
    out.indices = std::move(level.indices);
}

}  // namespace mevix::test
