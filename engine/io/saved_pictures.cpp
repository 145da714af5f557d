// The pictures a saved model names: see saved_pictures.h.
#include "engine/io/saved_pictures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "engine/io/common/file_access.h"
#include "engine/io/common/folder_paths.h"
#include "engine/io/common/kept_triangles.h"
#include "engine/io/common/model_references.h"
#include "engine/io/common/read_observer.h"
#include "engine/io/wavefront/wavefront.h"
#include "engine/model/model.h"

namespace mevix {

namespace {

constexpr size_t kPathBytes = 4096 + 32;
// Names tried for a copy before giving up: name.png, name-1.png, ...
constexpr int kNameTries = 1000;

// A regular file we may read (a folder of the same name is not a picture).
bool Readable(const std::string& path, struct stat* st = nullptr) {
    struct stat own;
    if (!st) st = &own;
    return !path.empty() && stat(path.c_str(), st) == 0 && S_ISREG(st->st_mode) &&
           access(path.c_str(), R_OK) == 0;
}

std::string InFolder(const char* folder, const std::string& name) {
    if (!folder || !folder[0] || name.empty() || name[0] == '/') return {};
    const std::string f(folder);
    return f.back() == '/' ? f + name : f + "/" + name;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Reads on across interruptions; the count read, -1 on an error.
ssize_t ReadFull(int fd, char* buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = read(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += size_t(n);
    }
    return ssize_t(done);
}

// Whether the two files hold the same bytes.
bool SameBytes(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0 || !S_ISREG(sa.st_mode) ||
        !S_ISREG(sb.st_mode) || sa.st_size != sb.st_size)
        return false;
    // Opened as regular files only: either may have been swapped for a pipe
    // since it was looked at, and that must not hold the save.
    const int fa = OpenRegularFile(a.c_str());
    const int fb = OpenRegularFile(b.c_str());
    bool same = fa >= 0 && fb >= 0;
    static constexpr size_t kChunk = 65536;
    std::vector<char> ba(same ? kChunk : 0), bb(same ? kChunk : 0);
    while (same) {
        const ssize_t na = ReadFull(fa, ba.data(), kChunk);
        const ssize_t nb = ReadFull(fb, bb.data(), kChunk);
        if (na < 0 || na != nb || std::memcmp(ba.data(), bb.data(), size_t(na)) != 0)
            same = false;
        else if (na == 0)
            break;
    }
    if (fa >= 0) close(fa);
    if (fb >= 0) close(fb);
    return same;
}

// Copies the bytes of `from` into the file `to` has just been created as.
// False with errno set.
bool CopyInto(const std::string& from, int to) {
    const int in = OpenRegularFile(from.c_str());
    if (in < 0) return false;
    std::vector<char> buffer(65536);
    bool ok = true;
    for (;;) {
        const ssize_t n = ReadFull(in, buffer.data(), buffer.size());
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(to, buffer.data() + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                if (w == 0) errno = EIO;
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    const int saved = errno;
    close(in);
    errno = saved;
    return ok && fsync(to) == 0;
}

// The name a copy is tried under the k-th time: "wood.png", "wood-1.png", ...
std::string CandidateName(const std::string& file, int k) {
    if (k == 0) return file;
    size_t dot = file.find_last_of('.');
    if (dot == std::string::npos || dot == 0) dot = file.size();
    char number[16];
    std::snprintf(number, sizeof number, "-%d", k);
    std::string name = file;
    name.insert(dot, number);
    return name;
}

void Tell(ReadObserver* observer, const std::string& text) {
    if (observer) observer->warn(text.c_str());
}

// What one picture of a save becomes.
class PictureCarrier {
public:
    PictureCarrier(const char* modelFolder, const char* target, ReadObserver* observer,
                   SavedPictures& out)
        : modelFolder_(modelFolder), observer_(observer), out_(out) {
        char absolute[kPathBytes];
        if (AbsolutePath(target, absolute, sizeof absolute)) {
            std::string t(absolute);
            const size_t slash = t.find_last_of('/');
            folder_ = slash == 0 ? "/" : t.substr(0, slash);
            targetFile_ = t.substr(slash + 1);
        }
    }

    // The name to write and where the bytes are, for the picture `name`.
    void Carry(const std::string& name, bool ownName, PictureWay way, std::string& written,
               std::string& source);

private:
    bool Reached(const std::string& name, const struct stat& picture, std::string& written) const;
    bool Copy(const std::string& name, const std::string& source, std::string& written);
    // Whether a copy may take this file name: never the saved file's own
    // name, nor its material library's.
    bool Free(const std::string& file) const;

    const char* modelFolder_;
    ReadObserver* observer_;
    SavedPictures& out_;
    std::string folder_;      // the target's folder, absolute; "" when unknown
    std::string targetFile_;  // the target's file name
};

// A picture the saved file reaches as it stands: by the name the model
// gives it, read from the target's folder, or by a path below that folder.
bool PictureCarrier::Reached(const std::string& name, const struct stat& picture,
                             std::string& written) const {
    struct stat there;
    std::string slashed = name;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    for (const std::string& n : {name, slashed}) {
        const std::string path = InFolder(folder_.c_str(), n);
        if (Readable(path, &there) && SameFile(there, picture)) {
            written = n == name ? std::string() : n;
            return true;
        }
    }
    return false;
}

bool PictureCarrier::Free(const std::string& file) const {
    const size_t dot = targetFile_.find_last_of('.');
    const std::string stem = targetFile_.substr(0, dot);
    for (const std::string& taken :
         {targetFile_, stem + ".mtl", stem + ".MTL", targetFile_ + ".mtl"})
        if (file == taken) return false;
    return true;
}

bool PictureCarrier::Copy(const std::string& name, const std::string& source,
                          std::string& written) {
    const size_t slash = source.find_last_of('/');
    const std::string file = slash == std::string::npos ? source : source.substr(slash + 1);
    int error = 0;
    for (int k = 0; k < kNameTries; ++k) {
        const std::string candidate = CandidateName(file, k);
        if (!Free(candidate)) continue;
        const std::string path = folder_ + (folder_ == "/" ? "" : "/") + candidate;
        // Created only when no file has the name: nothing there is replaced,
        // the model's own files least of all.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno != EEXIST) {
                error = errno;
                break;
            }
            if (SameBytes(path, source)) {
                written = candidate;
                return true;
            }
            continue;
        }
        const bool copied = CopyInto(source, fd);
        const int saved = errno;
        if (close(fd) != 0 || !copied) {
            unlink(path.c_str());
            error = copied ? EIO : saved;
            break;
        }
        out_.made.push_back(path);
        written = candidate;
        return true;
    }
    Tell(observer_, "picture " + name + " not copied into " + folder_ + ": " +
                        (error ? std::strerror(error) : "every name tried was taken"));
    return false;
}

void PictureCarrier::Carry(const std::string& name, bool ownName, PictureWay way,
                           std::string& written, std::string& source) {
    written.clear();
    source.clear();
    if (!FindPicture(name.data(), name.size(), modelFolder_, ownName, source)) {
        Tell(observer_,
             "picture " + name + " not found: the saved model names it but cannot " + "show it");
        return;
    }
    if (way == kEmbedPictures || folder_.empty()) return;
    struct stat picture;
    if (!Readable(source, &picture)) return;
    if (Reached(name, picture, written)) return;
    // Below the target's folder: named from there, not copied.
    char absolute[kPathBytes];
    if (AbsolutePath(source.c_str(), absolute, sizeof absolute)) {
        const std::string inside = folder_ == "/" ? "/" : folder_ + "/";
        if (std::strncmp(absolute, inside.c_str(), inside.size()) == 0) {
            written = absolute + inside.size();
            return;
        }
    }
    Copy(name, source, written);
}

}  // namespace

bool FindPicture(const char* name, size_t length, const char* folder, bool ownName,
                 std::string& out) {
    const std::string given(name, length);
    std::string slashed = given;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    out.clear();
    // A picture an import program of ours took out of the model file is in
    // the user's cache, named by its absolute path.
    if (ownName && !given.empty() && given[0] == '/' && Readable(given)) {
        out = given;
        return true;
    }
    for (const std::string& n : {given, slashed}) {
        std::string path;
        if (PlaceReference(folder, n.data(), n.size(), path) == kReferenceInside &&
            Readable(path)) {
            out = path;
            return true;
        }
        // The Wavefront reader names the pictures it found in the model's
        // tree by their absolute paths.
        if (!n.empty() && n[0] == '/' && InFolderTree(folder, n.c_str()) && Readable(n)) {
            out = n;
            return true;
        }
    }
    // A name with a folder of the machine it was made on ("C:\maps\a.png",
    // "/home/x/a.png", "../maps/a.png"): the file of that name beside the
    // model, never the file the name leads to.
    const size_t slash = slashed.find_last_of('/');
    if (slash != std::string::npos) {
        const std::string alone = slashed.substr(slash + 1);
        std::string path;
        if (PlaceReference(folder, alone.data(), alone.size(), path) == kReferenceInside &&
            Readable(path)) {
            out = path;
            return true;
        }
    }
    return false;
}

const char* WrittenPictureName(const Model& m, const SavedPictures* pictures, uint32_t material) {
    if (pictures && material < pictures->names.size() && !pictures->names[material].empty())
        return pictures->names[material].c_str();
    const char* name = NameOf(m, m.materials[material].texture);
    return name && name[0] ? name : nullptr;
}

void PrepareSavedPictures(const Model& m, ShapeFilter filter, const char* modelFolder,
                          const char* target, PictureWay way, ReadObserver* observer,
                          SavedPictures& out) {
    const uint32_t materials = m.materials.Count();
    out.names.assign(materials, {});
    out.sources.assign(materials, {});
    out.made.clear();
    PictureCarrier carrier(modelFolder, target, observer, out);
    // Each name is found, and copied, once however many materials share it.
    std::map<std::string, std::pair<std::string, std::string>> done;
    for (uint32_t i = 0; i < m.shapes.Count(); ++i) {
        if (filter.keep && !filter.keep(filter.user, i)) continue;
        const int32_t material = m.shapes[i].material;
        if (material < 0 || uint32_t(material) >= materials) continue;
        const char* name = NameOf(m, m.materials[uint32_t(material)].texture);
        if (!name || !name[0]) continue;
        const bool own = (m.materials[uint32_t(material)].flags & kMatOwnPicture) != 0;
        const std::string key = std::string(own ? "1" : "0") + name;
        auto found = done.find(key);
        if (found == done.end()) {
            std::string written, source;
            carrier.Carry(name, own, way, written, source);
            found = done.emplace(key, std::make_pair(written, source)).first;
        }
        out.names[uint32_t(material)] = found->second.first;
        out.sources[uint32_t(material)] = found->second.second;
    }
}

void RemoveMadePictures(SavedPictures& pictures) {
    for (const std::string& path : pictures.made) unlink(path.c_str());
    pictures.made.clear();
}

}  // namespace mevix
