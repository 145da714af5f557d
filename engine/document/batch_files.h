// The files a batch reduces: the model files of one folder, and where each
// result goes. The window's batch mode and `mevix-cli batch` share these, so
// both take the same files in the same order and name results alike.
#pragma once

#include <string>
#include <vector>

namespace mevix {

// The names (not paths) of the files in folder whose names end in ".wrl",
// ".obj" or ".stl" in any letter case, sorted without regard to case (and
// by bytes where that ties). Hidden files (names starting with a dot) and
// anything that is not a regular file (a folder, a socket; a link counts as
// what it points to) are left out. There is no limit on the count. False
// with errno set when the folder cannot be read.
bool ListBatchFiles(const std::string& folder, std::vector<std::string>& names);

// The result of a batch file: the input's name in the output folder; its
// extension says the format, so each result is written as its input was.
std::string BatchOutputPath(const std::string& outputFolder, const std::string& name);

}  // namespace mevix
