// The import exchange in the real window with the real import program: a
// VRML file chosen in Open is converted into the user's private import
// folder, the notification opens the result as the chosen file and the
// result goes; nothing is written beside the chosen file. A newer choice
// wins over an older one; a notification that is not for the window is
// ignored; an import that fails is told.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMap>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <future>

#include "app/core/import_exchange.h"
#include "app/main_window.h"
#include "engine/io/parser_context.h"
#include "engine/memory/messages.h"
#include "engine/model/model.h"

namespace mevix::test {
namespace {

const QString kVrml = MEVIX_TEST_DATA_DIR "/vrml/";
const QString kSample = MEVIX_TEST_DATA_DIR "/../../examples/sample.mevix";

class VrmlExchangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitEngineState(gEngineState);
        QSettings().clear();
        ASSERT_TRUE(dir.isValid());
    }
    QString Copy(const QString& from, const QString& name) {
        const QString to = dir.filePath(name);
        QFile::remove(to);
        EXPECT_TRUE(QFile::copy(from, to));
        return to;
    }
    // Sends from another thread, as the import program does from its own
    // process: the window's thread must stay free to accept.
    // Sends a notification and returns once the window has handled it: the
    // window's handler is connected before any other, so when the server's
    // signal reaches the spy the window has acted on it (or ignored it).
    static void Notify(const MainWindow& w, quint32 word, const QString& converted) {
        auto* server = w.findChild<NotificationServer*>();
        ASSERT_NE(server, nullptr);
        QSignalSpy handled(server, &NotificationServer::notified);
        auto sent =
            std::async(std::launch::async, [name = w.exchangeServerName(), word, converted] {
                return SendNotification(name, word, converted);
            });
        while (sent.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
            QCoreApplication::processEvents();
        EXPECT_TRUE(sent.get());
        QTRY_VERIFY_WITH_TIMEOUT(handled.count() == 1, 5000);
    }
    // Puts a script in the place of the import program: an installation in
    // `inst` whose plugins folder holds it, named in the settings.
    static void InstallImporter(const QTemporaryDir& inst, const char* script) {
        QDir(inst.path()).mkpath("plugins");
        QFile file(inst.filePath("plugins/mevix-vrml-import"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(script);
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QSettings().setValue("Settings/InstPath", inst.path());
    }
    QTemporaryDir dir;
    TagPool pool;
    Model model{pool};
    ParserContext parser{pool};
    RenderState render{pool};
};

// The names and bytes of every file in a folder.
QMap<QString, QByteArray> Listing(const QString& folder) {
    QMap<QString, QByteArray> out;
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                         QDir::System | QDir::NoDotAndDotDot)) {
        QFile file(f.filePath());
        out[f.fileName()] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("?");
    }
    return out;
}

// This window's results left in the private import folder.
QStringList Results(const MainWindow& w) {
    return QDir(ImportResultFolder(nullptr))
        .entryList({QFileInfo(w.exchangeServerName()).fileName() + "-*"}, QDir::Files);
}

TEST_F(VrmlExchangeTest, AChosenVrmlFileIsConvertedPrivatelyAndOpenedAsItself) {
    MainWindow w(model, parser, render);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(QSettings().value("Processes/Mevix").toString(), w.exchangeServerName());

    const QString wrl = Copy(kVrml + "nested.wrl", "a.b.wrl");
    // A model of the same name beside it, which opening must not replace.
    Copy(kSample, "a.b.mevix");
    const auto before = Listing(dir.path());
    w.importChosen(wrl);
    EXPECT_EQ(QSettings().value("Processes/ImpFile").toString(), QFileInfo(wrl).absoluteFilePath());
    EXPECT_TRUE(w.importExchange().pending());
    QTRY_VERIFY_WITH_TIMEOUT(!w.importExchange().pending(), 20000);
    EXPECT_EQ(Listing(dir.path()), before);
    EXPECT_EQ(w.documentTitle(), "a.b");
    EXPECT_EQ(w.windowTitle(), "a.b - Mevix");
    EXPECT_EQ(model.trianglesAtStart, 2u);
    EXPECT_EQ(w.phases().phase, ReductionPhase::kLoaded);
    // The document is the file chosen; the converted one is gone.
    EXPECT_EQ(w.documentPath(), QFileInfo(wrl).absoluteFilePath());
    EXPECT_EQ(w.recentFiles(), QStringList{QFileInfo(wrl).absoluteFilePath()});
    EXPECT_EQ(Results(w), QStringList());
}

// The private import folder is checked before anything is written into it:
// one that others may use fails the import with the reason.
TEST_F(VrmlExchangeTest, AnImportFolderOthersMayUseIsRefused) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString open = tmp.path() + QString("/mevix-%1").arg(getuid());
    ASSERT_TRUE(QDir().mkpath(open));
    ASSERT_EQ(::chmod(qPrintable(open), 0777), 0);
    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", tmp.path().toLocal8Bit());

