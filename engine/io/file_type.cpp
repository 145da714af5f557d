// The file type from the extension of a file name: the last characters
// after a dot, with a name before it ("cowobj" and "out_stl" have no type:
// taking them for a model would read or write a format the user never
// named). For the first formats the comparison is exact: all lower case or
// all upper case, so "model.Obj" has no type. The formats read through the
// import program are matched without regard to case, as their files come
// from many tools that spell them every way.
#include <strings.h>

#include <cstring>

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
        {".mevix", ".MEVIX", kFileNative},
        {".wrl", ".WRL", kFileVrml},
        {".stl", ".STL", kFileStl},
        {".obj", ".OBJ", kFileWavefront},
    };
    struct Extension {
        const char* dotted;
        FileType type;
    };
    static constexpr Extension kImported[] = {
        {".3ds", kFile3ds}, {".ply", kFilePly},     {".gltf", kFileGltf}, {".glb", kFileGlb},
        {".fbx", kFileFbx}, {".dae", kFileCollada}, {".off", kFileOff},
    };
    if (!path) return kFileUnknown;
    size_t length = std::strlen(path);
    for (const Rule& r : kRules)
        if (length > std::strlen(r.lower) &&
            (EndsWith(path, length, r.lower) || EndsWith(path, length, r.upper)))
            return r.type;
    for (const Extension& e : kImported) {
        size_t n = std::strlen(e.dotted);
        if (length > n && strcasecmp(path + length - n, e.dotted) == 0) return e.type;
    }
    return kFileUnknown;
}

}  // namespace mevix
