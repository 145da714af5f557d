// A text file whose last line has no line feed: where that line starts, and
// the note to the user that it could not be read whole.
#pragma once

#include <cstdint>

#include "engine/io/common/read_observer.h"

namespace mevix {

// A text file cut short (a copy or download that stopped) ends inside a
// line: that last line then has no line feed. The start of such a last
// line of [text, end), or null when the text ends with a line feed or is
// empty.
const char* UnendedLastLine(const char* text, const char* end);
// The number, counting from 1, of the line that starts at `line`.
uint32_t LineNumberAt(const char* text, const char* line);
// Tells the observer that the unended last line, number `line`, could not
// be read whole: the model was read without what it held.
void WarnCutLastLine(ReadObserver& observer, uint32_t line);

}  // namespace mevix
