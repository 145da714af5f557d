// The native writer: what it writes reads back into an equal model, at any
// stamp and for any selection of shapes; a failed save leaves nothing behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/io/common/kept_triangles.h"
#include "engine/io/native/native_files.h"
#include "engine/io/save_model.h"
#include "tests/engine/io/load_fixture.h"
#include "tests/engine/model/model_fixture.h"

namespace mevix::test {
namespace {

// Puts the space first, so a number can follow a tag such as "tri" directly. The long parameter
// widens bytes and shorts: a colour byte of 255 appends " 255", not one raw character.
void AppendNumber(std::string& out, long v) {
    out += ' ';
    out += std::to_string(v);
}

// The model as the format carries it, as text: a difference shows as a diff.
// Shapes are listed with their triangles alive at the stamp, in index order;
// the shapes not in `only` are left out, and so are the groups, whose indices
// a selection changes.
// The shape flags that say which values a shape's triangles carry follow
// from what a file holds; after a load has computed normals for corners
// without one, a written file holds them and the copy says so. Round trips of
// loaded models therefore compare the other flags only.
constexpr uint32_t kAllShapeFlags = kShapeFileNormals | kShapeColors | kShapeVisible;
constexpr uint32_t kStableShapeFlags = kShapeVisible;

// Runs through the whole triangle array once per shape. A replacement triangle stored after other
// shapes' triangles is thus listed with its own shape, which makes a reduced model comparable with
// a copy whose triangles lie in one run per shape.
std::string Dump(const Model& m, uint32_t stamp, const std::set<uint32_t>* only = nullptr,
                 bool withGroups = true, uint32_t flagMask = kAllShapeFlags) {
    std::string out;
    char line[512];
    // A null name becomes "(none)", because building a std::string from a null pointer is
    // undefined.
    auto name = [&m](NameHandle h) {
        const char* s = NameOf(m, h);
        return std::string(s ? s : "(none)");
    };
    for (uint32_t s = 0; s < m.shapes.Count(); ++s) {
        // The index s is used to filter but is not printed. Shape 2 of a model therefore compares
        // equal to the same shape saved as shape 1 of a selection.
        if (only && !only->count(s)) continue;
        const Shape& sh = m.shapes[s];
        // The group is shown by name, not by index, for the same reason: leaving out a group moves
        // the ones after it. A group of -1 must be caught before the cast to unsigned.
        std::string group =
            sh.group >= 0 ? name(m.groups[static_cast<uint32_t>(sh.group)].name) : "(none)";
        // Nine significant digits are enough to tell any two floats apart, so a value that lost
        // its last bit on the way through the file shows up as a difference.
        std::snprintf(line, sizeof line, "shape flags=%u crease=%.9g group=%s\n",
                      sh.flags & flagMask, sh.creaseAngle, group.c_str());
        out += line;
        const Material& mt = m.materials[static_cast<uint32_t>(sh.material)];
        // The texture is compared by its text, the library name only by its handle number.
        std::snprintf(line, sizeof line,
                      " material w=%g shin=%.9g tr=%.9g a=%.9g,%.9g,%.9g d=%.9g,%.9g,%.9g "
                      "s=%.9g,%.9g,%.9g e=%.9g,%.9g,%.9g flags=%u tex=%s lib=%u\n",
                      mt.ambientWeight, mt.shininess, mt.transparency, mt.ambient[0], mt.ambient[1],
                      mt.ambient[2], mt.diffuse[0], mt.diffuse[1], mt.diffuse[2], mt.specular[0],
                      mt.specular[1], mt.specular[2], mt.emissive[0], mt.emissive[1],
                      mt.emissive[2], mt.flags, name(mt.texture).c_str(), mt.libraryName);
        out += line;
        for (uint32_t t = 0; t < m.triangles.Count(); ++t) {
            const Triangle& tri = m.triangles[t];
            // Triangles that are not alive at the stamp are passed over without a trace, so their
            // number and place in the array do not affect the comparison.
            if (tri.Shape() != s || !tri.AliveAt(stamp)) continue;
            out += " tri";
            for (int16_t v : tri.pos) AppendNumber(out, v);
            out += " n";
            for (int16_t v : tri.normal) AppendNumber(out, v);
            // Colours and texture coordinates are listed for every triangle, whatever the shape's
            // flags say, so stray values in a shape without them show up too.
            for (int c = 0; c < 3; ++c) {
                uint8_t rgb[3];
                float st[2];
                ColorOf(m, t, c, rgb);
                TexCoordsOf(m, t, c, st);
                std::snprintf(line, sizeof line, " c%d=%u,%u,%u st=%.9g,%.9g", c, rgb[0], rgb[1],
                              rgb[2], st[0], st[1]);
                out += line;
            }
            out += "\n";
        }
    }
    // A selection drops the groups even when withGroups is true. The dump of a copy made from a
    // selection has no selection of its own, so it must pass false to match.
    if (withGroups && !only) {
        for (uint32_t g = 0; g < m.groups.Count(); ++g) {
            const Group& gr = m.groups[g];
            std::snprintf(line, sizeof line,
                          "group %s flags=%u depth=%u parent=%d desc=%d first=%d "
                          "shape=%d\n",
                          name(gr.name).c_str(), gr.flags, gr.depth, gr.parent, gr.descendantCount,
                          gr.firstDescendant, gr.shape);
            out += line;
        }
    }
    // Lines and buffers are listed whole even under a selection: a save of selected shapes is
    // expected to keep them all.
    for (uint32_t l = 0; l < m.lines.Count(); ++l) {
        const Line& ln = m.lines[l];
        out += "line";
        for (int16_t v : ln.pos) AppendNumber(out, v);
        for (int e = 0; e < 2; ++e)
            for (uint8_t v : ln.color[e]) AppendNumber(out, v);
        out += "\n";
    }
    // The length comes from the range, whose end is one past the last byte, since a buffer may
    // hold zero bytes that would end a C string early.
    for (uint32_t b = 0; b < m.buffers.Count(); ++b) {
        const BufferRange& r = m.buffers[b];
        out += "buffer[" + std::string(NameOf(m, r.start), r.end - r.start) + "]\n";
    }
    return out;
}

using Copy = ModelCopy;

// Tests write the fixture's model and read the file into a separate Copy. Reading a copy also
// refills the shared gEngineState, so whatever a test needs from the earlier state has to be saved
// first.
class NativeWriterTest : public LoadTest {
protected:
    // The default state is the global as it stands at the moment of the call. The default filter,
    // two null pointers, lets every shape through.
    bool Write(const std::string& path, uint32_t stamp, const EngineState& s = gEngineState,
               ShapeFilter filter = {nullptr, nullptr}) {
        return WriteNativeFile(ctx, model, s, path.c_str(), stamp, filter);
    }

