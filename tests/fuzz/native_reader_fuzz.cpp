// libFuzzer target for the native reader (see DEVELOPERS.md, "Fuzzing").
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/native_reader_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (const char* problem = mevix::fuzz::RunNativeReaderInput(data, size)) {
        std::fprintf(stderr, "native reader: %s\n", problem);
        std::abort();
    }
    return 0;
}
