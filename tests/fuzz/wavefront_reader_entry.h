// One input for the Wavefront reader, read exactly as a file on disk is
// read. The bytes up to the marker "@@MTL@@" become m.obj, the bytes after it
// its material library m.mtl (no library file when there is no marker). When
// the read succeeds the model must hang together (a tree of groups in
// depth-first order, every triangle in one shape), and written out and read
// back it must give back every live triangle.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/model/model.h"

namespace mevix::fuzz {

// Null when all is well, else what went wrong.
const char* RunWavefrontReaderInput(const uint8_t* data, size_t size);

// The same input parsed from memory, the library's bytes given as they are:
// no files, no write-back, for fuzzing at thousands of inputs a second. The
// model read must hang together as above.
const char* RunWavefrontParseInput(const uint8_t* data, size_t size);

// Whether a model read from a Wavefront file hangs together (null) or what
// is wrong with it.
const char* CheckWavefrontModel(const Model& m);

}  // namespace mevix::fuzz
