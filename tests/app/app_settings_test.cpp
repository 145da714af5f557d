// The stored settings under the sections and keys earlier versions wrote:
// what a user's settings file holds is read, and what is written can be
// read by an earlier version.
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <functional>

#include "app/core/app_settings.h"

namespace mevix {
namespace {

// Checks AppSettings against plain QSettings on an INI file in a temporary folder, once in each
// direction. The first test writes raw keys with QSettings and reads them through the AppSettings
// getters; the second calls the setters and looks up the raw keys. Both are driven by tables, so a
// key name is spelled out here and a renamed key fails the test. In each direction the writing
// object is destroyed before the reader opens the file.
struct Key {
    const char* name;
    // Both the value written and the value expected back, so the getter must restore the type as
    // well as the content.
    QVariant stored;
    // Returns a QVariant so that getters of strings, lists, numbers and rectangles fit in one
    // table.
    std::function<QVariant(const AppSettings&)> read;
};

TEST(AppSettingsTest, ReadsTheKeysAUserFileHolds) {
    QTemporaryDir tmp;
    const QString file = tmp.path() + "/settings.ini";
    const Key keys[] = {
        {"Settings/ModelsPath", "/m/models", [](const AppSettings& s) { return s.modelsFolder(); }},
        {"Settings/InstPath", "/opt/mevix", [](const AppSettings& s) { return s.installFolder(); }},
        {"Settings/SavePath", "/m/saved", [](const AppSettings& s) { return s.saveFolder(); }},
        {"Recent File List/Files", QStringList{"/a.obj", "/b.mevix"},
         [](const AppSettings& s) { return s.recentFiles(); }},
        {"Layout/Size", 2, [](const AppSettings& s) { return s.layoutSize(); }},
        {"Layout/Rect", QRect(10, 20, 300, 400),
         [](const AppSettings& s) { return s.layoutRect(); }},
        {"Batch/InputFolder", "/in", [](const AppSettings& s) { return s.batchInputFolder(); }},
        {"Batch/OutputFolder", "/out", [](const AppSettings& s) { return s.batchOutputFolder(); }},
        {"Batch/Remove", 35,
         [](const AppSettings& s) {
             bool ok = false;
             const int share = s.batchRemovePercent(&ok);
             // A failed read gives an invalid QVariant, which cannot equal the stored 35, whatever
             // number came back with it.
             return ok ? QVariant(share) : QVariant();
         }},
        {"Batch/Joining", 2, [](const AppSettings& s) { return s.batchJoining(0); }},
    };
    {
        // The block ends this QSettings, whose destructor writes pending changes to the file.
        QSettings old(file, QSettings::IniFormat);
        for (const Key& k : keys) old.setValue(k.name, k.stored);
    }
    const AppSettings settings(file);
    for (const Key& k : keys) EXPECT_EQ(k.read(settings), k.stored) << k.name;

    // Keys never written read as nothing (or the default asked for).
    const AppSettings empty(tmp.path() + "/none.ini");
    // Starts as true, so the check below passes only if the call itself clears it.
    bool ok = true;
    empty.batchRemovePercent(&ok);
    EXPECT_FALSE(ok);
    // Asks for 1 rather than 0, so a getter that ignored its default and returned zero would fail.
    EXPECT_EQ(empty.batchJoining(1), 1);
    EXPECT_EQ(empty.layoutSize(), 0);
    EXPECT_TRUE(empty.modelsFolder().isEmpty());
}

TEST(AppSettingsTest, WritesUnderTheKeysEarlierVersionsRead) {
    QTemporaryDir tmp;
    const QString file = tmp.path() + "/settings.ini";
    {
        AppSettings s(file);
        s.setModelsFolder("/m/models");
        s.setSaveFolder("/m/saved");
        s.setRecentFiles({"/a.obj"});
        s.setLayout(0, QRect(1, 2, 3, 4));
        s.setBatch("/in", "/out", 40, 1);
        s.setImportFile("/m/a.wrl");
        s.setSavedDocument("/m/a.mevix");
    }
    const struct {
        const char* name;
        QVariant expected;
    } keys[] = {
        {"Settings/ModelsPath", "/m/models"},
        {"Settings/SavePath", "/m/saved"},
        {"Recent File List/Files", QStringList{"/a.obj"}},
        {"Layout/Size", 0},
        {"Layout/Rect", QRect(1, 2, 3, 4)},
        {"Batch/InputFolder", "/in"},
        {"Batch/OutputFolder", "/out"},
        {"Batch/Remove", 40},
        {"Batch/Joining", 1},
        {"Processes/ImpFile", "/m/a.wrl"},
        {"Processes/pathName", "/m/a.mevix"},
    };
    QSettings old(file, QSettings::IniFormat);
    for (const auto& k : keys) {
        // Presence is checked first because a missing key converts to 0, which is just what
        // Layout/Size expects.
        ASSERT_TRUE(old.contains(k.name)) << k.name;
        // INI values come back as text: compared the way the reader takes them.
        const QVariant got = old.value(k.name);
        if (k.expected.typeId() == QMetaType::Int)
            EXPECT_EQ(got.toInt(), k.expected.toInt()) << k.name;
        else if (k.expected.typeId() == QMetaType::QRect)
            EXPECT_EQ(got.toRect(), k.expected.toRect()) << k.name;
        else if (k.expected.typeId() == QMetaType::QStringList)
            EXPECT_EQ(got.toStringList(), k.expected.toStringList()) << k.name;
        else
            EXPECT_EQ(got.toString(), k.expected.toString()) << k.name;
    }

    // An invalid geometry is not stored: the last good one stays.
    AppSettings(file).setLayout(2, QRect());
    QSettings after(file, QSettings::IniFormat);
    // The size moves from 0 to 2 although the rectangle in the same call was refused: the two are
    // stored independently.
    EXPECT_EQ(after.value("Layout/Size").toInt(), 2);
    EXPECT_EQ(after.value("Layout/Rect").toRect(), QRect(1, 2, 3, 4));
}

}  // namespace
}  // namespace mevix
