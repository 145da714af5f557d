// The file steps every reader runs in the load envelope: resetting the
// reader state, finding, opening, rewinding and reading the model file, and
// emptying the model's pool before anything of the new file is stored.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/io/common/file_access.h"
#include "engine/memory/messages.h"

namespace mevix {

void ResetForRead(ReaderContext& ctx, Model& m) {
    ResetReaderContext(ctx);
    ResetForLoad(gEngineState);
    ResetModel(m);
}

namespace {

// Why a path cannot be read, as the user should hear it: "File not found"
// for a name that is not there, the system's own words for anything else
// (a permission, a path through a file, a name too long).
bool RefusePath(int error) {
    if (error == ENOENT) return SetError(nullptr, kMsgFileNotFound);
    return SetError(std::strerror(error), kMsgCannotImport);
}

// Only a regular file can be read as a model.
bool RefuseKind(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return SetError("it is a folder, not a file", kMsgCannotImport);
    return SetError("not a regular file", kMsgCannotImport);
}

}  // namespace

bool LookUpModelFile(ReaderContext& ctx, const char* path) {
    struct stat st;
    if (!path) return SetError(nullptr, kMsgFileNotFound);
    if (stat(path, &st) != 0) return RefusePath(errno);
    if (!S_ISREG(st.st_mode)) return RefuseKind(st);
    ctx.fileSize = static_cast<uint64_t>(st.st_size);
    return true;
}

bool EmptyModelPool(Model& m) {
    if (!m.pool.Empty()) return SetError(nullptr, kMsgNoMemFile);
    return true;
}

int OpenRegularFile(const char* path) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    // Reads of a regular file do not block anyway; the flag is dropped so
    // the descriptor behaves as a plain one wherever it goes.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool SameFileOnDisk(const char* a, const char* b) {
    struct stat sa, sb;
    return a && b && stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool OpenModelFile(ReaderContext& ctx, const char* path) {
    CloseModelFile(ctx);
    // Not blocking: a model that became a pipe after it was looked up would
    // otherwise hold the open until someone wrote to it.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return RefusePath(errno);
    struct stat st;
    if (fstat(fd, &st) != 0) {
        const int error = errno;
        close(fd);
        return RefusePath(error);
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return RefuseKind(st);
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    ctx.fd = fd;
    return true;
}

void CloseModelFile(ReaderContext& ctx) {
    if (ctx.fd >= 0) close(ctx.fd);
    ctx.fd = -1;
}

bool RewindModelFile(ReaderContext& ctx, const char* path) {
    if (ctx.fd >= 0 && lseek(ctx.fd, 0, SEEK_SET) == 0) return true;
    return OpenModelFile(ctx, path);
}

uint64_t ReadModelBytes(ReaderContext& ctx, uint8_t* dst, uint64_t max) {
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

const char* FolderNotPrivate(const char* path, uint32_t mask, uint32_t wanted) {
    struct stat st;
    if (lstat(path, &st) != 0) return std::strerror(errno);
    if (S_ISLNK(st.st_mode)) return "it is a symbolic link";
    if (!S_ISDIR(st.st_mode)) return "it is not a folder";
    if (st.st_uid != getuid()) return "it belongs to another user";
    if ((uint32_t(st.st_mode) & mask) != wanted)
        return (mask & 044) != 0 ? "others may use it (its mode is not 0700)"
                                 : "others may write in it";
    return nullptr;
}

}  // namespace mevix
