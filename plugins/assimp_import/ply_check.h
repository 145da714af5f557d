// A walk over a PLY file's header and body before the parser sees it.
//
// assimp's PLY reader loops for ever on a file cut short, in its header or
// in its body, so such a file would hold the import until its time limit.
// The walk reads the header's elements and properties and then steps over
// every value the header announces, as text or as binary; a file that ends
// first is refused at once, with how far it got.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace mevix {

// True when data[0, size) holds a whole PLY header and every value it
// announces; otherwise false with the reason (one line, no full stop).
bool CheckPlyBytes(const uint8_t* data, size_t size, std::string& why);

}  // namespace mevix
