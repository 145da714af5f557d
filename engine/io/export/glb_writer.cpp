// The glTF 2.0 binary writer: the model as it is at one stamp, as one .glb
// file made by assimp's glTF exporter from the scene export_scene.h builds.
//
// Each written group is a node named after it, nested as the model nests
// the groups; each shape is a mesh on its group's node (shapes without a
// group on the root), with its own material: the base colour is the diffuse
// colour with the opacity as alpha, metallic 0, and the roughness that comes
// closest to the view's highlight. A picture whose file the save found is
// embedded, so the file carries it wherever it goes; one that was not found
// is named by its file name.
#include <assimp/scene.h>

#include "engine/io/common/kept_triangles.h"
#include "engine/io/common/reader_context.h"
#include "engine/io/export/export_files.h"
#include "engine/io/export/export_scene.h"
#include "engine/io/saved_pictures.h"
#include "engine/model/model.h"

namespace mevix {

bool WriteGlbFile(ReaderContext& ctx, const Model& m, const EngineState& s, const char* path,
                  uint32_t stamp, ShapeFilter filter, const SavedPictures* pictures) {
    std::unique_ptr<aiScene> scene;
    if (!BuildExportScene(ctx, m, s, stamp, filter, kLayoutNodeTree, scene, pictures)) return false;
    return WriteExportedScene(*scene, "glb2", path, nullptr);
}

}  // namespace mevix
