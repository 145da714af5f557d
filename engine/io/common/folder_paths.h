// Paths taken apart by their letters alone, without asking the file system
// more than the current folder.
#pragma once

#include <cstddef>

namespace mevix {

// The absolute form of path: the current folder put before a relative one,
// then "." and ".." names and repeated slashes taken out by the letters
// alone. False when the result does not fit in size bytes or the current
// folder is unknown.
bool AbsolutePath(const char* path, char* out, size_t size);

// How a file at target is reached from folder, both absolute and without
// "." or ".." names: a relative path when the two share a folder below the
// root, else target itself. False when the result does not fit.
bool PathFromFolder(const char* folder, const char* target, char* out, size_t size);

}  // namespace mevix
