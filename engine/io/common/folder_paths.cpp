// Paths taken apart by their letters alone: the absolute form of a path,
// and the way from one folder to a file.
#include "engine/io/common/folder_paths.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace mevix {

namespace {

// Room for the current folder and a name below it.
constexpr size_t kJoinedPathSize = 4096 + 4096;

}  // namespace

bool AbsolutePath(const char* path, char* out, size_t size) {
    char joined[kJoinedPathSize];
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
