// The files a batch reduces: the model files of one folder, and where each
// result goes. The window's batch mode and `mevix-cli batch` share these, so
// both take the same files in the same order and name results alike.
#pragma once

#include <string>
#include <vector>

namespace mevix {

// The names (not paths) of the files in folder whose names end in the
// extension of a format a batch takes (every format read but the native
// one; see formats.h), in any letter case, sorted without regard to case (and
// by bytes where that ties). Hidden files (names starting with a dot) and
// anything that is not a regular file (a folder, a socket; a link counts as
// what it points to) are left out. There is no limit on the count. False
// with errno set when the folder cannot be read.
bool ListBatchFiles(const std::string& folder, std::vector<std::string>& names);

// The extensions ListBatchFiles takes, lower case with their dot, as the
// Open dialog orders them, those written as they are first: what a folder
// chooser for a batch lists.
std::vector<std::string> BatchFileExtensions();

// The line a batch ends with: stopped, completed, or (when files were
// skipped) how many of them were reduced and how many skipped, never
// "successfully".
std::string BatchClosingLine(size_t reduced, size_t skipped, bool stopped);

// What a folder without model files is told: the extensions looked for.
std::string BatchNoFilesLine();

// A file's path in a folder (the input's, or the results').
std::string BatchOutputPath(const std::string& outputFolder, const std::string& name);

// The name of the result of files[index]: the input's name, so each result
// is written in the format its input was, or, for a format that is read but
// not written (.gltf, say), the name with ".glb" for its
// extension. When that name is another input's, or another such input's
// result, the old extension stays in it ("a_fbx.glb"), so no two results
// of one batch share a name.
std::string BatchResultName(const std::vector<std::string>& files, size_t index);

}  // namespace mevix
