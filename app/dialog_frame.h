// What every dialog of the program shares: a frame with a title and a close
// button but no maximize (a dialog's size is its content's), and a width
// that shows its whole caption. Window managers differ in what they take
// from a window's hints: some offer maximize on any window that can be
// resized, whatever the hints ask, so a dialog also gets a fixed size.
#pragma once

#include <QSize>

class QWidget;

namespace mevix {

// A dialog's window flags: title and close button only. Call before show.
void UseDialogFrame(QWidget* dialog);
// The width a caption needs in a window manager's title bar: the text in a
// bold title font with room for the window's icon and buttons. Title fonts
// are the window manager's; the application's bold font stands in for it.
int CaptionWidth(const QWidget* dialog);
// Once the dialog's content is laid out: its size fixed at what the content
// asks (at least `least`), widened to show the whole caption.
void FixDialogSize(QWidget* dialog, QSize least = QSize());

}  // namespace mevix
