// One input for the STL reader or the 3DS walk, read exactly as a file on
// disk is read: the bytes are written to a file of the format's extension
// and opened through the reader envelope. The parse is also run on a heap
// copy of exactly the input's size, so that the address sanitizer sees any
// read past the end (the envelope's buffer is pool memory it does not
// watch).
#pragma once

#include <cstddef>
#include <cstdint>

namespace mevix::fuzz {

// Null when all is well, else what went wrong. A model read from an STL
// input is written as STL, read back, and must give the same triangles
// within one quantization step.
const char* RunStlReaderInput(const uint8_t* data, size_t size);
// A 3DS input opens as an empty model or not at all, and the walk on the
// exact bytes agrees with the open.
const char* Run3dsReaderInput(const uint8_t* data, size_t size);

}  // namespace mevix::fuzz
