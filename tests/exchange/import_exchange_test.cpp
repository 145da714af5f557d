// The import exchange without a window: the notification on the wire, and
// what the window does with one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "exchange/import_exchange.h"
#include "engine/io/import/run_import.h"

namespace mevix::test {
namespace {

TEST(ImportExchangeTest, NotificationsAreActedOnOnlyWhenTheyAreForTheWindow) {
    // The window's private import folder, the socket it listens on, and the
    // folder the user chose the model in.
    const QString folder = "/tmp/mevix-1000", window = "/run/user/1000/mevix-42";
    const QString models = QDir::tempPath() + "/models";
    struct Case {
        const char* what;
        const char* chosen;  // null: nothing was started
        quint32 word;
        QString converted;
        bool batch;
        QString opened;  // empty: ignored
        bool pendingAfter;
    } cases[] = {
        {"nothing pending", nullptr, 0, "", false, "", false},
        {"the awaited answer", "a.b.wrl", 0, folder + "/mevix-42-a.b.mevix", false,
         folder + "/mevix-42-a.b.mevix", false},
        {"a name without a dot", "model", 0, folder + "/mevix-42-model.mevix", false,
         folder + "/mevix-42-model.mevix", false},
        {"a plug-in that names no file", "m.wrl", 0, "", false, "", true},
        {"the result beside the chosen file", "m.wrl", 0, models + "/m.mevix", false, "", true},
        {"another window's result", "m.wrl", 0, folder + "/mevix-7-m.mevix", false, "", true},
        {"a path that only leads there", "m.wrl", 0, folder + "/../mevix-1000/mevix-42-m.mevix",
         false, "", true},
        {"data word not 0", "m.wrl", 1, folder + "/mevix-42-m.mevix", false, "", true},
        {"an answer to an older choice", "m.wrl", 0, folder + "/mevix-42-old.mevix", false, "",
         true},
        {"batch: the data word is not read", "m.WRL", 7, folder + "/mevix-42-m.mevix", true,
         folder + "/mevix-42-m.mevix", false},
        {"batch: still only the awaited file", "m.wrl", 0, models + "/m.mevix", true, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImportExchange exchange;
        if (c.chosen) exchange.begin(models + "/" + c.chosen);
        const QString opened = exchange.receive(c.word, c.converted, c.batch, folder, window);
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(exchange.pending(), c.pendingAfter);
        if (c.chosen) {
            EXPECT_EQ(exchange.source(), models + "/" + c.chosen);
        }
    }
}

// The user's import folder lies in a temporary folder others may write to:
// it is made private when missing, and one that someone else could have
// made or may read is refused with the reason, never used.
TEST(ImportExchangeTest, TheImportFolderIsMadePrivateAndAnOpenOneIsRefused) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", tmp.path().toLocal8Bit());
    const QString mine = tmp.path() + QString("/mevix-%1").arg(getuid());
    struct Case {
        const char* what;
        void (*prepare)(const QString& mine, const QString& tmp);
        const char* refusal;  // null: the folder is used
    } cases[] = {
        {"missing: made", [](const QString&, const QString&) {}, nullptr},
        {"already ours", [](const QString& f, const QString&) { ::mkdir(qPrintable(f), 0700); },
         nullptr},
        {"open to others",
         [](const QString& f, const QString&) {
             ::mkdir(qPrintable(f), 0700);
             ::chmod(qPrintable(f), 0755);
         },
         "others may use it (its mode is not 0700)"},
        {"a link to a private folder",
         [](const QString& f, const QString& t) {
             ::mkdir(qPrintable(t + "/elsewhere"), 0700);
             ::symlink(qPrintable(t + "/elsewhere"), qPrintable(f));
         },
         "it is a symbolic link"},
        {"a file", [](const QString& f, const QString&) { QFile(f).open(QIODevice::WriteOnly); },
         "it is not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(mine);
        QDir(mine).removeRecursively();
        QDir(tmp.path() + "/elsewhere").removeRecursively();
        c.prepare(mine, tmp.path());
        QString why;
        const QString folder = ImportResultFolder(&why);
        if (!c.refusal) {
            EXPECT_EQ(folder, mine);
            struct stat st;
            ASSERT_EQ(::lstat(qPrintable(mine), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, 0700u);
        } else {
            EXPECT_TRUE(folder.isEmpty());
            EXPECT_EQ(why, "the import folder " + mine + " is not private: " + c.refusal);
        }
    }
    qputenv("TMPDIR", saved);
    if (saved.isEmpty()) qunsetenv("TMPDIR");
}

// The environment variables a test changes, put back as they were.
class SavedEnvironment {
public:
    explicit SavedEnvironment(std::initializer_list<const char*> names) {
        for (const char* name : names)
            saved_.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
    }
    ~SavedEnvironment() {
        for (const Saved& s : saved_) s.set ? qputenv(s.name, s.value) : qunsetenv(s.name);
    }

private:
    struct Saved {
        const char* name;
        QByteArray value;
        bool set;
    };
    std::vector<Saved> saved_;
};

// The window's socket is made where only the user can reach it: a session
// folder that is not the user's alone is passed over for the private folder
// in the temporary folder, and when that cannot be used either, nothing
// listens, the user is told, and no name (not even an old one) is left for
// the import programs.
TEST(ImportExchangeTest, TheWindowListensOnlyInAFolderOfTheUsersAlone) {
    std::unique_ptr<QCoreApplication> app;
    int argc = 1;
    char name[] = "mevix_tests";
    char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
    SavedEnvironment saved{"TMPDIR", "XDG_RUNTIME_DIR"};
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    qputenv("TMPDIR", tmp.path().toLocal8Bit());
    const QString mine = tmp.path() + QString("/mevix-%1").arg(getuid());
    const QString session = tmp.path() + "/session";
    const QString socketName = QString("/mevix-%1").arg(QCoreApplication::applicationPid());
    struct Case {
        const char* what;
        const char* runtime;  // XDG_RUNTIME_DIR under tmp; null: unset
        mode_t runtimeMode;
        mode_t mineMode;     // 0: the private folder is not there beforehand
        bool nameTaken;      // a folder that cannot be removed holds the socket's name
        const char* folder;  // where it listens, under tmp; null: it does not
        const char* refusal;
    } cases[] = {
        {"no session folder", nullptr, 0, 0, false, "mine", nullptr},
        {"the session folder", "session", 0700, 0, false, "session", nullptr},
        {"a session folder open to all", "session", 0777, 0, false, "mine", nullptr},
        {"no session folder and an open private one", nullptr, 0, 0755, false, nullptr,
         "is not private: others may use it"},
        {"the socket's name is taken", "session", 0700, 0, true, nullptr, "session/mevix-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(mine).removeRecursively();
        QDir(session).removeRecursively();
        if (c.runtime) {
            ASSERT_EQ(::mkdir(qPrintable(session), 0700), 0);
            ASSERT_EQ(::chmod(qPrintable(session), c.runtimeMode), 0);
            qputenv("XDG_RUNTIME_DIR", session.toLocal8Bit());
        } else {
            qunsetenv("XDG_RUNTIME_DIR");
        }
        if (c.mineMode) {
            ASSERT_EQ(::mkdir(qPrintable(mine), 0700), 0);
            ASSERT_EQ(::chmod(qPrintable(mine), c.mineMode), 0);
        }
        if (c.nameTaken) {
            ASSERT_TRUE(QDir().mkpath(session + socketName + "/inside"));
        }
        QSettings settings(tmp.path() + "/settings.ini", QSettings::IniFormat);
        settings.setValue("Processes/Mevix", "/tmp/an-old-window");
        NotificationServer server;
        const QString problem = PublishServerName(server, settings);
        if (c.folder) {
            const QString expected =
                (std::strcmp(c.folder, "mine") == 0 ? mine : session) + socketName;
            EXPECT_TRUE(problem.isEmpty()) << qPrintable(problem);
            EXPECT_EQ(server.serverName(), expected);
            EXPECT_EQ(settings.value("Processes/Mevix").toString(), expected);
            struct stat st;
            ASSERT_EQ(::lstat(qPrintable(expected), &st), 0);
            EXPECT_TRUE(S_ISSOCK(st.st_mode));
        } else {
            EXPECT_TRUE(problem.contains(c.refusal)) << qPrintable(problem);
            EXPECT_FALSE(settings.contains("Processes/Mevix"));
            EXPECT_TRUE(server.serverName().isEmpty());
        }
    }
}

// The credentials of the socket's other end decide: a peer of this user is
// accepted, any other user refused with the reason.
TEST(ImportExchangeTest, APeerIsAcceptedOnlyAsTheUser) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    QString why;
    EXPECT_TRUE(PeerIsUser(ends[0], getuid(), &why)) << qPrintable(why);
    const uid_t other = getuid() == 0 ? 1000 : 0;
    EXPECT_FALSE(PeerIsUser(ends[0], other, &why));
    EXPECT_EQ(why, QString("it belongs to another user (uid %1)").arg(getuid()));
    // A descriptor that is no socket says why too.
    const int notSocket = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    why.clear();
    EXPECT_FALSE(PeerIsUser(notSocket, getuid(), &why));
    EXPECT_FALSE(why.isEmpty());
    ::close(notSocket);
    ::close(ends[0]);
    ::close(ends[1]);
}

// An import program started from the Open dialog tells only the user's own
// window: a socket someone else holds under the stored name (another user
// who made it first) is refused with the reason, and the program fails.
// Needs a second user, which only the superuser can become.
TEST(ImportExchangeTest, TheImportProgramRefusesASocketOfAnotherUser) {
    if (getuid() != 0) GTEST_SKIP() << "a second user needs the superuser";
    SavedEnvironment saved{"XDG_CONFIG_HOME", "TMPDIR"};
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString shared = tmp.path() + "/shared";
    ASSERT_EQ(::mkdir(qPrintable(shared), 0777), 0);
    ASSERT_EQ(::chmod(qPrintable(shared), 0777), 0);
    ASSERT_EQ(::chmod(qPrintable(tmp.path()), 0755), 0);
    const QByteArray name = (shared + "/mevix-window").toLocal8Bit();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    sockaddr_un at{};
    at.sun_family = AF_UNIX;
    std::snprintf(at.sun_path, sizeof at.sun_path, "%s", name.constData());
    const pid_t other = ::fork();
    if (other == 0) {
        // Another user listens under the name: nobody, as the system has it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0 ||
            ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(fd, 4) != 0)
            _exit(1);
        if (::write(ready[1], "x", 1) != 1) _exit(1);
        for (;;) ::pause();
    }
    ASSERT_GT(other, 0);
    ::close(ready[1]);
    char mark = 0;
    const bool listening = ::read(ready[0], &mark, 1) == 1;
    ::close(ready[0]);

    QString why;
    const bool sent =
        listening && SendNotification(QString::fromLocal8Bit(name), 0, "/tmp/x.mevix", 5000, &why);

    // The program itself, as the Open dialog starts it.
    const QString config = tmp.path() + "/config";
    {
        QSettings settings(config + "/Mevix/Mevix.conf", QSettings::IniFormat);
        settings.setValue("Processes/ImpFile", QString(MEVIX_TEST_DATA_DIR) + "/vrml/colours.wrl");
        settings.setValue("Processes/Mevix", QString::fromLocal8Bit(name));
    }
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    qputenv("TMPDIR", tmp.path().toLocal8Bit());
    char program[4096];
    const bool found = FindImportProgram("mevix-vrml-import", program, sizeof program);
    const QString errors = tmp.path() + "/errors";
    const int status =
        std::system((std::string("'") + program + "' -c 2>'" + errors.toStdString() + "'").c_str());
    QFile errorFile(errors);
    errorFile.open(QIODevice::ReadOnly);
    const QString said = QString::fromLocal8Bit(errorFile.readAll());

    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
    ASSERT_TRUE(listening);
    EXPECT_FALSE(sent);
    EXPECT_EQ(why, QString::fromLocal8Bit(name) + ": it belongs to another user (uid 65534)");
    ASSERT_TRUE(found) << program;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_TRUE(said.contains("it belongs to another user")) << qPrintable(said);
    // The result nobody will open is not left behind.
    EXPECT_TRUE(QDir(tmp.path() + QString("/mevix-%1").arg(getuid()))
                    .entryList(QDir::Files | QDir::Hidden)
                    .isEmpty());
}

TEST(ImportExchangeTest, NotificationsComeOffTheWireWholeAndOneAtATime) {
    QByteArray wire = EncodeNotification(0, "/tmp/ä b.mevix") + EncodeNotification(5, "");
    quint32 word = 99;
    QString path;
    bool bad = false;
    // Byte by byte nothing is taken until the first is whole.
    QByteArray partial = wire.left(9);
    EXPECT_FALSE(DecodeNotification(partial, &word, &path, &bad));
    EXPECT_EQ(partial.size(), 9);
    ASSERT_TRUE(DecodeNotification(wire, &word, &path, &bad));
    EXPECT_EQ(word, 0u);
    EXPECT_EQ(path, "/tmp/ä b.mevix");
    ASSERT_TRUE(DecodeNotification(wire, &word, &path, &bad));
    EXPECT_EQ(word, 5u);
    EXPECT_TRUE(path.isEmpty());
    EXPECT_TRUE(wire.isEmpty());
    // A length no notification has marks the stream as garbage.
    QByteArray garbage("\0\0\0\0\xff\xff\xff\x7f", 8);
    EXPECT_FALSE(DecodeNotification(garbage, &word, &path, &bad));
    EXPECT_TRUE(bad);
}

}  // namespace
}  // namespace mevix::test
