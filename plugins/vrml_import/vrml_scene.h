// Reading a VRML 2.0 file into a scene with Coin3D: one scene shape per
// Shape node met in traversal (a shape used twice becomes two), positions and
// normals taken through every transform, the named nodes on the way to each
// shape as the group tree.
#pragma once

#include <cstdint>
#include <string>

#include "engine/io/import/scene_file.h"

namespace mevix {

// Initialises Coin3D; call once before ReadVrmlScene.
void InitVrmlReading();

// False with a reason (one line, no full stop) when the file is not VRML
// 2.0, cannot be parsed, has inconsistent indices, holds no triangles, or
// would need more than memoryLimit bytes: a geometry whose size is known
// before it is built (a face, line or elevation grid, an extrusion) is
// refused before it is built when, with everything read so far, it would
// not fit.
bool ReadVrmlScene(const char* path, uint64_t memoryLimit, Scene& scene, std::string& why);

}  // namespace mevix
