// The road for the formats the engine does not parse itself: an import
// program converts the file into a private native file, which is then read.
#pragma once

#include "engine/io/common/read_observer.h"
#include "engine/io/native/native_context.h"
#include "engine/model/model.h"

namespace mevix {

// Reads a VRML file through the VRML import program: the observer converts
// it into a private temporary native file, which is then read. An empty file
// fails as before ("the file is empty"); a conversion that fails gives
// kMsgCannotImport with the import program's reason.
bool ReadVrmlFile(NativeContext& ctx, Model& m, ReadObserver& observer, const char* path);
// Reads a file through the import program of that name: the observer
// converts it into a private temporary native file, which is then read. An
// empty file fails ("the file is empty"); a conversion that fails gives
// kMsgCannotImport with the import program's reason.
bool ReadImportedFile(NativeContext& ctx, Model& m, ReadObserver& observer, const char* path,
                      const char* program);
// Reads a PLY, glTF, FBX, COLLADA or OFF file through the assimp import
// program, as ReadImportedFile does.
bool ReadForeignFile(NativeContext& ctx, Model& m, ReadObserver& observer, const char* path);
// Checks a 3DS file's chunk structure (a main chunk holding an editor chunk;
// kMsgCannotImport when either is missing), then reads its geometry through
// the assimp import program.
bool Read3dsFile(NativeContext& ctx, Model& m, ReadObserver& observer, const char* path);

}  // namespace mevix
