// The save dispatch: the checks made before a save, the writer of the
// path's format, and the pictures carried along.
#pragma once

#include <cstdint>

#include "engine/io/common/kept_triangles.h"
#include "engine/io/saved_pictures.h"
#include "engine/model/model.h"

namespace mevix {

class ParserContext;

// Whether a model can be saved at path, checked before any work is done
// for it: a format that is written, an existing folder that takes new
// files, no folder of that name, and not the file `input` (when given)
// that the model is read from. False with kMsgCannotExport and the reason.
bool CheckSaveTarget(const char* path, const char* input);

// Whether path names a file the model was read with, other than the model
// file itself: a library its read opened (as the observer recorded it) or a
// picture one of its materials names, found as a save finds it.
bool PartOfModel(const Model& m, PictureSource source, const char* path);

// Writes the model in the format of the path's extension. A target that is
// part of the model (PartOfModel) is refused before anything is written. The writers that
// name pictures (the writer argument `pictures`, null to name them as the
// model does) get them beside the saved file: copied for .mevix, .obj and
// .wrl files, embedded in .glb ones (see saved_pictures.h); a save that
// fails removes the copies it made.
bool SaveModelFile(ParserContext& ctx, const Model& m, const EngineState& s, const char* path,
                   uint32_t stamp, ShapeFilter filter, PictureSource pictures = {nullptr, nullptr});

// "Cannot export %s: %s." with the path and the reason of the pending error.
void ComposeExportError(EngineState& s, const char* path, char* out, int outSize);

}  // namespace mevix
