// libFuzzer target for the STL reader (see DEVELOPERS.md, "Fuzzing").
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/binary_reader_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (const char* problem = mevix::fuzz::RunStlReaderInput(data, size)) {
        std::fprintf(stderr, "STL reader: %s\n", problem);
        std::abort();
    }
    return 0;
}
