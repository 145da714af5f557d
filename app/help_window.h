// The help: our HTML pages in a window of their own.
#pragma once

#include <QTextBrowser>

namespace mevix {

class HelpWindow : public QTextBrowser {
public:
    explicit HelpWindow(QWidget* parent = nullptr);
    // Shows a page of the help ("loading_model.html"), raising the window.
    void showPage(const QString& page);
};

}  // namespace mevix
