#include "engine/document/batch_files.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace mevix {

namespace {

bool EndsWithNoCase(const std::string& name, const char* suffix, size_t n) {
    return name.size() > n && strcasecmp(name.c_str() + name.size() - n, suffix) == 0;
}

}  // namespace

bool ListBatchFiles(const std::string& folder, std::vector<std::string>& names) {
    names.clear();
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    int error = 0;
    for (;;) {
        // readdir says an error only through errno, which stat may have set.
        errno = 0;
        const dirent* e = readdir(dir);
        if (!e) {
            error = errno;
            break;
        }
        const std::string name = e->d_name;
        if (name.empty() || name[0] == '.') continue;
        if (!EndsWithNoCase(name, ".wrl", 4) && !EndsWithNoCase(name, ".obj", 4) &&
            !EndsWithNoCase(name, ".stl", 4))
            continue;
        struct stat st;
        const std::string path = folder + "/" + name;
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        names.push_back(name);
    }
    closedir(dir);
    if (error != 0) {
        errno = error;
        names.clear();
        return false;
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const int c = strcasecmp(a.c_str(), b.c_str());
        return c != 0 ? c < 0 : a < b;
    });
    return true;
}

std::string BatchOutputPath(const std::string& outputFolder, const std::string& name) {
    if (outputFolder.empty()) return name;
    return outputFolder.back() == '/' ? outputFolder + name : outputFolder + "/" + name;
}

}  // namespace mevix