    // A model as a reduction leaves it: originals of shape 0 die at the first
    // removal stamp and their replacements are born there, appended after
    // every other triangle; one more replacement is born later still.
    void BuildReduced(EngineState& s) {
        // Fills the caller's state and leaves gEngineState alone, so a test must either hand s to
        // Write or copy it into the global before saving.
        InitEngineState(s);
        // These limits are unrelated to the triangles below and have exact binary values, so they
        // can be compared with == after a round trip.
        const double lo[3] = {-1, -2, -3}, hi[3] = {4, 5, 6.5};
        for (int i = 0; i < 3; ++i) {
            s.boxMin[i] = lo[i];
            s.boxMax[i] = hi[i];
        }
        model.attributeFlags = 1u | kAttrColors;
        // One record per triangle: three corners of 4 colour bytes make 12, then three pairs of
        // 4-byte floats make 24, 36 in all.
        model.attributeSize = 36;
        ASSERT_TRUE(ReserveAttributes(model, 64));
        ASSERT_TRUE(model.buffers.Reserve(1));

        // Depths 1, 2, 2, 1 put hull and deck under body and leave mast at the top.
        // BuildGroupsHierarchy, run once all groups are in, turns the depths into parents and
        // descendant counts.
        const char* groupNames[] = {"body", "hull", "deck", "mast"};
        const uint32_t depths[] = {1, 2, 2, 1};
        const int32_t shapeOf[] = {-1, 0, 1, 2};
        for (int g = 0; g < 4; ++g) {
            Group gr = NewGroup();
            gr.depth = depths[g];
            gr.shape = shapeOf[g];
            gr.name = StoreString(model, groupNames[g], std::strlen(groupNames[g]));
            ASSERT_TRUE(AppendGroup(model, gr));
        }
        ASSERT_TRUE(BuildGroupsHierarchy(model));

        // 0 hull: texture, colours, normals; 1 deck: plain; 2 mast: normals;
        // 3 loose: no group.
        const uint32_t shapeFlags[] = {kShapeFileNormals | kShapeColors, 0, kShapeFileNormals, 0};
        for (uint32_t i = 0; i < 4; ++i) {
            Shape sh = NewShape();
            sh.flags |= shapeFlags[i];
            sh.creaseAngle = 0.25f * static_cast<float>(i);
            sh.material = static_cast<int32_t>(i);
            // Group and shape must point at each other: body is group 0 and has no shape, so shape
            // 0 belongs to group 1, shape 1 to group 2 and shape 2 to group 3.
            sh.group = i < 3 ? static_cast<int32_t>(i + 1) : -1;
            ASSERT_TRUE(AppendShape(model, sh));
            Material mt = NewMaterial();
            // Tenths and thirds have no exact binary form, so they come back equal only if the
            // writer gives enough digits.
            mt.diffuse[0] = 0.1f * static_cast<float>(i + 1);
            mt.shininess = 1.0f / 3;
            if (i == 0) {
                mt.flags |= kMatHasTexCoords | kMatHasColors;
                mt.texture = StoreString(model, "hull wood.png", 13);
            }
            ASSERT_TRUE(AppendMaterial(model, mt));
        }
        ASSERT_EQ(model.shapes[2].group, 3);

        // k is both the triangle's index and the seed of its values. Heights of 7k and 7k + 1 keep
        // all positions distinct, for example 56 and 57 for k = 8; otherwise the load would mark
        // some triangles as duplicates and drop them.
        auto add = [&](uint32_t shape, int k, uint32_t birth, uint32_t death) {
            int16_t z = static_cast<int16_t>(k * 7);
            Triangle t =
                MakeTriangle(shape, {0, 0, z}, {100, 0, z}, {0, 100, static_cast<int16_t>(z + 1)});
            t.birth = birth;
            t.death = death;
            // Every corner has a normal, so that the load of a written file
            // has none to compute.
            for (int i = 0; i < 9; ++i) t.normal[i] = static_cast<int16_t>(1000 * k + i + 1);
            ASSERT_TRUE(AppendTriangle(model, t));
            uint8_t rec[36] = {};
            if (shape == 0) {
                for (int c = 0; c < 3; ++c) {
                    // Red is 10k + c, at most 82 here; green and blue stay 0. The fourth byte is
                    // the alpha, which the reader sets to 255.
                    rec[4 * c] = static_cast<uint8_t>(10 * k + c);
                    rec[4 * c + 3] = 255;
                    float st[2] = {0.1f * static_cast<float>(k), 1.0f / static_cast<float>(c + 3)};
                    std::memcpy(rec + 12 + 8 * c, st, 8);
                }
            } else {
                for (int c = 0; c < 3; ++c) rec[4 * c + 3] = 255;
            }
            // Attributes are found by triangle index, so each triangle appended needs exactly one
            // record appended with it, in the same order.
            ASSERT_TRUE(AppendTriangleAttributes(model, rec));
        };
        // Shape 0 goes from triangles 0, 1, 5 to 0, 6, 8 at r1 and to 0, 6 at r2; shape 2 goes
        // from 3 to 7 at r2. Shapes 1 and 3 stay as they are.
        const uint32_t r1 = kStampFirstRemoval + 1, r2 = kStampFirstRemoval + 2;
        add(0, 0, 0, kStampNever);
        add(0, 1, 0, r1);  // removed at r1
        add(1, 2, 0, kStampNever);
        add(2, 3, 0, r2);  // removed at r2
        add(3, 4, 0, kStampNever);
        add(0, 5, 0, r1);            // removed at r1
        add(0, 6, r1, kStampNever);  // replacement, after the other shapes
        add(2, 7, r2, kStampNever);
        add(0, 8, r1, r2);
        // A degenerate triangle is never alive and never written.
        Triangle flat = MakeTriangle(1, {5, 5, 5}, {5, 5, 5}, {6, 6, 6});
        ASSERT_TRUE(AppendTriangle(model, flat));
        // Even a triangle that is never written takes up a record, or the attributes of later ones
        // would shift.
        uint8_t zero[36] = {};
        ASSERT_TRUE(AppendTriangleAttributes(model, zero));

        // The file carries three colour numbers per end and the reader fills in an alpha of 255,
        // so the source needs 255 as well to compare equal.
        Line l{{1, 2, 3, -4, -5, -6}, {{1, 2, 3, 255}, {4, 5, 6, 255}}};
        ASSERT_TRUE(AppendLine(model, l));
        // The zero byte and the line feed check that a buffer is written by length and not as
        // text. The length 5 leaves out the literal's closing zero.
        const char raw[] = "a\0b\nc";
        NameHandle h = StoreString(model, raw, 5);
        ASSERT_TRUE(model.buffers.PushBack(BufferRange{h, h + 5}));
    }
};

std::string DataPath(const char* name) {
    return std::string(MEVIX_TEST_DATA_DIR) + "/" + name;
}

TEST_F(NativeWriterTest, AReadFileWritesBackIntoAnEqualModel) {
    ASSERT_TRUE(Read(DataPath("models/rich.mevix")));
    ASSERT_EQ(model.buffers.Count(), 1u);
    const std::string before = Dump(model, kStampLoaded, nullptr, true, kStableShapeFlags);
    // Taken before copy.Read, which overwrites gEngineState with what the written file says.
    const EngineState saved = gEngineState;

    std::string path = dir.Path("out.mevix");
    ASSERT_TRUE(Write(path, kStampLoaded));
    Copy copy;
    ASSERT_TRUE(copy.Read(path));
    EXPECT_EQ(Dump(copy.model, kStampLoaded, nullptr, true, kStableShapeFlags), before);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(gEngineState.boxMin[i], saved.boxMin[i]);
        EXPECT_EQ(gEngineState.boxMax[i], saved.boxMax[i]);
    }
    // A load resets the method to the advanced one, not fixed, unless the file names another.
    // These two values can therefore only come from a reduction_method line in the written file.
    EXPECT_EQ(gEngineState.reductionMethod, kMethodFast);
    EXPECT_EQ(gEngineState.methodFixedByFile, 1u);
    EXPECT_EQ(copy.model.trianglesAtStart, model.trianglesAtStart);
    EXPECT_EQ(copy.model.pointsAtStart, model.pointsAtStart);

