// The user's cache of pictures that model files carry inside them: the view
// and the saves load a texture by file name, so such a picture is written
// once under the hash of its bytes in $XDG_CACHE_HOME/mevix/textures (or
// ~/.cache/mevix/textures). The cache is kept small: whenever a picture is
// stored, pictures unused for long go, then the oldest until it fits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mevix {

struct PictureCacheLimits {
    uint64_t maxBytes = uint64_t(256) << 20;
    int64_t maxAgeSeconds = int64_t(30) * 24 * 3600;
};

// One file of the cache as the cleaning sees it: its size and when it was
// last written or used (seconds since the epoch).
struct CachedPicture {
    std::string name;
    uint64_t bytes = 0;
    int64_t used = 0;
};

// The files the cleaning removes, by index into files: every one unused for
// longer than the age limit, then the least recently used of the others
// until the rest fit in the size limit. The file named `keep` (the one just
// stored) stays whatever its age or size.
std::vector<size_t> PicturesToRemove(const std::vector<CachedPicture>& files,
                                     const PictureCacheLimits& limits, int64_t now,
                                     const std::string& keep);

// Removes from the folder the regular files PicturesToRemove chooses.
void CleanPictureCache(const std::string& folder, const PictureCacheLimits& limits, int64_t now,
                       const std::string& keep);

// Stores the pictures of one read. With pictures not wanted, or when the
// cache folder is not the user's alone (a symbolic link, another owner,
// others may use it), nothing is written: store gives "" and, for the
// latter, note says why once.
class PictureCache {
public:
    explicit PictureCache(bool wanted, PictureCacheLimits limits = {})
        : wanted_(wanted), limits_(limits) {}

    // The stored picture's path for these bytes (hint: the format's
    // extension), or "" when it is not kept.
    std::string store(const unsigned char* bytes, size_t size, const std::string& hint);

    std::string note;

private:
    // The cache folder, made 0700 when missing and checked; "" with note
    // set when it cannot be used.
    std::string folder();

    bool wanted_;
    PictureCacheLimits limits_;
    bool looked_ = false;
    std::string folder_;
};

}  // namespace mevix
