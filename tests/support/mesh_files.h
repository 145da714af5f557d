// A generated mesh written as a model file, for tests and benches that need
// files on disk: positions only, every float written so it reads back the
// same.
#pragma once

#include <string>

#include "tests/support/mesh_gen.h"

namespace mevix::test {

// `v` and `f` lines. False when the file cannot be written.
bool WriteObjFile(const std::string& path, const Mesh& mesh);
// VRML 2.0: one Shape named `name` with an IndexedFaceSet of the crease
// angle. False when the file cannot be written.
bool WriteWrlFile(const std::string& path, const Mesh& mesh, const char* name = "Mesh",
                  float creaseAngle = 3.1416f);
// Binary little-endian PLY, as scanners write it: float positions, faces as
// a uchar count and int indices. False when the file cannot be written.
bool WritePlyFile(const std::string& path, const Mesh& mesh);

}  // namespace mevix::test
