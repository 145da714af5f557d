// The files a model names (libraries, pictures, buffers, inlined files):
// where they may be read from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace mevix {

// Libraries, pictures, buffers and inlined files named inside a model are
// read only from the model's folder and below it: an absolute name, or one
// that leads out through ".." or a symbolic link, is refused with a note to
// the user (the model is read without it).
enum ReferencePlace : uint32_t {
    kReferenceInside = 0,
    kReferenceAbsolute,  // "/x", "C:\x", "\\server\x"
    kReferenceLeaves,    // out of the folder through ".." or a symbolic link
    kReferenceNoFolder,  // no folder to read it from
};
// Where the file `name` (length bytes, relative to the model's folder
// `folder`) lies. For kReferenceInside, path is the absolute path to read
// (without "." or ".." names); empty otherwise.
ReferencePlace PlaceReference(const char* folder, const char* name, size_t length,
                              std::string& path);
// The same for a name read from the folder `from` (a library's or an
// inlined file's, itself in the model's tree): it may climb above `from`
// as long as it stays in the model's folder tree.
ReferencePlace PlaceReferenceFrom(const char* folder, const char* from, const char* name,
                                  size_t length, std::string& path);
// Why a reference in that place is not read, as the user should hear it.
const char* ReferenceRefusal(ReferencePlace place);
// Whether the existing file at path lies in the folder or below it, with
// every symbolic link of both followed.
bool InFolderTree(const char* folder, const char* path);

}  // namespace mevix
