// Files a model names (material libraries, pictures) are read only from the
// model's folder and below: an absolute name, or one that leads out through
// ".." or a symbolic link, is refused with a note naming it, and the model
// is read without it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "engine/io/common/model_references.h"
#include "engine/io/saved_pictures.h"
#include "tests/engine/io/load_fixture.h"

namespace mevix::test {
namespace {

// A triangle that uses material "m" of its library.
std::string ObjNaming(const std::string& library) {
    return "mtllib " + library + "\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nusemtl m\nf 1/1 2/1 3/1\n";
}

// A library whose one material is red and names `picture`.
std::string LibraryNaming(const std::string& picture) {
    return "newmtl m\nKd 1 0 0\nmap_Kd " + picture + "\n";
}

class ModelReferencesTest : public LoadTest {
protected:
    void SetUp() override {
        LoadTest::SetUp();
        std::filesystem::create_directories(dir.Path("model/sub"));
        outside = dir.Write("x.mtl", LibraryNaming("inside.png"));
        dir.Write("x.png", "outside picture");
        dir.Write("model/inside.png", "inside picture");
    }
    bool AnyWarning(const std::string& part) const {
        for (const std::string& w : host.warnings)
            if (w.find(part) != std::string::npos) return true;
        return false;
    }
    // The red of the library's material reached the model.
    bool LibraryRead() const {
        for (uint32_t i = 0; i < model.materials.Count(); ++i)
            if (model.materials[i].diffuse[0] == 1.0f && model.materials[i].diffuse[1] == 0.0f)
                return true;
        return false;
    }
    std::string outside;
};

TEST_F(ModelReferencesTest, LibrariesOutsideTheModelsFolderAreNotRead) {
    std::filesystem::create_symlink(outside, dir.Path("model/link.mtl"));
    dir.Write("model/sub/own.mtl", LibraryNaming("../inside.png"));
    const struct {
        std::string library;
        bool read;
        const char* why;  // in the note; null for none
    } cases[] = {
        {"../x.mtl", false, "leads out of the model's folder"},
        {outside, false, "is an absolute path"},
        {"sub/../../x.mtl", false, "leads out of the model's folder"},
        {"link.mtl", false, "leads out of the model's folder"},
        {"sub/own.mtl", true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        host.warnings.clear();
        ASSERT_TRUE(Read(dir.Write("model/m.obj", ObjNaming(c.library)))) << host.errorText;
        EXPECT_EQ(LibraryRead(), c.read);
        if (c.why) {
            EXPECT_TRUE(AnyWarning("material library " + c.library + " not read: it " + c.why))
                << (host.warnings.empty() ? "no note" : host.warnings.front());
        } else {
            EXPECT_TRUE(host.warnings.empty()) << host.warnings.front();
        }
    }
}

TEST_F(ModelReferencesTest, PicturesOutsideTheModelsFolderAreNotRead) {
    std::filesystem::create_symlink(dir.Path("x.png"), dir.Path("model/link.png"));
    const struct {
        std::string picture;
        const char* why;    // in the note; null for none
        const char* found;  // what the view finds, relative to the model's folder; "" none
    } cases[] = {
        {"../x.png", "leads out of the model's folder", ""},
        {dir.Path("x.png"), "is an absolute path", ""},
        {"link.png", "leads out of the model's folder", ""},
        {"inside.png", nullptr, "inside.png"},
        // Another machine's folder: the file of that name beside the model.
        {"/home/someone/inside.png", "is an absolute path", "inside.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        host.warnings.clear();
        dir.Write("model/m.mtl", LibraryNaming(c.picture));
        ASSERT_TRUE(Read(dir.Write("model/m.obj", ObjNaming("m.mtl")))) << host.errorText;
        ASSERT_TRUE(LibraryRead());
        if (c.why) {
            EXPECT_TRUE(AnyWarning("picture " + c.picture + " not read: it " + c.why))
                << (host.warnings.empty() ? "no note" : host.warnings.front());
        } else {
            EXPECT_TRUE(host.warnings.empty()) << host.warnings.front();
        }
        const Material& mat = model.materials[model.materials.Count() - 1];
        const char* name = NameOf(model, mat.texture);
        ASSERT_NE(name, nullptr);
        std::string found;
        FindPicture(name, std::strlen(name), dir.Path("model").c_str(),
                    (mat.flags & kMatOwnPicture) != 0, found);
        EXPECT_EQ(found.empty() ? "" : ScratchDir::Read(found),
                  c.found[0] ? ScratchDir::Read(dir.Path(std::string("model/") + c.found)) : "");
    }
}

// The view and a save find pictures by one rule.
TEST_F(ModelReferencesTest, FindPictureReadsOnlyTheModelsTree) {
    std::filesystem::create_symlink(dir.Path("x.png"), dir.Path("model/link.png"));
    std::filesystem::create_symlink(dir.Path("model/inside.png"), dir.Path("model/sub/in.png"));
    const std::string folder = dir.Path("model");
    const struct {
        std::string name;
        bool own;           // named by our import program
        std::string found;  // the file read; "" for none
    } cases[] = {
        {"inside.png", false, folder + "/inside.png"},
        {"sub/../inside.png", false, folder + "/inside.png"},
        {"sub/in.png", false, folder + "/sub/in.png"},  // a link that stays inside
        {"../x.png", false, ""},
        {"..\\x.png", false, ""},
        {"link.png", false, ""},
        {dir.Path("x.png"), false, ""},
        // The reader names what it found in the tree by its absolute path.
        {folder + "/inside.png", false, folder + "/inside.png"},
        // A picture our import program took out of a model file: read
        // where it lies.
        {dir.Path("x.png"), true, dir.Path("x.png")},
        // A foreign folder: only the file of that name beside the model.
        {"C:\\maps\\inside.png", false, folder + "/inside.png"},
        {"../elsewhere/inside.png", false, folder + "/inside.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string found;
        EXPECT_EQ(FindPicture(c.name.data(), c.name.size(), folder.c_str(), c.own, found),
                  !c.found.empty());
        EXPECT_EQ(found, c.found);
    }
}

TEST(PlaceReferenceTest, NamesAreJudgedByLettersAndWhereTheyLead) {
    ScratchDir dir;
    std::filesystem::create_directories(dir.Path("m/a"));
    const std::string folder = dir.Path("m");
    const struct {
        const char* name;
        ReferencePlace place;
    } cases[] = {
        {"a/b.bin", kReferenceInside},
        {"./a/../b.bin", kReferenceInside},
        {"..", kReferenceLeaves},
        {"a/../../b.bin", kReferenceLeaves},
        {"/etc/passwd", kReferenceAbsolute},
        {"C:\\x.bin", kReferenceAbsolute},
        {"c:/x.bin", kReferenceAbsolute},
        {"\\\\server\\x.bin", kReferenceAbsolute},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path;
        EXPECT_EQ(PlaceReference(folder.c_str(), c.name, std::strlen(c.name), path), c.place);
        EXPECT_EQ(path.empty(), c.place != kReferenceInside);
    }
    std::string path;
    EXPECT_EQ(PlaceReference("", "a.bin", 5, path), kReferenceNoFolder);
}

}  // namespace
}  // namespace mevix::test
