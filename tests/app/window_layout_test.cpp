// What a user reaches at the default window size: every toolbar command on
// screen and in a menu; the dialogs with whole captions, explained choices,
// labels tied to their controls, and no maximize button.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>
#include <memory>

#include "app/batch_dialog.h"
#include "app/folder_chooser.h"
#include "app/main_window.h"
#include "app/options_dialogs.h"
#include "engine/io/parser_context.h"
#include "engine/model/model.h"
#include "render/render_gl.h"

namespace mevix::test {
namespace {

const char kSample[] = MEVIX_TEST_DATA_DIR "/../../examples/sample.mevix";

class WindowLayoutTest : public ::testing::Test {
protected:
    void SetUp() override { InitEngineState(gEngineState); }
    TagPool pool;
    Model model{pool};
    ParserContext parser{pool};
    RenderState render{pool};
};

void CollectMenuActions(const QList<QAction*>& actions, QSet<QAction*>* out) {
    for (QAction* a : actions) {
        out->insert(a);
        if (a->menu()) CollectMenuActions(a->menu()->actions(), out);
    }
}

TEST_F(WindowLayoutTest, AtTheDefaultSizeEveryToolbarCommandIsOnScreenAndInAMenu) {
    MainWindow w(model, parser, render);
    const QSize size(1024, 768);
    w.resize(size);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.size() == size; }));
    ASSERT_TRUE(w.openModel(kSample));
    QToolBar* bar = w.toolBar();
    ASSERT_TRUE(bar);
    QApplication::processEvents();
    // Nothing behind the overflow chevron.
    auto* more = bar->findChild<QToolButton*>("qt_toolbar_ext_button");
    EXPECT_TRUE(!more || !more->isVisible());
    QSet<QAction*> inMenus;
    CollectMenuActions(w.menuBar()->actions(), &inMenus);
    int commands = 0;
    for (QAction* a : bar->actions()) {
        if (a->isSeparator()) continue;
        SCOPED_TRACE(a->toolTip().toStdString());
        QWidget* shown = bar->widgetForAction(a);
        ASSERT_TRUE(shown);
        EXPECT_TRUE(shown->isVisible());
        EXPECT_TRUE(bar->rect().contains(shown->geometry()));
        // Controls (the progress bar, the ratio text and spin box) are not
        // commands; every button is.
        if (qobject_cast<QWidgetAction*>(a)) continue;
        ++commands;
        EXPECT_TRUE(inMenus.contains(a)) << "not in a menu";
    }
    EXPECT_EQ(commands, 25);

    // Axes has a key of its own, which the Objects pane's Ctrl+A and
    // Shift+A leave alone.
    QAction* axes = w.action(MainWindow::kAxes);
    ASSERT_FALSE(axes->shortcut().isEmpty());
    for (const QKeySequence& taken : {QKeySequence(Qt::Key_A), QKeySequence(Qt::CTRL | Qt::Key_A),
                                      QKeySequence(Qt::SHIFT | Qt::Key_A)})
        EXPECT_NE(axes->shortcut(), taken);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QTest::keySequence(&w, axes->shortcut());
    EXPECT_EQ(render.axesMode, 1u);
}

// Checks what every dialog shares: a frame without maximize, and a buddy
// for each label that names a control (it ends in a colon or carries a
// mnemonic).
void ExpectDialogFrame(QWidget* dialog) {
    SCOPED_TRACE(dialog->windowTitle().toStdString());
    const Qt::WindowFlags flags = dialog->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    // Without it the window manager chooses the buttons itself.
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    // Some window managers offer maximize on whatever can be resized.
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        const QString text = label->text();
        if (Qt::mightBeRichText(text)) continue;  // a paragraph, not a name
        if (text.endsWith(':') || text.contains(QRegularExpression("&[^&]"))) {
            EXPECT_TRUE(label->buddy()) << text.toStdString();
        }
    }
    // The whole caption fits the width.
    QFont bold = dialog->font();
    bold.setBold(true);
    EXPECT_GE(dialog->width(), QFontMetrics(bold).horizontalAdvance(dialog->windowTitle()) + 100);
}

TEST_F(WindowLayoutTest, ReductionOptionsExplainsEachMethodUnderItsButton) {
    ReductionOptionsDialog d;
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    ExpectDialogFrame(&d);
    QRadioButton* radios[2] = {d.fast(), d.advanced()};
    for (int i = 0; i < 2; ++i) {
        QLabel* line = d.explanation(i);
        ASSERT_TRUE(line);
        EXPECT_TRUE(line->isVisible());
        EXPECT_FALSE(line->text().isEmpty());
        EXPECT_FALSE(line->wordWrap());
        // Under its own button, before the next one, and shown whole.
        EXPECT_GE(line->geometry().top(), radios[i]->geometry().bottom());
        if (i == 0) {
            EXPECT_LE(line->geometry().bottom(), radios[1]->geometry().top());
        }
        EXPECT_GE(line->width(), line->sizeHint().width());
    }
}

TEST_F(WindowLayoutTest, NoDialogCanBeMaximized) {
    QTemporaryDir dir;
    ReduceFilesDialog batch;
    batch.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&batch));
    ExpectDialogFrame(&batch);
    FolderChooser chooser(dir.path());
    chooser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser));
    ExpectDialogFrame(&chooser);

    // The About box, caught while it is up.
    MainWindow w(model, parser, render);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    bool seen = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || seen || !box->isVisible()) return;
        seen = true;
        ExpectDialogFrame(box);
        box->close();
    });
    watch.start(10);
    w.action(MainWindow::kAbout)->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen && !QApplication::activeModalWidget(); }));
}

}  // namespace
}  // namespace mevix::test
