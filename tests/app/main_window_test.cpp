// The main window driven as a user drives it: a real model reduced to the
// end with live progress, levels browsed by ratio, the level shown saved and
// read back, the recent files.
#include <gtest/gtest.h>

#include <utility>

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QLabel>
#include <QToolBar>
#include <functional>

#include "app/core/placement.h"
#include "app/help_window.h"
#include "app/install_paths.h"
#include "app/main_window.h"
#include "app/objects_pane.h"
#include "engine/document/document_host.h"
#include "engine/io/parser_context.h"
#include "engine/memory/messages.h"
#include "engine/model/model.h"
#include "render/render_gl.h"
#include "tests/app/read_back.h"
#include "tests/support/mesh_gen.h"

namespace mevix::test {
namespace {

const char kSample[] = MEVIX_TEST_DATA_DIR "/../../examples/sample.mevix";

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitEngineState(gEngineState);
        QSettings().clear();
    }
    // Waits for the run and handles everything it reported.
    void Finish(MainWindow& w) {
        w.waitForReduction();
        QCoreApplication::processEvents();
    }
    TagPool pool;
    Model model{pool};
    ParserContext parser{pool};
    RenderState render{pool};
};

TEST_F(MainWindowTest, BeforeALoadOnlyOpenAndTheWindowCommandsWork) {
    MainWindow w(model, parser, render);
    for (auto c : {MainWindow::kSaveAs, MainWindow::kStart, MainWindow::kStop, MainWindow::kZoom,
                   MainWindow::kJoinSimilar, MainWindow::kRecalculateNormals, MainWindow::kOriginal,
                   MainWindow::kAxes})
        EXPECT_FALSE(w.action(c)->isEnabled()) << w.action(c)->text().toStdString();
    for (auto c :
         {MainWindow::kOpen, MainWindow::kExit, MainWindow::kFullScreen, MainWindow::kAbout})
        EXPECT_TRUE(w.action(c)->isEnabled()) << w.action(c)->text().toStdString();
    EXPECT_EQ(w.windowTitle(), "Mevix - Untitled");
}

TEST_F(MainWindowTest, AReductionRunsToTheEndAndItsLevelsAreBrowsed) {
    MainWindow w(model, parser, render);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(w.openModel(kSample));
    EXPECT_EQ(w.windowTitle(), "sample - Mevix");
    EXPECT_EQ(w.paneText(1), "Original: 288 triangles");
    EXPECT_TRUE(w.action(MainWindow::kStart)->isEnabled());
    EXPECT_TRUE(w.action(MainWindow::kJoinSimilar)->isEnabled());

    w.action(MainWindow::kStart)->trigger();
    EXPECT_EQ(w.phases().phase, ReductionPhase::kInitializing);
    EXPECT_FALSE(w.action(MainWindow::kOpen)->isEnabled());
    EXPECT_FALSE(w.action(MainWindow::kStart)->isEnabled());
    Finish(w);
    EXPECT_EQ(w.phases().phase, ReductionPhase::kFinished);
    EXPECT_EQ(w.windowTitle(), "sample - Mevix");
    const uint32_t reached = w.phases().achievedPercent;
    EXPECT_GE(reached, 90u);
    EXPECT_EQ(w.paneText(0), kIdleText);
    EXPECT_EQ(w.paneText(2), "Reduced: 288 triangles");
    EXPECT_TRUE(w.paneText(3).startsWith("Achieved: ")) << w.paneText(3).toStdString();
    // Start again reads the model anew: a model is reduced once per load.
    EXPECT_TRUE(w.action(MainWindow::kStart)->isEnabled());
    EXPECT_TRUE(w.action(MainWindow::kRecalculateNormals)->isEnabled());
    EXPECT_TRUE(w.ratioAction(kSlotLastRatio)->isEnabled());

    // A ratio chosen while the original is shown shows the reduced model.
    EXPECT_TRUE(w.action(MainWindow::kOriginal)->isChecked());
    w.ratioAction(SlotOfRatio(50))->trigger();
    EXPECT_TRUE(w.action(MainWindow::kReduced)->isChecked());
    EXPECT_EQ(w.phases().displayedRatio, 50u);
    uint32_t shown = 0;
    for (const RenderShape& s : render.shapes) shown += uint32_t(s.endVertex - s.firstVertex) / 3;
    EXPECT_LE(shown, 144u);
    EXPECT_GE(shown, 130u);
    EXPECT_EQ(w.paneText(2), QString("Reduced: %1 triangles").arg(shown));

    // The level shown is what is saved.
    QTemporaryDir dir;
    const QString out = dir.filePath("half.mevix");
    ASSERT_TRUE(w.saveLevel(out, false));
    EXPECT_EQ(TrianglesReadBack(out), int64_t{shown});
    EXPECT_EQ(QSettings().value("Processes/pathName").toString(),
              QFileInfo(kSample).absoluteFilePath());
}