    MainWindow w(model, parser, render);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QString shown;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->close();
        }
    });
    closer.start(50);
    const QString wrl = Copy(kVrml + "nested.wrl", "n.wrl");
    w.importChosen(wrl);
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 20000);
    qputenv("TMPDIR", saved);
    if (saved.isEmpty()) qunsetenv("TMPDIR");
    EXPECT_EQ(shown, "Cannot import " + QFileInfo(wrl).absoluteFilePath() + ": the import folder " +
                         open + " is not private: others may use it (its mode is not 0700).");
    EXPECT_EQ(QDir(open).entryList(QDir::Files), QStringList());
    EXPECT_EQ(w.phases().phase, ReductionPhase::kEmpty);
}

// A window that cannot listen for its imports says so, and leaves no name
// for the import programs: not even the one an earlier window left there.
TEST_F(VrmlExchangeTest, AWindowThatCannotListenSaysSoAndKeepsNoName) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString open = tmp.path() + QString("/mevix-%1").arg(getuid());
    ASSERT_TRUE(QDir().mkpath(open));
    ASSERT_EQ(::chmod(qPrintable(open), 0777), 0);
    const QByteArray savedTmp = qgetenv("TMPDIR"), savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", tmp.path().toLocal8Bit());
    qunsetenv("XDG_RUNTIME_DIR");
    QSettings().setValue("Processes/Mevix", "/tmp/mevix-of-an-old-window");

    MainWindow w(model, parser, render);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QString shown = w.statusBar()->currentMessage();
    qputenv("TMPDIR", savedTmp);
    if (savedTmp.isEmpty()) qunsetenv("TMPDIR");
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    if (savedRuntime.isEmpty()) qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_TRUE(shown.contains("cannot listen")) << qPrintable(shown);
    EXPECT_TRUE(shown.contains(open + " is not private")) << qPrintable(shown);
    EXPECT_FALSE(QSettings().contains("Processes/Mevix"));
    EXPECT_TRUE(w.exchangeServerName().isEmpty());
}

TEST_F(VrmlExchangeTest, ASecondChoiceBeforeTheFirstAnswerIsTheOneOpened) {
    MainWindow w(model, parser, render);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    auto* server = w.findChild<NotificationServer*>();
    ASSERT_NE(server, nullptr);
    QSignalSpy answers(server, &NotificationServer::notified);
    w.importChosen(Copy(kVrml + "nested.wrl", "first.wrl"));
    w.importChosen(Copy(kVrml + "textured.wrl", "second.wrl"));
    QTRY_VERIFY_WITH_TIMEOUT(!w.importExchange().pending(), 20000);
    EXPECT_EQ(w.documentTitle(), "second");
    EXPECT_EQ(model.trianglesAtStart, 12u);
    // The first program's answer, whenever it comes, changes nothing and
    // shows no error.
    QTRY_VERIFY_WITH_TIMEOUT(answers.count() == 2, 20000);
    EXPECT_EQ(w.documentTitle(), "second");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(VrmlExchangeTest, OnlyTheAwaitedPrivateFileWithDataWordZeroIsOpened) {
    // An import program that converts nothing and says nothing: the test
    // puts the result in place and sends the notifications itself.
    QTemporaryDir inst;
    InstallImporter(inst, "#!/bin/sh\nexit 0\n");

    MainWindow w(model, parser, render);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QString wrl = Copy(kVrml + "crease.wrl", "c.wrl");
    const QString converted =
        ImportExchange::resultPath(ImportResultFolder(nullptr), w.exchangeServerName(), "c.wrl");
    QFile::remove(converted);
    ASSERT_TRUE(QFile::copy(kSample, converted));
    // The same model where the user keeps files: a notification may not
    // name it, nor anything else but the awaited file.
    const QString beside = Copy(kSample, "c.mevix");
    w.importChosen(wrl);

    Notify(w, 1, converted);
    EXPECT_TRUE(w.importExchange().pending());
    EXPECT_EQ(w.phases().phase, ReductionPhase::kEmpty);
    for (const QString& other : {beside, dir.filePath("other.mevix"),
                                 QFileInfo(converted).absolutePath() + "/../" +
                                     QFileInfo(QFileInfo(converted).absolutePath()).fileName() +
                                     "/" + QFileInfo(converted).fileName()}) {
        Notify(w, 0, other);
        EXPECT_TRUE(w.importExchange().pending()) << other.toStdString();
        EXPECT_EQ(w.phases().phase, ReductionPhase::kEmpty) << other.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(beside));

    Notify(w, 0, converted);
    QTRY_VERIFY_WITH_TIMEOUT(!w.importExchange().pending(), 5000);
    EXPECT_EQ(w.documentTitle(), "c");
    EXPECT_EQ(w.documentPath(), QFileInfo(wrl).absoluteFilePath());
    EXPECT_EQ(model.trianglesAtStart, 288u);
    EXPECT_FALSE(QFileInfo::exists(converted));
    EXPECT_TRUE(QFileInfo::exists(beside));
    // Nothing is pending any more: a further notification is ignored.
    ASSERT_TRUE(QFile::copy(kSample, converted));
    model.trianglesAtStart = 7;
    Notify(w, 0, converted);
    EXPECT_EQ(model.trianglesAtStart, 7u);
    QFile::remove(converted);
}

TEST_F(VrmlExchangeTest, AnImportThatFailsIsToldWithTheFileAndTheReason) {
    MainWindow w(model, parser, render);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QString wrl = Copy(MEVIX_TEST_DATA_DIR "/cli/vrml1.wrl", "old.wrl");
    // The box runs its own loop: a timer looks for it and closes it.
    QString shown;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->close();
        }
    });
    closer.start(50);
    w.importChosen(wrl);
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 20000);
    EXPECT_EQ(shown.toStdString(), "Cannot import " +
                                       QFileInfo(wrl).absoluteFilePath().toStdString() +
                                       ": it is not a VRML 2.0 file (only VRML 2.0 is read).");
    EXPECT_FALSE(w.importExchange().pending());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"old.wrl"});
    EXPECT_EQ(Results(w), QStringList());
}

