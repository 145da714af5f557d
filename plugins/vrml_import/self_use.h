// A VRML node used inside its own definition (DEF A Group { ... USE A ... })
// or a prototype instanced inside its own body would make the scene a
// cycle; Coin3D follows such a file until it crashes. The text is read for
// them before Coin sees it.
#pragma once

#include <cstddef>
#include <string>

namespace mevix {

// False with the reason (one line, naming the node and its line) when the
// file's text uses a node or a prototype inside its own definition.
bool FindsNoSelfUse(const char* text, size_t size, std::string& why);

}  // namespace mevix
