// libFuzzer target for the Wavefront reader and its material library (see
// DEVELOPERS.md, "Fuzzing").
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/wavefront_reader_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (const char* problem = mevix::fuzz::RunWavefrontReaderInput(data, size)) {
        std::fprintf(stderr, "wavefront reader: %s\n", problem);
        std::abort();
    }
    return 0;
}
