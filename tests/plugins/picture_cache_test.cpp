// Pictures a model file carries inside it go into the user's cache only for
// a read that needs them, only into a folder of the user's alone, and the
// cache is kept small.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "engine/model/model.h"
#include "plugins/assimp_import/picture_cache.h"
#include "tests/engine/io/load_fixture.h"

namespace mevix::test {
namespace {

// Checks the picture cache at three levels: the choice of files to remove as a plain calculation
// on lists, the cleaning on a real scratch folder, and the storing through PictureCache and the
// command-line load and save. The first two share a fixed present time and the same limits, 100
// bytes and 30 days, so ages come out the same on every run. The last two point XDG_CACHE_HOME at
// a scratch folder before any picture can be stored there and unset it afterwards.
constexpr int64_t kDay = 24 * 3600;
constexpr int64_t kNow = 1'800'000'000;

// Turns the chosen indices into names and sorts them, so a case states which files go and not in
// which order they were picked.
std::vector<std::string> Names(const std::vector<CachedPicture>& files,
                               const std::vector<size_t>& chosen) {
    std::vector<std::string> names;
    for (size_t i : chosen) names.push_back(files[i].name);
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PictureCacheTest, TheLongUnusedGoThenTheLeastRecentlyUsedUntilTheRestFit) {
    // The sums are meant to land near the limit: 40 + 60 is exactly 100 and still fits. In the
    // third case 160 bytes drop to 130 without "oldest" and to 90 without "older", so "old" stays.
    const PictureCacheLimits limits{100, 30 * kDay};
    struct Case {
        const char* what;
        std::vector<CachedPicture> files;  // used: days ago
        std::string keep;
        std::vector<std::string> removed;
    } cases[] = {
        {"all fit and are recent", {{"a", 40, 1}, {"b", 60, 29}}, "", {}},
        {"past the age, however small", {{"a", 1, 31}, {"b", 10, 2}}, "", {"a"}},
        {"too big: the least recently used first",
         {{"new", 50, 1}, {"old", 40, 20}, {"older", 40, 25}, {"oldest", 30, 28}},
         "",
         {"older", "oldest"}},
        {"ties go by name", {{"x", 60, 3}, {"w", 60, 3}}, "", {"w"}},
        {"the one just stored stays even when old and too big",
         {{"big", 500, 40}, {"a", 10, 1}},
         "big",
         {"a"}},
        {"the age first, then the size",
         {{"aged", 90, 31}, {"a", 60, 5}, {"b", 60, 6}},
         "",
         {"aged", "b"}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The table gives days ago, but the chooser compares times, so the field is rewritten in
        // place; this is why the cases are not const. An entry of 31 becomes kNow minus 31 days.
        for (CachedPicture& f : c.files) f.used = kNow - f.used * kDay;
        EXPECT_EQ(Names(c.files, PicturesToRemove(c.files, limits, kNow, c.keep)), c.removed);
    }
}

// Sets access and modification time alike, so the result does not hang on which of them the
// cleaning reads. The function returns void because ASSERT_EQ needs that; a failure leaves only
// this helper, not the calling test.
void Age(const std::string& path, int64_t daysAgo) {
    const timespec times[2] = {{time_t(kNow - daysAgo * kDay), 0},
                               {time_t(kNow - daysAgo * kDay), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST(PictureCacheTest, TheCleaningRemovesTheChosenFilesOfTheFolderOnly) {
    ScratchDir dir;
    // The three files hold 121 bytes. "aged.png" goes for its 31 days, which leaves 120, still
    // over 100; then "old.png" goes and 60 remain.
    dir.Write("recent.png", std::string(60, 'r'));
    dir.Write("old.png", std::string(60, 'o'));
    dir.Write("aged.png", "a");
    Age(dir.Path("recent.png"), 1);
    Age(dir.Path("old.png"), 10);
    Age(dir.Path("aged.png"), 31);
    // Only regular files count: a folder and a link stay as they are.
    std::filesystem::create_directory(dir.Path("folder"));
    std::filesystem::create_symlink(dir.Path("recent.png"), dir.Path("link.png"));
    CleanPictureCache(dir.dir(), {100, 30 * kDay}, kNow, "");
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.dir()))
        left.push_back(e.path().filename().string());
    // A directory iterator gives no fixed order, so the names are sorted before the comparison.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"folder", "link.png", "recent.png"}));
}

// The cache folder is refused, with the reason and without a file written
// anywhere, when it is not the user's alone.
TEST(PictureCacheTest, ACacheFolderOthersCouldReachIsNotWrittenTo) {
    struct Case {
        const char* what;
        void (*prepare)(const ScratchDir& dir);
        const char* refusal;  // null: used
    } cases[] = {
        {"made when missing", [](const ScratchDir&) {}, nullptr},
        {"a link to another folder",
         [](const ScratchDir& d) {
             std::filesystem::create_directories(d.Path("cache/mevix"));
             std::filesystem::create_directories(d.Path("elsewhere"));
             std::filesystem::create_symlink(d.Path("elsewhere"), d.Path("cache/mevix/textures"));
         },
         "it is a symbolic link"},
        {"open to others",
         [](const ScratchDir& d) {
             std::filesystem::create_directories(d.Path("cache/mevix/textures"));
             // The mode a new folder gets is narrowed by the umask, so chmod sets it outright;
             // otherwise the case would depend on who runs the test.
             chmod(d.Path("cache/mevix/textures").c_str(), 0755);
         },
         "others may use it"},
        {"a parent others may write in",
         [](const ScratchDir& d) {
             // The textures folder is left unmade here, so the refusal has to come from looking at
             // its parent.
             std::filesystem::create_directories(d.Path("cache/mevix"));
             chmod(d.Path("cache/mevix").c_str(), 0777);
         },
         "others may write in it"},
        // Only the superuser can give a folder away; elsewhere the case is
        // left out.
        {"another user's",
         [](const ScratchDir& d) {
             std::filesystem::create_directories(d.Path("cache/mevix/textures"));
             if (getuid() == 0) {
                 EXPECT_EQ(chown(d.Path("cache/mevix/textures").c_str(), 65534, 65534), 0);
             }
         },
         "it belongs to another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (getuid() != 0 && std::string(c.what) == "another user's") continue;
        ScratchDir dir;
        std::filesystem::create_directories(dir.Path("cache"));
        // Runs once the outer cache folder exists and before the cache object is made, so the
        // object meets the folder as the case left it.
        c.prepare(dir);
        // Stays set over both the constructor and store, so whichever of them looks up the folder
        // finds the scratch one.
        setenv("XDG_CACHE_HOME", dir.Path("cache").c_str(), 1);
        PictureCache cache(true);
        const std::string bytes = "not really a picture";
        const std::string stored =
            cache.store(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), "png");
        unsetenv("XDG_CACHE_HOME");
        if (!c.refusal) {
            EXPECT_EQ(ScratchDir::Read(stored), bytes);
            struct stat st;
            ASSERT_EQ(stat(dir.Path("cache/mevix/textures").c_str(), &st), 0);
            // The mask takes in the set-id and sticky bits too, so the new folder must have
            // exactly the owner's three permissions.
            EXPECT_EQ(st.st_mode & 07777, 0700u);
        } else {
            EXPECT_TRUE(stored.empty()) << stored;
            EXPECT_NE(cache.note.find(c.refusal), std::string::npos) << cache.note;
            // Only the link case makes this folder; there it must stay empty, which shows nothing
            // was written through the link.
            EXPECT_TRUE(!std::filesystem::exists(dir.Path("elsewhere")) ||
                        std::filesystem::is_empty(dir.Path("elsewhere")));
        }
    }
}

// With the error code a missing folder gives an empty list instead of an exception, so "never
// made" and "made but empty" look the same to the caller.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        names.push_back(e.path().filename().string());
    return names;
}

// mevix-cli's info reads a .glb holding its picture without putting the
// picture in the cache; convert brings it along beside the saved model.
TEST(PictureCacheTest, OnlyACommandThatSavesTakesThePicturesOut) {
    InitEngineState(gEngineState);
    ScratchDir dir;
    const std::string cache = dir.Path("cache");
    std::filesystem::create_directories(cache);
    std::filesystem::create_directories(dir.Path("out"));
    // Encoded in memory so that the exact bytes are at hand for the comparison at the end.
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(qRgb(200, 120, 40));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    dir.Write("wood.png", png.toStdString());
    dir.Write("quad.mtl", "newmtl wood\nKd 1 1 1\nmap_Kd wood.png\n");
    dir.Write("quad.obj",
              "mtllib quad.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
              "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl wood\nf 1/1 2/2 3/3 4/4\n");
    // The .glb is built before the cache is redirected, so nothing from this step can count
    // towards the one file expected below.
    cli::CliHost host;
    host.pictures = true;
    ASSERT_TRUE(cli::LoadModel(host, dir.Path("quad.obj").c_str()));
    ASSERT_TRUE(cli::SaveModel(host, dir.Path("quad.glb").c_str()));

    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    // Must come before the converting load: both use the same cache folder, and a picture left by
    // the other would make the emptiness check fail.
    cli::CliHost info;
    ASSERT_TRUE(cli::LoadModel(info, dir.Path("quad.glb").c_str()));
    EXPECT_TRUE(FilesIn(cache + "/mevix/textures").empty());

    cli::CliHost convert;
    convert.pictures = true;
    ASSERT_TRUE(cli::LoadModel(convert, dir.Path("quad.glb").c_str()));
    ASSERT_TRUE(cli::SaveModel(convert, dir.Path("out/quad.obj").c_str()));
    unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(FilesIn(cache + "/mevix/textures").size(), 1u);
    // The name given to the saved picture is not assumed: every file in the output folder is read,
    // and one with the original PNG bytes is enough.
    bool broughtAlong = false;
    for (const std::string& name : FilesIn(dir.Path("out")))
        broughtAlong |= ScratchDir::Read(dir.Path("out/" + name)) == png.toStdString();
    EXPECT_TRUE(broughtAlong) << ScratchDir::Read(dir.Path("out/quad.mtl"));
}

}  // namespace
}  // namespace mevix::test
