// The main window: the view in the middle, the menus and toolbar of every
// command, the progress bar and ratio controls, the four status panes. The
// phases and command states are kept by ReductionPhases; this class copies
// them to its actions and controls and forwards commands.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>

#include "app/core/batch_run.h"
#include "app/core/import_exchange.h"
#include "app/core/phases.h"
#include "app/core/reduction_job.h"
#include "app/model_view.h"
#include "app/view_host.h"
#include "engine/memory/messages.h"
#include "render/render_gl.h"

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QSpinBox;
class QToolBar;
class QTimer;

namespace mevix {

class HelpWindow;
class ReductionProgressBar;
class ObjectsPane;

class MainWindow : public QMainWindow {
public:
    MainWindow(Model& model, ParserContext& parser, RenderState& render, QWidget* parent = nullptr);
    ~MainWindow() override;

    ModelView* view() { return view_; }
    const ReductionPhases& phases() const { return phases_; }

    // Opens a model file as the document; false after its error was shown.
    // A file converted by an import program is opened as the file the user
    // chose (`source`): that is what the title, the recent files and the
    // document path name, and where its textures are looked for.
    bool openModel(const QString& path, const QString& source = QString());
    // Start and Stop. A model is reduced once per load: Start after a run
    // has ended first reads the model again from its file.
    void startReduction();
    void stopReduction();
    // Waits for a running reduction's worker to end and handles what it
    // reported.
    void waitForReduction();
    // A VRML file chosen in the Open dialog: handed to the import program,
    // whose notification opens the file it converted into the user's
    // private import folder; the window removes that file once loaded.
    void importChosen(const QString& path, bool batch = false);
    // Batch mode: the Reduce Files dialog, then every file of its input
    // folder reduced and written into its output folder.
    void batchMode();
    // Starts a batch without the dialog (the dialog's choices).
    bool startBatch(const QString& input, const QString& output, uint32_t percent,
                    BatchJoining joining);
    const BatchRun& batch() const { return batch_; }
    // A batch's steps as they are done: a file's reduction started, a file's
    // result written (before the next file begins). Whoever needs to act at
    // a step (a test removing the output folder) does it here rather than
    // guessing when the step has come.
    enum BatchStep { kBatchReductionStarted, kBatchResultWritten };
    std::function<void(BatchStep)> batchStepped;
    const ImportExchange& importExchange() const { return exchange_; }
    // The name import programs reach this window under.
    QString exchangeServerName() const { return server_->serverName(); }
    const QString& documentTitle() const { return documentTitle_; }
    const QString& documentPath() const { return documentPath_; }
    // Files dropped on the window, opened one after another.
    void openDropped(const QList<QUrl>& urls);
    // Shows the level reached at a percentage (ratio commands and spin).
    void showRatio(uint32_t percent);
    // Writes the level shown (only the selected shapes when asked) to path,
    // in the format of its extension; false after the error was shown.
    bool saveLevel(const QString& path, bool selectedOnly);
    // What Save As does with the name chosen in its dialog: asks before
    // replacing a file (the model's own file specifically), saves, and
    // remembers the folder for the next Save As. False when not saved.
    bool saveChosen(const QString& path, bool selectedOnly);

