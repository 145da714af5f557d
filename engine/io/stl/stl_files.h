// The binary STL format: its reader and its writer (the layout they share
// is in stl_format.h).
#pragma once

#include <cstdint>

#include "engine/io/common/kept_triangles.h"
#include "engine/io/common/read_observer.h"
#include "engine/io/common/reader_context.h"
#include "engine/model/model.h"

namespace mevix {

// Reads a binary STL file as one group, one shape and one material. A file
// shorter than its triangle count asks for fails without a message of its
// own; an empty file gives an empty model.
bool ReadStlFile(ReaderContext& ctx, Model& m, ReadObserver& observer, const char* path);

// Writes the model as it is at the stamp as a binary STL file: the live
// triangles of the shapes the filter keeps, in real coordinates from the
// engine state's bounding box, with facet normals from the geometry. Written
// beside the target and renamed into place; kMsgCannotExport with the reason.
bool WriteStlFile(ReaderContext& ctx, const Model& m, const EngineState& s, const char* path,
                  uint32_t stamp, ShapeFilter filter);

}  // namespace mevix
