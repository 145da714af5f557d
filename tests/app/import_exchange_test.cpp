// The import exchange without a window: the notification on the wire, and
// what the window does with one.
#include <gtest/gtest.h>

#include <QDir>

#include "app/core/import_exchange.h"

namespace mevix::test {
namespace {

TEST(ImportExchangeTest, NotificationsAreActedOnOnlyWhenTheyAreForTheWindow) {
    const QString folder = QDir::tempPath() + "/models";
    struct Case {
        const char* what;
        const char* chosen;  // null: nothing was started
        quint32 word;
        QString converted;
        bool batch;
        const char* opened;  // null: ignored
        bool pendingAfter;
    } cases[] = {
        {"nothing pending", nullptr, 0, "", false, nullptr, false},
        {"the awaited answer", "a.b.wrl", 0, folder + "/a.b.mevix", false, "a.b.mevix", false},
        {"a name without a dot", "model", 0, "", false, "model.mevix", false},
        {"a plug-in that names no file", "m.wrl", 0, "", false, "m.mevix", false},
        {"data word not 0", "m.wrl", 1, folder + "/m.mevix", false, nullptr, true},
        {"an answer to an older choice", "m.wrl", 0, folder + "/old.mevix", false, nullptr, true},
        {"batch: the data word is not read", "m.WRL", 7, "", true, "m.mevix", false},
        {"batch without a pending import", nullptr, 0, "", true, ".mevix", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImportExchange exchange;
        if (c.chosen) exchange.begin(c.chosen);
        const QString opened = exchange.receive(c.word, c.converted, c.batch, folder);
        EXPECT_EQ(opened.toStdString(), c.opened ? c.opened : "");
        EXPECT_EQ(exchange.pending(), c.pendingAfter);
    }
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
