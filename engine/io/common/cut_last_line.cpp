// The last line of a text file that ends without a line feed: see
// cut_last_line.h.
//
// A line that ends with its line feed and cannot be read is the file's own
// content, and each reader keeps its rule for it (mostly: passed over). A
// last line without one, which the reader cannot read whole, is most likely
// where the file was cut: the records after it are missing too, and the user
// should hear that the model opened is not the whole file.
#include <cstdio>
#include <cstring>

#include "engine/io/common/cut_last_line.h"
#include "engine/io/common/read_observer.h"

namespace mevix {

const char* UnendedLastLine(const char* text, const char* end) {
    if (end <= text || end[-1] == '\n') return nullptr;
    const char* p = end;
    while (p > text && p[-1] != '\n') --p;
    return p;
}

uint32_t LineNumberAt(const char* text, const char* line) {
    uint64_t n = 1;
    for (const char* p = text; p < line;) {
        const void* lf = std::memchr(p, '\n', static_cast<size_t>(line - p));
        if (!lf) break;
        ++n;
        p = static_cast<const char*>(lf) + 1;
    }
    return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(n);
}

void WarnCutLastLine(ReadObserver& observer, uint32_t line) {
    char text[160];
    // Short: the window's status bar shows it beside its panes.
    std::snprintf(text, sizeof text, "line %u: the file is cut short in this line", line);
    observer.warn(text);
}

}  // namespace mevix
