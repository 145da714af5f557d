// Reading a model file of the formats assimp knows (PLY, glTF, FBX,
// COLLADA, OFF, 3DS, ...) into a scene: one scene shape per mesh met in the
// node tree (a mesh used by two nodes becomes two), positions and normals
// taken through every transform, the nodes on the way to each mesh as the
// group tree.
#pragma once

#include <string>

#include "engine/io/import/scene_file.h"

namespace mevix {

// False with a reason (one line, no full stop) when the file cannot be
// read, is not of a format assimp knows, or holds no triangles. Pictures the
// file holds inside it are stored in the user's cache (PictureCache) only
// when `pictures` is set; otherwise their shapes have no texture.
bool ReadAssimpScene(const char* path, Scene& scene, std::string& why, bool pictures = true);

}  // namespace mevix
