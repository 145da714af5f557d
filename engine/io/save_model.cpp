// The save dispatch: the format is chosen by the target's extension, with the
// same rules as for opening.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/io/model_files.h"
#include "engine/io/replace_file.h"
#include "engine/memory/messages.h"

namespace mevix {

namespace {

// Why a file of this type is not written; null for the types that are.
// Unknown types are left to the caller, which words them for its place.
const char* UnwrittenTypeReason(uint32_t type) {
    switch (type) {
        case kFile3ds:
            return "3DS files cannot be written";
        case kFileGltf:
            return "glTF text files cannot be written (save as .glb)";
        case kFileFbx:
            return "FBX files cannot be written";
        case kFileCollada:
            return "COLLADA files cannot be written";
        case kFileOff:
            return "OFF files cannot be written";
        default:
            return nullptr;
    }
}

}  // namespace

bool SaveModelFile(ParserContext& ctx, const Model& m, const EngineState& s, const char* path,
                   uint32_t stamp, ShapeFilter filter) {
    const uint32_t type = FileTypeFromPath(path);
    switch (type) {
        case kFileNative:
            return WriteNativeFile(ctx, m, s, path, stamp, filter);
        case kFileWavefront:
            return WriteWavefrontFile(ctx, m, s, path, stamp, filter);
        case kFileStl:
            return WriteStlFile(ctx, m, s, path, stamp, filter);
        case kFileVrml:
            return WriteVrmlFile(ctx, m, s, path, stamp, filter);
        case kFileGlb:
            return WriteGlbFile(ctx, m, s, path, stamp, filter);
        case kFilePly:
            return WritePlyFile(ctx, m, s, path, stamp, filter);
        default:
            const char* reason = UnwrittenTypeReason(type);
            return SetError(reason ? reason : "Unknown file type", kMsgCannotExport);
    }
}

bool CheckSaveTarget(const char* path, const char* input) {
    struct stat target;
    const bool exists = stat(path, &target) == 0;
    if (exists && S_ISDIR(target.st_mode))
        return SetError("it is a folder, not a file", kMsgCannotExport);
    switch (const uint32_t type = FileTypeFromPath(path)) {
        case kFileNative:
        case kFileWavefront:
        case kFileStl:
        case kFileVrml:
        case kFileGlb:
        case kFilePly:
            break;
        default:
            const char* reason = UnwrittenTypeReason(type);
            return SetError(reason ? reason
                                   : "unknown file type (Mevix writes .mevix, .obj, .stl, .wrl, "
                                     ".glb and .ply files)",
                            kMsgCannotExport);
    }
    struct stat source;
    if (exists && input && stat(input, &source) == 0 && source.st_dev == target.st_dev &&
        source.st_ino == target.st_ino)
        return SetError("it is the file being read", kMsgCannotExport);

    char folder[4096];
    if (!FolderOfPath(path, folder, sizeof folder))
        return SetError(std::strerror(ENAMETOOLONG), kMsgCannotExport);
    struct stat dir;
    if (stat(folder, &dir) != 0) {
        if (errno == ENOENT) return SetError("its folder does not exist", kMsgCannotExport);
        return SetError(std::strerror(errno), kMsgCannotExport);
    }
    if (!S_ISDIR(dir.st_mode)) return SetError("its folder is not a folder", kMsgCannotExport);
    // A save writes a new file beside the target and renames it into place.
    if (access(folder, W_OK | X_OK) != 0) return SetError(std::strerror(errno), kMsgCannotExport);
    return true;
}

void ComposeExportError(EngineState& s, const char* path, char* out, int outSize) {
    if (outSize <= 0) return;
    const char* reason = PendingReason(s, kMsgCannotExport);
    std::snprintf(out, static_cast<size_t>(outSize), TextOf(kMsgCannotExport), path, reason);
}

}  // namespace mevix
