// Files of other formats opened by the document itself.
//
// VRML, and the formats read with assimp, are read by separate import
// programs, which write them as native files. Such a file that reaches the
// document directly (the recent files, a drop, the command line, mevix-cli,
// a batch) is converted into a private temporary folder and the result is
// read from there; the import program may crash or hang on a malformed file
// without harming the caller. Opening a VRML or 3DS file used to succeed
// with an empty model, which looked like a model without geometry rather
// than a file not understood.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/io/common/file_access.h"
#include "engine/io/common/read_observer.h"
#include "engine/io/import/import_files.h"
#include "engine/io/import/run_import.h"
#include "engine/io/native/native_context.h"
#include "engine/io/native/native_files.h"
#include "engine/memory/messages.h"
#include "engine/model/model.h"

namespace mevix {

namespace {

constexpr char kVrmlImportProgram[] = "mevix-vrml-import";
constexpr char kAssimpImportProgram[] = "mevix-import";

}  // namespace

bool ReadObserver::importToNative(const char* program, const char* in, const char* out, char* why,
                                  size_t whySize) {
    // A program that is not found is named where it was looked for first;
    // the run says it is missing.
    char found[4096];
    FindImportProgram(program, found, sizeof found);
    ImportRun run;
    run.notes = this;
    run.pictures = wantsPictures();
    run.temporaryFolder = true;
    return RunImportProgram(found, in, out, run, why, whySize);
}

bool ReadImportedFile(NativeContext& ctx, Model& m, ReadObserver& observer, const char* path,
                      const char* program) {
    ResetForRead(ctx, m);
    if (!LookUpModelFile(ctx, path)) return false;
    if (!OpenModelFile(ctx, path)) return false;
    CloseModelFile(ctx);
    if (ctx.fileSize == 0) return SetError("the file is empty", kMsgCannotImport);

    char folder[4096];
    char why[512] = {};
    if (!MakeImportFolder(folder, sizeof folder - 64, why, sizeof why))
        return SetError(why, kMsgCannotImport);
    char result[4096 + 32];
    std::snprintf(result, sizeof result, "%s/model.mevix", folder);
    bool ok = observer.importToNative(program, path, result, why, sizeof why);
    if (!ok) {
        SetError(why[0] ? why : "the import program failed", kMsgCannotImport);
    } else {
        // The converted file's line numbers would mean nothing to the user.
        bool bodyBegun = false;
        ok = ReadNativeFile(ctx, m, observer, result, &bodyBegun);
        // The picture names are the import program's: it refused those of
        // the model file that lead out of its folder, and names the pictures
        // it took out of the file by where it keeps them.
        if (ok)
            for (uint32_t i = 0; i < m.materials.Count(); ++i)
                m.materials[i].flags |= kMatOwnPicture;
    }
    RemoveImportFolder(folder);
    return ok;
}

bool ReadVrmlFile(NativeContext& ctx, Model& m, ReadObserver& observer, const char* path) {
    return ReadImportedFile(ctx, m, observer, path, kVrmlImportProgram);
}

bool ReadForeignFile(NativeContext& ctx, Model& m, ReadObserver& observer, const char* path) {
    return ReadImportedFile(ctx, m, observer, path, kAssimpImportProgram);
}

}  // namespace mevix
