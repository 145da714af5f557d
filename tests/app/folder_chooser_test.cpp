// The folder chooser as the user meets it: typing with completion, Choose
// and Enter on what was typed, the creation question answered both ways,
// double clicks and keys in the list, the two filters.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/folder_chooser.h"

// Failures show texts, not their bytes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace mevix::test {
namespace {

// What a message box showed, and the answer it was given.
struct Shown {
    QString text;
    QString caption;
    QMessageBox::Icon icon = QMessageBox::Critical;
    int count = 0;
};

class FolderChooserTest : public ::testing::Test {
protected:
    // root/MODELS, root/two/{Models,Movies}, root/sub/inner, root/file.obj,
    // root/notes.txt
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = QDir::cleanPath(dir.path());
        for (const char* f : {"MODELS", "two/Models", "two/Movies", "sub/inner"})
            ASSERT_TRUE(QDir(root).mkpath(f));
        for (const char* f : {"file.obj", "notes.txt", "scan.PLY"}) {
            QFile file(At(f));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }
    QString At(const QString& relative) const { return root + '/' + relative; }

    std::unique_ptr<FolderChooser> Open(const QString& folder) {
        auto chooser = std::make_unique<FolderChooser>(folder);
        chooser->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(chooser.get()));
        chooser->activateWindow();
        // Without a window manager, and with other window tests on the same
        // display, the server may not hand over activation in time; the
        // application is then told which window is active, which is what
        // keyboard focus depends on.
        if (!QTest::qWaitForWindowActive(chooser.get(), 2000))
            QApplication::setActiveWindow(chooser.get());
        EXPECT_TRUE(chooser->isActiveWindow());
        return chooser;
    }
    // Answers the next message boxes with answer, noting what they showed.
    void Answer(QMessageBox::StandardButton answer) {
        answerer.disconnect();
        QObject::connect(&answerer, &QTimer::timeout, [this, answer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            shown.text = box->text();
            shown.caption = box->windowTitle();
            shown.icon = box->icon();
            ++shown.count;
            box->button(answer)->click();
        });
        answerer.start(20);
    }
    // The names the list shows.
    QStringList Listed(FolderChooser& chooser) {
        QStringList names;
        const QModelIndex parent = chooser.view()->rootIndex();
        for (int r = 0; r < chooser.model()->rowCount(parent); ++r)
            names << chooser.model()->index(r, 0, parent).data().toString();
        names.sort();
        return names;
    }

    QTemporaryDir dir;
    QString root;
    QTimer answerer;
    Shown shown;
};

TEST_F(FolderChooserTest, OpensAtTheStartFolderReadyForTyping) {
    auto chooser = Open(At("two"));
    EXPECT_EQ(chooser->windowTitle(), "Select Folder");
    EXPECT_EQ(chooser->folderField()->text(), At("two/"));
    EXPECT_EQ(chooser->chosenFolder(), At("two/"));
    EXPECT_EQ(chooser->folderField()->cursorPosition(), At("two/").size());
    // Focus events arrive on their own time on a busy machine.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QApplication::focusWidget() == chooser->folderField(); }, 5000));
    EXPECT_TRUE(chooser->chooseButton()->isDefault());
    bool hasFolderLabel = false;
    for (QLabel* l : chooser->findChildren<QLabel*>())
        hasFolderLabel |= l->text() == "&Folder:" && l->buddy() == chooser->folderField();
    EXPECT_TRUE(hasFolderLabel);
    // Tab goes from the field to Choose.
    QTest::keyClick(chooser->folderField(), Qt::Key_Tab);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QApplication::focusWidget() == chooser->chooseButton(); }, 5000));
    // A start folder that is gone opens the working folder.
    auto gone = Open(At("gone"));
    EXPECT_EQ(gone->chosenFolder(), WithTrailingSlash(QDir::currentPath()));
}

