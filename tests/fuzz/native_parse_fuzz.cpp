// libFuzzer target for the native reader's parse from memory (see
// DEVELOPERS.md, "Fuzzing").
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/native_parse_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (const char* problem = mevix::fuzz::RunNativeParseInput(data, size)) {
        std::fprintf(stderr, "native parse: %s\n", problem);
        std::abort();
    }
    return 0;
}
