// The save dispatch: the format is chosen by the target's extension, with the
// same rules as for opening.
#include <cstdio>

#include "engine/io/model_files.h"
#include "engine/memory/messages.h"

namespace mevix {

bool SaveModelFile(ParserContext& ctx, const Model& m, const EngineState& s, const char* path,
                   uint32_t stamp, ShapeFilter filter) {
    switch (FileTypeFromPath(path)) {
        case kFileNative:
            return WriteNativeFile(ctx, m, s, path, stamp, filter);
        // The other writers join here as they are built.
        case kFileVrml:
            return SetError("VRML files cannot be written yet", kMsgCannotExport);
        case kFileWavefront:
            return WriteWavefrontFile(ctx, m, s, path, stamp, filter);
        case kFileStl:
            return WriteStlFile(ctx, m, s, path, stamp, filter);
        case kFile3ds:
            return SetError("3DS files cannot be written", kMsgCannotExport);
        default:
            return SetError("Unknown file type", kMsgCannotExport);
    }
}

void ComposeExportError(EngineState& s, const char* path, char* out, int outSize) {
    if (outSize <= 0) return;
    // A save failure keeps its reason in the detail of kMsgCannotExport; any other
    // pending message (a container that could not grow, say) is the reason
    // as formatted.
    const char* reason = s.code == kMsgCannotExport ? s.detail : FormatError(s);
    std::snprintf(out, static_cast<size_t>(outSize), TextOf(kMsgCannotExport), path, reason);
}

}  // namespace mevix
