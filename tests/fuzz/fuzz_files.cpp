/*
 * Makes the scratch folder the fuzz entries work in, writes each input there as a real file, and
 * checks a model after a refused read. An entry makes its folder once and then writes over the
 * same file names for each input.
 */
#include "tests/fuzz/fuzz_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace mevix::fuzz {

std::string MakeScratchFolder(const char* prefix) {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/" + prefix + "-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
}

void RemoveScratchFolder(const std::string& folder,
                         std::initializer_list<const std::string*> files) {
    for (const std::string* p : files) unlink(p->c_str());
    // rmdir takes only an empty folder, so the list must name each file written there.
    rmdir(folder.c_str());
}

bool WriteWholeFile(const std::string& path, const uint8_t* data, size_t size) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < size) {
        // write may take fewer bytes than asked, so the loop goes on from what is done.
        ssize_t w = write(fd, data + done, size - done);
        if (w <= 0) break;
        done += static_cast<size_t>(w);
    }
    return close(fd) == 0 && done == size;
}

const char* CheckFailedReadLeftNothing(const Model& m) {
    if (m.triangles.Count() || m.shapes.Count() || m.groups.Count() || m.names.Count())
        return "a failed read left records behind";
    return nullptr;
}

}  // namespace mevix::fuzz
