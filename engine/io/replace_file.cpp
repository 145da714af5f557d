/*
 * Collects output in a buffer and writes it to a temporary file, which a rename then puts in the
 * target's place. Begin comes first, then the writes, then Commit, which runs Finish itself unless
 * that was done earlier. The first write error stays in error_, where it stops later writes and
 * makes Finish fail, so a caller can write without checking each call.
 */
#include "engine/io/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace mevix {

ReplacingFile::~ReplacingFile() {
    if (fd_ >= 0) close(fd_);
    // An open descriptor means Finish was not reached; finished_ means it succeeded but no Commit
    // followed. Either way the temporary file is left over.
    if (fd_ >= 0 || finished_) unlink(temp_);
}

bool ReplacingFile::Begin(const char* path) {
    size_t n = std::strlen(path);
    // The 32 bytes kept back hold what the temporary name adds: three dots, the process id, the
    // counter and the final null.
    if (n == 0 || n >= kPathSize - 32) {
        errno = n == 0 ? ENOENT : ENAMETOOLONG;
        return false;
    }
    std::memcpy(target_, path, n + 1);
    // ".name.<pid>.<n>" in the target's folder, so that the rename stays
    // within one file system. Created with the usual mode, so the user's
    // umask applies as it would to any new file.
    const char* slash = std::strrchr(path, '/');
    size_t dirLength = slash ? static_cast<size_t>(slash - path) + 1 : 0;
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        std::snprintf(temp_, sizeof temp_, "%.*s.%s.%ld.%u", static_cast<int>(dirLength), path,
                      path + dirLength, static_cast<long>(getpid()), counter++);
        fd_ = open(temp_, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name already taken is worth another try, with the next counter value.
        if (fd_ < 0 && errno != EEXIST) return false;
    }
    if (fd_ < 0) return false;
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
        // With 65530 bytes buffered and 10 to write, this pass takes 6; the next flushes and takes
        // 4.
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
    // Synced before the rename, so the target's name is not given to data still only in memory.
    if (error_ == 0 && fsync(fd_) != 0) error_ = errno;
    if (close(fd_) != 0 && error_ == 0) error_ = errno;
    fd_ = -1;
    if (error_ != 0) {
        unlink(temp_);
        errno = error_;
        return false;
    }
    finished_ = true;
    return true;
}

bool ReplacingFile::Commit() {
    if (!Finish()) return false;
    // Cleared first because the destructor has nothing to remove from here on: the temporary name
    // is either renamed or unlinked below.
    finished_ = false;
    if (rename(temp_, target_) != 0) {
        int e = errno;
        unlink(temp_);
        errno = e;
        return false;
    }
    return true;
}

}  // namespace mevix
