// One input for the native reader's parse, from memory: the bytes go through
// the document's envelope as a whole file held in memory, with no file, no
// write-back and no read-back, so a fuzzer tries thousands of inputs a
// second. The file road with its round trip is the slower second target
// (native_reader_entry.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace mevix::fuzz {

// Null when all is well, else what went wrong.
const char* RunNativeParseInput(const uint8_t* data, size_t size);

}  // namespace mevix::fuzz
