// The model as a scene for assimp's exporters, and the step that writes what
// an exporter makes of it. The glTF binary and the PLY writer build on these.
//
// The scene holds the live triangles at a stamp of the shapes a filter
// keeps, in real coordinates from the engine state's bounding box, welded
// into indexed vertices per shape by position and by whatever else the
// writers' shape format gives the shape (normals, texture coordinates,
// colours).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/io/common/kept_triangles.h"
#include "engine/io/common/reader_context.h"
#include "engine/io/saved_pictures.h"
#include "engine/model/model.h"

struct aiScene;

namespace mevix {

class ReplacingFile;

enum ExportLayout : uint32_t {
    // One mesh per shape with its material, on the node of its group; the
    // groups as a tree of named nodes under the root, shapes without a group
    // on the root. Materials are given as glTF's metallic-roughness values
    // besides the classic ones that glTF has a place for.
    kLayoutNodeTree = 0,
    // Every shape in one mesh with one plain material on the root, for
    // formats that have neither materials nor nodes. Normals and colours are
    // given for every vertex when some shape has them: a shape without
    // normals gets its triangles' facet normals, one without colours its
    // diffuse colour. No texture coordinates.
    kLayoutOneMesh = 1,
};

// Builds the scene. False with the reason pending: kMsgCannotExport when no
// triangle is left to write or memory runs out, a pool message when the
// scratch arrays (of the parser context, given back before returning)
// cannot be had. The pictures are named as `pictures` says (null: as the
// model has them), those whose bytes it found embedded in the scene.
bool BuildExportScene(ReaderContext& ctx, const Model& m, const EngineState& s, uint32_t stamp,
                      ShapeFilter filter, ExportLayout layout, std::unique_ptr<aiScene>& scene,
                      const SavedPictures* pictures = nullptr);

// Writes the exporter's bytes to the file; false with kMsgCannotExport and
// the reason when they are not as expected. Writes that fail are reported
// by the file's commit.
using WriteExportBytes = bool (*)(const uint8_t* bytes, size_t size, ReplacingFile& out);

// Exports the scene with assimp's exporter of that id ("glb2", "plyb") into
// memory and writes the bytes with `write` (all of them as they are when
// null) at path, beside the target and renamed into place, so a failed save
// never leaves a partial file. Nothing assimp throws gets past this.
// kMsgCannotExport with the reason on failure.
bool WriteExportedScene(const aiScene& scene, const char* format, const char* path,
                        WriteExportBytes write);

}  // namespace mevix
