// The import exchange without a window: the notification on the wire, and
// what the window does with one.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/core/import_exchange.h"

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
        if (c.chosen) EXPECT_EQ(exchange.source(), models + "/" + c.chosen);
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