// Typing completes a single matching folder and selects what it added, so
// the next letter replaces it; Backspace takes the addition away for good.
TEST_F(FolderChooserTest, TypingAPrefixCompletesWithTheAddedPartSelected) {
    auto chooser = Open(root);
    QLineEdit* field = chooser->folderField();
    QTest::keyClicks(field, "Mo");
    EXPECT_EQ(field->text(), At("Models"));
    EXPECT_EQ(field->selectedText(), "dels");
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), At("Mo"));
    EXPECT_FALSE(field->hasSelectedText());
    QTest::keyClicks(field, "d");
    EXPECT_EQ(field->text(), At("Models"));
    EXPECT_EQ(field->selectedText(), "els");
    // A slash after a folder that exists moves the dialog into it.
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClicks(field, "/");
    EXPECT_EQ(chooser->chosenFolder(), At("MODELS/"));
    EXPECT_EQ(field->text(), At("MODELS/"));
    // Two folders start with Mo: nothing is added.
    field->setText(At("two/"));
    QTest::keyClicks(field, "Mo");
    EXPECT_EQ(field->text(), At("two/Mo"));
    EXPECT_FALSE(field->hasSelectedText());
    // Typing in the middle completes nothing.
    field->setText(At("M/x"));
    field->setCursorPosition(int(root.size()) + 2);
    QTest::keyClicks(field, "o");
    EXPECT_EQ(field->text(), At("Mo/x"));
}

TEST_F(FolderChooserTest, ChooseOnAnExistingFolderAcceptsWithATrailingSlash) {
    const struct {
        QString start;
        QString typed;
        QString chosen;
    } cases[] = {
        {At("two"), At("MODELS"), At("MODELS/")},
        {At("two"), At("MODELS/"), At("MODELS/")},
        {root, "models", At("MODELS/")},  // relative, and in another letter case
        {At("two"), "", At("two/")},      // an empty field keeps the shown folder
        {At("two"), "/", "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        auto chooser = Open(c.start);
        chooser->folderField()->setText(c.typed);
        QTest::mouseClick(chooser->chooseButton(), Qt::LeftButton);
        EXPECT_EQ(chooser->result(), QDialog::Accepted);
        EXPECT_FALSE(chooser->isVisible());
        EXPECT_EQ(chooser->chosenFolder(), c.chosen);
    }
}

TEST_F(FolderChooserTest, ChooseOnAMissingNestedFolderAsksAndCreatesOnlyOnYes) {
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(answer == QMessageBox::Yes ? "yes" : "no");
        shown = Shown();
        Answer(answer);
        auto chooser = Open(root);
        chooser->folderField()->setText("new/deeper/");
        QTest::mouseClick(chooser->chooseButton(), Qt::LeftButton);
        answerer.stop();
        EXPECT_EQ(shown.count, 1);
        EXPECT_EQ(shown.text,
                  "new/deeper\nThis folder does not exist.\n\nDo you want to create it?");
        EXPECT_EQ(shown.caption, "Mevix");
        EXPECT_EQ(shown.icon, QMessageBox::NoIcon);
        if (answer == QMessageBox::No) {
            EXPECT_FALSE(QFileInfo::exists(At("new")));
            EXPECT_TRUE(chooser->isVisible());
            EXPECT_EQ(chooser->folderField()->text(), "new/deeper/");
            EXPECT_EQ(chooser->focusWidget(), chooser->folderField());
        } else {
            EXPECT_TRUE(QFileInfo(At("new/deeper")).isDir());
            EXPECT_EQ(chooser->result(), QDialog::Accepted);
            EXPECT_FALSE(chooser->isVisible());
            EXPECT_EQ(chooser->chosenFolder(), At("new/deeper/"));
        }
    }
}

