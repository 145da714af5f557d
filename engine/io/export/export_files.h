// The formats written through assimp's exporters: glTF binary and PLY.
#pragma once

#include <cstdint>

#include "engine/io/common/kept_triangles.h"
#include "engine/io/common/reader_context.h"
#include "engine/model/model.h"

namespace mevix {

struct SavedPictures;

// Writes the model as it is at the stamp as a glTF 2.0 binary (.glb) file:
// the live triangles of the shapes the filter keeps, in real coordinates
// from the engine state's bounding box, one mesh per shape with its
// material (metallic-roughness values that come close to the view's look,
// the picture embedded when `pictures` found its bytes, else named by its
// file name) on the node of its group, the groups as
// named nodes nested as in the model. Written beside the target and renamed
// into place; kMsgCannotExport with the reason on failure, also when no
// triangle is left to write.
bool WriteGlbFile(ReaderContext& ctx, const Model& m, const EngineState& s, const char* path,
                  uint32_t stamp, ShapeFilter filter, const SavedPictures* pictures = nullptr);

// Writes the model as it is at the stamp as a binary little-endian PLY
// file: the live triangles of the shapes the filter keeps, in real
// coordinates, as one vertex and one face list, with normals and colours
// for every vertex when some shape has them (facet normals and the diffuse
// colour for the shapes without). Written beside the target and renamed
// into place; kMsgCannotExport with the reason on failure, also when no
// triangle is left to write.
bool WritePlyFile(ReaderContext& ctx, const Model& m, const EngineState& s, const char* path,
                  uint32_t stamp, ShapeFilter filter);

}  // namespace mevix
