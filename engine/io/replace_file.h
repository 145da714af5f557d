// Writing a file so that it appears whole or not at all: the bytes go to a
// temporary file in the target's folder, which is synced and then renamed
// over the target. A save that fails or is interrupted leaves the previous
// file (or none) and no partial one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mevix {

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
    // Flushes, syncs and closes the temporary file, which is then complete
    // but not yet in place. False with errno set.
    bool Finish();
    // Finishes (if not done) and renames into place. False with errno set.
    bool Commit();

private:
    void Flush();

    static constexpr size_t kBufferSize = 65536;
    static constexpr size_t kPathSize = 4096 + 32;
    int fd_ = -1;
    int error_ = 0;  // the first errno of a failed write
    bool finished_ = false;
    size_t used_ = 0;
    char target_[kPathSize] = {};
    char temp_[kPathSize] = {};
    char buffer_[kBufferSize];
};

}  // namespace mevix