TEST_F(MainWindowTest, StoppingDuringTheRunEndsItAndExitLeavesNoThread) {
    MainWindow w(model, parser, render);
    ASSERT_TRUE(w.openModel(kSample));
    w.startReduction();
    w.stopReduction();
    EXPECT_EQ(w.phases().phase, ReductionPhase::kStopping);
    Finish(w);
    EXPECT_EQ(w.phases().phase, ReductionPhase::kFinished);
    EXPECT_FALSE(w.action(MainWindow::kStop)->isChecked());
}

TEST_F(MainWindowTest, RecentFilesFollowOpensAndForgetFailures) {
    QTemporaryDir dir;
    const QString copy = dir.filePath("copy.mevix");
    ASSERT_TRUE(QFile::copy(kSample, copy));
    {
        MainWindow w(model, parser, render);
        ASSERT_TRUE(w.openModel(kSample));
        ASSERT_TRUE(w.openModel(copy));
        EXPECT_EQ(w.recentFiles(), QStringList({copy, QFileInfo(kSample).absoluteFilePath()}));
        ASSERT_TRUE(QFile::remove(copy));
        // A failed open shows its error in a box: answer it at once.
        QTimer::singleShot(0, [] {
            if (QWidget* box = QApplication::activeModalWidget()) box->close();
        });
        EXPECT_FALSE(w.openModel(copy));
        EXPECT_EQ(w.recentFiles(), QStringList({QFileInfo(kSample).absoluteFilePath()}));
        EXPECT_EQ(w.phases().phase, ReductionPhase::kEmpty);
    }
    // The list outlives the window.
    MainWindow again(model, parser, render);
    EXPECT_EQ(again.recentFiles(), QStringList({QFileInfo(kSample).absoluteFilePath()}));
}

// A Wavefront file cut in its vertex list reads without a fault but holds
// no triangle: it is refused with the reason and the window stays empty.
// One cut inside its faces opens with what was read and says which line was
// cut, in the status bar.
TEST_F(MainWindowTest, AFileWithoutTrianglesIsRefusedAndACutOneIsNamed) {
    QTemporaryDir dir;
    const QString quad = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3\n";
    const QString noFaces = dir.filePath("vertices.obj"), cut = dir.filePath("cut.obj");
    for (const auto& [path, text] :
         {std::pair{noFaces, QString("v 0 0 0\nv 1 0 0\nv 0 1")}, std::pair{cut, quad + "f 2 4"}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    MainWindow w(model, parser, render);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(w.openModel(kSample));
    QString shown;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->close();
        }
    });
    EXPECT_FALSE(w.openModel(noFaces));
    EXPECT_EQ(shown, "Cannot import " + noFaces + ": no triangles found.");
    EXPECT_EQ(w.phases().phase, ReductionPhase::kEmpty);
    EXPECT_FALSE(w.action(MainWindow::kStart)->isEnabled());
    EXPECT_FALSE(w.recentFiles().contains(noFaces));
    EXPECT_EQ(w.windowTitle(), "Mevix - Untitled");

    ASSERT_TRUE(w.openModel(cut));
    EXPECT_EQ(model.trianglesAtStart, 1u);
    EXPECT_EQ(w.statusBar()->currentMessage(), "line 6: the file is cut short in this line");
    EXPECT_TRUE(w.action(MainWindow::kStart)->isEnabled());
}

