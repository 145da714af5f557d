// The material library of a Wavefront file (.mtl) and the resolution of the
// file's material uses against it.
//
// The library is read into the file buffer and walked twice: the first walk
// counts the `newmtl` statements so that the library materials can be
// reserved at their final size, the second reads them. A library that is
// missing or unreadable leaves the model without library materials; the load
// goes on.
//
// A texture name is a path from the library's folder, read only when it stays
// in the model's folder tree (a name leading elsewhere is kept as the library
// gives it, and the user told). When a file is there,
// the model keeps the texture by its absolute path, so that a writer can
// name it from wherever the model is written; a name that leads nowhere
// (or holds options before the file) is kept as the library gives it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cstdio>
#include <cstring>

#include "engine/io/model_files.h"
#include "engine/io/common/scan_number.h"
#include "engine/io/wavefront/wavefront.h"
#include "engine/memory/messages.h"

namespace mevix {

namespace {

float ToFloat(double v) {
    return static_cast<float>(
        std::clamp(v, static_cast<double>(-FLT_MAX), static_cast<double>(FLT_MAX)));
}

// Opens a regular file for reading; -1 when there is none.
int OpenRegular(const char* path) {
    return OpenRegularFile(path);
}

constexpr size_t kPathSize = kLibraryNameSize + 4096;

// The absolute folder of the model file ("" when it cannot be had).
void ModelFolderOf(const char* modelPath, char (&folder)[kPathSize]) {
    if (!AbsolutePath(modelPath, folder, sizeof folder)) {
        folder[0] = '\0';
        return;
    }
    char* slash = std::strrchr(folder, '/');
    if (slash == folder)
        folder[1] = '\0';
    else if (slash)
        *slash = '\0';
}

// "material library ../x.mtl not read: it leads out of ...".
void Warn(ReadObserver* observer, const char* what, const char* name, const char* why) {
    if (!observer) return;
    char text[kPathSize + 256];
    std::snprintf(text, sizeof text, "%s %s not read: %s", what, name, why);
    observer->warn(text);
}

// The library is read from the model's folder tree only (see
// PlaceReference): an absolute name, or one leading out of the folder, is
// refused with a note, as is anything but a regular file. The path opened
// goes to `opened`.
int OpenLibrary(const char* name, const char* modelPath, ReadObserver* observer,
                char (&opened)[kPathSize]) {
    char folder[kPathSize];
    ModelFolderOf(modelPath, folder);
    std::string path;
    const ReferencePlace place = PlaceReference(folder, name, std::strlen(name), path);
    if (place != kReferenceInside) {
        Warn(observer, "material library", name, ReferenceRefusal(place));
        errno = EACCES;
        return -1;
    }
    std::snprintf(opened, sizeof opened, "%s", path.c_str());
    const int fd = OpenRegular(opened);
    if (fd < 0) {
        // The model is read all the same, in its default material: the user
        // is told why its colours and pictures are missing.
        const int error = errno;
        Warn(observer, "material library", name,
             error == EINVAL ? "it is not a regular file" : std::strerror(error));
        errno = error;
    }
    return fd;
}

// The absolute path of a texture file named in the library of `folder`
// (absolute), or false when the name leads to no file or out of the model's
// folder tree (told to the observer).
bool FindTexture(const char* folder, const char* modelFolder, const char* begin, const char* end,
                 ReadObserver* observer, char (&out)[kPathSize]) {
    const size_t n = static_cast<size_t>(end - begin);
    if (folder[0] == '\0' || std::strlen(folder) + 1 + n >= kPathSize) return false;
    // A name in the library is read from the library's folder, and may
    // climb from there as far as the model's.
    std::string path;
    const ReferencePlace place = PlaceReferenceFrom(modelFolder, folder, begin, n, path);
    if (place != kReferenceInside) {
        Warn(observer, "picture", std::string(begin, n).c_str(), ReferenceRefusal(place));
        return false;
    }
    std::snprintf(out, sizeof out, "%s", path.c_str());
    struct stat st;
    return stat(out, &st) == 0 && S_ISREG(st.st_mode) && InFolderTree(modelFolder, out);
}

void RestOfLine(const char* p, const char* lineEnd, const char** begin, const char** end) {
    while (p < lineEnd && static_cast<unsigned char>(*p) <= ' ') ++p;
    const char* e = lineEnd;
    while (e > p && static_cast<unsigned char>(e[-1]) <= ' ') --e;
    *begin = p;
    *end = e;
}

// Reads up to three numbers into v; those that cannot be read keep their
// value.
void ReadColour(const char* p, const char* end, float* v, int n) {
    for (int i = 0; i < n; ++i) {
        double x;
        const char* next;
        if (!ScanNumber(p, end, &x, &next)) return;
        v[i] = ToFloat(x);
        p = next;
    }
}

NameHandle Store(Model& m, const char* begin, const char* end) {
    uint32_t length = static_cast<uint32_t>(std::min<int64_t>(end - begin, kMaxStoredString));
    NameHandle h = StoreString(m, begin, length);
    if (h == 0) SetError(TagName(kTagModelNames), kMsgNoMemPushStr);
    return h;
}

// One walk over the library text: counting (lib null) or reading. Texture
// files are looked for in `folder`, the library's.
bool WalkLibrary(const char* p, const char* end, uint32_t* count, Model* m,
                 TaggedArray<ObjLibraryMaterial, kTagObjLibraryMaterials>* lib, const char* folder,
                 const char* modelFolder, ReadObserver* observer) {
    *count = 0;
    while (p < end) {
        const char* lineEnd = LineEndOf(p, end);
        const char* s = SkipBlanks(p, lineEnd);
        // A comment ends the content of its line.
        const void* hash = std::memchr(s, '#', static_cast<size_t>(lineEnd - s));
        const char* content = hash ? static_cast<const char*>(hash) : lineEnd;
        p = lineEnd < end ? lineEnd + 1 : end;

        if (IsStatement(s, content, "newmtl", 6)) {
            ++*count;
            if (!lib) continue;
            const char *a, *e;
            RestOfLine(s + 6, content, &a, &e);
            ObjLibraryMaterial mat{};
            for (int i = 0; i < 3; ++i) {
                mat.ambient[i] = 0.2f;
                mat.diffuse[i] = 0.8f;
                mat.specular[i] = 1.0f;
            }
            mat.dissolve = 1.0f;
            mat.shininess = 0.0f;
            mat.name = Store(*m, a, e);
            if (mat.name == 0 || !lib->PushBack(mat)) return false;
            continue;
        }
        // Statements before the first material have nothing to go to.
        if (!lib || lib->Empty()) continue;
        ObjLibraryMaterial& mat = (*lib)[lib->Count() - 1];
        if (IsStatement(s, content, "Ka", 2)) {
            ReadColour(s + 2, content, mat.ambient, 3);
        } else if (IsStatement(s, content, "Kd", 2)) {
            ReadColour(s + 2, content, mat.diffuse, 3);
        } else if (IsStatement(s, content, "Ks", 2)) {
            ReadColour(s + 2, content, mat.specular, 3);
        } else if (IsStatement(s, content, "Ns", 2)) {
            ReadColour(s + 2, content, &mat.shininess, 1);
        } else if (IsStatement(s, content, "d", 1)) {
            ReadColour(s + 1, content, &mat.dissolve, 1);
        } else if (IsStatement(s, content, "Tr", 2)) {
            // Tr sets the dissolve value like d does.
            ReadColour(s + 2, content, &mat.dissolve, 1);
        } else if (IsStatement(s, content, "map_Kd", 6)) {
            // The rest of the line, blanks inside kept.
            const char *a, *e;
            RestOfLine(s + 6, content, &a, &e);
            if (e > a) {
                char found[kPathSize];
                mat.texture = FindTexture(folder, modelFolder, a, e, observer, found)
                                  ? Store(*m, found, found + std::strlen(found))
                                  : Store(*m, a, e);
                if (mat.texture == 0) return false;
            }
        }
    }
    return true;
}

}  // namespace

namespace {

// The library's text, read into the file buffer, into library materials.
bool ParseLibrary(ParserContext& ctx, Model& m, uint64_t got, const char* folder,
                  const char* modelFolder, ReadObserver* observer) {
    uint8_t* data = ctx.buffer.Data();
    got = DropCarriageReturns(data, got);
    const char* text = reinterpret_cast<const char*>(data);
    uint32_t count = 0;
    bool ok =
        WalkLibrary(text, text + got, &count, nullptr, nullptr, folder, modelFolder, nullptr) &&
        ctx.objLibrary.Reserve(count) &&
        WalkLibrary(text, text + got, &count, &m, &ctx.objLibrary, folder, modelFolder, observer);
    ctx.buffer.Clear();
    return ok;
}

}  // namespace

bool ReadMaterialLibrary(ParserContext& ctx, Model& m, const char* modelPath,
                         ReadObserver* observer) {
    const char* name = ctx.obj.libraryName;
    if (name[0] == '\0') return true;  // no library named
    char opened[kPathSize];
    int fd = OpenLibrary(name, modelPath, observer, opened);
    if (fd < 0) return SetError(nullptr, kMsgFileNotFound);
    if (observer) observer->readAlongside(opened);
    // The library's folder, absolute ("" when that cannot be had).
    char folder[kPathSize];
    if (AbsolutePath(opened, folder, sizeof folder))
        *std::strrchr(folder, '/') = '\0';
    else
        folder[0] = '\0';
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size <= 0 ||
        static_cast<uint64_t>(st.st_size) + 1 >= static_cast<uint64_t>(kMaxGranules) * kGranule) {
        close(fd);
        return SetError(nullptr, kMsgCannotReadHead);
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    ctx.buffer.Clear();
    if (!ctx.buffer.Reserve(1, static_cast<uint32_t>(size + 1)) || !ctx.buffer.Resize(1)) {
        close(fd);
        ctx.buffer.Clear();
        return SetError(nullptr, kMsgNoMemFile);
    }
    uint8_t* data = ctx.buffer.Data();
    uint64_t got = 0;
    while (got < size) {
        ssize_t n =
            read(fd, data + got, static_cast<size_t>(std::min<uint64_t>(size - got, 1u << 30)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<uint64_t>(n);
    }
    close(fd);
    if (got == 0) {
        ctx.buffer.Clear();
        return SetError(nullptr, kMsgCannotReadHead);
    }
    char modelFolder[kPathSize];
    ModelFolderOf(modelPath, modelFolder);
    return ParseLibrary(ctx, m, got, folder, modelFolder, observer);
}

bool ReadMaterialLibraryBuffer(ParserContext& ctx, Model& m, const uint8_t* bytes, uint64_t size) {
    if (ctx.obj.libraryName[0] == '\0') return true;  // no library named
    if (!bytes) return SetError(nullptr, kMsgFileNotFound);
    if (size == 0 || size + 1 >= static_cast<uint64_t>(kMaxGranules) * kGranule)
        return SetError(nullptr, kMsgCannotReadHead);
    ctx.buffer.Clear();
    if (!ctx.buffer.Reserve(1, static_cast<uint32_t>(size + 1)) || !ctx.buffer.Resize(1)) {
        ctx.buffer.Clear();
        return SetError(nullptr, kMsgNoMemFile);
    }
    std::memcpy(ctx.buffer.Data(), bytes, size);
    // No folder to name textures from: they keep the names the library gives.
    return ParseLibrary(ctx, m, size, "", "", nullptr);
}

bool ResolveMaterialUses(ParserContext& ctx, const Model& m) {
    const uint32_t uses = ctx.objMaterialUses.Count();
    const uint32_t lib = ctx.objLibrary.Count();
    if (uses > 0 && lib > 0) {
        // The library's names sorted, each with its index, so that every
        // use finds the first material of its name by a binary search. The
        // unique-name array serves as the scratch; the group step fills it
        // afterwards.
        auto& sorted = ctx.objUniqueNames;
        if (sorted.reservedCapacity < lib) {
            sorted.Clear();
            if (!sorted.Reserve(lib)) return false;
        }
        sorted.count = 0;
        for (uint32_t i = 0; i < lib; ++i)
            if (!sorted.PushBack(ObjName{static_cast<int32_t>(i), ctx.objLibrary[i].name}))
                return false;
        auto less = [&m](const ObjName& a, const ObjName& b) {
            int c = std::strcmp(NameOf(m, a.name), NameOf(m, b.name));
            return c != 0 ? c < 0 : a.value < b.value;
        };
        std::sort(sorted.begin(), sorted.end(), less);
        for (ObjMaterialUse& u : ctx.objMaterialUses) {
            const char* name = NameOf(m, u.name);
            const ObjName* it = std::lower_bound(sorted.begin(), sorted.end(), name,
                                                 [&m](const ObjName& a, const char* key) {
                                                     return std::strcmp(NameOf(m, a.name), key) < 0;
                                                 });
            u.libraryMaterial =
                it != sorted.end() && std::strcmp(NameOf(m, it->name), name) == 0 ? it->value : -1;
        }
        sorted.count = 0;
    }
    for (ObjBlock& b : ctx.objBlocks) {
        b.libraryMaterial = -1;
        if (b.materialUse >= 0 && static_cast<uint32_t>(b.materialUse) < uses)
            b.libraryMaterial =
                ctx.objMaterialUses[static_cast<uint32_t>(b.materialUse)].libraryMaterial;
    }
    return true;
}

bool AbsolutePath(const char* path, char* out, size_t size) {
    char joined[kPathSize];
    if (path[0] == '/') {
        if (std::strlen(path) >= sizeof joined) return false;
        std::snprintf(joined, sizeof joined, "%s", path);
    } else {
        if (!getcwd(joined, sizeof joined)) return false;
        const size_t n = std::strlen(joined);
        if (n + 1 + std::strlen(path) >= sizeof joined) return false;
        joined[n] = '/';
        std::snprintf(joined + n + 1, sizeof joined - n - 1, "%s", path);
    }
    // Step by step: a name is appended, "." and empty names are passed
    // over, ".." takes the last name off again (none is above the root).
    size_t w = 0;
    for (const char* p = joined; *p;) {
        while (*p == '/') ++p;
        const char* e = p;
        while (*e && *e != '/') ++e;
        const size_t n = static_cast<size_t>(e - p);
        if (n == 2 && p[0] == '.' && p[1] == '.') {
            while (w > 0 && out[w - 1] != '/') --w;
            if (w > 0) --w;
        } else if (n > 0 && !(n == 1 && p[0] == '.')) {
            if (w + 1 + n >= size) return false;
            out[w++] = '/';
            std::memcpy(out + w, p, n);
            w += n;
        }
        p = e;
    }
    if (w == 0) {
        if (size < 2) return false;
        out[w++] = '/';
    }
    out[w] = '\0';
    return true;
}

bool PathFromFolder(const char* folder, const char* target, char* out, size_t size) {
    // The names the two share from the root.
    size_t shared = 0, sharedNames = 0;
    for (size_t i = 0;; ++i) {
        const bool folderEnds = folder[i] == '\0' || folder[i] == '/';
        const bool targetEnds = target[i] == '\0' || target[i] == '/';
        if (folderEnds && targetEnds) {
            if (i > 0) {
                shared = i;
                ++sharedNames;
            }
            if (folder[i] == '\0' || target[i] == '\0') break;
        } else if (folder[i] != target[i]) {
            break;
        }
    }
    // Nothing shared below the root: a relative path would go up to the
    // root and down again, and no more survives a move than the absolute one.
    if (sharedNames == 0 || target[shared] != '/') {
        if (std::strlen(target) >= size) return false;
        std::snprintf(out, size, "%s", target);
        return true;
    }
    size_t w = 0;
    for (const char* p = folder + shared; *p; ++p) {
        if (*p != '/') continue;
        if (w + 3 >= size) return false;
        std::memcpy(out + w, "../", 3);
        w += 3;
    }
    const char* rest = target + shared + 1;
    if (w + std::strlen(rest) >= size) return false;
    std::snprintf(out + w, size - w, "%s", rest);
    return true;
}

}  // namespace mevix
