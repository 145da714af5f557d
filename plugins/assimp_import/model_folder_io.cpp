// The files assimp may open while it reads a model: see model_folder_io.h.
#include "plugins/assimp_import/model_folder_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <assimp/DefaultIOStream.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/io/common/file_access.h"
#include "engine/io/common/folder_paths.h"
#include "engine/io/common/model_references.h"
#include "engine/io/wavefront/wavefront.h"

namespace mevix {

namespace {

// assimp's own stream over a file opened here.
class RegularFileStream : public Assimp::DefaultIOStream {
public:
    RegularFileStream(FILE* file, const std::string& name) : DefaultIOStream(file, name) {}
};

}  // namespace

ModelFolderIO::ModelFolderIO(const char* modelPath) : modelPath_(modelPath) {
    char absolute[4096 + 32];
    if (AbsolutePath(modelPath, absolute, sizeof absolute)) {
        folder_ = absolute;
        const size_t slash = folder_.find_last_of('/');
        folder_.erase(slash == 0 ? 1 : slash);
    }
}

std::string ModelFolderIO::Allowed(const char* path, std::string& why, std::string* shown) const {
    why.clear();
    if (!path || !path[0]) {
        why = "a file without a name is named";
        return {};
    }
    // The model file itself, by the name it was given.
    if (modelPath_ == path) return modelPath_;
    // The others come as the reader joined them to the model's folder as
    // it was given; a name the file gives from the root comes as it stands.
    const std::string raw(path);
    const size_t slash = modelPath_.find_last_of('/');
    const std::string given = slash == std::string::npos ? "" : modelPath_.substr(0, slash + 1);
    ReferencePlace place = kReferenceLeaves;
    std::string resolved, named = raw;
    if (raw.compare(0, given.size(), given) == 0 && (!given.empty() || raw[0] != '/')) {
        named = raw.substr(given.size());
        place = PlaceReference(folder_.c_str(), named.data(), named.size(), resolved);
    } else if (raw[0] == '/') {
        place = kReferenceAbsolute;
    }
    if (shown) *shown = named;
    if (place != kReferenceInside) {
        why = "the file " + named + " it names is not read: " + ReferenceRefusal(place);
        return {};
    }
    return resolved;
}

void ModelFolderIO::Refuse(const std::string& why) const {
    // The first file refused is the one to name: a reader that then tries
    // other spellings of it only finds them missing.
    if (refused_) return;
    refused_ = true;
    refusal_ = why;
}

bool ModelFolderIO::Exists(const char* path) const {
    std::string why;
    const std::string allowed = Allowed(path, why);
    if (allowed.empty()) {
        Refuse(why);
        return false;
    }
    struct stat st;
    return stat(allowed.c_str(), &st) == 0;
}

Assimp::IOStream* ModelFolderIO::Open(const char* path, const char* mode) {
    // Reading models writes nothing.
    if (!mode || mode[0] != 'r' || std::strchr(mode, '+') || std::strchr(mode, 'w')) return nullptr;
    std::string why, named = path;
    const std::string allowed = Allowed(path, why, &named);
    if (allowed.empty()) {
        Refuse(why);
        return nullptr;
    }
    const int fd = OpenRegularFile(allowed.c_str());
    if (fd < 0) {
        const int error = errno;
        if (error == EINVAL)
            Refuse("the file " + named + " is not read: it is not a regular file");
        else if (modelPath_ != path && !refused_)
            refusal_ = "the file " + named + " it names cannot be opened: " + std::strerror(error);
        return nullptr;
    }
    FILE* file = fdopen(fd, "rb");
    if (!file) {
        close(fd);
        return nullptr;
    }
    return new RegularFileStream(file, path);
}

}  // namespace mevix
