// The envelope every load runs in: reset, look up, read, build, post-load
// pipeline, counters; and on any failure an empty model, so that a load ends
// either with a fully built model or with none.
#include <cassert>
#include <cstring>
#include <string>
#include <vector>

#include "engine/document/document_host.h"
#include "engine/io/formats.h"
#include "engine/io/wavefront/wavefront.h"  // AbsolutePath
#include "engine/memory/messages.h"

namespace mevix {

namespace {

const char* CountWord(size_t n) {
    static constexpr const char* kWords[] = {"no",  "one",   "two",   "three", "four", "five",
                                             "six", "seven", "eight", "nine",  "ten"};
    assert(n < std::size(kWords));
    return kWords[n];
}

// Why a file of no known format is not read, naming the formats that are:
// first those whose extension has its letter case, in the table's order.
std::string UnknownTypeReason() {
    std::vector<const FileFormat*> formats = ListedFormats(
        [](const FileFormat& f) { return f.letterCase == ExtensionCase::kLowerOrUpper; }, nullptr);
    const size_t cased = formats.size();
    const std::vector<const FileFormat*> rest =
        ListedFormats([](const FileFormat& f) { return f.letterCase == ExtensionCase::kAny; },
                      [](const FileFormat& f) { return f.places.readMessage; });
    formats.insert(formats.end(), rest.begin(), rest.end());
    return "unknown file type (Mevix reads " + ExtensionSeries(formats) + " files, the first " +
           CountWord(cased) + " in lower or upper case only)";
}

// The normal mode the post-load pipeline uses for the format's file.
NormalMode MissingNormalsOf(const FileFormat* format) {
    return format && format->missingNormals == MissingNormals::kRefined ? kNormalsRefine
                                                                        : kNormalsRecalculate;
}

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
    const FileFormat* format = FormatOfPath(path);
    SetFileType(gEngineState, format ? format->type : kFileUnknown);

    bool ok = false;
    if (format)
        ok = format->read(*format, ctx, m, host, path, lineCounted);
    else
        // A name that is missing, or a folder, says so before its type.
        ok = LookUpModelFile(ctx, path) && SetError(UnknownTypeReason().c_str(), kMsgCannotImport);
    CloseModelFile(ctx);
    return EndLoad(ctx, m, host, ok, MissingNormalsOf(format));
}

bool ReadModelBuffer(ParserContext& ctx, Model& m, DocumentHost& host, uint32_t type,
                     const uint8_t* bytes, uint64_t size, bool* lineCounted, const uint8_t* library,
                     uint64_t librarySize) {
    *lineCounted = false;
    host.rememberModelFolder(nullptr);
    host.forgetReadAlongside();
    SetFileType(gEngineState, type);
    const FileFormat* format = FormatOfType(type);
    bool ok = false;
    if (format && format->readBytes) {
        ok = format->readBytes(ctx, m, host, ModelBytes{bytes, size, library, librarySize},
                               lineCounted);
    } else {
        ResetForRead(ctx, m);
        ok = SetError("no reader of this file type takes bytes in memory", kMsgCannotImport);
    }
    return EndLoad(ctx, m, host, ok, MissingNormalsOf(format));
}

}  // namespace mevix
