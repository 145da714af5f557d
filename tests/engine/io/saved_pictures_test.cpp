// A saved model shows the same pictures wherever it is opened: the pictures
// its materials name go along into the folder it is saved in (into the file
// itself for .glb), never over a file of that folder, and one that cannot
// go along is reported while the model is saved all the same.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/io/saved_pictures.h"
#include "engine/model/model.h"
#include "tests/engine/io/load_fixture.h"

namespace mevix::test {
namespace {

// A host that keeps the notes a save leaves for the status bar.
struct NotingHost : FakeHost {
    void warn(const char* text) override { notes.emplace_back(text); }
    std::vector<std::string> notes;
};

// A tiny picture of one colour, as PNG bytes. Made in memory: tests run in
// parallel, and a shared scratch file would hand one test another's bytes.
std::string Picture(QRgb colour) {
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "PNG"));
    return bytes.toStdString();
}

class SavedPicturesTest : public LoadTest {
protected:
    void SetUp() override {
        LoadTest::SetUp();
        // An embedded picture comes back into the user's cache: a scratch one.
        const std::string cache = dir.Path("cache");
        std::filesystem::create_directories(cache);
        setenv("XDG_CACHE_HOME", cache.c_str(), 1);
        std::filesystem::create_directories(dir.Path("model"));
        std::filesystem::create_directories(dir.Path("out"));
        wood = Picture(qRgb(200, 120, 40));
        dir.Write("model/wood.png", wood);
        dir.Write("model/quad.mtl", "newmtl wood\nKd 1 1 1\nmap_Kd wood.png\n");
        dir.Write("model/quad.obj",
                  "mtllib quad.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                  "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl wood\nf 1/1 2/2 3/3 4/4\n");
        ASSERT_TRUE(OpenDocument(noting, ctx, model, dir.Path("model/quad.obj").c_str()))
            << noting.errorText;
    }
    void TearDown() override { unsetenv("XDG_CACHE_HOME"); }

    bool Save(const std::string& path) {
        const bool saved = SaveDocument(noting, ctx, model, path.c_str());
        gEngineState.code = kMsgNoError;
        return saved;
    }
    // The bytes of the picture the file's one textured material names, as
    // the view finds it from the file's folder; "" when none is found. *at
    // (when given) receives where it was found.
    static std::string PictureOfSaved(const std::string& path, std::string* at = nullptr) {
        ModelCopy copy;
        EXPECT_TRUE(copy.Read(path)) << path;
        for (uint32_t i = 0; i < copy.model.materials.Count(); ++i) {
            const char* texture = NameOf(copy.model, copy.model.materials[i].texture);
            if (!texture || !texture[0]) continue;
            std::string found;
            const std::string folder = std::filesystem::path(path).parent_path().string();
            const bool own = (copy.model.materials[i].flags & kMatOwnPicture) != 0;
            if (!FindPicture(texture, std::strlen(texture), folder.c_str(), own, found)) return {};
            if (at) *at = std::filesystem::weakly_canonical(found).string();
            return ScratchDir::Read(found);
        }
        return {};
    }

    std::string Canonical(const std::string& name) const {
        return std::filesystem::weakly_canonical(dir.Path(name)).string();
    }

    NotingHost noting;
    std::string wood;
};

// Saving over the model's own file (which the window allows once its user
// agreed) writes the library beside it under a name of its own: the
// library the model was read with may serve other models too.
TEST_F(SavedPicturesTest, SavingOverTheModelLeavesItsLibraryAsItWas) {
    const std::string library = ScratchDir::Read(dir.Path("model/quad.mtl"));
    ASSERT_TRUE(Save(dir.Path("model/quad.obj")));
    EXPECT_EQ(ScratchDir::Read(dir.Path("model/quad.mtl")), library);
    EXPECT_EQ(noting.notes, std::vector<std::string>{
                                "the material library is written as quad-1.mtl: quad.mtl is a "
                                "file the model was read with and is left as it is"});
    EXPECT_NE(ScratchDir::Read(dir.Path("model/quad.obj")).find("\nmtllib quad-1.mtl\n"),
              std::string::npos);
    EXPECT_NE(ScratchDir::Read(dir.Path("model/quad-1.mtl")).find("newmtl wood\n"),
              std::string::npos);
    EXPECT_EQ(PictureOfSaved(dir.Path("model/quad.obj")), wood);
}

TEST_F(SavedPicturesTest, EveryFormatThatNamesPicturesTakesThemAlong) {
    for (const char* ext : {".obj", ".mevix", ".wrl", ".glb"}) {
        SCOPED_TRACE(ext);
        const std::string out = dir.Path(std::string("out/quad") + ext);
        ASSERT_TRUE(Save(out));
        EXPECT_TRUE(noting.notes.empty()) << noting.notes.front();
        std::string at;
        EXPECT_EQ(PictureOfSaved(out, &at), wood) << at;
        // The .glb carries the bytes itself; the others name the copy
        // beside them, which every one of them shares.
        if (std::string(ext) == ".glb") {
            EXPECT_EQ(at.rfind(Canonical("cache") + "/", 0), 0u) << at;
        } else {
            EXPECT_EQ(at, Canonical("out/wood.png"));
        }
    }
    EXPECT_EQ(ScratchDir::Read(dir.Path("out/wood.png")), wood);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("out/wood-1.png")));
    // Saved beside the model, the picture is named as before and not copied.
    ASSERT_TRUE(Save(dir.Path("model/again.obj")));
    std::string at;
    EXPECT_EQ(PictureOfSaved(dir.Path("model/again.obj"), &at), wood);
    EXPECT_EQ(at, Canonical("model/wood.png"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path("model/wood-1.png")));
}

