// Checks of a file's shape before the parser sees it.
//
// assimp's readers loop for ever on some damaged files, which would hold the
// import until its time limit: the PLY reader on a file cut short, in its
// header or in its body; the OFF reader on counts far beyond the file; the
// COLLADA reader on a word in a list of indices. These checks find such
// files first, cheaply, and refuse them at once with the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace mevix {

// True when data[0, size) holds a whole PLY header and every value it
// announces, as text or as binary; otherwise false with the reason (one
// line, no full stop) and how far the walk got.
bool CheckPlyBytes(const uint8_t* data, size_t size, std::string& why);

// True when the counts of an OFF file's header fit in its size (every
// point and face takes a few bytes at least).
bool CheckOffBytes(const uint8_t* data, size_t size, std::string& why);

// True when the index lists of a COLLADA file (<p>, <v>, <vcount>,
// <int_array>) and its count attributes hold numbers only.
bool CheckColladaBytes(const uint8_t* data, size_t size, std::string& why);

// True when a binary glTF file's head and chunks fit its size: the magic,
// version 2, the length it gives, a JSON chunk holding an object first. The
// glTF reader refuses such files without saying why; this says it.
bool CheckGlbBytes(const uint8_t* data, size_t size, std::string& why);

// True when a glTF text file holds a JSON object.
bool CheckGltfBytes(const uint8_t* data, size_t size, std::string& why);

}  // namespace mevix
