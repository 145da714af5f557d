#include "app/main_window.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <cstdio>
#include <vector>

#include "app/batch_dialog.h"
#include "app/core/count_text.h"
#include "app/core/placement.h"
#include "app/core/save_question.h"
#include "app/dialog_frame.h"
#include "app/folder_chooser.h"
#include "app/help_window.h"
#include "app/install_paths.h"
#include "app/objects_pane.h"
#include "app/options_dialogs.h"
#include "app/progress_bar.h"
#include "engine/document/document_host.h"
#include "engine/io/model_files.h"
#include "engine/io/common/parser_context.h"
#include "engine/io/import/run_import.h"
#include "engine/memory/messages.h"
#include "engine/optimise/join_shapes.h"
#include "engine/optimise/normals.h"
#include "render/render_gl.h"

namespace mevix {

namespace {

constexpr int kRecentCount = 4;

}  // namespace

// The worker's reports, queued to the window's thread in the order made. A
// report that arrives after the window is gone is dropped with it.
class MainWindow::Sink : public ProgressSink {
public:
    explicit Sink(MainWindow* w) : window_(w) {}
    void PrepareProgress(uint32_t p) override {
        Post([p](MainWindow* w) { w->onPrepareProgress(p); });
    }
    void ReduceStarted() override {
        Post([](MainWindow* w) { w->onReduceStarted(); });
    }
    void ReduceProgress(uint32_t a) override {
        Post([a](MainWindow* w) { w->onReduceProgress(a); });
    }
    void Ended(bool ok, const std::string& message) override {
        const QString text = QString::fromStdString(message);
        Post([ok, text](MainWindow* w) { w->onReductionEnded(ok, text); });
    }

private:
    template <typename F>
    void Post(F f) {
        MainWindow* w = window_;
        QMetaObject::invokeMethod(
            w, [w, f] { f(w); }, Qt::QueuedConnection);
    }
    MainWindow* window_;
};

MainWindow::MainWindow(Model& model, ParserContext& parser, RenderState& render, QWidget* parent)
    : QMainWindow(parent),
      model_(model),
      parser_(parser),
      render_(render),
      view_(new ModelView(model, render, this)),
      host_(render,
            [this](const char* caption, const char* text) {
                QString shown = QString::fromLocal8Bit(text);
                // The user chose the source; the converted file is ours.
                if (!convertedPath_.isEmpty()) shown.replace(convertedPath_, convertedSource_);
                QMessageBox::critical(this, QString::fromLocal8Bit(caption), shown);
            }),
      sink_(std::make_unique<Sink>(this)) {
    setCentralWidget(view_);
    setAcceptDrops(true);
    buildCommands();
    buildToolBar();
    buildStatusBar();
    objects_ = new ObjectsPane(model_, this);
    addDockWidget(Qt::LeftDockWidgetArea, objects_);
    objects_->marksChanged = [this] {
        RefreshShapeVisibility(model_, render_);
        view_->update();
    };
    objects_->openOptions = [this](int32_t group) { openObjectOptions(group); };
    host_.selectFrom(&model_);
    for (QAction* a : menuBar()->actions())
        if (a->text() == tr("&Window")) {
            QAction* toggle = objects_->toggleViewAction();
            toggle->setText(tr("&Objects"));
            toggle->setStatusTip(tr("Show/hide Shapes Window"));
            a->menu()->insertAction(a->menu()->actions().value(2), toggle);
        }
    // The window itself carries every command, so their keys work with the
    // menu bar hidden (full screen).
    for (QAction* a : commands_)
        if (a) addAction(a);
    spinTimer_ = new QTimer(this);
    spinTimer_->setInterval(250);
    connect(spinTimer_, &QTimer::timeout, this, &MainWindow::turnStartButton);

    QSettings settings;
    recent_ = settings.value("Recent File List/Files").toStringList().mid(0, kRecentCount);
    // Import programs notify this window over a local socket whose name they
    // find here.
    server_ = new NotificationServer(this);
    if (const QString problem = PublishServerName(*server_, settings); !problem.isEmpty())
        statusBar()->showMessage(problem);
    connect(server_, &NotificationServer::notified, this, &MainWindow::onImportNotified);
    host_.showImportsOver(this);
    host_.watchBatch(&batch_.running);
    if (settings.value("Settings/ModelsPath").toString().isEmpty()) {
        const QString inst = settings.value("Settings/InstPath").toString();
        settings.setValue(
            "Settings/ModelsPath",
            (inst.isEmpty() ? QCoreApplication::applicationDirPath() : inst) + "/models");
    }

    // Where the window was left, or the first placement: a 1024-wide window
    // centred on a wider desktop.
    const QRect desk = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    const QRect stored = settings.value("Layout/Rect").toRect();
    const Placement p =
        RestoredPlacement(desk.left(), desk.top(), desk.width(), desk.height(),
                          settings.value("Layout/Size", 0).toInt(),
                          StoredRect{stored.left(), stored.top(), stored.width(), stored.height()});
    setGeometry(p.left, p.top, p.width, p.height);
    if (p.maximized) setWindowState(Qt::WindowMaximized);

    resetToEmpty();
}

MainWindow::~MainWindow() {
    // The worker reports to this window: it ends first.
    job_.RequestStop();
    job_.Join();
    // Answers to imports the user had replaced by a newer choice were never
    // opened; they are this window's, named after its socket.
    const QString folder = ImportResultFolder(nullptr);
    const QString tag = QFileInfo(server_->serverName()).fileName();
    if (!folder.isEmpty() && !tag.isEmpty())
        for (const QString& name :
             QDir(folder).entryList({tag + "-*.mevix"}, QDir::Files | QDir::Hidden))
            QFile::remove(folder + "/" + name);
}

QAction* MainWindow::addCommand(QMenu* menu, Command c, const QString& text, const QString& tip,
                                const std::function<void()>& run) {
    QAction* a = menu->addAction(text);
    a->setStatusTip(tip);
    connect(a, &QAction::triggered, this, run);
    commands_[c] = a;
    return a;
}

void MainWindow::buildCommands() {
    buildFileMenu();
    buildViewMenu();
    buildOptimizeMenu();
    buildReduceMenu();
    buildWindowMenu();
    buildHelpMenu();
}

void MainWindow::buildFileMenu() {
    QMenu* file = menuBar()->addMenu(tr("&File"));
    addCommand(file, kOpen, tr("&Open..."), tr("Open an existing model"), [this] {
        QTimer::singleShot(0, this, &MainWindow::chooseModel);
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    addCommand(file, kSaveAs, tr("&Save As"), tr("Saves the reduced model with a new name"),
               [this] { QTimer::singleShot(0, this, [this] { chooseSaveTarget(false); }); })
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    addCommand(file, kSaveSelected, tr("Save S&elected..."), tr("Save Selected..."),
               [this] { QTimer::singleShot(0, this, [this] { chooseSaveTarget(true); }); });
    file->addSeparator();
    for (int i = 0; i < kRecentCount; ++i) {
        QAction* a = file->addAction(QString());
        a->setStatusTip(tr("Open this document"));
        a->setVisible(false);
        connect(a, &QAction::triggered, this, [this, i] {
            if (i >= recent_.size()) return;
            const QString path = recent_[i];
            QTimer::singleShot(0, this, [this, path] {
                QSettings().setValue("Settings/ModelsPath", QFileInfo(path).absolutePath());
                openModel(path);
            });
        });
        recentActions_[i] = a;
    }
    file->addSeparator();
    addCommand(file, kExit, tr("E&xit"), tr("Quit the application"), [this] { close(); });
}

void MainWindow::buildViewMenu() {
    QMenu* view = menuBar()->addMenu(tr("&View"));
    addCommand(view, kFullScreen, tr("F&ull screen"), tr("Full screen"), [this] {
        toggleFullScreen();
    })->setShortcut(QKeySequence(Qt::Key_F11));
    addCommand(view, kZoom, tr("&Zoom in screen"), tr("Zoom model in screen"), [this] {
        view_->fitToWindow();
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    view->addSeparator();
    auto* modes = new QActionGroup(this);
    const char* modeTexts[5] = {"&Vertices", "&Wireframe", "&Flat shading", "&Smooth shading",
                                "&Textures"};
    const char* modeTips[5] = {"View model vertices", "View wireframe model",
                               "View flat shading model", "View smooth shading model",
                               "View texture"};
    for (uint32_t m = 0; m < 5; ++m) {
        QAction* a = view->addAction(tr(modeTexts[m]));
        a->setCheckable(true);
        a->setStatusTip(tr(modeTips[m]));
        modes->addAction(a);
        connect(a, &QAction::triggered, this, [this, m] { chooseDisplayMode(m); });
        modeActions_[m] = a;
    }
    view->addSeparator();
    // Plain A and Ctrl+A belong to the Objects pane (show and hide all), and
    // a letter alone would be taken from its type-ahead.
    addCommand(view, kAxes, tr("&Axes"), tr("Rotate coordinate axes"), [this] {
        stepAxes();
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
}

void MainWindow::buildOptimizeMenu() {
    QMenu* optimize = menuBar()->addMenu(tr("Op&timize"));
    addCommand(optimize, kJoinSimilar, tr("&Join similar in material shapes"), QString(),
               [this] { QTimer::singleShot(0, this, [this] { runJoin(false); }); });
    addCommand(optimize, kJoinAdjoining, tr("Join &adjoining shapes"), QString(),
               [this] { QTimer::singleShot(0, this, [this] { runJoin(true); }); });
    optimize->addSeparator();
    addCommand(optimize, kRecalculateNormals, tr("Re&calculate normals..."),
               tr("Recalculate normals..."),
               [this] { QTimer::singleShot(0, this, [this] { runNormals(false); }); });
    addCommand(optimize, kRefineNormals, tr("&Refine normals..."), tr("Refine normals..."),
               [this] { QTimer::singleShot(0, this, [this] { runNormals(true); }); });
}

void MainWindow::buildReduceMenu() {
    QMenu* reduce = menuBar()->addMenu(tr("&Reduce"));
    addCommand(reduce, kBatchMode, tr("&Batch Mode"), tr("Reduce Files (batch mode)"), [this] {
        QTimer::singleShot(0, this, &MainWindow::batchMode);
    })->setToolTip(tr("Reduce Files"));
    addCommand(reduce, kStart, tr("&Start"), tr("Start reduction process"),
               [this] { startReduction(); });
    addCommand(reduce, kStop, tr("S&top"), tr("Stop reduction process"),
               [this] { stopReduction(); });
    QMenu* ratio = reduce->addMenu(tr("&Ratio"));
    auto* ratios = new QActionGroup(this);
    for (uint32_t s = kSlotFirstRatio; s <= kSlotLastRatio; ++s) {
        const uint32_t percent = RatioOfSlot(s);
        QAction* a = ratio->addAction(QString("%1%").arg(percent));
        a->setCheckable(true);
        a->setStatusTip(tr("Set %1% reduction of original model").arg(percent));
        a->setToolTip(tr("%1% reduced").arg(percent));
        ratios->addAction(a);
        connect(a, &QAction::triggered, this, [this, s, percent] {
            phases_.Select(phases_.ratio, s);
            spin_->blockSignals(true);
            spin_->setValue(int(percent));
            spin_->blockSignals(false);
            showRatio(percent);
        });
        ratioActions_[s - kSlotFirstRatio] = a;
    }

    reduce->addSeparator();
    addCommand(reduce, kOptions, tr("&Options..."), tr("Reduce Options"), [this] {
        QTimer::singleShot(0, this, [this] {
            ReductionOptionsDialog dialog(this);
            dialog.exec();
        });
    });
}

void MainWindow::buildWindowMenu() {
    QMenu* window = menuBar()->addMenu(tr("&Window"));
    auto* level = new QActionGroup(this);
    addCommand(window, kOriginal, tr("Ori&ginal model"), tr("View the original model"), [this] {
        chooseModelLevel(false);
    })->setCheckable(true);
    addCommand(window, kReduced, tr("&Reduced model"), tr("View the reduced model"), [this] {
        chooseModelLevel(true);
    })->setCheckable(true);
    level->addAction(commands_[kOriginal]);
    level->addAction(commands_[kReduced]);
}

void MainWindow::buildHelpMenu() {
    QMenu* help = menuBar()->addMenu(tr("&Help"));
    addCommand(help, kHelpContents, tr("&Contents"), tr("Display help for current task or command"),
               [this] { QTimer::singleShot(0, this, [this] { showHelp("loading_model.html"); }); })
        ->setShortcut(QKeySequence(Qt::Key_F1));
    addCommand(help, kContact, tr("Contact &Mevix..."), tr("Contact Mevix..."),
               [this] { QTimer::singleShot(0, this, [this] { showHelp("contact.html"); }); });
    addCommand(help, kWeb, tr("Mevix on the &Web..."), tr("Mevix on the Web"),
               [this] { QTimer::singleShot(0, this, [this] { showHelp("index.html"); }); });
    help->addSeparator();
    addCommand(help, kAbout, tr("&About Mevix"), tr("Display program information"),
               [this] { QTimer::singleShot(0, this, &MainWindow::showAbout); });
}

void MainWindow::buildToolBar() {
    const struct {
        QAction* action;
        const char* icon;
    } icons[] = {{commands_[kOpen], "open"},         {commands_[kSaveAs], "save"},
                 {commands_[kStart], "start"},       {commands_[kStop], "stop"},
                 {commands_[kOriginal], "original"}, {commands_[kReduced], "reduced"},
                 {commands_[kZoom], "zoom"},         {commands_[kAxes], "axes"},
                 {modeActions_[0], "vertices"},      {modeActions_[1], "wireframe"},
                 {modeActions_[2], "flat"},          {modeActions_[3], "smooth"},
                 {modeActions_[4], "textures"}};
    for (const auto& i : icons) i.action->setIcon(QIcon(QString(":/icons/%1.svg").arg(i.icon)));
    for (uint32_t s = kSlotFirstRatio; s <= kSlotLastRatio; ++s)
        ratioActions_[s - kSlotFirstRatio]->setIcon(
            QIcon(QString(":/icons/ratio%1.svg").arg(RatioOfSlot(s))));
    setWindowIcon(QIcon(":/icons/mevix.svg"));
    // Tooltips: the short names of the toolbar buttons.
    const struct {
        QAction* action;
        const char* tip;
    } tips[] = {{commands_[kOpen], "Open"},
                {commands_[kSaveAs], "Save As"},
                {commands_[kZoom], "Screen"},
                {commands_[kStart], "Reduce"},
                {commands_[kStop], "Stop"},
                {commands_[kOriginal], "Original model"},
                {commands_[kReduced], "Reduced model"},
                {commands_[kAxes], "Axes"},
                {commands_[kHelpContents], "Help"},
                {commands_[kAbout], "About"},
                {commands_[kContact], "Contact"},
                {commands_[kExit], "Exit"},
                {modeActions_[0], "Vertices"},
                {modeActions_[1], "Wireframe"},
                {modeActions_[2], "Flat"},
                {modeActions_[3], "Smooth"},
                {modeActions_[4], "Texture"}};
    for (const auto& t : tips) t.action->setToolTip(tr(t.tip));

    QToolBar* bar = addToolBar(tr("Tool Bar"));
    toolBar_ = bar;
    // Twenty-five buttons and the run's controls in one row: at the
    // default 24 pixels they overflow a 1024-pixel window, at 20 they fit
    // with room to spare (the icons are drawn to scale).
    bar->setIconSize(QSize(20, 20));
    bar->setObjectName("toolbar");
    bar->addAction(commands_[kOpen]);
    bar->addAction(commands_[kSaveAs]);
    bar->addSeparator();
    bar->addAction(commands_[kStart]);
    progress_ = new ReductionProgressBar(bar);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setFixedWidth(105);
    progress_->setTextVisible(true);
    bar->addWidget(progress_);
    bar->addAction(commands_[kStop]);
    bar->addSeparator();
    for (QAction* a : ratioActions_) bar->addAction(a);
    ratioText_ = new QLabel("%", bar);
    ratioText_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ratioText_->setMinimumWidth(40);
    ratioText_->setToolTip(tr("View the reduced model ratio"));
    QFont big = ratioText_->font();
    big.setBold(true);
    ratioText_->setFont(big);
    bar->addWidget(ratioText_);
    spin_ = new QSpinBox(bar);
    spin_->setRange(0, 0);
    spin_->setToolTip(tr("Set a ratio for the reduced model"));
    connect(spin_, &QSpinBox::valueChanged, this, [this](int v) {
        phases_.Select(phases_.ratio, SlotOfRatio(uint32_t(v)));
        showRatio(uint32_t(v));
    });
    bar->addWidget(spin_);
    bar->addSeparator();
    bar->addAction(commands_[kOriginal]);
    bar->addAction(commands_[kReduced]);
    bar->addSeparator();
    bar->addAction(commands_[kZoom]);
    bar->addSeparator();
    for (QAction* a : modeActions_) bar->addAction(a);
    bar->addSeparator();
    bar->addAction(commands_[kAxes]);
    QMenu* window = nullptr;
    for (QAction* a : menuBar()->actions())
        if (a->text() == tr("&Window")) window = a->menu();
    if (window) {
        QAction* first = window->actions().value(0);
        QAction* status = new QAction(tr("St&atus Bar"), this);
        status->setCheckable(true);
        status->setChecked(true);
        status->setStatusTip(tr("Show or hide the status bar"));
        connect(status, &QAction::toggled, this, [this](bool on) { statusBar()->setVisible(on); });
        window->insertAction(first, status);
        window->insertAction(first, bar->toggleViewAction());
        bar->toggleViewAction()->setText(tr("Too&l Bar"));
        bar->toggleViewAction()->setStatusTip(tr("Show or hide the tool bar"));
        window->insertSeparator(first);
    }
}

namespace {

// A status pane that asks for its share of the bar (a quarter, less the
// grip) but can give it up down to what its text needs. QLabel folds its
// minimum width into a size hint it caches, so the share is kept apart.
class StatusPane : public QLabel {
public:
    using QLabel::QLabel;
    void setShare(int width) {
        if (width == share_) return;
        share_ = width;
        updateGeometry();
    }
    QSize sizeHint() const override {
        QSize size = QLabel::sizeHint();
        size.setWidth(std::max(size.width(), share_));
        return size;
    }

private:
    int share_ = 0;
};

}  // namespace

void MainWindow::buildStatusBar() {
    for (int i = 0; i < 4; ++i) {
        panes_[i] = new StatusPane(this);
        // Pane 0 gives way to the commands' prompts; the counts stay.
        if (i == 0)
            statusBar()->addWidget(panes_[i], 1);
        else
            statusBar()->addPermanentWidget(panes_[i]);
    }
    panes_[0]->setText(tr(kIdleText));
    // A message (a warning, a command's prompt) takes the place of pane 0
    // only; while one is shown the count panes keep just the room their
    // text needs, so the message is not cut to a quarter of the bar, and
    // its whole text stays in the bar's tool tip.
    connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString& message) {
        statusBar()->setToolTip(message);
        layoutPanes();
    });
}

void MainWindow::layoutPanes() {
    const int w = width();
    const int quarter = w > 470 ? (w - 70) / 4 : 0;
    const bool message = !statusBar()->currentMessage().isEmpty();
    for (int i = 0; i < 4; ++i)
        static_cast<StatusPane*>(panes_[i])->setShare(i > 0 && message ? 0 : quarter);
}

QString MainWindow::paneText(int pane) const {
    return pane >= 0 && pane < 4 ? panes_[pane]->text() : QString();
}

void MainWindow::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    layoutPanes();
    rememberLayout();
}

void MainWindow::moveEvent(QMoveEvent* e) {
    QMainWindow::moveEvent(e);
    rememberLayout();
}

void MainWindow::rememberLayout() {
    // Full screen is a passing state: the window reopens as it was before.
    if (!isVisible() || isFullScreen() || isMinimized()) return;
    QSettings settings;
    settings.setValue("Layout/Size", isMaximized() ? 2 : 0);
    const QRect restored = isMaximized() ? normalGeometry() : geometry();
    if (restored.isValid()) settings.setValue("Layout/Rect", restored);
}

LevelEntry MainWindow::levelAt(uint32_t percent) {
    LevelEntry e{0, 0};
    RecordedLevel(model_, render_, percent, &e);
    return e;
}

void MainWindow::applyCommandStates() {
    const ReductionPhases& p = phases_;
    auto slot = [&](QAction* a, uint32_t s) {
        a->setEnabled(p.states[s].enabled);
        if (a->isCheckable()) a->setChecked(p.states[s].checked);
    };
    slot(commands_[kOpen], kSlotOpen);
    slot(commands_[kSaveAs], kSlotSave);
    slot(commands_[kSaveSelected], kSlotSave);
    slot(commands_[kZoom], kSlotZoom);
    slot(commands_[kAxes], kSlotAxes);
    slot(commands_[kStop], kSlotStop);
    slot(commands_[kOriginal], kSlotOriginal);
    slot(commands_[kReduced], kSlotReduced);
    for (uint32_t m = 0; m < 5; ++m) slot(modeActions_[m], kSlotVertices + m);
    for (uint32_t s = kSlotFirstRatio; s <= kSlotLastRatio; ++s)
        slot(ratioActions_[s - kSlotFirstRatio], s);
    // Start in Finished reduces the model again from its file; a batch
    // starts its own runs.
    commands_[kStart]->setEnabled(p.states[kSlotStart].enabled &&
                                  (p.phase == ReductionPhase::kLoaded ||
                                   (p.phase == ReductionPhase::kFinished && !batch_.running &&
                                    !batch_.stopped && !documentPath_.isEmpty())));
    const bool loaded = p.phase == ReductionPhase::kLoaded;
    commands_[kJoinSimilar]->setEnabled(loaded && !joined_);
    commands_[kJoinAdjoining]->setEnabled(loaded && !joined_);
    // Also once a run has ended: the next Start runs with them.
    commands_[kOptions]->setEnabled(p.phase == ReductionPhase::kEmpty ||
                                    p.phase == ReductionPhase::kLoaded ||
                                    (p.phase == ReductionPhase::kFinished && !batch_.running));
    commands_[kRecalculateNormals]->setEnabled(p.phase == ReductionPhase::kFinished);
    // A batch loads its own files: nothing else may be opened meanwhile, and
    // a stopped batch has no result to save.
    const bool busy = p.phase == ReductionPhase::kInitializing ||
                      p.phase == ReductionPhase::kReducing || p.phase == ReductionPhase::kStopping;
    commands_[kBatchMode]->setEnabled(!busy && !batch_.running);
    if (batch_.running) commands_[kOpen]->setEnabled(false);
    if (batch_.stopped || batch_.running) {
        commands_[kSaveAs]->setEnabled(false);
        commands_[kSaveSelected]->setEnabled(false);
    }
    commands_[kRefineNormals]->setEnabled(p.phase == ReductionPhase::kFinished);
    for (int i = 0; i < kRecentCount; ++i) {
        QAction* a = recentActions_[i];
        a->setVisible(i < recent_.size());
        if (i < recent_.size())
            a->setText(QString("&%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(recent_[i])));
        a->setEnabled(p.recentFilesEnabled && !batch_.running);
    }
    progress_->setEnabled(p.states[kSlotProgress].enabled);
    spin_->setEnabled(p.states[kSlotSpin].enabled);
    ratioText_->setEnabled(p.states[kSlotRatioText].enabled);
    spin_->blockSignals(true);
    spin_->setRange(0, int(p.spinMaximum));
    if (spin_->value() != int(p.displayedRatio)) spin_->setValue(int(p.displayedRatio));
    spin_->blockSignals(false);
    if (!p.states[kSlotRatioText].checked) ratioText_->setText("%");
    refreshPhaseText();
}

void MainWindow::refreshPhaseText() {
    panes_[0]->setText(tr(phases_.PhaseText()));
    if (phases_.phase != ReductionPhase::kReducing && phases_.phase != ReductionPhase::kFinished &&
        phases_.phase != ReductionPhase::kStopping)
        return;
    if (phases_.reducedTextPending) {
        panes_[2]->setText(tr("Reduced: %1").arg(TrianglesText(levelAt(0).triangles)));
        phases_.reducedTextPending = false;
    }
    if (phases_.achievedTextPending) {
        panes_[3]->setText(
            tr("Achieved: %1").arg(TrianglesText(levelAt(phases_.achievedPercent).triangles)));
        phases_.achievedTextPending = false;
    }
}

void MainWindow::showWarnings() {
    QStringList notes;
    for (const std::string& w : host_.takeWarnings()) notes << QString::fromLocal8Bit(w.c_str());
    // Kept until the next message replaces it: a note that vanished after a
    // few seconds would be missed by a user looking at the model.
    if (!notes.isEmpty()) statusBar()->showMessage(notes.join(QStringLiteral("; ")));
}

void MainWindow::setTitle() {
    const std::string trailer = batch_.running ? batch_.TitleSuffix() : std::string("Mevix");
    setWindowTitle(QString::fromStdString(phases_.Title(documentTitle_.toStdString(), trailer)));
}

void MainWindow::resetToEmpty() {
    phases_.ResetToEmpty();
    modeActions_[kDisplayTextures]->setChecked(true);
    if (render_.displayMode != kDisplayTextures) view_->setDisplayMode(kDisplayTextures);
    displayLevel_ = kDisplayLevelOriginal;
    documentTitle_.clear();
    for (int i = 1; i < 4; ++i) panes_[i]->clear();
    if (objects_) objects_->fillTree();
    progress_->setValue(0);
    progress_->setFormat(QString());
    setTitle();
    applyCommandStates();
}

void MainWindow::enterLoaded() {
    phases_.EnterLoaded(model_.trianglesAtStart);
    joined_ = false;
    axesCounter_ = 0;
    displayLevel_ = kDisplayLevelOriginal;
    progress_->setValue(0);
    progress_->setFormat(QString());
    progress_->setLook(ReductionProgressBar::Look::kPlain);
    panes_[1]->setText(tr("Original: %1").arg(TrianglesText(model_.trianglesAtStart)));
    objects_->fillTree();
    panes_[2]->clear();
    panes_[3]->clear();
    setTitle();
    applyCommandStates();
}

bool MainWindow::openModel(const QString& path, const QString& source) {
    if (!phases_.states[kSlotOpen].enabled || opening_) return false;
    // A direct VRML open waits for its import program with the window alive;
    // nothing else may open a model meanwhile.
    opening_ = true;
    const QString document = QFileInfo(source.isEmpty() ? path : source).absoluteFilePath();
    if (!source.isEmpty()) {
        convertedPath_ = path;
        convertedSource_ = document;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QByteArray name = path.toLocal8Bit();
    // The reset before the load deletes the old model's GL objects.
    view_->makeCurrent();
    bool ok = OpenInView(host_, parser_, model_, render_, name.constData());
    // Textures named relative to the source are beside the source, for the
    // view and for the pictures a save takes along alike.
    render_.modelFolder =
        QDir::toNativeSeparators(QFileInfo(document).absolutePath()).toLocal8Bit().toStdString();
    if (ok && !source.isEmpty()) host_.rememberModelFolder(document.toLocal8Bit().constData());
    view_->doneCurrent();
    QApplication::restoreOverrideCursor();
    opening_ = false;
    convertedPath_.clear();
    convertedSource_.clear();
    showWarnings();
    // A file read without a fault may still hold no triangle (a Wavefront
    // file cut in its vertex list): there is nothing to show or reduce, so
    // it is refused as mevix-cli refuses it. A batch counts it itself.
    if (ok && model_.trianglesAtStart == 0 && !batch_.running) {
        ok = false;
        char text[4096 + kMessageTextSize];
        std::snprintf(text, sizeof text, TextOf(kMsgCannotImport),
                      QDir::toNativeSeparators(document).toLocal8Bit().constData(),
                      "no triangles found");
        QMessageBox::critical(this, TextOf(kMsgProductName), QString::fromLocal8Bit(text));
    }
    if (ok) {
        documentPath_ = document;
        documentTitle_ = QFileInfo(document).completeBaseName();
        if (!batch_.running) rememberRecent(documentPath_);
        enterLoaded();
    } else {
        documentPath_.clear();
        forgetRecent(document);
        resetToEmpty();
    }
    view_->rebuild();
    return ok;
}

void MainWindow::rememberRecent(const QString& path) {
    recent_.removeAll(path);
    recent_.prepend(path);
    while (recent_.size() > kRecentCount) recent_.removeLast();
    QSettings().setValue("Recent File List/Files", recent_);
}

void MainWindow::forgetRecent(const QString& path) {
    if (recent_.removeAll(path) > 0) QSettings().setValue("Recent File List/Files", recent_);
}

// The Open dialog's filters: every readable type first, then each format,
// then every file. Patterns come in both letter cases, as files come spelt
// either way.
QString MainWindow::openFilters() {
    struct Format {
        const char* title;
        const char* extensions;  // lower case, space apart
    };
    static const Format kFormats[] = {
        {QT_TRANSLATE_NOOP("MainWindow", "Mevix file (.mevix)"), "mevix"},
        {QT_TRANSLATE_NOOP("MainWindow", "VRML 2.0 file (.wrl)"), "wrl"},
        {QT_TRANSLATE_NOOP("MainWindow", "Wavefront file (.obj)"), "obj"},
        {QT_TRANSLATE_NOOP("MainWindow", "StereoLitho file (.stl)"), "stl"},
        {QT_TRANSLATE_NOOP("MainWindow", "PLY file (.ply)"), "ply"},
        {QT_TRANSLATE_NOOP("MainWindow", "glTF file (.gltf;.glb)"), "gltf glb"},
        {QT_TRANSLATE_NOOP("MainWindow", "FBX file (.fbx)"), "fbx"},
        {QT_TRANSLATE_NOOP("MainWindow", "COLLADA file (.dae)"), "dae"},
        {QT_TRANSLATE_NOOP("MainWindow", "OFF file (.off)"), "off"},
        {QT_TRANSLATE_NOOP("MainWindow", "3D Studio file (.3ds)"), "3ds"},
    };
    QStringList all, each;
    for (const Format& f : kFormats) {
        QStringList patterns;
        for (const QString& e : QString::fromLatin1(f.extensions).split(' '))
            patterns << "*." + e << "*." + e.toUpper();
        all << patterns;
        each << tr(f.title) + " (" + patterns.join(' ') + ")";
    }
    return QStringList{tr("All models (%1)").arg(all.join(' ')), each.join(";;"),
                       tr("All files (*)")}
        .join(";;");
}

void MainWindow::chooseModel() {
    QSettings settings;
    const QString folder = settings.value("Settings/ModelsPath").toString();
    const QString path = QFileDialog::getOpenFileName(
        this, tr("Open"), QDir(folder).exists() ? folder : QString(), openFilters());
    if (path.isEmpty()) return;
    settings.setValue("Settings/ModelsPath", QFileInfo(path).absolutePath());
    if (FileTypeFromPath(path.toLocal8Bit().constData()) == kFileVrml)
        importChosen(path);
    else
        openModel(path);
}

void MainWindow::importChosen(const QString& path, bool batch) {
    const QFileInfo file(path);
    QSettings settings;
    settings.setValue("Settings/ModelsPath", file.absolutePath());
    settings.setValue("Processes/ImpFile", file.absoluteFilePath());
    exchange_.begin(file.absoluteFilePath());
    const QString folder = PluginsFolder();
    auto* process = new QProcess(this);
    process->setWorkingDirectory(folder);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setStandardOutputFile(QProcess::nullDevice());
    // The program ends with the window (the thread that starts it here lives
    // as long as the window), so a window that is killed leaves no import
    // running; the window may have died before the request was made.
    const pid_t window = getpid();
    process->setChildProcessModifier([window] {
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != window) _exit(127);
    });
    const QString shown = file.absoluteFilePath();
    // The notification opens the result. An import program that fails or
    // dies says nothing to the window, so its end is watched: the user
    // hears why the model did not open, instead of waiting for ever.
    auto failed = [this, process, shown](const QString& reason) {
        process->deleteLater();
        if (!exchange_.pending() || exchange_.source() != shown) return;
        exchange_.clear();
        if (batch_.running) return batchSkip(reason);
        char text[2048];
        std::snprintf(text, sizeof text, TextOf(kMsgCannotImport), shown.toLocal8Bit().constData(),
                      reason.toLocal8Bit().constData());
        QMessageBox::critical(this, TextOf(kMsgProductName), QString::fromLocal8Bit(text));
    };
    connect(process, &QProcess::errorOccurred, this, [process, failed](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            failed(tr("the import program %1 cannot start").arg(process->program()));
    });
    connect(process, &QProcess::finished, this,
            [process, failed, shown](int code, QProcess::ExitStatus status) {
                if (status == QProcess::NormalExit && code == 0) return process->deleteLater();
                QString reason = QString::fromStdString(ImportFailureReason(
                    process->program().toLocal8Bit().constData(), shown.toLocal8Bit().constData(),
                    process->readAllStandardError().toStdString()));
                if (status == QProcess::CrashExit || reason.isEmpty())
                    reason = tr("the import program stopped unexpectedly");
                failed(reason);
            });
    process->start(folder + "/mevix-vrml-import", {batch ? "-C" : "-c"});
}

void MainWindow::onImportNotified(quint32 dataWord, const QString& converted) {
    // A notification that arrives while a model is being opened is handled
    // once that has ended.
    if (opening_ || !phases_.states[kSlotOpen].enabled) {
        QTimer::singleShot(100, this,
                           [this, dataWord, converted] { onImportNotified(dataWord, converted); });
        return;
    }
    // Only the file this window's import writes into the user's private
    // folder is opened, never another path the notification names.
    const QString folder = ImportResultFolder(nullptr);
    const QString result =
        exchange_.receive(dataWord, converted, batch_.running, folder, server_->serverName());
    if (!result.isEmpty()) {
        openModel(result, exchange_.source());
        // Loaded, it is no longer needed; it never was the user's file.
        QFile::remove(result);
        if (batch_.running) batchFileLoaded();
    }
    update();
}

// --- Batch mode ---------------------------------------------------------
//
// No loop of its own: each step is started by a queued call when the one
// before has ended (the file loaded, its reduction ended, its result
// written), so the window stays responsive and the single-file machinery
// (load, reduction worker, progress) does the work.

void MainWindow::batchMode() {
    if (batch_.running) return;
    ReduceFilesDialog dialog(this);
    dialog.chooseFolder = [&dialog](const QString& title, const QString& start) {
        FolderChooser chooser(start, &dialog);
        chooser.setWindowTitle(title);
        return chooser.exec() == QDialog::Accepted ? chooser.chosenFolder() : QString();
    };
    if (dialog.exec() != QDialog::Accepted) {
        gEngineState.reductionRatio = 1.0f;
        return;
    }
    startBatch(dialog.inputFolder(), dialog.outputFolder(), dialog.removePercent(),
               dialog.joining());
}

bool MainWindow::startBatch(const QString& input, const QString& output, uint32_t percent,
                            BatchJoining joining) {
    QSettings().setValue("Settings/ModelsPath", input);
    if (!batch_.Begin(input.toLocal8Bit().toStdString(), output.toLocal8Bit().toStdString(),
                      percent, joining)) {
        gEngineState.reductionRatio = 1.0f;
        QMessageBox::information(this, TextOf(kMsgProductName),
                                 QString::fromLocal8Bit(batch_.NoFilesText().c_str()));
        return false;
    }
    gEngineState.reductionRatio = batch_.Ratio();
    applyCommandStates();
    scheduleBatchIdle();
    return true;
}

void MainWindow::scheduleBatchIdle() {
    QTimer::singleShot(0, this, &MainWindow::batchIdle);
}

void MainWindow::batchIdle() {
    if (batch_.running && batch_.nextFilePending) {
        batch_.nextFilePending = false;
        if (!batchStartFile()) {
            batchSummary();
            return;
        }
    }
    if (batch_.stopped) batchSummary();
}

bool MainWindow::batchStartFile() {
    if (!batch_.HasFile() || !QFileInfo(QString::fromLocal8Bit(batch_.inputFolder.c_str())).isDir())
        return false;
    const QString path = QString::fromLocal8Bit(batch_.CurrentPath().c_str());
    documentTitle_ = QString::fromLocal8Bit(batch_.CurrentName().c_str());
    QSettings().setValue("Processes/ImpFile", path);
    setTitle();
    if (FileTypeFromPath(batch_.CurrentName().c_str()) == kFileVrml) {
        // The import program's notification goes on with the file.
        importChosen(path, true);
        return true;
    }
    openModel(path);
    batchFileLoaded();
    return true;
}

void MainWindow::batchFileLoaded() {
    if (!batch_.running) return;
    if (model_.trianglesAtStart == 0) {
        // A file that could not be read: no message in a batch, the reason
        // goes into the summary.
        // A file read without a fault may still hold no triangle.
        if (gEngineState.code == kMsgNoError) return batchSkip(tr("no triangles found"));
        return batchSkipPending(kMsgCannotImport);
    }
    if (batch_.joining != kBatchNoJoin) runJoin(batch_.joining == kBatchJoinAdjoining);
    setTitle();
    startReduction();
    if (batchStepped) batchStepped(kBatchReductionStarted);
}

void MainWindow::batchSkip(const QString& why) {
    batch_.CountSkipped(why.toLocal8Bit().toStdString());
    batchNext();
}

// The pending error's reason: the summary names the file already.
void MainWindow::batchSkipPending(MessageId wrapper) {
    const QString why = QString::fromLocal8Bit(PendingReason(gEngineState, wrapper));
    gEngineState.code = kMsgNoError;
    batchSkip(why);
}

void MainWindow::batchSaveStep() {
    if (!batch_.savePending) return;
    batch_.savePending = false;
    if (!batch_.running || !batch_.HasFile()) return;
    const QString output = QString::fromLocal8Bit(batch_.outputFolder.c_str());
    const QFileInfo folder(output);
    if (!folder.isDir() || !folder.isWritable())
        return batchSkip(tr("the output folder %1 cannot be written").arg(output));
    showRatio(batch_.percent);
    if (displayLevel_ == kDisplayLevelOriginal || displayLevel_ == kStampNever)
        return batchSkip(tr("no triangle could be removed"));
    const QByteArray target = QString::fromLocal8Bit(batch_.OutputPath().c_str()).toLocal8Bit();
    host_.stamp = displayLevel_;
    gEngineState.commandFlags &= ~kCommandFlagSaveSelected;
    const bool saved = SaveDocument(host_, parser_, model_, target.constData());
    // A file that was not saved has its reason; one saved all the same keeps
    // its notes (a picture left behind) for the summary.
    for (const std::string& note : host_.takeWarnings())
        if (saved) batch_.Note(note);
    if (!saved) return batchSkipPending(kMsgCannotExport);
    batch_.CountReduced();
    if (batchStepped) batchStepped(kBatchResultWritten);
    batchNext();
}

void MainWindow::batchNext() {
    if (!batch_.running) return;
    if (batch_.HasFile()) {
        batch_.nextFilePending = true;
        scheduleBatchIdle();
    } else {
        batchSummary();
    }
}

void MainWindow::batchSummary() {
    const QString text = QString::fromLocal8Bit(batch_.Summary().c_str());
    batch_.End();
    gEngineState.reductionRatio = 1.0f;
    setTitle();
    applyCommandStates();
    QMessageBox::information(this, TextOf(kMsgProductName), text);
}

void MainWindow::startReduction() {
    if (phases_.phase == ReductionPhase::kFinished && !batch_.running && !batch_.stopped &&
        !reloadDocument())
        return;
    if (!phases_.Start()) return;
    progress_->setValue(0);
    progress_->setFormat("%p%");
    progress_->setLook(ReductionProgressBar::Look::kPreparing);
    setTitle();
    applyCommandStates();
    // A batch reduces each file by its share; a run of its own goes to the end.
    const float ratio = batch_.running ? batch_.Ratio() : 1.0f;
    gEngineState.reductionRatio = ratio;
    spinFrame_ = 1;
    spinTimer_->start();
    setWindowIcon(QIcon(":/icons/start.svg"));
    job_.Start(model_, render_, ReductionSettingsFrom(gEngineState), ratio, *sink_);
}

bool MainWindow::reloadDocument() {
    // The levels of a run are stamped into the model it reduced, so a new
    // run needs the model as its file holds it. The same road a recent file
    // takes, in the display mode the user chose.
    if (documentPath_.isEmpty()) return false;
    const uint32_t mode = render_.displayMode;
    // The objects' fixations were set for this model before its run (they
    // cannot change after it): the new run keeps them.
    std::vector<float> fixations;
    for (uint32_t s = 0; s < model_.shapes.Count(); ++s)
        fixations.push_back(model_.shapes[s].fixation);
    if (!openModel(documentPath_)) return false;
    if (model_.shapes.Count() == fixations.size())
        for (uint32_t s = 0; s < model_.shapes.Count(); ++s)
            model_.shapes[s].fixation = fixations[s];
    if (render_.displayMode != mode) {
        modeActions_[mode]->setChecked(true);
        chooseDisplayMode(mode);
    }
    return true;
}

void MainWindow::turnStartButton() {
    // A quarter turn every 250 ms while the run goes on: the button is the
    // run's heartbeat, even when the percentage does not move for a while.
    const QPixmap base = QIcon(":/icons/start.svg").pixmap(48, 48);
    QTransform turn;
    turn.rotate(90.0 * spinFrame_);
    commands_[kStart]->setIcon(QIcon(base.transformed(turn, Qt::SmoothTransformation)));
    spinFrame_ = (spinFrame_ + 1) % 4;
}

void MainWindow::stopReduction() {
    if (phases_.Stop()) {
        if (batch_.running) batch_.Stop();
        job_.RequestStop();
        applyCommandStates();
    }
}

void MainWindow::waitForReduction() {
    job_.Join();
    QCoreApplication::sendPostedEvents(this);
}

void MainWindow::onPrepareProgress(uint32_t percent) {
    if (phases_.phase != ReductionPhase::kInitializing) return;
    phases_.PrepareProgress(percent);
    progress_->setValue(int(percent));
    setTitle();
}

void MainWindow::onReduceStarted() {
    if (phases_.phase == ReductionPhase::kStopping) return;
    phases_.ReduceStarted();
    setWindowIcon(QIcon(":/icons/reduced.svg"));
    progress_->setValue(0);
    progress_->setLook(ReductionProgressBar::Look::kReducing);
    applyCommandStates();
}

void MainWindow::onReduceProgress(uint32_t achieved) {
    if (phases_.phase != ReductionPhase::kReducing && phases_.phase != ReductionPhase::kStopping)
        return;
    phases_.ReduceProgress(achieved);
    progress_->setValue(int(achieved));
    if (achieved == 0) ratioText_->setText("0%");
    setTitle();
    applyCommandStates();
}

void MainWindow::onReductionEnded(bool ok, const QString& message) {
    job_.Join();
    spinTimer_->stop();
    commands_[kStart]->setIcon(QIcon(":/icons/start.svg"));
    setWindowIcon(QIcon(":/icons/mevix.svg"));
    // A batch does not wait for anyone to close a message: a run that failed
    // skips its file with the message.
    const bool batchFailed = batch_.running && !ok && !message.isEmpty();
    if (!ok && !message.isEmpty() && !batch_.running)
        QMessageBox::critical(this, TextOf(kMsgProductName), message);
    phases_.ReductionEnded();
    progress_->setLook(ReductionProgressBar::Look::kFinished);
    if (phases_.states[kSlotRatioText].enabled)
        progress_->setFormat(tr("%1% achieved").arg(phases_.achievedPercent));
    else
        progress_->setFormat(QString());
    setTitle();
    applyCommandStates();
    if (batchFailed) {
        batchSkip(message);
    } else if (batch_.running) {
        batch_.savePending = true;
        QTimer::singleShot(0, this, &MainWindow::batchSaveStep);
    } else if (batch_.stopped) {
        scheduleBatchIdle();
    }
}

void MainWindow::showRatio(uint32_t percent) {
    if (!phases_.ChooseRatio(percent)) return;
    ratioText_->setText(QString("%1%").arg(percent));
    const LevelEntry e = levelAt(percent);
    if (e.stamp != 0) {
        displayLevel_ = e.stamp;
        view_->showLevelAt(percent);
    }
    panes_[2]->setText(tr("Reduced: %1").arg(TrianglesText(e.triangles)));
    applyCommandStates();
}

void MainWindow::chooseModelLevel(bool reduced) {
    phases_.Select(phases_.modelChoice, reduced ? kSlotReduced : kSlotOriginal);
    if (reduced) {
        displayLevel_ = levelAt(phases_.displayedRatio).stamp;
        view_->showLevelAt(phases_.displayedRatio);
    } else {
        displayLevel_ = kDisplayLevelOriginal;
        view_->showLevelAt(0);
    }
    applyCommandStates();
}

void MainWindow::chooseDisplayMode(uint32_t mode) {
    const uint32_t slot = kSlotVertices + mode;
    if (phases_.displayMode.selected == slot) return;
    phases_.Select(phases_.displayMode, slot);
    view_->setDisplayMode(mode);
}

void MainWindow::stepAxes() {
    axesCounter_ = (axesCounter_ + 1) % kAxesModes;
    commands_[kAxes]->setText(tr("&Axes %1").arg(axesCounter_));
    view_->setAxesMode(axesCounter_);
}

void MainWindow::runJoin(bool adjoining) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = adjoining ? JoinAdjoiningShapes(model_) : JoinSimilarShapes(model_);
    if (ok) view_->showLevelStamp(0);
    objects_->pruneTree();
    QApplication::restoreOverrideCursor();
    joined_ = true;
    applyCommandStates();
}

void MainWindow::runNormals(bool refine) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok =
        ResetLevelNormals(model_, displayLevel_) &&
        (refine ? RefineNormals(model_, displayLevel_) : RecalculateNormals(model_, displayLevel_));
    QApplication::restoreOverrideCursor();
    if (ok) view_->showLevelStamp(displayLevel_);
}

void MainWindow::chooseSaveTarget(bool selectedOnly) {
    QFileDialog dialog(this, selectedOnly ? QString(TextOf(kMsgSaveSelected)) : tr("Save As"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(
        {tr("All models (.mevix;.wrl;.obj;.stl;.glb;.ply) (*.mevix *.wrl *.obj *.stl *.glb *.ply "
            "*.MEVIX *.WRL *.OBJ *.STL *.GLB *.PLY)"),
         tr("Mevix file (.mevix) (*.mevix)"), tr("VRML 2.0 file (.wrl) (*.wrl)"),
         tr("Wavefront file (.obj) (*.obj)"), tr("StereoLitho file (.stl) (*.stl)"),
         tr("glTF binary file (.glb) (*.glb *.GLB)"), tr("PLY file (.ply) (*.ply *.PLY)")});
    // A name typed without an extension is saved in the native format, as
    // the help says.
    dialog.setDefaultSuffix("mevix");
    // Replacing a file is asked below, where the model's own file gets a
    // question of its own.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const QFileInfo doc(documentPath_);
    // Where the user saved last; the first time, beside the document.
    const QString last = QSettings().value("Settings/SavePath").toString();
    dialog.setDirectory(!last.isEmpty() && QFileInfo(last).isDir() ? last : doc.absolutePath());
    dialog.selectFile(doc.completeBaseName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    saveChosen(dialog.selectedFiles().first(), selectedOnly);
}

bool MainWindow::saveChosen(const QString& path, bool selectedOnly) {
    // The model's library or one of its pictures is refused before any
    // question: no answer would make replacing it right.
    const QByteArray name = path.toLocal8Bit();
    if (PartOfModel(model_, PictureSource{host_.modelFolder(), &host_}, name.constData())) {
        SetError("it is a file the model was read with (its material library or a picture)",
                 kMsgCannotExport);
        char text[8192];
        ComposeExportError(gEngineState, name.constData(), text, sizeof text);
        gEngineState.code = kMsgNoError;
        QMessageBox::critical(this, TextOf(kMsgProductName), QString::fromLocal8Bit(text));
        return false;
    }
    if (!confirmSaveTarget(path)) return false;
    if (!saveLevel(path, selectedOnly)) return false;
    QSettings().setValue("Settings/SavePath", QFileInfo(path).absolutePath());
    return true;
}

bool MainWindow::confirmSaveTarget(const QString& path) {
    const uint64_t saved = displayLevel_ == kDisplayLevelOriginal
                               ? model_.trianglesAtStart
                               : levelAt(phases_.displayedRatio).triangles;
    const SaveQuestion q =
        QuestionBeforeSaving(path, documentPath_, model_.trianglesAtStart, saved);
    if (q.kind == SaveQuestion::kNone) return true;
    QMessageBox box(
        q.kind == SaveQuestion::kOriginal ? QMessageBox::Warning : QMessageBox::Question,
        TextOf(kMsgProductName), q.text, QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

bool MainWindow::saveLevel(const QString& path, bool selectedOnly) {
    QSettings().setValue("Processes/pathName", documentPath_);
    host_.stamp = displayLevel_;
    if (selectedOnly) gEngineState.commandFlags |= kCommandFlagSaveSelected;
    const QByteArray name = path.toLocal8Bit();
    const bool ok = SaveDocument(host_, parser_, model_, name.constData());
    gEngineState.commandFlags &= ~kCommandFlagSaveSelected;
    showWarnings();
    if (!ok) {
        char text[8192];
        ComposeExportError(gEngineState, name.constData(), text, sizeof text);
        gEngineState.code = kMsgNoError;
        QMessageBox::critical(this, TextOf(kMsgProductName), QString::fromLocal8Bit(text));
    }
    return ok;
}

void MainWindow::toggleFullScreen() {
    const bool on = !isFullScreen();
    menuBar()->setVisible(!on);
    statusBar()->setVisible(!on);
    // The bars go; the Objects pane stays, since the user works with it
    // while looking at the model. A floating pane would be left behind the
    // full-screen window: it is docked until full screen ends.
    if (on) {
        barsHidden_.clear();
        for (QToolBar* bar : findChildren<QToolBar*>())
            if (bar->isVisible()) {
                barsHidden_ << bar;
                bar->hide();
            }
        paneDocked_ = objects_->isVisible() && objects_->isFloating();
        if (paneDocked_) objects_->setFloating(false);
    } else {
        for (const QPointer<QToolBar>& bar : barsHidden_)
            if (bar) bar->show();
        barsHidden_.clear();
        if (paneDocked_) objects_->setFloating(true);
        paneDocked_ = false;
    }
    if (on) {
        normalGeometry_ = geometry();
        showFullScreen();
    } else {
        showNormal();
        setGeometry(normalGeometry_);
    }
}

void MainWindow::openObjectOptions(int32_t group) {
    if (phases_.phase == ReductionPhase::kEmpty) return;
    if (group >= int32_t(model_.groups.Count())) group = 0;
    ObjectOptionsDialog dialog(model_, group, phases_.running, this);
    dialog.exec();
    // New crease angles gave the loaded level new normals.
    if (dialog.normalsChanged()) view_->showLevelStamp(0);
}

void MainWindow::showHelp(const QString& page) {
    if (!help_) help_ = new HelpWindow(this);
    help_->showPage(page);
}

void MainWindow::showAbout() {
    QMessageBox box(this);
    UseDialogFrame(&box);
    box.setWindowTitle(tr("About Mevix"));
    box.setIconPixmap(QIcon(":/icons/mevix.svg").pixmap(96, 96));
    box.setTextFormat(Qt::RichText);
    box.setText(tr("<h2>%1</h2><p>%2</p><p>Lowers the triangle count of 3D models while "
                   "keeping their look.</p><p><a href=\"index.html\">Help</a> &middot; "
                   "<a href=\"contact.html\">Contact</a></p>")
                    .arg(TextOf(kMsgProductName), TextOf(kMsgVersion)));
    box.setTextInteractionFlags(Qt::TextBrowserInteraction);
    // The links open pages of the bundled help.
    if (QLabel* label = box.findChild<QLabel*>("qt_msgbox_label")) {
        label->setOpenExternalLinks(false);
        connect(label, &QLabel::linkActivated, this, [this, &box](const QString& page) {
            box.accept();
            showHelp(page);
        });
    }
    box.exec();
}

void MainWindow::closeEvent(QCloseEvent* e) {
    const ReductionPhase p = phases_.phase;
    if (p == ReductionPhase::kInitializing || p == ReductionPhase::kReducing) {
        const auto answer = QMessageBox::question(
            this, TextOf(kMsgProductName), tr("Do you want to stop reducing and exit the program?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) return e->ignore();
        // The worker must not outlive the window it reports to.
        job_.RequestStop();
        job_.Join();
    }
    rememberLayout();
    e->accept();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* e) {
    e->acceptProposedAction();
    // The drop ends before the files are read.
    const QList<QUrl> urls = e->mimeData()->urls();
    QTimer::singleShot(0, this, [this, urls] { openDropped(urls); });
}

void MainWindow::openDropped(const QList<QUrl>& urls) {
    if (batch_.running) return;
    // One after another; the last remains the document.
    for (const QUrl& u : urls)
        if (u.isLocalFile()) openModel(u.toLocalFile());
}

}  // namespace mevix