TEST_F(SavedPicturesTest, ADifferentFileOfTheSameNameIsKeptAndTheCopyNamedAnew) {
    const std::string other = Picture(qRgb(10, 200, 10));
    dir.Write("out/wood.png", other);
    ASSERT_TRUE(Save(dir.Path("out/a.obj")));
    EXPECT_EQ(ScratchDir::Read(dir.Path("out/wood.png")), other);
    std::string at;
    EXPECT_EQ(PictureOfSaved(dir.Path("out/a.obj"), &at), wood);
    EXPECT_EQ(at, Canonical("out/wood-1.png"));
    // A second save finds its copy there and takes it as it is.
    ASSERT_TRUE(Save(dir.Path("out/b.mevix")));
    EXPECT_EQ(PictureOfSaved(dir.Path("out/b.mevix"), &at), wood);
    EXPECT_EQ(at, Canonical("out/wood-1.png"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path("out/wood-2.png")));
    EXPECT_TRUE(noting.notes.empty()) << noting.notes.front();
}

TEST_F(SavedPicturesTest, AMissingPictureIsReportedAndTheModelSaved) {
    std::filesystem::remove(dir.Path("model/wood.png"));
    for (const char* ext : {".obj", ".glb"}) {
        SCOPED_TRACE(ext);
        noting.notes.clear();
        const std::string out = dir.Path(std::string("out/quad") + ext);
        ASSERT_TRUE(Save(out));
        EXPECT_TRUE(std::filesystem::exists(out));
        ASSERT_EQ(noting.notes.size(), 1u);
        EXPECT_NE(noting.notes[0].find("wood.png"), std::string::npos) << noting.notes[0];
    }
    EXPECT_FALSE(std::filesystem::exists(dir.Path("out/wood.png")));
}

TEST_F(SavedPicturesTest, AFailedSaveTakesItsCopiesBack) {
    // A folder where the model file would go: the write fails at the end.
    std::filesystem::create_directories(dir.Path("out/quad.obj"));
    EXPECT_FALSE(Save(dir.Path("out/quad.obj")));
    EXPECT_FALSE(std::filesystem::exists(dir.Path("out/wood.png")));
    EXPECT_EQ(ScratchDir::Read(dir.Path("model/wood.png")), wood);
}

}  // namespace
}  // namespace mevix::test
