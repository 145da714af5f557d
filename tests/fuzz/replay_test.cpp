// Replays the fuzzing seeds and every input the fuzzer ever found a fault
// with, through the same entry the fuzzer uses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/native_reader_entry.h"
#include "tests/fuzz/wavefront_reader_entry.h"

namespace mevix::test {
namespace {

TEST(NativeReaderFuzzInputs, ReplayWithoutFault) {
    int replayed = 0;
    for (const char* folder : {"seeds", "regressions"}) {
        std::filesystem::path dir = std::filesystem::path(MEVIX_FUZZ_DIR) / folder;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (!entry.is_regular_file() || entry.path().filename() == "README") continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
            const char* problem = fuzz::RunNativeReaderInput(bytes.data(), bytes.size());
            EXPECT_EQ(problem, nullptr) << entry.path() << ": " << (problem ? problem : "");
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0);
}

TEST(WavefrontReaderFuzzInputs, ReplayWithoutFault) {
    int replayed = 0;
    for (const char* folder : {"wavefront_seeds", "wavefront_regressions"}) {
        std::filesystem::path dir = std::filesystem::path(MEVIX_FUZZ_DIR) / folder;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (!entry.is_regular_file() || entry.path().filename() == "README") continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
            const char* problem = fuzz::RunWavefrontReaderInput(bytes.data(), bytes.size());
            EXPECT_EQ(problem, nullptr) << entry.path() << ": " << (problem ? problem : "");
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0);
}

}  // namespace
}  // namespace mevix::test
