/*
 * Shows the help pages in a window that showPage fills from the help folder and brings to the
 * front.
 */
#include "app/help_window.h"

#include <QDir>
#include <QUrl>

#include "app/install_paths.h"

namespace mevix {

HelpWindow::HelpWindow(QWidget* parent) : QTextBrowser(parent) {
    // Without this flag, a parent would embed the browser as a child widget.
    setWindowFlag(Qt::Window);
    setWindowTitle(tr("Mevix Help"));
    setOpenExternalLinks(true);
    setSearchPaths({HelpFolder()});
    setGeometry(100, 100, 900, 600);
}

void HelpWindow::showPage(const QString& page) {
    setSource(QUrl::fromLocalFile(QDir(HelpFolder()).filePath(page)));
    show();
    raise();
    activateWindow();
}

}  // namespace mevix
