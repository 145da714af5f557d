// The user's cache of embedded pictures: see picture_cache.h.
#include "plugins/assimp_import/picture_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <numeric>

#include "engine/io/common/file_access.h"

namespace mevix {

std::vector<size_t> PicturesToRemove(const std::vector<CachedPicture>& files,
                                     const PictureCacheLimits& limits, int64_t now,
                                     const std::string& keep) {
    std::vector<size_t> removed, kept;
    uint64_t total = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const CachedPicture& f = files[i];
        if (f.name != keep && now - f.used > limits.maxAgeSeconds) {
            removed.push_back(i);
        } else {
            kept.push_back(i);
            total += f.bytes;
        }
    }
    // Least recently used first; a tie goes by name, so the choice does not
    // depend on the order the folder lists them in.
    std::sort(kept.begin(), kept.end(), [&](size_t a, size_t b) {
        return files[a].used != files[b].used ? files[a].used < files[b].used
                                              : files[a].name < files[b].name;
    });
    for (size_t i : kept) {
        if (total <= limits.maxBytes) break;
        if (files[i].name == keep) continue;
        removed.push_back(i);
        total -= files[i].bytes;
    }
    std::sort(removed.begin(), removed.end());
    return removed;
}

void CleanPictureCache(const std::string& folder, const PictureCacheLimits& limits, int64_t now,
                       const std::string& keep) {
    DIR* d = opendir(folder.c_str());
    if (!d) return;
    const int dir = dirfd(d);
    std::vector<CachedPicture> files;
    while (dirent* e = readdir(d)) {
        struct stat st;
        if (fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        files.push_back({e->d_name, uint64_t(st.st_size), int64_t(st.st_mtime)});
    }
    for (size_t i : PicturesToRemove(files, limits, now, keep))
        unlinkat(dir, files[i].name.c_str(), 0);
    closedir(d);
}

std::string PictureCache::folder() {
    if (looked_) return folder_;
    looked_ = true;
    std::string path;
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/')
        path = cache;
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        path = std::string(home) + "/.cache";
    else
        return {};
    // Each level made here is checked as found: lstat, so a link put in
    // its place is refused rather than followed into someone's folder.
    for (const char* part : {"/mevix", "/textures"}) {
        path += part;
        if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
            note = "the pictures inside the file were left out: the folder " + path +
                   " cannot be made: " + std::strerror(errno);
            return {};
        }
        // The cache's own folder is private; the one above it is the
        // user's to share for reading.
        const bool last = std::strcmp(part, "/textures") == 0;
        const char* wrong = FolderNotPrivate(path.c_str(), last ? 077 : 022, 0);
        if (wrong) {
            note = "the pictures inside the file were left out: the folder " + path + " is not " +
                   "private: " + wrong;
            return {};
        }
    }
    folder_ = path;
    return folder_;
}

std::string PictureCache::store(const unsigned char* bytes, size_t size, const std::string& hint) {
    if (!wanted_ || !bytes || size == 0) return {};
    const std::string where = folder();
    if (where.empty()) return {};
    // FNV-1a over the bytes and their count names the picture.
    uint64_t hash = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    hash = (hash ^ size) * 1099511628211ull;
    char name[64];
    std::snprintf(name, sizeof name, "%016llx.%s", static_cast<unsigned long long>(hash),
                  hint.empty() ? "img" : hint.c_str());
    const std::string path = where + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) == size) {
        // Used again: the cleaning counts its age from now.
        utimensat(AT_FDCWD, path.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
    } else {
        // Written beside and renamed, so a reader never sees half a picture.
        std::string temporary = path + ".XXXXXX";
        const int fd = mkstemp(temporary.data());
        if (fd < 0) return {};
        size_t done = 0;
        while (done < size) {
            const ssize_t n = write(fd, bytes + done, size - done);
            if (n <= 0 && errno != EINTR) break;
            if (n > 0) done += size_t(n);
        }
        const bool closed = close(fd) == 0;
        if (done != size || !closed || rename(temporary.c_str(), path.c_str()) != 0) {
            unlink(temporary.c_str());
            return {};
        }
    }
    CleanPictureCache(where, limits_, int64_t(std::time(nullptr)), name);
    return path;
}

}  // namespace mevix