// A warning in the status bar is not cut to a quarter of the bar by the
// count panes: while it shows they keep only the room their text needs;
// once it is gone they take their quarters again.
TEST_F(MainWindowTest, AStatusMessageHasTheRoomTheCountPanesCanGive) {
    MainWindow w(model, parser, render);
    w.resize(1000, 700);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(w.openModel(kSample));
    QList<QLabel*> counts;
    for (QLabel* label : w.statusBar()->findChildren<QLabel*>())
        if (label->text() != w.paneText(0) && label->isVisible()) counts << label;
    ASSERT_EQ(counts.size(), 3);
    const auto countsWidth = [&] {
        QApplication::processEvents();
        int sum = 0;
        for (QLabel* label : counts) sum += label->width();
        return sum;
    };
    const int quarters = countsWidth();
    EXPECT_GE(quarters, 3 * (1000 - 70) / 4 - 3);

    const QString message =
        "cannot read the material library parts.mtl: it is not a regular file; "
        "cannot find the picture wood.png";
    w.statusBar()->showMessage(message);
    const int room = w.statusBar()->width() - countsWidth();
    EXPECT_GE(room, w.statusBar()->fontMetrics().horizontalAdvance(message));
    EXPECT_EQ(w.statusBar()->toolTip(), message);

    w.statusBar()->clearMessage();
    EXPECT_EQ(countsWidth(), quarters);
}

// F11 gives the view the whole screen with the bars hidden, the Objects
// pane kept (docked or floating); F11 again brings the window back exactly
// where it was, with the bars that were shown.
TEST_F(MainWindowTest, FullScreenAndBackRestoresTheWindow) {
    for (const bool floating : {false, true}) {
        SCOPED_TRACE(floating ? "floating pane" : "docked pane");
        MainWindow w(model, parser, render);
        w.setGeometry(150, 120, 800, 500);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.objectsPane()->setFloating(floating);
        w.activateWindow();
        if (!QTest::qWaitForWindowActive(&w, 2000)) QApplication::setActiveWindow(&w);
        const QRect before = w.geometry();
        QToolBar* bar = w.findChild<QToolBar*>();
        ASSERT_NE(bar, nullptr);
        // The key is handled at once: the state is set when it returns.
        QTest::keyClick(&w, Qt::Key_F11);
        EXPECT_TRUE(w.isFullScreen());
        EXPECT_FALSE(w.menuBar()->isVisible());
        EXPECT_FALSE(w.statusBar()->isVisible());
        EXPECT_FALSE(bar->isVisible());
        EXPECT_TRUE(w.objectsPane()->isVisible());
        // On the full-screen window, not left behind it.
        EXPECT_FALSE(w.objectsPane()->isFloating());
        QTest::keyClick(&w, Qt::Key_F11);
        EXPECT_FALSE(w.isFullScreen());
        EXPECT_TRUE(w.menuBar()->isVisible());
        EXPECT_TRUE(bar->isVisible());
        EXPECT_TRUE(w.objectsPane()->isVisible());
        EXPECT_EQ(w.objectsPane()->isFloating(), floating);
        EXPECT_EQ(w.geometry(), before);
    }
}

