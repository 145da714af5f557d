#include "app/dialog_frame.h"

#include <QFontMetrics>
#include <QWidget>
#include <algorithm>

namespace mevix {

namespace {

// Icon, close, and the frame's corners, in pixels of a common theme, with
// room to spare for a larger one.
constexpr int kTitleBarExtras = 120;

}  // namespace

void UseDialogFrame(QWidget* dialog) {
    // With the customize hint the window manager is told exactly which
    // buttons to offer: no minimize or maximize.
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint);
}

int CaptionWidth(const QWidget* dialog) {
    QFont bold = dialog->font();
    bold.setBold(true);
    // A title font is usually a little larger than the text's.
    bold.setPointSizeF(bold.pointSizeF() * 1.1);
    return QFontMetrics(bold).horizontalAdvance(dialog->windowTitle()) + kTitleBarExtras;
}

void FixDialogSize(QWidget* dialog, QSize least) {
    QSize size = dialog->sizeHint().expandedTo(dialog->minimumSizeHint()).expandedTo(least);
    size.setWidth(std::max(size.width(), CaptionWidth(dialog)));
    dialog->setFixedSize(size);
}

}  // namespace mevix
