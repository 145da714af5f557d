// The file type from the last characters of a file name. The comparison is
// exact: all lower case or all upper case, so "model.Obj" has no type.
#include <cstring>

#include "engine/io/model_files.h"
#include "engine/memory/messages.h"

namespace mevix {

namespace {

bool EndsWith(const char* path, size_t length, const char* tail) {
    size_t n = std::strlen(tail);
    return length >= n && std::memcmp(path + length - n, tail, n) == 0;
}

}  // namespace

uint32_t FileTypeFromPath(const char* path) {
    struct Rule {
        const char* lower;
        const char* upper;
        FileType type;
    };
    static constexpr Rule kRules[] = {
        {"mevix", "MEVIX", kFileNative}, {"wrl", "WRL", kFileVrml}, {"stl", "STL", kFileStl},
        {"obj", "OBJ", kFileWavefront},  {"3ds", "3DS", kFile3ds},
    };
    if (!path) return kFileUnknown;
    size_t length = std::strlen(path);
    for (const Rule& r : kRules)
        if (EndsWith(path, length, r.lower) || EndsWith(path, length, r.upper)) return r.type;
    return kFileUnknown;
}

}  // namespace mevix