TEST_F(FolderChooserTest, ChooseOnWhatIsNoFolderTellsAndStaysOpen) {
    const struct {
        QString typed;
        QString message;
    } cases[] = {
        {At("file.obj"), At("file.obj") + "\nThis is a file not a directory."},
        {"file.obj/sub", "file.obj/sub\nThis is not a valid folder."},
        {"//", "//\nThis is not a valid folder."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        shown = Shown();
        Answer(QMessageBox::Ok);
        auto chooser = Open(root);
        chooser->folderField()->setText(c.typed);
        QTest::mouseClick(chooser->chooseButton(), Qt::LeftButton);
        answerer.stop();
        EXPECT_EQ(shown.count, 1);
        EXPECT_EQ(shown.text, c.message);
        EXPECT_EQ(shown.icon, QMessageBox::NoIcon);
        EXPECT_TRUE(chooser->isVisible());
        EXPECT_EQ(chooser->chosenFolder(), root + '/');
        EXPECT_EQ(chooser->focusWidget(), chooser->folderField());
    }
}

TEST_F(FolderChooserTest, EnterMovesIntoTheTypedFolderWithoutClosing) {
    auto chooser = Open(root);
    QLineEdit* field = chooser->folderField();
    field->setText("sub");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(chooser->isVisible());
    EXPECT_EQ(chooser->chosenFolder(), At("sub/"));
    EXPECT_EQ(field->text(), At("sub/"));
    EXPECT_EQ(field->cursorPosition(), field->text().size());
    EXPECT_EQ(chooser->view()->rootIndex(), chooser->model()->index(At("sub")));

    // A missing folder is asked for; Yes creates it and moves in, still open.
    Answer(QMessageBox::Yes);
    field->setText("made/here");
    QTest::keyClick(field, Qt::Key_Enter);
    answerer.stop();
    EXPECT_EQ(shown.count, 1);
    EXPECT_TRUE(QFileInfo(At("sub/made/here")).isDir());
    EXPECT_TRUE(chooser->isVisible());
    EXPECT_EQ(chooser->chosenFolder(), At("sub/made/here/"));
}

// A double click on a folder, or Enter on it in the list, moves in; the field
// follows with the caret at its end and gets the focus.
TEST_F(FolderChooserTest, DoubleClickAndEnterInTheListMoveIntoAFolder) {
    auto chooser = Open(root);
    QListView* view = chooser->view();
    const QModelIndex sub = chooser->model()->index(At("sub"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->visualRect(sub).isEmpty(); }));
    // A double click is a click and then the double click event.
    const QPoint at = view->visualRect(sub).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(chooser->chosenFolder(), At("sub/"));
    EXPECT_EQ(chooser->folderField()->text(), At("sub/"));
    EXPECT_EQ(chooser->folderField()->cursorPosition(), At("sub/").size());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QApplication::focusWidget() == chooser->folderField(); }, 5000));

    const QModelIndex inner = chooser->model()->index(At("sub/inner"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->visualRect(inner).isEmpty(); }));
    view->setFocus();
    view->setCurrentIndex(inner);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_TRUE(chooser->isVisible());
    EXPECT_EQ(chooser->chosenFolder(), At("sub/inner/"));
}

// The first filter lists every file a batch takes (the .PLY scan too, in
// any letter case), the second folders only, the third every file; folders
// and files show their icons.
TEST_F(FolderChooserTest, TheFiltersListModelFilesOrFoldersOnly) {
    auto chooser = Open(root);
    ASSERT_EQ(chooser->filterBox()->count(), 3);
    EXPECT_EQ(chooser->filterBox()->itemText(0),
              "All models (.wrl;.obj;.stl;.ply;.glb;.gltf;.fbx;.dae;.off;.3ds)");
    EXPECT_EQ(chooser->filterBox()->itemText(1), "Folders Only");
    EXPECT_EQ(chooser->filterBox()->itemText(2), "All files (*)");
    // The list is read by a thread of the model's own: wait for it.
    const auto lists = [&](const QStringList& names) {
        return QTest::qWaitFor([&] { return Listed(*chooser) == names; });
    };
    const QStringList models = {"..", "MODELS", "file.obj", "scan.PLY", "sub", "two"};
    EXPECT_TRUE(lists(models)) << Listed(*chooser).join(' ').toStdString();
    for (const char* name : {"MODELS", "file.obj"}) {
        const QIcon icon =
            chooser->model()->index(At(name)).data(Qt::DecorationRole).value<QIcon>();
        EXPECT_FALSE(icon.isNull()) << name;
    }
    chooser->filterBox()->setCurrentIndex(1);
    EXPECT_TRUE(lists({"..", "MODELS", "sub", "two"})) << Listed(*chooser).join(' ').toStdString();
    chooser->filterBox()->setCurrentIndex(2);
    EXPECT_TRUE(lists({"..", "MODELS", "file.obj", "notes.txt", "scan.PLY", "sub", "two"}))
        << Listed(*chooser).join(' ').toStdString();
    chooser->filterBox()->setCurrentIndex(0);
    EXPECT_TRUE(lists(models)) << Listed(*chooser).join(' ').toStdString();
}

}  // namespace
}  // namespace mevix::test
