// The envelope every load runs in: reset, look up, read, build, post-load
// pipeline, counters; and on any failure an empty model, so that a load ends
// either with a fully built model or with none.
#include <cstring>

#include "engine/document/document_host.h"
#include "engine/io/common/file_access.h"
#include "engine/io/common/folder_paths.h"
#include "engine/io/file_type.h"
#include "engine/io/import/import_files.h"
#include "engine/io/native/native_files.h"
#include "engine/io/parser_context.h"
#include "engine/io/stl/stl_files.h"
#include "engine/io/wavefront/wavefront_files.h"
#include "engine/memory/messages.h"

namespace mevix {

namespace {

constexpr char kUnknownTypeReason[] =
    "unknown file type (Mevix reads .mevix, .obj, .stl, .wrl, .ply, .gltf, .glb, .fbx, .dae, "
    ".off and .3ds files, the first four in lower or upper case only)";

void FinishLoad(ParserContext& ctx, Model& m) {
    ClearParserArrays(ctx);
    SetLoadedCounters(m);
}

void FailLoad(ParserContext& ctx, Model& m) {
    CloseModelFile(ctx);
    ResetForRead(ctx, m);
    // A release that fails here has nothing left to report to: the pending
    // error already says why the load failed.
    m.pool.Empty();
}

// The end every load shares: the post-load pipeline and the counters after a
// read, an empty model after a failure, and the view told either way.
bool EndLoad(ParserContext& ctx, Model& m, DocumentHost& host, bool ok, NormalMode missingNormals) {
    if (ok) ok = RunPostLoadPipeline(m, missingNormals);
    if (ok)
        FinishLoad(ctx, m);
    else
        FailLoad(ctx, m);
    host.modelReplaced();
    return ok;
}

}  // namespace

void DocumentHost::rememberModelFolder(const char* path) {
    modelFolder_[0] = '\0';
    if (!path || !AbsolutePath(path, modelFolder_, sizeof modelFolder_)) return;
    char* slash = std::strrchr(modelFolder_, '/');
    if (slash == modelFolder_)
        slash[1] = '\0';  // a file at the root
    else if (slash)
        *slash = '\0';
}

void DocumentHost::readAlongside(const char* path) {
    // Kept as opened: a relative name is the working folder's, which a
    // process keeps while its model lives.
    alongside_.emplace_back(path);
}

bool DocumentHost::wasReadAlongside(const char* path) const {
    for (const std::string& file : alongside_)
        if (SameFileOnDisk(file.c_str(), path)) return true;
    return false;
}

bool ReadModelFile(ParserContext& ctx, Model& m, DocumentHost& host, const char* path,
                   bool* lineCounted) {
    *lineCounted = false;
    host.rememberModelFolder(path);
    host.forgetReadAlongside();
    uint32_t type = FileTypeFromPath(path);
    SetFileType(gEngineState, type);

    bool ok = false;
    NormalMode missingNormals = kNormalsRecalculate;
    switch (type) {
        case kFileNative:
            ok = ReadNativeFile(ctx, m, host, path, lineCounted);
            break;
        case kFileWavefront:
            ok = ReadWavefrontFile(ctx, m, host, path, lineCounted);
            missingNormals = kNormalsRefine;
            break;
        case kFileStl:
            ok = ReadStlFile(ctx, m, host, path);
            break;
        case kFileVrml:
            ok = ReadVrmlFile(ctx, m, host, path);
            break;
        case kFile3ds:
            // Converted, so without smoothing groups: the normals the import
            // program did not give come from crease angles.
            ok = Read3dsFile(ctx, m, host, path);
            break;
        case kFilePly:
        case kFileGltf:
        case kFileGlb:
        case kFileFbx:
        case kFileCollada:
        case kFileOff:
            ok = ReadForeignFile(ctx, m, host, path);
            break;
        default:
            // A name that is missing, or a folder, says so before its type.
            ok = LookUpModelFile(ctx, path) && SetError(kUnknownTypeReason, kMsgCannotImport);
            break;
    }
    CloseModelFile(ctx);
    return EndLoad(ctx, m, host, ok, missingNormals);
}

bool ReadModelBuffer(ParserContext& ctx, Model& m, DocumentHost& host, uint32_t type,
                     const uint8_t* bytes, uint64_t size, bool* lineCounted, const uint8_t* library,
                     uint64_t librarySize) {
    *lineCounted = false;
    host.rememberModelFolder(nullptr);
    host.forgetReadAlongside();
    SetFileType(gEngineState, type);
    bool ok = false;
    NormalMode missingNormals = kNormalsRecalculate;
    switch (type) {
        case kFileNative:
            ok = ReadNativeBuffer(ctx, m, host, bytes, size, lineCounted);
            break;
        case kFileWavefront:
            ok = ReadWavefrontBuffer(ctx, m, host, bytes, size, library, librarySize);
            missingNormals = kNormalsRefine;
            break;
        default:
            ResetForRead(ctx, m);
            ok = SetError("no reader of this file type takes bytes in memory", kMsgCannotImport);
            break;
    }
    return EndLoad(ctx, m, host, ok, missingNormals);
}

}  // namespace mevix
