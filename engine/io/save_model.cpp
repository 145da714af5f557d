// The save dispatch: the format is chosen by the target's extension, with the
// same rules as for opening.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/io/common/file_access.h"
#include "engine/io/common/kept_triangles.h"
#include "engine/io/common/replace_file.h"
#include "engine/io/export/export_files.h"
#include "engine/io/file_type.h"
#include "engine/io/native/native_files.h"
#include "engine/io/parser_context.h"
#include "engine/io/saved_pictures.h"
#include "engine/io/stl/stl_files.h"
#include "engine/io/vrml/vrml_files.h"
#include "engine/io/wavefront/wavefront_files.h"
#include "engine/memory/messages.h"
#include "engine/model/model.h"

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

bool PartOfModel(const Model& m, PictureSource source, const char* path) {
    if (source.observer && source.observer->wasReadAlongside(path)) return true;
    for (uint32_t k = 0; k < m.materials.Count(); ++k) {
        const char* name = WrittenPictureName(m, nullptr, k);
        std::string found;
        const bool own = (m.materials[k].flags & kMatOwnPicture) != 0;
        if (name && name[0] &&
            FindPicture(name, std::strlen(name), source.modelFolder, own, found) &&
            SameFileOnDisk(found.c_str(), path))
            return true;
    }
    return false;
}

bool SaveModelFile(ParserContext& ctx, const Model& m, const EngineState& s, const char* path,
                   uint32_t stamp, ShapeFilter filter, PictureSource source) {
    // The model's own file is the caller's to allow (the window asks
    // first); its library and pictures are never replaced: another model may
    // share them, and what the save leaves out of them would be lost.
    if (PartOfModel(m, source, path))
        return SetError("it is a file the model was read with (its material library or a picture)",
                        kMsgCannotExport);
    const uint32_t type = FileTypeFromPath(path);
    // The formats that name pictures carry them along; STL and PLY have none.
    const bool names = type == kFileNative || type == kFileWavefront || type == kFileVrml;
    SavedPictures pictures;
    if (names || type == kFileGlb)
        PrepareSavedPictures(m, filter, source.modelFolder, path,
                             names ? kCopyPictures : kEmbedPictures, source.observer, pictures);
    bool ok = false;
    switch (type) {
        case kFileNative:
            ok = WriteNativeFile(ctx, m, s, path, stamp, filter, &pictures);
            break;
        case kFileWavefront:
            ok = WriteWavefrontFile(ctx, m, s, path, stamp, filter, &pictures, &source);
            break;
        case kFileStl:
            ok = WriteStlFile(ctx, m, s, path, stamp, filter);
            break;
        case kFileVrml:
            ok = WriteVrmlFile(ctx, m, s, path, stamp, filter, &pictures);
            break;
        case kFileGlb:
            ok = WriteGlbFile(ctx, m, s, path, stamp, filter, &pictures);
            break;
        case kFilePly:
            ok = WritePlyFile(ctx, m, s, path, stamp, filter);
            break;
        default:
            const char* reason = UnwrittenTypeReason(type);
            return SetError(reason ? reason : "Unknown file type", kMsgCannotExport);
    }
    // A failed save leaves the folder as it found it.
    if (!ok) RemoveMadePictures(pictures);
    return ok;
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
    if (exists && input && SameFileOnDisk(input, path))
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