    // Writing the copy gives the same bytes again.
    std::string again = dir.Path("again.mevix");
    // gEngineState now holds the copy's own state, so this second file depends only on what the
    // first one carried.
    ASSERT_TRUE(
        WriteNativeFile(copy.ctx, copy.model, gEngineState, again.c_str(), 0, {nullptr, nullptr}));
    EXPECT_EQ(ScratchDir::Read(again), ScratchDir::Read(path));
}

TEST_F(NativeWriterTest, EachStampWritesTheTrianglesAliveAtIt) {
    EngineState s;
    BuildReduced(s);
    const uint32_t stamps[] = {kStampLoaded, kStampOriginal, kStampFirstRemoval,
                               kStampFirstRemoval + 1, kStampFirstRemoval + 2};
    for (uint32_t stamp : stamps) {
        std::string path = dir.Path("level.mevix");
        ASSERT_TRUE(Write(path, stamp, s)) << stamp;
        Copy copy;
        ASSERT_TRUE(copy.Read(path)) << stamp;
        // The copy is taken at the loaded stamp whatever stamp was written: a file holds no
        // history, and its triangles all start afresh.
        EXPECT_EQ(Dump(copy.model, kStampLoaded, nullptr, true, kStableShapeFlags),
                  Dump(model, stamp, nullptr, true, kStableShapeFlags))
            << "stamp " << stamp;
        // Each shape's triangles form one run again.
        ASSERT_TRUE(ListShapeTriangles(model, stamp));
        for (uint32_t sh = 0; sh < 4; ++sh)
            EXPECT_EQ(copy.model.shapes[sh].trianglesAtLoad, model.shapes[sh].trianglesAlive);
        // 6.5 cannot come from the triangles, whose coordinates are whole numbers, so the box must
        // have been written from s.
        EXPECT_EQ(gEngineState.boxMax[2], 6.5);
    }
}

TEST_F(NativeWriterTest, SaveSelectedWritesTheSelectedShapesAndTheirGroups) {
    EngineState s;
    BuildReduced(s);
    gEngineState = s;
    // Shapes 0 and 2 are the hull and the mast. SaveDocument takes the selection and the stamp
    // from the host and the flag from gEngineState.
    host.selected = {0, 2};
    host.stamp = kStampFirstRemoval + 1;
    gEngineState.commandFlags |= kCommandFlagSaveSelected;
    std::string path = dir.Path("selected.mevix");
    ASSERT_TRUE(SaveDocument(host, ctx, model, path.c_str()));
    EXPECT_EQ(host.pathsRemembered, 1);

    Copy copy;
    ASSERT_TRUE(copy.Read(path));
    // All shape flags can be compared here because hull and mast both declare their normals. Deck
    // and loose carry normals without the flag, which a copy would gain on loading.
    EXPECT_EQ(Dump(copy.model, kStampLoaded, nullptr, false),
              Dump(model, host.stamp, &host.selected));
    // The deck's group went with the deck; hull and mast still name their
    // shapes, now numbered 0 and 1.
    ASSERT_EQ(copy.model.groups.Count(), 3u);
    // Body has no shape of its own but stays because hull lies beneath it; its descendants drop
    // from two to one.
    const char* names[] = {"body", "hull", "mast"};
    const int32_t shapes[] = {-1, 0, 1};
    for (uint32_t g = 0; g < 3; ++g) {
        EXPECT_STREQ(NameOf(copy.model, copy.model.groups[g].name), names[g]);
        EXPECT_EQ(copy.model.groups[g].shape, shapes[g]);
    }
    EXPECT_EQ(copy.model.groups[1].parent, 0);
    EXPECT_EQ(copy.model.groups[0].descendantCount, 1);

    // Without the flag every shape is written.
    gEngineState = s;
    // The host still has its selection; only the command flag is gone, with the state restored
    // from s.
    ASSERT_TRUE(SaveDocument(host, ctx, model, path.c_str()));
    Copy all;
    ASSERT_TRUE(all.Read(path));
    EXPECT_EQ(all.model.shapes.Count(), 4u);
}

TEST_F(NativeWriterTest, ValuesWithoutTheirFlagsAreWrittenToo) {
    // Normals computed after loading, in a shape whose file gave none.
    EngineState s;
    InitEngineState(s);
    Shape sh = NewShape();
    sh.material = 0;
    ASSERT_TRUE(AppendShape(model, sh));
    ASSERT_TRUE(AppendMaterial(model, NewMaterial()));
    Triangle t = MakeTriangle(0, {0, 0, 0}, {9, 0, 0}, {0, 9, 0});
    // Sets the z of each corner's normal to full length, while the shape keeps no
    // kShapeFileNormals flag.
    t.normal[2] = t.normal[5] = t.normal[8] = 32767;
    ASSERT_TRUE(AppendTriangle(model, t));
    std::string path = dir.Path("n.mevix");
    ASSERT_TRUE(Write(path, 0, s));
    Copy copy;
    ASSERT_TRUE(copy.Read(path));
    EXPECT_EQ(copy.model.triangles[0].normal[8], 32767);
    // The copy has a flag its source lacked, which is why round trips of other models mask it out.
    EXPECT_EQ(copy.model.shapes[0].flags & kShapeFileNormals, kShapeFileNormals);
}

TEST_F(NativeWriterTest, NamesAreWrittenSoTheyReadBackAsOneWord) {
    EngineState s;
    InitEngineState(s);
    // Holds characters with a meaning in the format: '>' marks depth, '[' ends a name and a space
    // ends a word. Each becomes one underscore, so the length stays the same.
    const char* groupName = ">odd name#[x]";
    Group g = NewGroup();
    g.shape = 0;
    g.name = StoreString(model, groupName, std::strlen(groupName));
    ASSERT_TRUE(AppendGroup(model, g));
    Shape sh = NewShape();
    sh.material = 0;
    sh.group = 0;
    ASSERT_TRUE(AppendShape(model, sh));
    Material mt = NewMaterial();
    mt.texture = StoreString(model, "a\nb.png", 7);
    ASSERT_TRUE(AppendMaterial(model, mt));
    std::string path = dir.Path("names.mevix");
    ASSERT_TRUE(Write(path, 0, s));
    Copy copy;
    ASSERT_TRUE(copy.Read(path));
    ASSERT_EQ(copy.model.groups.Count(), 1u);
    EXPECT_STREQ(NameOf(copy.model, copy.model.groups[0].name), "_odd_name__x_");
    // The link is made by name on loading, so it survives only if the group line and the SHAPE
    // line replace the same characters.
    EXPECT_EQ(copy.model.groups[0].shape, 0);
    EXPECT_EQ(copy.model.shapes[0].group, 0);
    EXPECT_STREQ(NameOf(copy.model, copy.model.materials[0].texture), "a_b.png");
}

TEST_F(NativeWriterTest, AFailedSaveLeavesNothingBehind) {
    ASSERT_TRUE(Read(DataPath("models/rich.mevix")));
    std::string folder = dir.Path("taken.mevix");
    std::filesystem::create_directory(folder);
    std::filesystem::create_directory(dir.Path("taken.obj"));
    dir.Write("keep.obj", "old");
    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {dir.Path("no/such/folder/m.mevix"), "No such file or directory"},
        {folder, "Is a directory"},  // the rename over a folder fails
        {dir.Path("no/such/folder/m.stl"), "No such file or directory"},
        // A Wavefront save puts neither file in place when one cannot be.
        {dir.Path("no/such/folder/m.obj"), "No such file or directory"},
        {dir.Path("taken.obj"), "Is a directory"},
        {dir.Path("no/such/folder/m.wrl"), "No such file or directory"},
        {dir.Path("m.3ds"), "3DS files cannot be written"},
        {dir.Path("m.Mevix"), "Unknown file type"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(SaveModelFile(ctx, model, gEngineState, c.path.c_str(), 0, {nullptr, nullptr}))
            << c.path;
        char text[1024];
        // The reason is kept in gEngineState by the failed save, so the text has to be composed
        // before the next case runs.
        ComposeExportError(gEngineState, c.path.c_str(), text, sizeof text);
        EXPECT_EQ(std::string(text), "Cannot export " + c.path + ": " + c.reason + ".");
    }
    // Only what was there before: no partial or temporary file.
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.dir()))
        left.push_back(e.path().filename().string());
    // A directory is listed in no fixed order.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"keep.obj", "taken.mevix", "taken.obj"}));
    EXPECT_EQ(ScratchDir::Read(dir.Path("keep.obj")), "old");
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(NativeWriterTest, ASaveReplacesAFileWholeAndKeepsItsPermissions) {
    ASSERT_TRUE(Read(DataPath("models/rich.mevix")));
    std::string path = dir.Write("model.mevix", "old contents");
    // Set explicitly, so the result does not depend on the umask of the test run. A file renamed
    // into place brings its own mode, so the old one has to be carried over.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(Write(path, kStampLoaded));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask removes the file type bits that st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    Copy copy;
    ASSERT_TRUE(copy.Read(path));
    EXPECT_EQ(copy.model.trianglesAtStart, 8u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.dir()),
                            std::filesystem::directory_iterator()),
              1);  // no temporary file is left
}

}  // namespace
}  // namespace mevix::test
