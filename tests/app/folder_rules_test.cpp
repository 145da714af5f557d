// The folder chooser's decisions without a window: completion of folder
// names, what a typed folder is when chosen or entered, and the creation
// of a missing one, on a small folder tree of its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/core/folder_rules.h"

// Failures show texts, not their bytes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace mevix::test {
namespace {

std::vector<FolderEntry> Folders(std::initializer_list<const char*> names) {
    std::vector<FolderEntry> entries;
    for (const char* n : names) entries.push_back({n, true});
    return entries;
}

TEST(FolderRulesTest, CompletesOnlyASingleMatchingFolderInTheTypedCaseFirst) {
    struct Case {
        const char* name;
        const char* text;
        qsizetype caret;  // -1: at the end
        std::vector<FolderEntry> entries;
        const char* completed;  // nullptr: no completion
    };
    const std::vector<Case> cases = {
        {"one folder", "/m/Mo", -1, Folders({"MODELS"}), "/m/Models"},
        {"two folders", "/m/Mo", -1, Folders({"Models", "Movies"}), nullptr},
        {"files do not count", "/m/Mo", -1, {{"Models", true}, {"Mole.obj", false}}, "/m/Models"},
        {"only a file", "/m/Mo", -1, {{"Mole.obj", false}}, nullptr},
        {"exact case wins", "/m/Mo", -1, Folders({"Models", "MOVIES"}), "/m/Models"},
        {"no exact case, two in any", "/m/mo", -1, Folders({"Models", "MOVIES"}), nullptr},
        {"two in the exact case", "/m/M", -1, Folders({"Models", "Movies", "maps"}), nullptr},
        {"name in the current folder", "Mo", -1, Folders({"Models"}), "Models"},
        {"caret inside", "/m/Mo", 3, Folders({"Models"}), nullptr},
        {"nothing after the slash", "/m/", -1, Folders({"Models"}), nullptr},
        {"whole name typed", "/m/Models", -1, Folders({"Models"}), nullptr},
        {"dot entries never match", "/m/.", -1, Folders({".", "..", ".cache"}), "/m/.cache"},
        {"no match", "/m/X", -1, Folders({"Models"}), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = c.text;
        const auto done = CompleteFolderName(text, c.caret < 0 ? text.size() : c.caret, c.entries);
        if (!c.completed) {
            EXPECT_FALSE(done) << done->text.toStdString();
            continue;
        }
        ASSERT_TRUE(done);
        EXPECT_EQ(done->text, c.completed);
        // The added letters, and only they, are to be selected.
        EXPECT_EQ(done->selectFrom, text.size());
    }
}

// All-capital names read as words; the last typed letter's case, where it
// differs from the name's, carries over to the whole name.
TEST(FolderRulesTest, AppliesTheCapitalAndLetterCaseRules) {
    struct Case {
        const char* text;
        const char* folder;
        const char* completed;
    };
    const std::vector<Case> cases = {
        {"Mo", "MODELS", "Models"},      // all capitals: first kept, rest lower
        {"MO", "MODELS", "MODELS"},      // upper typed where the word has lower
        {"mo", "MODELS", "models"},      // same letter case at the typed position
        {"mO", "Models", "mODELS"},      // upper typed: the whole name upper
        {"m", "Models", "models"},       // lower typed: the whole name lower
        {"MY", "MY FILES", "MY FILES"},  // white space: the capitals stay
        {"My", "MY FILES", "My files"},  // ... unless the typed letter says otherwise
        {"3", "3D SCANS", "3D SCANS"},   // a digit has no case
        {"v", "V2", "v2"},               // no lower-case letter, no space: "V2"; then lower
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto done =
            CompleteFolderName(c.text, qsizetype(strlen(c.text)), Folders({c.folder}));
        ASSERT_TRUE(done);
        EXPECT_EQ(done->text, c.completed);
    }
}

class FolderTreeTest : public ::testing::Test {
protected:
    // root/MODELS, root/two/{Models,Movies}, root/D:, root/file.obj
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = QDir::cleanPath(dir.path());
        for (const char* f : {"MODELS", "two/Models", "two/Movies", "D:"})
            ASSERT_TRUE(QDir(root).mkpath(f));
        QFile file(At("file.obj"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QString At(const QString& relative) const {
        return relative.isEmpty() ? root : root + '/' + relative;
    }
    // "@" in a text stands for the tree's root.
    QString Expand(const char* s) const { return QString(s).replace('@', root); }

    QTemporaryDir dir;
    QString root;
};

TEST_F(FolderTreeTest, CompletesFromTheFolderOnDisk) {
    struct Case {
        const char* text;
        const char* shown;  // relative to the root
        const char* completed;
    };
    const std::vector<Case> cases = {
        {"@/Mo", "", "@/Models"},
        {"Mo", "", "Models"},    // relative to the shown folder
        {"Mo", "two", nullptr},  // Models and Movies
        {"@/two/Mov", "", "@/two/Movies"},
        {"@/mod/x", "", nullptr},    // no folder mod
        {"@/models/", "", nullptr},  // nothing typed after the slash
        {"Mo", "MODELS", nullptr},   // an empty folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = Expand(c.text);
        const auto done = CompleteTypedFolder(text, text.size(), At(c.shown));
        if (!c.completed) {
            EXPECT_FALSE(done) << done->text.toStdString();
            continue;
        }
        ASSERT_TRUE(done);
        EXPECT_EQ(done->text, Expand(c.completed));
        EXPECT_EQ(done->selectFrom, text.size());
    }
}

TEST_F(FolderTreeTest, DecidesWhatATypedFolderIs) {
    using K = FolderDecision::Kind;
    struct Case {
        const char* text;
        const char* shown;  // relative to the root
        K kind;
        const char* folder;   // for kEnter and kAskCreate, "@" for the root
        const char* message;  // for kAskCreate and kRefuse
    };
    const char* const question = "\nThis folder does not exist.\n\nDo you want to create it?";
    const std::string ask = std::string("new/deeper") + question;
    const std::string askInModels = std::string("models/new") + question;
    const std::string askInShare = std::string("/@/new") + question;
    const std::string askInDrive = std::string("D:/new") + question;
    const std::string tooLong(300, 'x');
    const std::string tooLongBehindMissing = "missing/" + tooLong;
    const std::string tooLongMessage = tooLong + "\nThis is not a valid folder.";
    const std::string tooLongBehindMissingMessage =
        tooLongBehindMissing + "\nThis is not a valid folder.";
    std::vector<Case> cases = {
        {"", "two", K::kEnter, "@/two", ""},
        {"/", "two", K::kEnter, "/", ""},
        {"MODELS", "", K::kEnter, "@/MODELS", ""},
        {"MODELS/", "", K::kEnter, "@/MODELS", ""},
        {"@/MODELS/", "two", K::kEnter, "@/MODELS", ""},
        {"..", "two", K::kEnter, "@", ""},
        // What completion made of MODELS finds it.
        {"Models", "", K::kEnter, "@/MODELS", ""},
        {"models/", "", K::kEnter, "@/MODELS", ""},
        {"file.obj", "", K::kRefuse, "", "file.obj\nThis is a file not a directory."},
        {"file.obj/", "", K::kRefuse, "", "file.obj\nThis is a file not a directory."},
        {"@/file.obj", "two", K::kRefuse, "", "@/file.obj\nThis is a file not a directory."},
        {"new/deeper", "", K::kAskCreate, "@/new/deeper", ask.c_str()},
        {"new/deeper/", "", K::kAskCreate, "@/new/deeper", ask.c_str()},
        {"models/new", "", K::kAskCreate, "@/MODELS/new", askInModels.c_str()},
        {"file.obj/sub", "", K::kRefuse, "", "file.obj/sub\nThis is not a valid folder."},
        {"file.obj/sub/deeper", "", K::kRefuse, "",
         "file.obj/sub/deeper\nThis is not a valid folder."},
        {tooLong.c_str(), "", K::kRefuse, "", tooLongMessage.c_str()},
        {tooLongBehindMissing.c_str(), "", K::kRefuse, "", tooLongBehindMissingMessage.c_str()},
        // Network names: Linux reads "//x" as "/x". A server, or a server
        // and share, that name nothing are not folders to create, nor is
        // anything in a share that is not there; in one that is, it is.
        {"//", "", K::kRefuse, "", "//\nThis is not a valid folder."},
        {"//mevix-no-server", "", K::kRefuse, "", "//mevix-no-server\nThis is not a valid folder."},
        {"//mevix-no-server/", "", K::kRefuse, "",
         "//mevix-no-server\nThis is not a valid folder."},
        {"//mevix-no-server/share", "", K::kRefuse, "",
         "//mevix-no-server/share\nThis is not a valid folder."},
        {"//mevix-no-server/share/folder", "", K::kRefuse, "",
         "//mevix-no-server/share/folder\nThis is not a valid folder."},
        {"/@/MODELS", "", K::kEnter, "@/MODELS", ""},
        {"/@/new", "", K::kAskCreate, "@/new", askInShare.c_str()},
        // Drive forms: plain names here, never created as a drive.
        {"C:", "", K::kRefuse, "", "C:\nThis is not a valid folder."},
        {"C:/", "", K::kRefuse, "", "C:\nThis is not a valid folder."},
        {"C:/Models", "", K::kRefuse, "", "C:/Models\nThis is not a valid folder."},
        {"D:/", "", K::kEnter, "@/D:", ""},
        {"D:/new", "", K::kAskCreate, "@/D:/new", askInDrive.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const FolderDecision d = DecideFolder(Expand(c.text), At(c.shown));
        EXPECT_EQ(d.kind, c.kind);
        if (c.kind != K::kRefuse) {
            EXPECT_EQ(d.folder, Expand(c.folder));
        }
        if (c.kind != K::kEnter) {
            EXPECT_EQ(d.message, Expand(c.message));
        }
    }
    // Deciding creates nothing: a No to the question leaves the tree as it was.
    EXPECT_FALSE(QFileInfo::exists(At("new")));
    EXPECT_FALSE(QFileInfo::exists(At("MODELS/new")));
    EXPECT_FALSE(QFileInfo::exists(At("D:/new")));
}

// "~" and "~/..." start at the home folder; "~x" is a name like any other.
TEST_F(FolderTreeTest, ReadsATildeAtTheStartAsTheHomeFolder) {
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", At("two").toLocal8Bit());
    const struct {
        const char* text;
        FolderDecision::Kind kind;
        const char* folder;
    } cases[] = {
        {"~", FolderDecision::kEnter, "@/two"},
        {"~/", FolderDecision::kEnter, "@/two"},
        {"~/movies", FolderDecision::kEnter, "@/two/Movies"},
        {"~x", FolderDecision::kAskCreate, "@/MODELS/~x"},
        {"x/~", FolderDecision::kAskCreate, "@/MODELS/x/~"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const FolderDecision d = DecideFolder(c.text, At("MODELS"));
        EXPECT_EQ(d.kind, c.kind);
        EXPECT_EQ(d.folder, Expand(c.folder));
    }
    if (home.isNull()) {
        qunsetenv("HOME");
    } else {
        qputenv("HOME", home);
    }
}

TEST_F(FolderTreeTest, AFolderThatCannotBeSearchedIsNoValidFolder) {
    if (geteuid() == 0) GTEST_SKIP() << "root searches every folder";
    ASSERT_TRUE(QDir(root).mkdir("locked"));
    ASSERT_TRUE(QFile::setPermissions(At("locked"), QFile::ReadOwner | QFile::WriteOwner));
    for (const char* text : {"locked", "locked/inside"}) {
        SCOPED_TRACE(text);
        const FolderDecision d = DecideFolder(text, At(""));
        EXPECT_EQ(d.kind, FolderDecision::kRefuse);
        EXPECT_EQ(d.message, QString(text) + "\nThis is not a valid folder.");
    }
    // Searchable again, so that the temporary tree can be removed.
    QFile::setPermissions(At("locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(FolderTreeTest, CreatesAMissingFolderWithItsParents) {
    const FolderDecision d = DecideFolder("new/deeper/deepest", At(""));
    ASSERT_EQ(d.kind, FolderDecision::kAskCreate);
    EXPECT_FALSE(CreateFolder(d.folder, FolderKey::kChoose));
    EXPECT_TRUE(QFileInfo(At("new/deeper/deepest")).isDir());
    // Once there, the same text enters it.
    EXPECT_EQ(DecideFolder("new/deeper/deepest/", At("")).kind, FolderDecision::kEnter);
}

TEST_F(FolderTreeTest, ACreationThatFailsIsToldAsTheKeyAsks) {
    // /proc takes no folders, not even from root.
    const struct {
        FolderKey key;
        const char* message;
    } cases[] = {
        {FolderKey::kChoose, "You do not have permission\nto create this folder."},
        {FolderKey::kEnter, "You do not have permission or\notherwise cannot create this folder."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const auto failure = CreateFolder("/proc/mevix-folder/inside", c.key);
        ASSERT_TRUE(failure);
        EXPECT_EQ(*failure, c.message);
    }
    EXPECT_FALSE(QFileInfo::exists("/proc/mevix-folder"));
}

TEST_F(FolderTreeTest, MovesIntoAFolderOnceTheTextEndsWithASlash) {
    struct Case {
        const char* text;
        const char* folder;  // nullptr: stays
    };
    const std::vector<Case> cases = {
        {"/", "/"},
        {"//", nullptr},
        {"@/MODELS/", "@/MODELS"},
        {"@/models/", "@/MODELS"},
        {"two/", "@/two"},
        {"@/MODELS", nullptr},
        {"@/missing/", nullptr},
        {"@/file.obj/", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto folder = FolderEndedByTyping(Expand(c.text), At(""));
        if (!c.folder) {
            EXPECT_FALSE(folder) << folder->toStdString();
            continue;
        }
        ASSERT_TRUE(folder);
        EXPECT_EQ(*folder, Expand(c.folder));
    }
}

TEST(FolderRulesTest, TheResultEndsWithOneSlash) {
    const std::pair<const char*, const char*> cases[] = {
        {"/", "/"}, {"/m/Models", "/m/Models/"}, {"/m/Models/", "/m/Models/"}};
    for (const auto& [folder, result] : cases)
        EXPECT_EQ(WithTrailingSlash(folder), result) << folder;
}

}  // namespace
}  // namespace mevix::test
