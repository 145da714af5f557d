// Where the main window first appears: on a desktop wider than 1024 pixels a
// 1024-wide window centred across it (unless it was maximized when last
// closed), otherwise maximized. Once the window has been closed, it comes
// back where the user left it, as long as that still fits the desktop.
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

// A rectangle in desktop coordinates; width or height 0 when none is stored.
struct StoredRect {
    int left = 0, top = 0, width = 0, height = 0;
};

// The window's stored rectangle (its size when last restored) is used again
// when it lies wholly on the desktop: a window that came from a larger or
// another monitor would open partly out of reach, so it gets the first
// placement instead. A maximized window keeps its restored rectangle for
// when it is restored, or the first one when that does not fit.
inline Placement RestoredPlacement(int deskLeft, int deskTop, int deskWidth, int deskHeight,
                                   int savedSize, StoredRect stored) {
    const bool fits = stored.width > 0 && stored.height > 0 && stored.left >= deskLeft &&
                      stored.top >= deskTop && stored.left + stored.width <= deskLeft + deskWidth &&
                      stored.top + stored.height <= deskTop + deskHeight;
    if (!fits) {
        Placement p = InitialPlacement(deskWidth, deskHeight, savedSize);
        p.left += deskLeft;
        p.top += deskTop;
        return p;
    }
    return Placement{savedSize == 2, stored.left, stored.top, stored.width, stored.height};
}

}  // namespace mevix
