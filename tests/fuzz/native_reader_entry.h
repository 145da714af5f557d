// One input for the native reader, read exactly as a file on disk is read:
// the bytes are written to a .mevix file and opened through the reader
// envelope. When the read succeeds, the model is written out, read back and
// written again, and the two writes must agree byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mevix::fuzz {

// Null when all is well, else what went wrong.
const char* RunNativeReaderInput(const uint8_t* data, size_t size);

}  // namespace mevix::fuzz
