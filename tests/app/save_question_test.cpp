// What Save As asks before writing over a file: the file the model came
// from is recognised under any of its names and gets its own question,
// naming what is lost.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/core/save_question.h"

namespace mevix::test {
namespace {

TEST(SaveQuestionTest, TheOriginalIsKnownUnderEveryName) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString original = dir.filePath("scan.obj");
    // Both files hold the same bytes, so the plain replace question expected for other.obj shows
    // that equal contents do not make a file the original.
    for (const char* name : {"scan.obj", "other.obj"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("v 0 0 0\n");
    }
    // The folder must exist for the spelling sub/../scan.obj: the system walks through sub before
    // it goes back up, so without it the path would lead nowhere.
    QDir(dir.path()).mkpath("sub");
    ASSERT_TRUE(QFile::link(original, dir.filePath("link.obj")));
    // A hard link has no path leading back to scan.obj, so comparing resolved paths would miss it;
    // only the identity of the file itself tells.
    ASSERT_EQ(link(QFile::encodeName(original).constData(),
                   QFile::encodeName(dir.filePath("hard.obj")).constData()),
              0);
    // A target where nothing exists asks nothing. The SCAN.obj row holds only on a file system
    // that tells letter case apart.
    const struct {
        const char* what;
        QString target;
        SaveQuestion::Kind kind;
    } cases[] = {
        {"the same path", original, SaveQuestion::kOriginal},
        {"a symbolic link to it", dir.filePath("link.obj"), SaveQuestion::kOriginal},
        {"a hard link to it", dir.filePath("hard.obj"), SaveQuestion::kOriginal},
        {"another spelling", dir.path() + "/sub/../scan.obj", SaveQuestion::kOriginal},
        {"a dot in the path", dir.path() + "/./scan.obj", SaveQuestion::kOriginal},
        {"another existing file", dir.filePath("other.obj"), SaveQuestion::kReplace},
        {"another letter case is another file", dir.filePath("SCAN.obj"), SaveQuestion::kNone},
        {"a new file", dir.filePath("new.obj"), SaveQuestion::kNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SaveQuestion q = QuestionBeforeSaving(c.target, original, 69451, 17362);
        EXPECT_EQ(q.kind, c.kind);
        EXPECT_EQ(q.text.isEmpty(), c.kind == SaveQuestion::kNone);
    }
    // Without a document (nothing loaded from a file) nothing is original.
    EXPECT_EQ(QuestionBeforeSaving(original, QString(), 1, 1).kind, SaveQuestion::kReplace);
}

// The file is left empty, so the counts in the text can come only from the arguments: the third is
// the original model's, the fourth that of the level shown.
TEST(SaveQuestionTest, TheQuestionNamesTheFileAndTheCounts) {
    QTemporaryDir dir;
    const QString original = dir.filePath("scan.obj");
    QFile f(original);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const SaveQuestion q = QuestionBeforeSaving(original, original, 69451, 17362);
    ASSERT_EQ(q.kind, SaveQuestion::kOriginal);
    for (const QString& part :
         {original, QString("original model (69,451 triangles)"),
          QString("level shown (17,362 triangles)"), QString("triangles will be lost")})
        EXPECT_TRUE(q.text.contains(part)) << q.text.toStdString() << "\n" << part.toStdString();
    // The closing bracket in the pattern rules out the plural for a count of one.
    EXPECT_TRUE(QuestionBeforeSaving(original, original, 1, 1).text.contains("(1 triangle)"));
}

}  // namespace
}  // namespace mevix::test