// Every menu's items can be reached by their own underlined letter: no two
// items of one menu share it. The ratios are chosen by number instead.
TEST_F(MainWindowTest, EveryMenuItemHasAKeyOfItsOwn) {
    MainWindow w(model, parser, render);
    ASSERT_TRUE(w.openModel(kSample));  // the recent files are listed too
    const auto mnemonic = [](const QString& text) -> QChar {
        for (qsizetype i = 0; i + 1 < text.size(); ++i) {
            if (text[i] != '&') continue;
            if (text[i + 1] == '&') {
                ++i;
                continue;
            }
            return text[i + 1].toLower();
        }
        return QChar();
    };
    int menus = 0;
    std::function<void(QWidget*, const QList<QAction*>&, const QString&)> walk =
        [&](QWidget*, const QList<QAction*>& actions, const QString& where) {
            ++menus;
            QMap<QChar, QString> taken;
            for (QAction* a : actions) {
                if (a->isSeparator() || !a->isVisible() || a->text().isEmpty()) continue;
                const QString name = where + " > " + a->text();
                const QChar key = mnemonic(a->text());
                const bool ratioItem = a->text().endsWith('%');
                if (!ratioItem) {
                    EXPECT_FALSE(key.isNull()) << name.toStdString();
                }
                if (!key.isNull()) {
                    EXPECT_FALSE(taken.contains(key))
                        << name.toStdString() << " and " << taken.value(key).toStdString();
                    taken.insert(key, name);
                }
                if (a->menu()) walk(a->menu(), a->menu()->actions(), name);
            }
        };
    walk(w.menuBar(), w.menuBar()->actions(), "menu bar");
    EXPECT_GE(menus, 8);
}

// Closing while the run goes on asks first; No keeps the window and the
// run, Yes stops the run and waits for its thread before closing. The model
// is large enough that its run is still going when the window is closed.
TEST_F(MainWindowTest, ClosingDuringARunAsksAndStopsIt) {
    QTemporaryDir dir;
    const QString big = dir.filePath("big.obj");
    {
        const Mesh mesh = MakeNoisySphere(7, 0.02f, 5);  // 327,680 triangles
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray text;
        for (size_t i = 0; i < mesh.VertexCount(); ++i)
            text += QString("v %1 %2 %3\n")
                        .arg(mesh.positions[3 * i])
                        .arg(mesh.positions[3 * i + 1])
                        .arg(mesh.positions[3 * i + 2])
                        .toLatin1();
        for (size_t t = 0; t < mesh.TriangleCount(); ++t)
            text += QString("f %1 %2 %3\n")
                        .arg(mesh.indices[3 * t] + 1)
                        .arg(mesh.indices[3 * t + 1] + 1)
                        .arg(mesh.indices[3 * t + 2] + 1)
                        .toLatin1();
        f.write(text);
    }
    MainWindow w(model, parser, render);
    w.show();
    ASSERT_TRUE(w.openModel(big));
    w.startReduction();
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(answer == QMessageBox::Yes ? "yes" : "no");
        QString asked;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            asked = box->text();
            box->button(answer)->click();
        });
        const bool closed = w.close();
        EXPECT_EQ(asked, "Do you want to stop reducing and exit the program?");
        EXPECT_EQ(closed, answer == QMessageBox::Yes);
    }
    // The run was stopped before it ended: the table stops short.
    EXPECT_LT(render.levels.highest, 90);
}

TEST_F(MainWindowTest, DroppedFilesOpenOneAfterAnother) {
    QTemporaryDir dir;
    const QString copy = dir.filePath("dropped.mevix");
    ASSERT_TRUE(QFile::copy(kSample, copy));
    MainWindow w(model, parser, render);
    w.show();
    EXPECT_TRUE(w.acceptDrops());
    w.openDropped({QUrl::fromLocalFile(kSample), QUrl("https://example.org/x.obj"),
                   QUrl::fromLocalFile(copy)});
    EXPECT_EQ(w.windowTitle(), "dropped - Mevix");
    EXPECT_EQ(w.recentFiles().value(0), copy);
    EXPECT_EQ(w.recentFiles().value(1), QFileInfo(kSample).absoluteFilePath());
}

