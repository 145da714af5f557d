#include "engine/io/common/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace mevix {

namespace {

// A count of processes' temporary files, so two files of one save differ.
unsigned gTempCounter = 0;

// Whether `name` is a hidden temporary of the file `base` (".base.<pid>.<n>"),
// and the process that made it.
bool ParseTempName(const char* name, const char* base, long* pid) {
    const size_t n = std::strlen(base);
    if (name[0] != '.' || std::strncmp(name + 1, base, n) != 0 || name[n + 1] != '.') return false;
    const char* p = name + n + 2;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(p, &end, 10);
    if (errno || end == p || *end != '.' || value <= 0) return false;
    p = end + 1;
    if (*p < '0' || *p > '9') return false;
    std::strtoul(p, &end, 10);
    if (*end != '\0') return false;
    *pid = value;
    return true;
}

// Removes the hidden temporaries of the target whose process has ended: the
// remains of a save that was killed before it could clean up.
void RemoveStaleTemps(const char* target) {
    const char* slash = std::strrchr(target, '/');
    const char* base = slash ? slash + 1 : target;
    char dir[4096];
    if (!FolderOfPath(target, dir, sizeof dir)) return;
    DIR* d = opendir(dir);
    if (!d) return;
    const int dirFd = dirfd(d);
    while (dirent* e = readdir(d)) {
        long pid = 0;
        if (!ParseTempName(e->d_name, base, &pid)) continue;
        // A process that is gone cannot finish its save; one that lives (or
        // that we may not signal) is left alone.
        if (pid == getpid() || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        struct stat st;
        if (fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        unlinkat(dirFd, e->d_name, 0);
    }
    closedir(d);
}

}  // namespace

bool FolderOfPath(const char* path, char* out, size_t size) {
    const char* slash = std::strrchr(path, '/');
    const size_t n = slash ? (slash == path ? 1 : static_cast<size_t>(slash - path)) : 1;
    if (n >= size) return false;
    std::memcpy(out, slash ? path : ".", n);
    out[n] = '\0';
    return true;
}

ReplacingFile::~ReplacingFile() {
    Abandon();
}

void ReplacingFile::Abandon() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (named_) unlink(temp_);
    named_ = false;
    finished_ = false;
}

bool ReplacingFile::TempName(const char* target, long pid, unsigned n, char* out, size_t size) {
    const char* slash = std::strrchr(target, '/');
    const size_t dirLength = slash ? static_cast<size_t>(slash - target) + 1 : 0;
    const int written = std::snprintf(out, size, "%.*s.%s.%ld.%u", static_cast<int>(dirLength),
                                      target, target + dirLength, pid, n);
    return written > 0 && static_cast<size_t>(written) < size;
}

bool ReplacingFile::Begin(const char* path) {
    Abandon();
    size_t n = std::strlen(path);
    if (n == 0 || n >= kPathSize - 32) {
        errno = n == 0 ? ENOENT : ENAMETOOLONG;
        return false;
    }
    std::memcpy(target_, path, n + 1);
    RemoveStaleTemps(target_);
    // Created with the usual mode, so the user's umask applies as it would
    // to any new file; in the target's folder, so that the rename stays
    // within one file system.
    char dir[kPathSize];
    FolderOfPath(path, dir, sizeof dir);  // fits: the path is shorter
    // The unnamed file is named through /proc at the end; without /proc it
    // could not be, so a named one is used from the start.
    if (access("/proc/self/fd", X_OK) == 0)
        fd_ = open(dir, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    else
        errno = EOPNOTSUPP;
    if (fd_ < 0) {
        // A folder that is missing or closed to us fails here as it would below.
        if (errno == ENOENT || errno == EACCES || errno == ENOTDIR || errno == EROFS) return false;
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            if (!TempName(path, static_cast<long>(getpid()), gTempCounter++, temp_, sizeof temp_)) {
                errno = ENAMETOOLONG;
                return false;
            }
            fd_ = open(temp_, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ < 0 && errno != EEXIST) return false;
        }
        if (fd_ < 0) return false;
        named_ = true;
    }
    // A file that is replaced keeps its permissions.
    struct stat st;
    if (stat(target_, &st) == 0) fchmod(fd_, st.st_mode & 07777);
    used_ = 0;
    error_ = 0;
    finished_ = false;
    return true;
}

void ReplacingFile::Flush() {
    size_t done = 0;
    while (done < used_ && error_ == 0) {
        ssize_t w = write(fd_, buffer_ + done, used_ - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            error_ = w < 0 ? errno : EIO;
            break;
        }
        done += static_cast<size_t>(w);
    }
    used_ = 0;
}

void ReplacingFile::Write(const void* bytes, size_t n) {
    const char* p = static_cast<const char*>(bytes);
    while (n > 0 && error_ == 0) {
        if (used_ == kBufferSize) Flush();
        size_t take = kBufferSize - used_ < n ? kBufferSize - used_ : n;
        std::memcpy(buffer_ + used_, p, take);
        used_ += take;
        p += take;
        n -= take;
    }
}

void ReplacingFile::Text(const char* s) {
    Write(s, std::strlen(s));
}

void ReplacingFile::Int(int64_t v) {
    char text[24];
    std::to_chars_result r = std::to_chars(text, text + sizeof text, v);
    Write(text, static_cast<size_t>(r.ptr - text));
}

void ReplacingFile::Float(float v) {
    // Values that have no text in the formats are written as 0.
    if (!std::isfinite(v)) v = 0;
    char text[32];
    std::to_chars_result r = std::to_chars(text, text + sizeof text, v);
    Write(text, static_cast<size_t>(r.ptr - text));
}

void ReplacingFile::Double(double v) {
    if (!std::isfinite(v)) v = 0;
    char text[32];
    std::to_chars_result r = std::to_chars(text, text + sizeof text, v);
    Write(text, static_cast<size_t>(r.ptr - text));
}

bool ReplacingFile::Finish() {
    if (finished_) return true;
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    Flush();
    if (error_ == 0 && fsync(fd_) != 0) error_ = errno;
    if (error_ != 0) {
        const int e = error_;
        Abandon();
        errno = e;
        return false;
    }
    finished_ = true;
    return true;
}

// Gives an unnamed temporary its hidden name, through the descriptor's entry
// in /proc (linking an open descriptor by itself needs a privilege).
bool ReplacingFile::NameTemp() {
    if (named_) return true;
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (!TempName(target_, static_cast<long>(getpid()), gTempCounter++, temp_, sizeof temp_)) {
            errno = ENAMETOOLONG;
            return false;
        }
        if (linkat(AT_FDCWD, self, AT_FDCWD, temp_, AT_SYMLINK_FOLLOW) == 0) {
            named_ = true;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool ReplacingFile::Commit() {
    if (!Finish()) return false;
    if (!NameTemp() || rename(temp_, target_) != 0) {
        const int e = errno;
        Abandon();
        errno = e;
        return false;
    }
    named_ = false;  // the name is the target's now
    // The data were synced before the rename; a close that fails cannot
    // lose them.
    close(fd_);
    fd_ = -1;
    finished_ = false;
    return true;
}

}  // namespace mevix
