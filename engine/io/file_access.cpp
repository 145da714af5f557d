// The file steps every reader runs in the load envelope: resetting the
// reader state, finding, opening, rewinding and reading the model file, and
// emptying the model's pool before anything of the new file is stored.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/io/model_files.h"
#include "engine/memory/messages.h"

namespace mevix {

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

}  // namespace mevix
