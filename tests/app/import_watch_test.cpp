// An import program the window starts and does not wait for: how each way
// it can end is told, and one still running goes with the window.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "app/core/import_watch.h"

namespace mevix {
namespace {

class ImportWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
        ASSERT_TRUE(dir.isValid());
    }
    // A script in the place of the import program.
    QString Program(const char* name, const char* script) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(script);
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    // Runs the event loop until the program was reported or a while passed.
    static void WaitFor(const std::optional<QString>& reason, int ms = 10000) {
        QElapsedTimer clock;
        clock.start();
        while (!reason && clock.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    int argc = 1;
    char name[16] = "mevix_tests";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
    QTemporaryDir dir;
};

TEST_F(ImportWatchTest, EachEndIsToldAsTheUserShouldHearIt) {
    const struct {
        const char* name;
        const char* script;  // null: no program there
        const char* reason;  // null: nothing is told
    } cases[] = {
        // The program's own last line, without its name, the file and the
        // full stop; lines written after it by others do not count.
        {"mevix-vrml-import",
         "#!/bin/sh\necho 'mevix-vrml-import: /m/a.wrl: it is not a VRML 2.0 file.' >&2\n"
         "echo 'a library talking' >&2\nexit 1\n",
         "it is not a VRML 2.0 file"},
        {"silent", "#!/bin/sh\nexit 3\n", "the import program stopped unexpectedly"},
        {"killed", "#!/bin/sh\necho 'killed: about to go' >&2\nkill -9 $$\n",
         "the import program stopped unexpectedly"},
        {"fine", "#!/bin/sh\necho 'fine: warning: a note' >&2\nexit 0\n", nullptr},
        {"missing", nullptr, "the import program %1 cannot start"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString program = c.script ? Program(c.name, c.script) : dir.filePath(c.name);
        QObject context;
        std::optional<QString> told;
        int calls = 0;
        StartWatchedImport(&context, program, {"-c"}, dir.path(), "/m/a.wrl",
                           [&](const QString& reason) {
                               told = reason;
                               ++calls;
                           });
        WaitFor(told, c.reason ? 10000 : 1000);
        if (!c.reason) {
            EXPECT_FALSE(told.has_value()) << told->toStdString();
            continue;
        }
        ASSERT_TRUE(told.has_value());
        EXPECT_EQ(*told, QString(c.reason).replace("%1", program));
        // Told once, however long the loop runs after.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
        EXPECT_EQ(calls, 1);
    }
}

// The program runs in the folder it was given, and one still running when
// its window goes is ended with it, without a word.
TEST_F(ImportWatchTest, TheProgramRunsWhereToldAndEndsWithItsWindow) {
    const QString pidFile = dir.filePath("pid");
    const QString program =
        Program("slow", QString("#!/bin/sh\npwd > where\necho $$ > '%1'\nexec sleep 60\n")
                            .arg(pidFile)
                            .toLocal8Bit()
                            .constData());
    bool told = false;
    qint64 pid = 0;
    {
        QObject context;
        StartWatchedImport(&context, program, {}, dir.path(), "/m/a.wrl",
                           [&](const QString&) { told = true; });
        QElapsedTimer clock;
        clock.start();
        while (pid == 0 && clock.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QFile f(pidFile);
            if (f.open(QIODevice::ReadOnly)) pid = f.readAll().trimmed().toLongLong();
        }
        ASSERT_GT(pid, 0);
        ASSERT_EQ(kill(pid_t(pid), 0), 0) << "the program runs";
    }
    EXPECT_NE(kill(pid_t(pid), 0), 0) << "the program ended with its window";
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_FALSE(told);
    QFile where(dir.filePath("where"));
    ASSERT_TRUE(where.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLocal8Bit(where.readAll().trimmed()), dir.path());
}

}  // namespace
}  // namespace mevix
