// The files a model names: where they may be read from. See model_references.h.
//
// A model file comes from anywhere, and the names inside it are the
// author's: "../../.ssh/id_rsa" as a picture, "/etc/shadow" as a library.
// Read as they stand they would put any file the user can read into the
// model (and out again with its next save). So a name is read only when it
// leads into the folder of the model file or below it: checked by the
// letters first (no absolute name, no ".." above the folder), then once more
// where the file is, with every symbolic link followed, since a link inside
// the folder may lead anywhere.
#include <limits.h>
#include <stdlib.h>

#include <cstring>
#include <string>

#include "engine/io/common/folder_paths.h"
#include "engine/io/common/model_references.h"

namespace mevix {

namespace {

// A name that starts at a root: "/x", and the other machine's "C:\x",
// "C:/x" and "\\server\x".
bool IsAbsoluteName(const char* name, size_t length) {
    if (length > 0 && (name[0] == '/' || name[0] == '\\')) return true;
    return length > 2 && name[1] == ':' && (name[2] == '/' || name[2] == '\\') &&
           ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z'));
}

// Whether the names of a relative path, taken one by one, ever go above
// where they start.
bool ClimbsOut(const char* name, size_t length) {
    long depth = 0;
    for (size_t at = 0; at < length;) {
        size_t end = at;
        while (end < length && name[end] != '/') ++end;
        const size_t n = end - at;
        if (n == 2 && name[at] == '.' && name[at + 1] == '.') {
            if (--depth < 0) return true;
        } else if (n > 0 && !(n == 1 && name[at] == '.')) {
            ++depth;
        }
        at = end + 1;
    }
    return false;
}

}  // namespace

bool InFolderTree(const char* folder, const char* path) {
    if (!folder || !folder[0] || !path || !path[0]) return false;
    char root[PATH_MAX], file[PATH_MAX];
    if (!realpath(folder, root) || !realpath(path, file)) return false;
    const size_t n = std::strlen(root);
    // The root itself ends in a slash; any other folder is followed by one.
    if (n == 1) return true;
    return std::strncmp(file, root, n) == 0 && (file[n] == '/' || file[n] == '\0');
}

ReferencePlace PlaceReference(const char* folder, const char* name, size_t length,
                              std::string& path) {
    path.clear();
    if (IsAbsoluteName(name, length)) return kReferenceAbsolute;
    if (std::memchr(name, '\0', length) || ClimbsOut(name, length)) return kReferenceLeaves;
    if (!folder || !folder[0]) return kReferenceNoFolder;
    std::string joined(folder);
    if (joined.back() != '/') joined += '/';
    joined.append(name, length);
    char absolute[4096 + 32];
    if (!AbsolutePath(joined.c_str(), absolute, sizeof absolute)) return kReferenceLeaves;
    // A file that is there must be in the tree where the links lead too; one
    // that is not leaves nothing to read.
    char resolved[PATH_MAX];
    if (realpath(absolute, resolved) && !InFolderTree(folder, resolved)) return kReferenceLeaves;
    path = absolute;
    return kReferenceInside;
}

ReferencePlace PlaceReferenceFrom(const char* folder, const char* from, const char* name,
                                  size_t length, std::string& path) {
    path.clear();
    if (IsAbsoluteName(name, length)) return kReferenceAbsolute;
    if (!folder || !folder[0] || !from || !from[0]) return kReferenceNoFolder;
    std::string joined(from);
    if (joined.back() != '/') joined += '/';
    joined.append(name, length);
    char absolute[4096 + 32], root[4096 + 32];
    if (!AbsolutePath(joined.c_str(), absolute, sizeof absolute) ||
        !AbsolutePath(folder, root, sizeof root))
        return kReferenceLeaves;
    // Where the name leads by its letters, then from the model's folder.
    const size_t n = std::strlen(root);
    const bool top = n == 1;
    if (!top && (std::strncmp(absolute, root, n) != 0 || absolute[n] != '/'))
        return kReferenceLeaves;
    const char* rest = absolute + (top ? 1 : n + 1);
    return PlaceReference(root, rest, std::strlen(rest), path);
}

const char* ReferenceRefusal(ReferencePlace place) {
    switch (place) {
        case kReferenceAbsolute:
            return "it is an absolute path; only files in the model's folder and below are read";
        case kReferenceLeaves:
            return "it leads out of the model's folder; only files in that folder and below are "
                   "read";
        case kReferenceNoFolder:
            return "the model's folder is not known";
        case kReferenceInside:
            break;
    }
    return "";
}

}  // namespace mevix
