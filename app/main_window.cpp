#include "app/main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenuBar>
#include <QMessageBox>

#include "engine/io/parser_context.h"
#include "engine/memory/messages.h"

namespace mevix {

MainWindow::MainWindow(Model& model, ParserContext& parser, RenderState& render, QWidget* parent)
    : QMainWindow(parent),
      model_(model),
      parser_(parser),
      render_(render),
      view_(new ModelView(model, render, this)),
      host_(render, [this](const char* caption, const char* text) {
          QMessageBox::critical(this, QString::fromLocal8Bit(caption),
                                QString::fromLocal8Bit(text));
      }) {
    setWindowTitle(TextOf(kMsgProductName));
    setCentralWidget(view_);
    resize(1024, 768);

    QMenu* file = menuBar()->addMenu(tr("&File"));
    QAction* open = file->addAction(tr("&Open..."), this, &MainWindow::chooseModel);
    open->setShortcut(QKeySequence::Open);
    file->addSeparator();
    QAction* quit = file->addAction(tr("E&xit"), qApp, &QApplication::closeAllWindows);
    quit->setShortcut(QKeySequence::Quit);

    QMenu* viewMenu = menuBar()->addMenu(tr("&View"));
    modes_ = new QActionGroup(this);
    const struct {
        const char* text;
        uint32_t mode;
    } modes[] = {{"&Vertices", kDisplayVertices},
                 {"&Wireframe", kDisplayWireframe},
                 {"&Flat", kDisplayFlat},
                 {"&Smooth", kDisplaySmooth},
                 {"&Textures", kDisplayTextures}};
    for (const auto& m : modes) {
        QAction* a = viewMenu->addAction(tr(m.text));
        a->setCheckable(true);
        a->setChecked(render_.displayMode == m.mode);
        modes_->addAction(a);
        const uint32_t mode = m.mode;
        connect(a, &QAction::triggered, this, [this, mode] { view_->setDisplayMode(mode); });
    }
    viewMenu->addSeparator();
    QAction* fit =
        viewMenu->addAction(tr("&Zoom in screen"), this, [this] { view_->fitToWindow(); });
    fit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
}

bool MainWindow::openModel(const QString& path) {
    const QByteArray name = path.toLocal8Bit();
    // The reset before the load deletes the old model's GL objects.
    view_->makeCurrent();
    const bool ok = OpenInView(host_, parser_, model_, render_, name.constData());
    view_->doneCurrent();
    setWindowTitle(ok ? QFileInfo(path).completeBaseName() + " - " + TextOf(kMsgProductName)
                      : QString(TextOf(kMsgProductName)));
    view_->rebuild();
    return ok;
}

void MainWindow::chooseModel() {
    const QString path = QFileDialog::getOpenFileName(
        this, tr("Open"), QString(), tr("Models (*.mevix *.obj *.stl *.wrl *.3ds);;All files (*)"));
    if (!path.isEmpty()) openModel(path);
}

}  // namespace mevix
