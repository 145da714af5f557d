// The VRML 2.0 writer (VRML files are read through the import road).
#pragma once

#include <cstdint>

#include "engine/io/common/kept_triangles.h"
#include "engine/io/common/reader_context.h"
#include "engine/model/model.h"

namespace mevix {

struct SavedPictures;

// Writes the model as it is at the stamp as a VRML 2.0 file: the live
// triangles of the shapes the filter keeps, in real coordinates from the
// engine state's bounding box, one Shape per shape with its material, under
// its group's named Group; names that cannot be ids are renamed, and the
// renames and the bounding box listed in a WorldInfo. Written beside the
// target and renamed into place; kMsgCannotExport with the reason on failure.
bool WriteVrmlFile(ReaderContext& ctx, const Model& m, const EngineState& s, const char* path,
                   uint32_t stamp, ShapeFilter filter, const SavedPictures* pictures = nullptr);

}  // namespace mevix
