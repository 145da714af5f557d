// The format table: rows that a load, a save, a batch and every list of
// formats can rely on, and each written format read back through its own
// row.
#include "engine/io/formats.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/engine/io/load_fixture.h"

namespace mevix::test {
namespace {

// What a new row can get wrong without any single text showing it.
TEST(FileFormats, EachRowIsWholeAndEachListPlacesAFormatOnce) {
    std::set<std::string> extensions;
    std::set<uint32_t> types;
    struct List {
        const char* name;
        std::function<bool(const FileFormat&)> listed;
        uint8_t (*place)(const FileFormat&);
        std::set<uint8_t> places = {};
    };
    List lists[] = {
        {"read message", [](const FileFormat&) { return true; },
         [](const FileFormat& f) { return f.places.readMessage; }},
        {"Open dialog", [](const FileFormat&) { return true; },
         [](const FileFormat& f) { return f.places.openDialog; }},
        {"Save dialog", [](const FileFormat& f) { return f.write != nullptr; },
         [](const FileFormat& f) { return f.places.saveDialog; }},
    };
    for (const FileFormat& f : FileFormats()) {
        SCOPED_TRACE(f.extension);
        ASSERT_EQ(f.extension[0], '.');
        for (const char* c = f.extension + 1; *c; ++c)
            EXPECT_FALSE(std::isupper(static_cast<unsigned char>(*c))) << "matched as lower case";
        EXPECT_TRUE(extensions.insert(f.extension).second);
        EXPECT_TRUE(types.insert(f.type).second);
        EXPECT_NE(f.type, kFileUnknown);
        EXPECT_EQ(FormatOfType(f.type), &f);
        EXPECT_TRUE(f.read && f.description && f.dialogName);
        // The assimp import program names what a file of another kind is not.
        if (f.importProgram && std::strcmp(f.importProgram, kAssimpImportProgram) == 0) {
            EXPECT_NE(f.oneFile, nullptr);
        }
        // A format is either written, or says why it is not.
        EXPECT_NE(f.write == nullptr, f.unwrittenReason == nullptr);
        if (!f.write) {
            EXPECT_EQ(f.pictures, SavedPictureWay::kNone);
            EXPECT_EQ(f.writeNote, nullptr);
            EXPECT_NE(f.batch, BatchResult::kSameFormat) << "a batch cannot write it";
        }
        for (List& list : lists) {
            if (!list.listed(f)) continue;
            EXPECT_TRUE(list.places.insert(list.place(f)).second)
                << "two formats share a place in the " << list.name;
        }
    }
    // The batch writes the read-only formats' results as glTF binary files.
    ASSERT_NE(FormatOfType(kFileGlb), nullptr);
    EXPECT_NE(FormatOfType(kFileGlb)->write, nullptr);

    // The formats of one Open group follow each other in the Open dialog,
    // which lists them under one filter.
    const auto open = ListedFormats([](const FileFormat&) { return true; },
                                    [](const FileFormat& f) { return f.places.openDialog; });
    std::set<std::string> groupsEnded;
    for (size_t i = 0; i < open.size(); ++i) {
        const char* group = open[i]->openGroup;
        if (!group) continue;
        EXPECT_EQ(groupsEnded.count(group), 0u)
            << group << " comes apart at " << open[i]->extension;
        const bool last = i + 1 == open.size() || !open[i + 1]->openGroup ||
                          std::strcmp(open[i + 1]->openGroup, group) != 0;
        if (last) groupsEnded.insert(group);
    }
}

// A name is taken for a format only after a dot with a name before it, and
// in the letter cases the format allows.
TEST(FileFormats, ANameIsTakenByItsExtensionInTheLetterCasesItsFormatAllows) {
    const auto path = [](const char* stem, const std::string& tail) {
        return std::string(stem).append(tail);
    };
    for (const FileFormat& f : FileFormats()) {
        SCOPED_TRACE(f.extension);
        const std::string lower = f.extension;
        std::string upper = lower, mixed = lower;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        mixed.back() = upper.back();
        const bool anyCase = f.letterCase == ExtensionCase::kAny;
        EXPECT_EQ(FormatOfPath(path("m", lower).c_str()), &f);
        EXPECT_EQ(FormatOfPath(path("dir/M", upper).c_str()), &f);
        EXPECT_EQ(FormatOfPath(path("m", mixed).c_str()), anyCase ? &f : nullptr);
        EXPECT_EQ(FormatOfPath(f.extension), nullptr) << "no name before the dot";
        EXPECT_EQ(FormatOfPath(path("m", lower.substr(1)).c_str()), nullptr);
        EXPECT_EQ(FormatOfPath(path("m", lower + ".bak").c_str()), nullptr);
    }
    EXPECT_EQ(FormatOfPath(nullptr), nullptr);
}

// Saving chooses the writer by the target's row and opening the reader by
// the file's: each written format comes back with the triangles saved,
// through the import programs too.
TEST_F(LoadTest, EachWrittenFormatOpensBackWithItsTriangles) {
    // A square: the formats in real coordinates place it in its box.
    ASSERT_TRUE(
        ReadText("Mevix\ntriangle 2\nshape 1\nbound_box -1 -1 -1 1 1 1\n"
                 "HIERARCHY 1\n>a\nSHAPE a\nTRIANGLE 2\n"
                 "-30000 -30000 0\n30000 -30000 0\n30000 30000 0\n"
                 "-30000 -30000 0\n30000 30000 0\n-30000 30000 0\n"));
    ASSERT_EQ(model.trianglesAtStart, 2u);
    // All saved before any is read back: a read sets the bounding box the
    // writers place the model by.
    std::vector<const FileFormat*> written;
    for (const FileFormat& f : FileFormats()) {
        if (!f.write) continue;
        const std::string path = dir.Path(std::string("saved") + f.extension);
        ASSERT_TRUE(
            SaveModelFile(ctx, model, gEngineState, path.c_str(), kStampLoaded, {nullptr, nullptr}))
            << f.extension << ": " << gEngineState.detail;
        written.push_back(&f);
    }
    EXPECT_EQ(written.size(), 6u);
    for (const FileFormat* f : written) {
        SCOPED_TRACE(f->extension);
        ModelCopy back;
        ASSERT_TRUE(back.Read(dir.Path(std::string("saved") + f->extension)))
            << gEngineState.detail;
        EXPECT_EQ(FileTypeOf(gEngineState), f->type);
        EXPECT_EQ(back.model.trianglesAtStart, 2u);
    }
}

}  // namespace
}  // namespace mevix::test
