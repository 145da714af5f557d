// libFuzzer target for the Wavefront reader's parse from memory (see
// DEVELOPERS.md, "Fuzzing").
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/wavefront_reader_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (const char* problem = mevix::fuzz::RunWavefrontParseInput(data, size)) {
        std::fprintf(stderr, "Wavefront parse: %s\n", problem);
        std::abort();
    }
    return 0;
}
