// libFuzzer target for the 3DS chunk walk (see DEVELOPERS.md, "Fuzzing").
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/binary_reader_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (const char* problem = mevix::fuzz::Run3dsReaderInput(data, size)) {
        std::fprintf(stderr, "3DS reader: %s\n", problem);
        std::abort();
    }
    return 0;
}