// Opened directly (drop, recent file, command line) a VRML file goes through
// the import program into a private file and opens with its geometry; an
// import that takes long can be cancelled from the dialog that appears.
TEST_F(VrmlExchangeTest, ADirectlyOpenedVrmlFileOpensAndASlowImportCanBeCancelled) {
    {
        MainWindow w(model, parser, render);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        const QString wrl = Copy(kVrml + "textured.wrl", "crate.wrl");
        ASSERT_TRUE(w.openModel(wrl));
        EXPECT_EQ(w.documentTitle(), "crate");
        EXPECT_EQ(model.trianglesAtStart, 12u);
        // Nothing is left beside the file: the result was private.
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("crate.mevix")));
    }

    QTemporaryDir inst;
    InstallImporter(inst, "#!/bin/sh\nexec sleep 60\n");

    MainWindow w(model, parser, render);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QString progress, error;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            error = box->text();
            box->close();
        } else if (auto* dialog = qobject_cast<QProgressDialog*>(modal)) {
            progress = dialog->labelText();
            dialog->cancel();
        }
    });
    answer.start(50);
    const QString wrl = Copy(kVrml + "crease.wrl", "slow.wrl");
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(w.openModel(wrl));
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_EQ(progress, "Importing slow.wrl...");
    QTRY_VERIFY_WITH_TIMEOUT(!error.isEmpty(), 5000);
    EXPECT_EQ(error, "Cannot import " + wrl + ": cancelled.");
    EXPECT_EQ(w.phases().phase, ReductionPhase::kEmpty);
}

// Save As: a name typed without extension is saved in the native format,
// as the help says, and opens back with the model's triangles.
TEST_F(VrmlExchangeTest, SaveAsProposesMevixAndTheSavedFileOpensBack) {
    MainWindow w(model, parser, render);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(w.openModel(kSample));
    QString title, suffix;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            title = dialog->windowTitle();
            suffix = dialog->defaultSuffix();
            dialog->selectFile(dir.filePath("saved"));
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        }
    });
    answer.start(50);
    w.action(MainWindow::kSaveAs)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(dir.filePath("saved.mevix")), 10000);
    answer.stop();
    EXPECT_EQ(title, "Save As");
    EXPECT_EQ(suffix, "mevix");
    ASSERT_TRUE(w.openModel(dir.filePath("saved.mevix")));
    EXPECT_EQ(model.trianglesAtStart, 288u);
}

}  // namespace
}  // namespace mevix::test