// Joining is offered once per load, before a reduction; the normals
// commands once it is finished, on the level shown.
TEST_F(MainWindowTest, OptimizeCommandsFollowThePhase) {
    MainWindow w(model, parser, render);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(w.openModel(kSample));
    ASSERT_TRUE(w.action(MainWindow::kJoinSimilar)->isEnabled());
    w.action(MainWindow::kJoinSimilar)->trigger();
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.action(MainWindow::kJoinSimilar)->isEnabled());
    EXPECT_FALSE(w.action(MainWindow::kJoinAdjoining)->isEnabled());
    EXPECT_FALSE(w.action(MainWindow::kRefineNormals)->isEnabled());
    w.startReduction();
    Finish(w);
    EXPECT_TRUE(w.action(MainWindow::kRefineNormals)->isEnabled());
    w.ratioAction(SlotOfRatio(50))->trigger();
    w.action(MainWindow::kRecalculateNormals)->trigger();
    QCoreApplication::processEvents();
    // Every corner of the level shown has a unit normal again.
    ASSERT_TRUE(ListShapeTriangles(model, w.displayLevel()));
    uint32_t corners = 0;
    model.triangles.ForEach([&](uint32_t, const Triangle& t) {
        if (!t.AliveAt(w.displayLevel())) return;
        for (int k = 0; k < 3; ++k) {
            const double x = t.normal[3 * k] / 32767.0, y = t.normal[3 * k + 1] / 32767.0,
                         z = t.normal[3 * k + 2] / 32767.0;
            EXPECT_NEAR(x * x + y * y + z * z, 1.0, 0.01);
            ++corners;
        }
    });
    EXPECT_GT(corners, 0u);
}

// Help > Contents (F1) opens our pages on loading a model, in a window of
// its own at (100, 100) and 900 x 600.
TEST_F(MainWindowTest, HelpOpensTheBundledPages) {
    MainWindow w(model, parser, render);
    w.action(MainWindow::kHelpContents)->trigger();
    QCoreApplication::processEvents();
    auto* help = w.findChild<HelpWindow*>();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->documentTitle(), "Loading a model - Mevix Help");
    EXPECT_EQ(help->geometry().topLeft(), QPoint(100, 100));
    EXPECT_EQ(help->size(), QSize(900, 600));
    EXPECT_EQ(w.action(MainWindow::kHelpContents)->shortcut(), QKeySequence(Qt::Key_F1));
    // Every page the contents link to is there.
    help->showPage("index.html");
    const QString contents = help->toHtml();
    for (const char* page :
         {"reducing.html", "browsing_levels.html", "saving.html", "formats.html"}) {
        EXPECT_TRUE(contents.contains(page)) << page;
        EXPECT_TRUE(QFile::exists(QDir(HelpFolder()).filePath(page))) << page;
    }
}

// Answers the Save As dialog with a path, then the question that follows
// (if any) with the answer given; keeps what the question said.
struct SaveAnswers {
    QString path;
    QMessageBox::StandardButton answer = QMessageBox::No;
    QString dialogFolder;
    QString question;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    bool dialogAnswered = false;
    QString refusal;  // the text of a box without the answer's button
    int boxesSeen = 0;
    QTimer timer;

    SaveAnswers() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                dialogFolder = dialog->directory().absolutePath();
                // Accepted at once: the dialog's own listing of the folder,
                // which ends later, would select the document's file again.
                dialog->selectFile(path);
                dialogAnswered = true;
                static_cast<QDialog*>(dialog)->accept();
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                ++boxesSeen;
                question = box->text();
                defaultButton = box->standardButton(box->defaultButton());
                // A message after the question (a refused save) has only OK.
                if (QAbstractButton* button = box->button(answer)) {
                    button->click();
                } else {
                    refusal = box->text();
                    box->button(QMessageBox::Ok)->click();
                }
            }
        });
    }
    // Save As through its dialog; returns once the save (or its refusal)
    // has been handled: the dialog runs inside the queued command.
    void saveAs(MainWindow& w) {
        dialogAnswered = false;
        question.clear();
        timer.start(20);
        w.action(MainWindow::kSaveAs)->trigger();
        ASSERT_TRUE(QTest::qWaitFor([this] { return dialogAnswered; }, 10000));
        QCoreApplication::processEvents();
        timer.stop();
    }
};

