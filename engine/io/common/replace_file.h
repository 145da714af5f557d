// Writing a file so that it appears whole or not at all: the bytes go to a
// temporary file in the target's folder, which is synced and then renamed
// over the target. A save that fails or is interrupted leaves the previous
// file (or none) and no partial one.
//
// The temporary file has no name while it is written (O_TMPFILE), so a
// process killed in the middle of a save leaves nothing behind: the system
// frees the file with its last descriptor. It gets a hidden name only for
// the instant before the rename. Where the file system cannot make unnamed
// files, a hidden named one is used instead; hidden files of that pattern
// whose process is gone (left by a kill) are removed by the next save to the
// same target.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mevix {

// The folder part of a path: "." for a bare name, "/" for a file at the
// root. False when it does not fit in size bytes.
bool FolderOfPath(const char* path, char* out, size_t size);

class ReplacingFile {
public:
    ReplacingFile() = default;
    ~ReplacingFile();  // abandons the temporary file unless committed
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Creates the temporary file beside path. False with errno set.
    bool Begin(const char* path);
    // Buffered writes; a failure is remembered and reported by Commit.
    void Write(const void* bytes, size_t n);
    void Text(const char* s);
    void Char(char c) { Write(&c, 1); }
    void Int(int64_t v);
    void Float(float v);    // shortest text that reads back to the same float
    void Double(double v);  // likewise for a double
    // Flushes and syncs the temporary file, which is then complete but not
    // yet in place. False with errno set.
    bool Finish();
    // Finishes (if not done) and renames into place. False with errno set.
    bool Commit();

    // The hidden name a temporary file of this target gets: ".name.<pid>.<n>"
    // in the target's folder; false when it does not fit.
    static bool TempName(const char* target, long pid, unsigned n, char* out, size_t size);

private:
    void Flush();
    bool NameTemp();
    void Abandon();

    static constexpr size_t kBufferSize = 65536;
    static constexpr size_t kPathSize = 4096 + 32;
    int fd_ = -1;
    int error_ = 0;  // the first errno of a failed write
    bool finished_ = false;
    bool named_ = false;  // temp_ names the file in the folder
    size_t used_ = 0;
    char target_[kPathSize] = {};
    char temp_[kPathSize] = {};
    char buffer_[kBufferSize];
};

}  // namespace mevix
