// Replays the fuzzing seeds and every input the fuzzer ever found a fault
// with, through the same entry the fuzzer uses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/binary_reader_entry.h"
#include "tests/fuzz/native_parse_entry.h"
#include "tests/fuzz/native_reader_entry.h"
#include "tests/fuzz/wavefront_reader_entry.h"

namespace mevix::test {
namespace {

using Entry = const char* (*)(const uint8_t*, size_t);

// Every file of the seed and regression folders under the fuzz folder.
void ReplayFolder(const std::string& under, Entry entry) {
    // Counts over both folders together, so one of them may be without inputs.
    int replayed = 0;
    for (const char* folder : {"seeds", "regressions"}) {
        // For "stl" this gives stl/seeds and stl/regressions under the fuzz folder.
        std::filesystem::path dir = std::filesystem::path(MEVIX_FUZZ_DIR) / under / folder;
        // The iterator throws when the folder is missing, which fails the test, so both folders
        // must exist.
        for (const auto& file : std::filesystem::directory_iterator(dir)) {
            if (!file.is_regular_file() || file.path().filename() == "README") continue;
            std::ifstream in(file.path(), std::ios::binary);
            // The empty braces stand for the end-of-stream iterator, so the file is read to its
            // end, byte for byte.
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
            const char* problem = entry(bytes.data(), bytes.size());
            // EXPECT does not stop the loop: one run names each failing file, where a fuzz target
            // aborts at its first.
            EXPECT_EQ(problem, nullptr) << file.path() << ": " << (problem ? problem : "");
            ++replayed;
        }
    }
    // Without this a run that found no inputs would pass.
    EXPECT_GT(replayed, 0);
}

TEST(NativeReaderFuzzInputs, ReplayWithoutFault) {
    ReplayFolder("", fuzz::RunNativeReaderInput);
}
TEST(NativeParseFuzzInputs, ReplayWithoutFault) {
    ReplayFolder("", fuzz::RunNativeParseInput);
}
TEST(StlReaderFuzzInputs, ReplayWithoutFault) {
    ReplayFolder("stl", fuzz::RunStlReaderInput);
}
TEST(Reader3dsFuzzInputs, ReplayWithoutFault) {
    ReplayFolder("3ds", fuzz::Run3dsReaderInput);
}

// The Wavefront inputs, through the file road and through memory alike.
void ReplayWavefront(Entry entry) {
    int replayed = 0;
    // These two folders lie directly under the fuzz folder, a layout ReplayFolder cannot name, as
    // it looks for "seeds" and "regressions".
    for (const char* folder : {"wavefront_seeds", "wavefront_regressions"}) {
        std::filesystem::path dir = std::filesystem::path(MEVIX_FUZZ_DIR) / folder;
        for (const auto& file : std::filesystem::directory_iterator(dir)) {
            if (!file.is_regular_file() || file.path().filename() == "README") continue;
            std::ifstream in(file.path(), std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
            // The entry gets the file whole; one that also carries a material library is split at
            // its marker inside the entry.
            const char* problem = entry(bytes.data(), bytes.size());
            EXPECT_EQ(problem, nullptr) << file.path() << ": " << (problem ? problem : "");
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0);
}

TEST(WavefrontReaderFuzzInputs, ReplayWithoutFault) {
    ReplayWavefront(fuzz::RunWavefrontReaderInput);
}
// Runs over the same folders as the test above, so an input added there is tried on both roads.
TEST(WavefrontParseFuzzInputs, ReplayWithoutFault) {
    ReplayWavefront(fuzz::RunWavefrontParseInput);
}

}  // namespace
}  // namespace mevix::test