// Save As never replaces the material library or a picture the model was
// read with: a picture as the target is refused with the reason, and a
// Wavefront file whose library would take the input library's name writes
// its own library and says so in the status bar.
TEST_F(MainWindowTest, SaveAsLeavesTheModelsLibraryAndPicturesAsTheyWere) {
    QTemporaryDir dir;
    const QByteArray library =
        "# two looks\nnewmtl red\nKd 1 0 0\nmap_Kd pattern.stl\n\n"
        "newmtl blue\nKd 0 0 1\n";
    const QByteArray picture = "the picture of red, whatever its name";
    auto write = [&dir](const char* name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write("shared.mtl", library);
    write("pattern.stl", picture);
    write("part1.obj",
          "mtllib shared.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nusemtl red\nf 1 2 3\n"
          "f 1 3 4\n");
    auto bytes = [&dir](const char* name) {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    MainWindow w(model, parser, render);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(w.openModel(dir.filePath("part1.obj")));

    // The name as Save As's dialog gives it; the boxes that follow are
    // answered as they come.
    SaveAnswers answers;
    answers.answer = QMessageBox::Yes;
    answers.timer.start(20);
    EXPECT_FALSE(w.saveChosen(dir.filePath("pattern.stl"), false));
    // Refused before the question whether to replace it, which would offer
    // what cannot be done.
    EXPECT_EQ(answers.boxesSeen, 1) << answers.question.toStdString();
    EXPECT_EQ(answers.refusal, "Cannot export " + dir.filePath("pattern.stl") +
                                   ": it is a file the model was read with (its material "
                                   "library or a picture).");
    EXPECT_EQ(bytes("pattern.stl"), picture);

    answers.refusal.clear();
    EXPECT_TRUE(w.saveChosen(dir.filePath("shared.obj"), false));
    answers.timer.stop();
    EXPECT_TRUE(answers.refusal.isEmpty()) << answers.refusal.toStdString();
    EXPECT_EQ(bytes("shared.mtl"), library);
    EXPECT_TRUE(bytes("shared.obj").contains("\nmtllib shared-1.mtl\n"));
    EXPECT_TRUE(bytes("shared-1.mtl").contains("\nnewmtl red\n"));
    EXPECT_EQ(w.statusBar()->currentMessage(),
              "the material library is written as shared-1.mtl: shared.mtl is a file the model "
              "was read with and is left as it is");
}

// Save As onto the file the model was opened from, however it is spelt,
// says that this is the original's file and what is lost, with No as the
// default; No keeps the original, Yes writes the level. Another existing
// file gets the plain question, a new file none.
TEST_F(MainWindowTest, SavingOverTheOriginalFileAsksSpecifically) {
    QTemporaryDir dir;
    const QString original = dir.filePath("model.mevix");
    ASSERT_TRUE(QFile::copy(kSample, original));
    ASSERT_TRUE(QFile::link(original, dir.filePath("link.mevix")));
    QDir(dir.path()).mkpath("sub");
    const QString other = dir.filePath("other.mevix");
    MainWindow w(model, parser, render);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(w.openModel(original));
    w.startReduction();
    Finish(w);
    w.ratioAction(SlotOfRatio(50))->trigger();
    const int64_t level = int64_t(w.paneText(2).section(' ', 1, 1).toLongLong());
    ASSERT_GT(level, 0);
    ASSERT_LT(level, 288);

    enum Asked { kNothing, kReplace, kOriginal };
    const struct {
        const char* what;
        QString target;
        QMessageBox::StandardButton answer;
        Asked asked;
        bool written;
    } cases[] = {
        {"the original, No", original, QMessageBox::No, kOriginal, false},
        {"through a link", dir.filePath("link.mevix"), QMessageBox::No, kOriginal, false},
        {"another spelling", dir.filePath("sub/../model.mevix"), QMessageBox::No, kOriginal, false},
        {"a new file", other, QMessageBox::No, kNothing, true},
        {"another existing file", other, QMessageBox::No, kReplace, false},
        {"the original, Yes", original, QMessageBox::Yes, kOriginal, true},
    };
    SaveAnswers answers;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A file written earlier in the table is the original again.
        if (QFileInfo(original).size() != QFileInfo(kSample).size()) {
            QFile::remove(original);
            ASSERT_TRUE(QFile::copy(kSample, original));
        }
        const QString real = QFileInfo(c.target).canonicalFilePath().isEmpty()
                                 ? c.target
                                 : QFileInfo(c.target).canonicalFilePath();
        const int64_t before = TrianglesReadBack(real);
        answers.answer = c.answer;
        answers.question.clear();
        answers.timer.start(20);
        EXPECT_EQ(w.saveChosen(c.target, false), c.written);
        answers.timer.stop();
        switch (c.asked) {
            case kNothing:
                EXPECT_TRUE(answers.question.isEmpty()) << answers.question.toStdString();
                break;
            case kReplace:
                EXPECT_TRUE(answers.question.contains("already exists"))
                    << answers.question.toStdString();
                EXPECT_EQ(answers.defaultButton, QMessageBox::No);
                break;
            case kOriginal:
                EXPECT_TRUE(answers.question.contains("the file the model was opened from"))
                    << answers.question.toStdString();
                EXPECT_TRUE(answers.question.contains("288 triangles"));
                EXPECT_TRUE(answers.question.contains(QString("%1 triangles").arg(level)));
                EXPECT_TRUE(answers.question.contains("will be lost"));
                EXPECT_EQ(answers.defaultButton, QMessageBox::No);
                break;
        }
        EXPECT_EQ(TrianglesReadBack(real), c.written ? level : before);
    }
}

// The window comes back at the size and place it was closed at, and
// maximized when it was; a stored place off the desktop gives the first
// placement. Save As opens where the user saved last.
TEST_F(MainWindowTest, TheWindowAndTheSaveFolderAreKeptForTheNextStart) {
    const QRect left(60, 40, 1100, 900);
    {
        MainWindow w(model, parser, render);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.setGeometry(left);
        EXPECT_TRUE(w.close());
    }
    {
        MainWindow w(model, parser, render);
        EXPECT_EQ(w.geometry(), left);
        EXPECT_FALSE(w.windowState() & Qt::WindowMaximized);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.showMaximized();
        EXPECT_TRUE(w.close());
    }
    {
        MainWindow w(model, parser, render);
        EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
        EXPECT_EQ(w.normalGeometry(), left);
    }
    // Stored on a larger monitor: the first placement instead.
    QSettings().setValue("Layout/Size", 0);
    QSettings().setValue("Layout/Rect", QRect(-2000, 0, 1900, 1000));
    {
        MainWindow w(model, parser, render);
        const QRect desk = w.screen()->availableGeometry();
        const Placement p = InitialPlacement(desk.width(), desk.height(), 0);
        if (p.maximized)
            EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
        else
            EXPECT_EQ(w.geometry(),
                      QRect(desk.left() + p.left, desk.top() + p.top, p.width, p.height));
    }

    QTemporaryDir dir;
    QDir(dir.path()).mkpath("saved");
    SaveAnswers answers;
    answers.path = dir.filePath("saved/half.mevix");
    {
        MainWindow w(model, parser, render);
        ASSERT_TRUE(w.openModel(kSample));
        answers.saveAs(w);
        // The first time: beside the document.
        EXPECT_EQ(answers.dialogFolder, QDir::cleanPath(QFileInfo(kSample).absolutePath()));
        ASSERT_TRUE(QFileInfo::exists(answers.path));
    }
    MainWindow w(model, parser, render);
    ASSERT_TRUE(w.openModel(kSample));
    answers.path = dir.filePath("saved/again.mevix");
    answers.saveAs(w);
    EXPECT_EQ(answers.dialogFolder, dir.filePath("saved"));
}

// Start after a run has ended reduces the model again, read anew from its
// file, in the display mode chosen; the second run gives the same levels.
TEST_F(MainWindowTest, StartAfterARunReducesTheModelAgain) {
    MainWindow w(model, parser, render);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(w.openModel(kSample));
    // An object protected before the first run stays protected in the next.
    ASSERT_GT(model.shapes.Count(), 0u);
    model.shapes[0].fixation = 0.5f;
    const auto table = [&] {
        std::vector<std::pair<uint32_t, uint32_t>> levels;
        for (uint32_t p = 0; p <= 100; ++p) {
            LevelEntry e{0, 0};
            if (RecordedLevel(model, render, p, &e)) levels.emplace_back(e.triangles, e.stamp);
        }
        return levels;
    };
    w.startReduction();
    Finish(w);
    const auto first = table();
    ASSERT_GT(first.size(), 50u);
    w.ratioAction(SlotOfRatio(50))->trigger();
    w.displayAction(kDisplayFlat)->trigger();

    ASSERT_TRUE(w.action(MainWindow::kStart)->isEnabled());
    EXPECT_TRUE(w.action(MainWindow::kOptions)->isEnabled());
    w.action(MainWindow::kStart)->trigger();
    EXPECT_EQ(w.phases().phase, ReductionPhase::kInitializing);
    EXPECT_EQ(model.trianglesAtStart, 288u);
    EXPECT_EQ(model.shapes[0].fixation, 0.5f);
    Finish(w);
    EXPECT_EQ(w.phases().phase, ReductionPhase::kFinished);
    EXPECT_EQ(table(), first);
    EXPECT_EQ(render.displayMode, uint32_t(kDisplayFlat));
    EXPECT_TRUE(w.displayAction(kDisplayFlat)->isChecked());
    EXPECT_EQ(w.windowTitle(), "sample - Mevix");
}

TEST(PlacementTest, TheWindowStartsCentredOnWideDesktops) {
    const struct {
        int width, height, saved;
        Placement expected;
    } cases[] = {
        {1024, 768, 0, {true, 0, 0, 1024, 768}},
        {1280, 1024, 0, {false, 128, 111, 1024, 1024 - 111 - 34 - 111}},
        {1280, 1024, 2, {true, 0, 0, 1280, 1024}},
        {1920, 700, 0, {false, 448, 0, 1024, 700 - 34}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const Placement p = InitialPlacement(c.width, c.height, c.saved);
        EXPECT_EQ(p.maximized, c.expected.maximized);
        if (p.maximized) continue;
        EXPECT_EQ(p.left, c.expected.left);
        EXPECT_EQ(p.top, c.expected.top);
        EXPECT_EQ(p.width, c.expected.width);
        EXPECT_EQ(p.height, c.expected.height);
    }
}

// A stored rectangle is used where it lies wholly on the desktop (with its
// maximized state); otherwise the first placement.
TEST(PlacementTest, TheStoredRectangleIsUsedWhereItFits) {
    const struct {
        const char* what;
        int saved;
        StoredRect stored;
        Placement expected;
    } cases[] = {
        {"nothing stored", 0, {}, {false, 128, 111, 1024, 768}},
        {"fits", 0, {10, 20, 1200, 900}, {false, 10, 20, 1200, 900}},
        {"fits, maximized", 2, {10, 20, 1200, 900}, {true, 10, 20, 1200, 900}},
        {"too wide", 0, {0, 0, 1300, 900}, {false, 128, 111, 1024, 768}},
        {"off the left", 0, {-5, 0, 800, 600}, {false, 128, 111, 1024, 768}},
        {"past the bottom", 0, {0, 500, 800, 600}, {false, 128, 111, 1024, 768}},
        {"too wide, maximized", 2, {0, 0, 1300, 900}, {true, 0, 0, 1280, 1024}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Placement p = RestoredPlacement(0, 0, 1280, 1024, c.saved, c.stored);
        EXPECT_EQ(p.maximized, c.expected.maximized);
        EXPECT_EQ(p.left, c.expected.left);
        EXPECT_EQ(p.top, c.expected.top);
        EXPECT_EQ(p.width, c.expected.width);
        EXPECT_EQ(p.height, c.expected.height);
    }
    // On a desktop that starts elsewhere (a second monitor, a panel).
    const Placement moved = RestoredPlacement(100, 30, 1280, 1024, 0, {});
    EXPECT_EQ(moved.left, 228);
    EXPECT_EQ(moved.top, 141);
}

}  // namespace
}  // namespace mevix::test
