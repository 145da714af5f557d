// The import programs' memory cap: see memory_cap.h.
#include "plugins/memory_cap.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

#include "engine/io/import/run_import.h"

namespace mevix {

namespace {

// The line said when an allocation fails. A new-handler takes no argument,
// so it is made ready here, once, before reading starts.
char gOutOfMemoryLine[4400];
size_t gOutOfMemoryLength = 0;

void OnOutOfMemory() {
    ssize_t ignored = write(STDERR_FILENO, gOutOfMemoryLine, gOutOfMemoryLength);
    (void)ignored;
    _exit(1);
}

}  // namespace

bool CapImportMemory(const char* program, const char* in, uint64_t* limit) {
    std::string why;
    if (!ImportMemoryLimit(limit, &why)) {
        std::fprintf(stderr, "%s: %s: %s\n", program, in, why.c_str());
        return false;
    }
    const int n =
        std::snprintf(gOutOfMemoryLine, sizeof gOutOfMemoryLine, "%s: %s: the model needs %s\n",
                      program, in, ImportMemoryLimitText(*limit).c_str());
    gOutOfMemoryLength = n > 0 ? std::min(size_t(n), sizeof gOutOfMemoryLine - 1) : 0;
    std::set_new_handler(OnOutOfMemory);
    // Not under AddressSanitizer or ThreadSanitizer, whose shadow memory the
    // limit would count; the readers' own estimates still hold there.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    struct rlimit cap = {*limit, *limit};
    setrlimit(RLIMIT_DATA, &cap);
#endif
    return true;
}

}  // namespace mevix
