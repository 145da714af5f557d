// Where the main window first appears: on a desktop wider than 1024 pixels a
// 1024-wide window centred across it (unless it was maximized when last
// closed), otherwise maximized.
#pragma once

#include <algorithm>

namespace mevix {

struct Placement {
    bool maximized;
    int left, top, width, height;
};

// savedSize: the "Layout" "Size" setting, 2 when the window was maximized.
inline Placement InitialPlacement(int desktopWidth, int desktopHeight, int savedSize) {
    if (desktopWidth <= 1024 || savedSize == 2)
        return Placement{true, 0, 0, desktopWidth, desktopHeight};
    const int top = std::max(0, (desktopHeight - 802) / 2);
    const int bottom = desktopHeight - top - 34;
    return Placement{false, (desktopWidth - 1024) / 2, top, 1024, bottom - top};
}

}  // namespace mevix
