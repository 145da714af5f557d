// The native .mevix format: its reader, its writer and the duplicate
// removal its reader ends with.
#pragma once

#include <cstdint>

#include "engine/io/common/kept_triangles.h"
#include "engine/io/common/read_observer.h"
#include "engine/io/native/native_context.h"
#include "engine/model/model.h"

namespace mevix {

struct SavedPictures;

// Reads a .mevix file into the model: head pass, array reservations, body
// pass, group hierarchy, points and duplicate removal. *bodyBegun tells
// whether the body pass (the phase that counts lines) had begun.
bool ReadNativeFile(NativeContext& ctx, Model& m, ReadObserver& observer, const char* path,
                    bool* bodyBegun);

// The same from the bytes of a whole .mevix file in memory (for code that
// holds the file already, and for fuzzing the parse without files).
bool ReadNativeBuffer(NativeContext& ctx, Model& m, ReadObserver& observer, const uint8_t* bytes,
                      uint64_t size, bool* bodyBegun);

// Gives every live triangle over the same three points as an earlier one
// (in the order of the sorted point triples) flag kTriDuplicate and death 0.
bool RemoveDuplicateTriangles(Model& m);

// Writes the model as it is at the stamp as a .mevix file: only live
// triangles, only the shapes the filter keeps (and their groups). The file
// is written beside the target and renamed into place, so a failed save
// never leaves a partial file. The bounding box and a prescribed reduction
// method come from the engine state. kMsgCannotExport with the reason on failure.
bool WriteNativeFile(ReaderContext& ctx, const Model& m, const EngineState& s, const char* path,
                     uint32_t stamp, ShapeFilter filter, const SavedPictures* pictures = nullptr);

}  // namespace mevix