    // For tests and the panes: the named command's action.
    enum Command {
        kOpen,
        kSaveAs,
        kSaveSelected,
        kExit,
        kFullScreen,
        kZoom,
        kJoinSimilar,
        kJoinAdjoining,
        kRecalculateNormals,
        kRefineNormals,
        kStart,
        kStop,
        kOriginal,
        kReduced,
        kAxes,
        kOptions,
        kHelpContents,
        kContact,
        kWeb,
        kAbout,
        kBatchMode,
        kCommandCount
    };
    QAction* action(Command c) { return commands_[c]; }
    ReductionProgressBar* progressBar() { return progress_; }
    QToolBar* toolBar() { return toolBar_; }
    ObjectsPane* objectsPane() { return objects_; }
    // The options of a group (-1: the visible part of the whole model).
    void openObjectOptions(int32_t group);
    QAction* ratioAction(uint32_t slot) { return ratioActions_[slot - kSlotFirstRatio]; }
    QAction* displayAction(uint32_t mode) { return modeActions_[mode]; }
    QString paneText(int pane) const;
    // The Open dialog's name filters, ";;" apart.
    static QString openFilters();
    QStringList recentFiles() const { return recent_; }
    uint32_t displayLevel() const { return displayLevel_; }

protected:
    void closeEvent(QCloseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;

private:
    class Sink;

    void buildCommands();
    // One menu each, in the menu bar's order.
    void buildFileMenu();
    void buildViewMenu();
    void buildOptimizeMenu();
    void buildReduceMenu();
    void buildWindowMenu();
    void buildHelpMenu();
    // A command's action in a menu, with its status tip and what it runs.
    QAction* addCommand(QMenu* menu, Command c, const QString& text, const QString& tip,
                        const std::function<void()>& run);
    void buildToolBar();
    void buildStatusBar();
    void layoutPanes();
    void applyCommandStates();
    void resetToEmpty();
    void enterLoaded();
    void setTitle();
    void refreshPhaseText();
    LevelEntry levelAt(uint32_t percent);
    // The notes the last load or save left with the host, in the status bar.
    void showWarnings();

    // From the worker, on this thread and in the order it reported.
    void onPrepareProgress(uint32_t percent);
    void onReduceStarted();
    void onReduceProgress(uint32_t achieved);
    void onReductionEnded(bool ok, const QString& message);

    void chooseModel();
    void chooseSaveTarget(bool selectedOnly);
    // Asks before a level replaces an existing file; false when the answer
    // is No.
    bool confirmSaveTarget(const QString& path);
    // The window's size, place and maximized state, for the next start.
    void rememberLayout();
    void chooseDisplayMode(uint32_t mode);
    void chooseModelLevel(bool reduced);
    void stepAxes();
    void toggleFullScreen();
    void runJoin(bool adjoining);
    void runNormals(bool refine);
    void rememberRecent(const QString& path);
    void forgetRecent(const QString& path);
    void showAbout();
    void turnStartButton();
    // Reads the document again from its file; false after its error was
    // shown.
    bool reloadDocument();
    void showHelp(const QString& page);
    void onImportNotified(quint32 dataWord, const QString& converted);
    void scheduleBatchIdle();
    void batchIdle();
    bool batchStartFile();
    void batchFileLoaded();
    void batchSkip(const QString& why);
    void batchSkipPending(MessageId wrapper);
    void batchSaveStep();
    void batchNext();
    void batchSummary();

    Model& model_;
    ParserContext& parser_;
    RenderState& render_;
    ModelView* view_;
    ViewHost host_;
    ReductionPhases phases_;
    std::unique_ptr<Sink> sink_;
    ReductionJob job_;
    QString documentPath_;
    QString documentTitle_;
    uint32_t displayLevel_ = kDisplayLevelOriginal;
    uint32_t axesCounter_ = 0;
    bool joined_ = false;
    QStringList recent_;
    QRect normalGeometry_;
    // The toolbars full screen hid, shown again when it ends.
    QList<QPointer<QToolBar>> barsHidden_;
    bool paneDocked_ = false;  // the floating Objects pane full screen docked
    QTimer* spinTimer_ = nullptr;
    int spinFrame_ = 0;

    QAction* commands_[kCommandCount] = {};
    QAction* ratioActions_[12] = {};
    QAction* modeActions_[5] = {};
    QAction* recentActions_[4] = {};
    ReductionProgressBar* progress_ = nullptr;
    QSpinBox* spin_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QLabel* ratioText_ = nullptr;
    QLabel* panes_[4] = {};
    HelpWindow* help_ = nullptr;
    ObjectsPane* objects_ = nullptr;
    NotificationServer* server_ = nullptr;
    ImportExchange exchange_;
    BatchRun batch_;
    bool opening_ = false;
    // While a converted file opens: its path, and the chosen file's path
    // that messages name instead.
    QString convertedPath_, convertedSource_;
};

}  // namespace mevix
