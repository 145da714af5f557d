// The envelope every load runs in: reset, look up, read, build, post-load
// pipeline, counters; and on any failure an empty model, so that a load ends
// either with a fully built model or with none.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/memory/messages.h"
#include "engine/model/document_host.h"
#include "engine/model/model_files.h"

namespace mevix {

namespace {

uint32_t CountTrianglesAlive(Model& m, uint32_t stamp) {
    uint32_t n = 0;
    m.triangles.ForEach([&n, stamp](uint32_t, const Triangle& t) { n += t.AliveAt(stamp); });
    return n;
}

uint32_t CountPointsAlive(Model& m, uint32_t stamp) {
    uint32_t n = 0;
    m.points.ForEach([&n, stamp](uint32_t, const Point& p) { n += p.AliveAt(stamp); });
    return n;
}

void FinishLoad(ParserContext& ctx, Model& m) {
    ClearParserArrays(ctx);
    m.trianglesTotal = m.triangles.Count();
    m.pointsTotal = m.points.Count();
    m.trianglesAtStart = CountTrianglesAlive(m, kStampOriginal);
    m.pointsAtStart = CountPointsAlive(m, kStampOriginal);
    m.trianglesAlive = m.trianglesAtStart;
    m.pointsAlive = m.pointsAtStart;
}

void FailLoad(ParserContext& ctx, Model& m) {
    CloseModelFile(ctx);
    ResetForRead(ctx, m);
    // A release that fails here has nothing left to report to: the pending
    // error already says why the load failed.
    m.pool.Empty();
}

}  // namespace

void ResetForRead(ParserContext& ctx, Model& m) {
    ResetParserContext(ctx);
    ResetForLoad(gEngineState);
    ResetModel(m);
}

bool LookUpModelFile(ParserContext& ctx, const char* path) {
    struct stat st;
    if (!path || stat(path, &st) != 0) return SetError(nullptr, kMsgFileNotFound);
    ctx.fileSize = static_cast<uint64_t>(st.st_size);
    return true;
}

bool EmptyModelPool(Model& m) {
    if (!m.pool.Empty()) return SetError(nullptr, kMsgNoMemFile);
    return true;
}

bool OpenModelFile(ParserContext& ctx, const char* path) {
    CloseModelFile(ctx);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return SetError(nullptr, kMsgFileNotFound);
    // Only a regular file can be read as a model; a folder cannot be opened
    // as one on any system the program runs on.
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return SetError(nullptr, kMsgFileNotFound);
    }
    ctx.fd = fd;
    return true;
}

void CloseModelFile(ParserContext& ctx) {
    if (ctx.fd >= 0) close(ctx.fd);
    ctx.fd = -1;
}

bool RewindModelFile(ParserContext& ctx, const char* path) {
    if (ctx.fd >= 0 && lseek(ctx.fd, 0, SEEK_SET) == 0) return true;
    return OpenModelFile(ctx, path);
}

uint64_t ReadModelBytes(ParserContext& ctx, uint8_t* dst, uint64_t max) {
    uint64_t got = 0;
    while (got < max) {
        uint64_t want = max - got;
        if (want > (1u << 30)) want = 1u << 30;
        ssize_t n = read(ctx.fd, dst + got, static_cast<size_t>(want));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<uint64_t>(n);
    }
    return got;
}

bool ReadModelFile(ParserContext& ctx, Model& m, DocumentHost& host, const char* path,
                   bool* lineCounted) {
    *lineCounted = false;
    uint32_t type = FileTypeFromPath(path);
    SetFileType(gEngineState, type);

    bool ok = false;
    int pipelineArgument = 0;
    switch (type) {
        case kFileNative:
            ok = ReadNativeFile(ctx, m, host, path, lineCounted);
            break;
        case kFileWavefront:
            ok = ReadWavefrontFile(ctx, m, host, path, lineCounted);
            pipelineArgument = 1;
            break;
        case kFileStl:
            ok = ReadStlFile(ctx, m, host, path);
            break;
        case kFileVrml:
            ok = ReadVrmlFile(ctx, m, host, path);
            break;
        case kFile3ds:
            ok = Read3dsFile(ctx, m, host, path);
            pipelineArgument = 1;
            break;
        default:
            ok = false;  // no reader: a failure without a message of its own
            break;
    }
    CloseModelFile(ctx);
    if (ok) ok = RunPostLoadPipeline(m, pipelineArgument);
    if (ok)
        FinishLoad(ctx, m);
    else
        FailLoad(ctx, m);
    host.modelReplaced();
    return ok;
}

}  // namespace mevix
