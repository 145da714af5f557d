// The Wavefront .obj format with its .mtl material library: the reader
// (its steps are in wavefront.h) and the writer.
#pragma once

#include <cstdint>

#include "engine/io/common/kept_triangles.h"
#include "engine/io/common/read_observer.h"
#include "engine/io/wavefront/wavefront_context.h"
#include "engine/model/model.h"

namespace mevix {

struct SavedPictures;
struct PictureSource;

// Reads a .obj file with the material library it names into the model:
// rewrite, counting and main passes, library, face triangulation, group
// tree, shapes and triangles, points. *lineCounted is always false: the
// passes run over rewritten text whose lines are not the file's.
bool ReadWavefrontFile(WavefrontContext& ctx, Model& m, ReadObserver& observer, const char* path,
                       bool* lineCounted);

// The same from the bytes of a whole .obj file in memory, with the bytes of
// the library it names (null for none: a named library then counts as not
// found, which is not fatal).
bool ReadWavefrontBuffer(WavefrontContext& ctx, Model& m, ReadObserver& observer,
                         const uint8_t* bytes, uint64_t size, const uint8_t* library,
                         uint64_t librarySize);

// Writes the model as it is at the stamp as a .obj file and, when some
// shape written has a material of its own to give, its material library
// (the same name with .mtl) beside it; only the shapes the filter keeps.
// Both files are written beside their targets and renamed into place only
// when both are complete. kMsgCannotExport with the reason on failure.
// The library takes the first of NAME.mtl, NAME-1.mtl, ... that is no file
// the model was read from (see PartOfModel), and `sources` hears of a name
// that had to change.
bool WriteWavefrontFile(WavefrontContext& ctx, const Model& m, const EngineState& s,
                        const char* path, uint32_t stamp, ShapeFilter filter,
                        const SavedPictures* pictures = nullptr,
                        const PictureSource* sources = nullptr);

}  // namespace mevix
