// The file type of a model path, from its extension.
#pragma once

#include <cstdint>

namespace mevix {

// The file type from the extension of a path, always after a dot with a
// name before it: ".mevix" or ".MEVIX" is native, then ".wrl", ".stl",
// ".obj" in lower or upper case (mixed case is not recognised); then ".3ds",
// ".ply", ".gltf", ".glb", ".fbx", ".dae" and ".off" in any case (FileType;
// 0 when none matches).
uint32_t FileTypeFromPath(const char* path);

}  // namespace mevix
