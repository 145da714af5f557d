// The part of mevix-cli's help that names the formats, made from the format
// table so that it never leaves one out.
#pragma once

#include <string>

namespace mevix::cli {

// A line per format (extension, what it is, whether it is written), then
// how extensions are spelt and which import program reads which format,
// then what every file shares (ends with a line feed).
std::string FormatsHelp();

}  // namespace mevix::cli
