// The save dispatch: the format is chosen by the target's extension, with the
// same rules as for opening, and written by the format's writer.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/io/common/replace_file.h"
#include "engine/io/formats.h"
#include "engine/io/model_files.h"
#include "engine/io/saved_pictures.h"
#include "engine/memory/messages.h"

namespace mevix {

namespace {

// Why a known format is not written; null for one that is written, and for
// no format at all, which each caller words for its place.
const char* UnwrittenReason(const FileFormat* format) {
    if (!format) return nullptr;
    return format->write ? nullptr : format->unwrittenReason;
}

// A target of no known format is told the formats that are written.
std::string UnknownTypeReason() {
    return "unknown file type (Mevix writes " +
           ExtensionSeries(
               ListedFormats([](const FileFormat& f) { return f.write != nullptr; }, nullptr)) +
           " files)";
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
    const FileFormat* format = FormatOfPath(path);
    if (!format || !format->write) {
        const char* reason = UnwrittenReason(format);
        return SetError(reason ? reason : "Unknown file type", kMsgCannotExport);
    }
    // The formats that name pictures carry them along; STL and PLY have none.
    SavedPictures pictures;
    if (format->pictures != SavedPictureWay::kNone)
        PrepareSavedPictures(
            m, filter, source.modelFolder, path,
            format->pictures == SavedPictureWay::kCopied ? kCopyPictures : kEmbedPictures,
            source.observer, pictures);
    const bool ok = format->write(ctx, m, s, path, stamp, filter, &pictures, &source);
    // A failed save leaves the folder as it found it.
    if (!ok) RemoveMadePictures(pictures);
    return ok;
}

bool CheckSaveTarget(const char* path, const char* input) {
    struct stat target;
    const bool exists = stat(path, &target) == 0;
    if (exists && S_ISDIR(target.st_mode))
        return SetError("it is a folder, not a file", kMsgCannotExport);
    if (const FileFormat* format = FormatOfPath(path); !format || !format->write) {
        const char* reason = UnwrittenReason(format);
        return SetError(reason ? reason : UnknownTypeReason().c_str(), kMsgCannotExport);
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
