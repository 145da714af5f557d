// Reducing a mesh that is in memory rather than in a file: for code that
// holds positions and triangles (batch workers, benchmarks, a library
// caller) and wants a reduced level or every level back.
//
// The mesh is read as the document reads a native file holding it: one
// group "mesh", one shape with the given crease angle and a plain material,
// positions quantized against the bounding box of all vertices, normals times
// 32767. Duplicate triangles die, points are built and the post-load
// pipeline gives normals to the corners without one. So the levels are
// those that opening that file and reducing it gives.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/document/document_host.h"
#include "engine/io/parser_context.h"
#include "engine/reduce/reduce.h"

namespace mevix {

struct MeshInput {
    const float* positions = nullptr;  // x y z per vertex
    uint32_t vertexCount = 0;
    const uint32_t* indices = nullptr;  // three vertex indices per triangle
    uint32_t triangleCount = 0;
    // Optional, null for none: x y z of a unit normal per triangle corner
    // (nine per triangle), s t per corner (six per triangle).
    const float* cornerNormals = nullptr;
    const float* cornerTexCoords = nullptr;
    // Radians: corners without a normal are smoothed across the edges whose
    // faces meet at no more than this angle.
    float creaseAngle = 1.0f;
    // Whether the load gives normals to the corners without one, with the
    // smoothing groups that keep that shading, as opening a file does. The
    // levels are the same without (the reduction chooses by geometry and
    // seams alone, and gives new points their normals itself); a caller that
    // takes back positions only may save the time.
    bool loadNormals = true;
};

// A level as an indexed mesh: vertices welded by quantized position, in
// ascending order of x, then y, then z; triangles in the order of their
// records, each with its corner order. Normals and texture coordinates are
// per corner, filled when asked for.
struct MeshOutput {
    std::vector<float> positions;
    std::vector<uint32_t> indices;
    std::vector<float> cornerNormals;
    std::vector<float> cornerTexCoords;
};

// Reads the mesh into the model (see above) through the reader context, as
// a reader would: the engine state gets the bounding box and the load
// counts, and *frame (when given) the quantization frame, which stays the
// model's while the engine state may be overwritten by another load. Fails
// with kMsgNoCoords for an index past the last vertex or a position that is
// not a finite number, and with the container messages when the model
// cannot grow; the model is then empty.
bool LoadMesh(ParserContext& ctx, Model& m, const MeshInput& mesh, Quantizer* frame);

// LoadMesh, then a run with the settings until `ratio` of the triangles are
// gone (1 for the whole run), recording in `levels` the first stamp of each
// whole percentage of removed triangles, as the window does. The last level
// reached is m.currentStamp.
bool ReduceMesh(ParserContext& ctx, Model& m, const MeshInput& mesh,
                const ReductionSettings& settings, float ratio, LevelTable& levels,
                Quantizer* frame);

// The triangles alive at the stamp, dequantized in the frame. False with
// kMsgNoMemPushBack when the output cannot be allocated.
bool ExtractLevel(const Model& m, const Quantizer& frame, uint32_t stamp, MeshOutput& out,
                  bool withNormals = false, bool withTexCoords = false);

}  // namespace mevix
