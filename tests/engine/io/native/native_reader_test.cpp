// The native reader: head, sections, properties, records, and the limits the
// format leaves unchecked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "tests/engine/io/load_fixture.h"

namespace mevix::test {
namespace {

// A file with the given head lines and body.
std::string File(const std::string& head, const std::string& body) {
    return "Mevix 1.0\n" + head + body;
}

class NativeReaderTest : public LoadTest {
protected:
    const Triangle& Tri(uint32_t i) { return model.triangles[i]; }
    std::string GroupName(uint32_t g) { return NameOf(model, model.groups[g].name); }
};

// A file cut short inside a corner or a line record, with no line feed
// after it, names its last line; a whole last record, or one that cannot be
// read but ends with its line feed, is read as it always was.
TEST_F(NativeReaderTest, ALastRecordCutShortIsNamedInAWarning) {
    const std::string head = "triangle 2\nline 1\nshape 1\nHIERARCHY 1\n>a\n";
    // Lines 1 to 11; the second triangle's corners are lines 12 to 14.
    const std::string first = "SHAPE a\nTRIANGLE 2\n0 0 0\n9 0 0\n0 9 0\n";
    auto cutAt = [](int line) {
        return "line " + std::to_string(line) + ": the file is cut short in this line";
    };
    struct Case {
        const char* name;
        std::string body;
        uint32_t triangles, lines;
        std::string warning;
    } cases[] = {
        {"cut inside a corner", first + "0 0 9\n9 0 9\n0 9", 1, 0, cutAt(14)},
        {"cut after a whole corner", first + "0 0 9\n9 0 9", 1, 0, cutAt(13)},
        {"cut inside a line record", first + "LINE 1 polyline\n0 0 0 1 1 1\n0 0 0 2", 1, 0,
         cutAt(14)},
        {"a whole last triangle", first + "0 0 9\n9 0 9\n0 9 9", 2, 0, ""},
        {"a whole last line record", first + "LINE 1 polyline\n0 0 0 1 1 1\n0 0 0 2 2 2", 1, 1, ""},
        {"a cut corner with its line feed", first + "0 0 9\n9 0 9\n0 9\n", 1, 0, ""},
        {"a last word", first + "Written by hand", 1, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.warnings.clear();
        ASSERT_TRUE(ReadText(File(head, c.body)));
        EXPECT_EQ(model.triangles.Count(), c.triangles);
        EXPECT_EQ(model.lines.Count(), c.lines);
        EXPECT_EQ(host.warnings, c.warning.empty() ? std::vector<std::string>{}
                                                   : std::vector<std::string>{c.warning});
    }
}

TEST_F(NativeReaderTest, HeadMustLieWithinTheFirst128K) {
    const std::string prefix = "Mevix\n#", suffix = "\nHIERARCHY 0\n";
    const size_t fill = kNativeHeadBytes - prefix.size() - suffix.size();
    struct Case {
        std::string text;
        bool ok;
        MessageId code;
    };
    const Case cases[] = {
        // The HIERARCHY line is the last line of the file: its line end counts.
        {"Mevix\nHIERARCHY 0\n", true, kMsgNoError},
        // The line end after HIERARCHY is the 131072nd byte.
        {prefix + std::string(fill, 'x') + suffix, true, kMsgNoError},
        {prefix + std::string(fill + 1, 'x') + suffix, false, kMsgHierarchyNotFound},
        {"Mevix\nHIERARCHY 0", false, kMsgHierarchyNotFound},
        {"Mevix\ntriangle 3\n", false, kMsgHierarchyNotFound},
        {"# first line\nMevix\nHIERARCHY 0\n", false, kMsgHeadNotFound},
        {"\nMevix\nHIERARCHY 0\n", false, kMsgHeadNotFound},
        {"", false, kMsgCannotReadHead},
    };
    for (const Case& c : cases) {
        InitEngineState(gEngineState);
        EXPECT_EQ(ReadText(c.text), c.ok) << c.text.substr(0, 40);
        EXPECT_EQ(gEngineState.code, c.code) << c.text.substr(0, 40);
        // Head failures are not in a phase that counts lines.
        if (!c.ok) {
            EXPECT_FALSE(lineCounted) << c.text.substr(0, 40);
        }
    }
    // Once a section has begun, empty lines and comments are fine; message
    // 24 carries the line of the line end.
    InitEngineState(gEngineState);
    EXPECT_TRUE(ReadText("Mevix\n\n#x\n!\nHIERARCHY 0\n"));
    EXPECT_FALSE(ReadText("# a\n#b\nMevix\nHIERARCHY 0\n"));
    EXPECT_EQ(gEngineState.errorLine, 1);
}

TEST_F(NativeReaderTest, HeadPropertiesFillTheEngineState) {
    ASSERT_TRUE(
        ReadText(File("triangle 12.9\nline 3\nshape 2\nbuffer 4\n"
                      "bound_box -1.5 -2 -3 1.5 2 3e0\n"
                      "vertex_format T2C3\n"
                      "ambient 1 1 1\n"  // a shape property, not taken in the head
                      "HIERARCHY 5\n",
                      "")));
    const EngineState& s = gEngineState;
    EXPECT_EQ(s.headTriangles, 12u);
    EXPECT_EQ(s.headLines, 3u);
    EXPECT_EQ(s.headShapes, 2u);
    EXPECT_EQ(s.headBuffers, 4u);
    EXPECT_EQ(s.headGroups, 5u);
    const double box[6] = {-1.5, -2, -3, 1.5, 2, 3};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s.boxMin[i], box[i]);
        EXPECT_EQ(s.boxMax[i], box[i + 3]);
    }
    EXPECT_EQ(model.attributeFlags, 1u | kAttrColors);
    EXPECT_EQ(model.attributeSize, 36u);
    // Extent from the box: the longest axis is 32767 units of 1/100.
    EXPECT_DOUBLE_EQ(model.extent[2], 327.67);
    EXPECT_DOUBLE_EQ(model.extent[0], std::floor(3.0 / 6 * 32767 + 0.5) / 100);
}

TEST_F(NativeReaderTest, ReductionMethodFromTheFile) {
    struct Case {
        const char* line;
        uint32_t method, fixed;
    };
    const Case cases[] = {
        {"reduction_method 1\n", kMethodFast, 1},
        {"reduction_method 2\n", kMethodAdvanced, 1},
        {"", kMethodAdvanced, 0},
        {"reduction_method 7\n", kMethodAdvanced, 0},  // no such method
        {"reduction_method\n", kMethodAdvanced, 0},
        {"reduction_method_x 1\n", kMethodAdvanced, 0},  // another word
    };
    for (const Case& c : cases) {
        // A previous file's method never survives a load.
        gEngineState.reductionMethod = kMethodFast;
        gEngineState.methodFixedByFile = 1;
        ASSERT_TRUE(ReadText(File(c.line, "HIERARCHY 0\n"))) << c.line;
        EXPECT_EQ(gEngineState.reductionMethod, c.method) << c.line;
        EXPECT_EQ(gEngineState.methodFixedByFile, c.fixed) << c.line;
    }
}

TEST_F(NativeReaderTest, CornersByFormatCode) {
    ASSERT_TRUE(ReadText(File("triangle 3\nvertex_format T2C3\nHIERARCHY 0\n",
                              // Normals only: six numbers per corner.
                              "SHAPE n\nTRIANGLE 1 N3\n"
                              "0 0 32767 -12.7 0 0\n"
                              "0 32767 0 100 0 0\n"
                              "32767 0 0 0 100 0\n"
                              // All of them: eleven numbers per corner.
                              "SHAPE all\nTRIANGLE 1 T2C3N3\n"
                              "0.25 0.5 255.9 1 2 -1 -2 -3 0 0 10\n"
                              "1 0 300 -5 7.99 4 5 6 100 0 10\n"
                              "0 1 0 0 0 7 8 9 0 100 10\n"
                              // None: the attribute record holds zeros.
                              "SHAPE plain\nTRIANGLE 1\n"
                              "0 0 20\n40000 0 20\n0 -40000 20\n")));
    ASSERT_EQ(model.triangles.Count(), 3u);
    const int16_t pos0[9] = {-12, 0, 0, 100, 0, 0, 0, 100, 0};
    const int16_t nor0[9] = {0, 0, 32767, 0, 32767, 0, 32767, 0, 0};
    EXPECT_EQ(0, std::memcmp(Tri(0).pos, pos0, sizeof pos0));
    EXPECT_EQ(0, std::memcmp(Tri(0).normal, nor0, sizeof nor0));
    EXPECT_EQ(model.shapes[0].flags, kShapeVisible | kShapeFileNormals);

    const int16_t nor1[9] = {-1, -2, -3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(0, std::memcmp(Tri(1).normal, nor1, sizeof nor1));
    EXPECT_EQ(model.shapes[1].flags, kShapeVisible | kShapeFileNormals | kShapeColors);
    EXPECT_EQ(model.materials[1].flags,
              kMatRepeatS | kMatRepeatT | kMatHasTexCoords | kMatHasColors);
    struct Corner {
        uint8_t rgb[3];
        float st[2];
    };
    const Corner corners[3] = {{{255, 1, 2}, {0.25f, 0.5f}},  // 255.9 drops its fraction
                               {{255, 0, 7}, {1, 0}},         // 300 and -5 are held in range
                               {{0, 0, 0}, {0, 1}}};
    for (int c = 0; c < 3; ++c) {
        uint8_t rgb[3];
        float st[2];
        ColorOf(model, 1, c, rgb);
        TexCoordsOf(model, 1, c, st);
        EXPECT_EQ(0, std::memcmp(rgb, corners[c].rgb, 3)) << c;
        EXPECT_EQ(st[0], corners[c].st[0]) << c;
        EXPECT_EQ(st[1], corners[c].st[1]) << c;
    }
    const int16_t pos2[9] = {0, 0, 20, 32767, 0, 20, 0, -32768, 20};
    EXPECT_EQ(0, std::memcmp(Tri(2).pos, pos2, sizeof pos2));
    for (int c = 0; c < 3; ++c) {
        uint8_t rgb[3];
        float st[2];
        ColorOf(model, 2, c, rgb);
        TexCoordsOf(model, 2, c, st);
        EXPECT_EQ(rgb[0] | rgb[1] | rgb[2], 0);
        EXPECT_EQ(st[0], 0);
        EXPECT_EQ(st[1], 0);
    }
    // No normals in the file: made from the shape's crease angle.
    EXPECT_EQ(model.shapes[2].flags, kShapeVisible | kShapeCreaseNormals);
    EXPECT_EQ(model.attributes.Count(), 3u);
    EXPECT_EQ(model.attributes.RawAt(1)[3], 255) << "alpha";
}

TEST_F(NativeReaderTest, ShapeMaterialAndGroups) {
    ASSERT_TRUE(ReadText(File("HIERARCHY 2\n",
                              ">top\n"
                              ">>wheel\n"
                              ">> [ignored\n"  // a name ends at '['
                              ">>axle\n"
                              ">>spare\n"
                              "SHAPE wheel\n"
                              "ambient 0.1 0.2 0.3\ndiffuse 1 0.5 0\nspecular 0 0 1\n"
                              "emissive 0.5 0.5 0.5\nshininess 0.75\ntransparency 0.25\n"
                              "creaseAngle 1.5\ntexture  tyre tread.png \t \n"
                              "TRIANGLE 1\n0 0 0\n1 0 0\n0 1 0\n"
                              "SHAPE nobody\n"
                              "TRIANGLE 0\n")));
    // Twice the announced 2 groups are kept; the fifth line has no room.
    ASSERT_EQ(model.groups.Count(), 4u);
    EXPECT_EQ(GroupName(1), "wheel");
    EXPECT_EQ(GroupName(2), "");
    EXPECT_EQ(GroupName(3), "axle");
    EXPECT_EQ(model.groups[1].depth, 2u);
    EXPECT_EQ(model.groups[1].parent, 0);
    EXPECT_EQ(model.groups[0].descendantCount, 3);
    EXPECT_EQ(model.groups[0].firstDescendant, 1);
    EXPECT_EQ(model.groups[1].shape, 0);
    EXPECT_EQ(model.groups[1].firstDescendant, 0) << "a leaf keeps 0";

    ASSERT_EQ(model.shapes.Count(), 2u);
    EXPECT_EQ(model.shapes[0].group, 1);
    EXPECT_EQ(model.shapes[1].group, -1);
    EXPECT_FLOAT_EQ(model.shapes[0].creaseAngle, 1.5f);
    EXPECT_EQ(model.shapes[0].material, 0);
    EXPECT_EQ(model.shapes[1].material, 1);
    const Material& m0 = model.materials[0];
    EXPECT_FLOAT_EQ(m0.ambient[2], 0.3f);
    EXPECT_FLOAT_EQ(m0.diffuse[1], 0.5f);
    EXPECT_FLOAT_EQ(m0.specular[2], 1);
    EXPECT_FLOAT_EQ(m0.emissive[0], 0.5f);
    EXPECT_FLOAT_EQ(m0.shininess, 0.75f);
    EXPECT_FLOAT_EQ(m0.transparency, 0.25f);
    EXPECT_EQ(m0.ambientWeight, 0);
    EXPECT_STREQ(NameOf(model, m0.texture), "tyre tread.png");
    // The texture is used up by the shape that follows it; SHAPE clears the
    // material values.
    const Material& m1 = model.materials[1];
    EXPECT_EQ(m1.texture, 0u);
    EXPECT_EQ(m1.ambient[0], 0);
    EXPECT_EQ(m1.shininess, 0);
    EXPECT_EQ(model.shapes[1].creaseAngle, 0);
}

TEST_F(NativeReaderTest, UnknownWordsAndAShapeWordThatGoesOn) {
    ASSERT_TRUE(ReadText(File("colour red\n$tag %x _y\nHIERARCHY 2\n",
                              ">a\n>X\n"
                              "Banner Trim? no\n"
                              "SHAPE a\nambient 1 1 1\n"
                              "SHAPEX\nTRIANGLE 1\n0 0 0\n1 0 0\n0 1 0\n"
                              "Written by hand 1 2 3\n")));
    // SHAPEX switched the section and cleared the material but read no name.
    ASSERT_EQ(model.shapes.Count(), 1u);
    EXPECT_EQ(model.shapes[0].group, -1);
    EXPECT_EQ(model.groups[1].shape, -1);
    EXPECT_EQ(model.materials[0].ambient[0], 0);
    EXPECT_EQ(model.triangles.Count(), 1u) << "numbers in the Written section are not corners";
}

TEST_F(NativeReaderTest, DuplicateTrianglesInAnyCornerOrder) {
    const char* corners[3] = {"0 0 0\n", "100 0 0\n", "0 100 0\n"};
    int order[3] = {0, 1, 2};
    do {
        std::string body = "SHAPE s\nTRIANGLE 3\n";
        for (int c : {0, 1, 2}) body += corners[c];
        body += "100 0 0\n100 100 0\n0 100 0\n";  // shares an edge only
        for (int c : order) body += corners[c];
        ASSERT_TRUE(ReadText(File("HIERARCHY 0\n", body)));
        ASSERT_EQ(model.triangles.Count(), 3u);
        EXPECT_EQ(Tri(0).death, kStampNever);
        EXPECT_EQ(Tri(1).death, kStampNever);
        EXPECT_EQ(Tri(2).death, 0u);
        EXPECT_EQ(Tri(2).flags & kTriDuplicate, kTriDuplicate);
        EXPECT_EQ(Tri(0).flags & kTriDuplicate, 0u);
        EXPECT_EQ(model.trianglesAtStart, 2u);
        EXPECT_EQ(model.trianglesTotal, 3u);
        EXPECT_EQ(model.shapes[0].trianglesAtLoad, 2);
    } while (std::next_permutation(order, order + 3));

    // Three copies across two shapes: the first in index order stays.
    ASSERT_TRUE(ReadText(File("HIERARCHY 0\n",
                              "SHAPE a\nTRIANGLE 1\n0 0 0\n9 0 0\n0 9 0\n"
                              "SHAPE b\nTRIANGLE 2\n9 0 0\n0 9 0\n0 0 0\n0 9 0\n0 0 0\n9 0 0\n")));
    EXPECT_EQ(Tri(0).death, kStampNever);
    EXPECT_EQ(Tri(1).death, 0u);
    EXPECT_EQ(Tri(2).death, 0u);
    EXPECT_EQ(model.shapes[1].trianglesAtLoad, 0);
}

TEST_F(NativeReaderTest, LinesAndLineNumbers) {
    ASSERT_TRUE(ReadText(File("line 2\nbuffer 1\nHIERARCHY 0\n",
                              "BUFFER 4\n\n\nx\n"  // three line ends inside the raw bytes
                              "LINE 2 polyline\n"
                              "255.9 0 10 -12.7 0 1\n"
                              "0 255 0 5 6 7\n"
                              "1 2 3 0 0 0\n"
                              "4 5 6 9 9 9\n")));
    ASSERT_EQ(model.lines.Count(), 2u);
    const Line& l = model.lines[0];
    const int16_t pos[6] = {-12, 0, 1, 5, 6, 7};
    const uint8_t color[2][4] = {{255, 0, 10, 255}, {0, 255, 0, 255}};
    EXPECT_EQ(0, std::memcmp(l.pos, pos, sizeof pos));
    EXPECT_EQ(0, std::memcmp(l.color, color, sizeof color));
    ASSERT_EQ(model.buffers.Count(), 1u);
    EXPECT_EQ(std::string(NameOf(model, model.buffers[0].start), 4), "\n\nx\n");
    EXPECT_EQ(model.buffers[0].end - model.buffers[0].start, 4u);

    // A line end before the corner count is complete: the corner is passed
    // over, and the line number of a later failure is the file's own.
    ReadText(File("HIERARCHY 0\n",
                  "BUFFER 2\n\n\n"  // lines 3 to 5; no buffer was announced
                  "SHAPE s\n"       // line 6
                  "TRIANGLE 1\n"
                  "# 1 2 3\n"
                  "0 0\n"  // line 9: too few numbers
                  "0 0 0\n1 0 0\n0 1 0\n"
                  "Mevix\n"
                  "vertex_format T2C3\n"  // a body line cannot change the attributes
                  "BUFFER 1\nz\n"));      // line 15: one buffer more than announced
    EXPECT_EQ(model.triangles.Count(), 1u);
    EXPECT_EQ(model.attributeSize, 0u);
    EXPECT_EQ(gEngineState.code, kMsgNoMemPushBack);
    EXPECT_EQ(gEngineState.errorLine, 15);
}

TEST_F(NativeReaderTest, LimitsTheFormatDoesNotCheck) {
    const std::string longName(600, 'n'), longTexture(400, 't');
    const std::string hugeGroup(kMaxStoredString + 1, 'g');
    std::string body;
    body += ">" + hugeGroup + "\n";  // cannot be stored: skipped
    body += ">" + longName + "\n";
    body += "SHAPE " + longName + "\n";  // cut to 519 characters: matches no group
    body += "texture " + longTexture + "\n";
    // 9 + 9 + 9 + 3 numbers per corner: the position is still found.
    body += "TRIANGLE 1 T9C9N9\n";
    for (int c = 0; c < 3; ++c) {
        for (int k = 0; k < 27; ++k) body += "1 ";
        body += c == 0 ? "0 0 0\n" : c == 1 ? "7 0 0\n" : "0 7 0\n";
    }
    // More corners than the TRIANGLE count: they still belong to the shape.
    body += "SHAPE more\nTRIANGLE 1\n";
    body += "0 0 0\n5 0 0\n0 5 0\n0 0 1\n5 0 1\n0 5 1\n";
    // A digit run past its limit is no number: that corner is passed over.
    body += std::string(101, '9') + " 0 0\n";
    body += "0 0 2\n5 0 2\n0 5 2\n";
    // Buffers: one too large to store, one running past the end of the file.
    body += "BUFFER 131068\n" + std::string(131068, 'b') + "\n";
    body += "BUFFER 99999\nshort";
    // A vertex format line is read up to its 259th character.
    const std::string format =
        "vertex_format " + std::string(250, 'x') + "C3" + std::string(200, 'y') + "T2\n";
    ASSERT_TRUE(ReadText(File(format + "buffer 5\nHIERARCHY 2\n", body)));
    EXPECT_EQ(model.attributeFlags, kAttrColors);

    ASSERT_EQ(model.groups.Count(), 1u);
    EXPECT_EQ(GroupName(0), longName);
    EXPECT_EQ(model.shapes[0].group, -1);
    EXPECT_EQ(std::strlen(NameOf(model, model.materials[0].texture)), kTextureNameSize - 1u);
    EXPECT_EQ(model.materials[0].flags & kMatHasTexCoords, kMatHasTexCoords);
    ASSERT_EQ(model.triangles.Count(), 4u);
    const int16_t pos0[9] = {0, 0, 0, 7, 0, 0, 0, 7, 0};
    EXPECT_EQ(0, std::memcmp(Tri(0).pos, pos0, sizeof pos0));
    EXPECT_EQ(Tri(0).normal[8], 1);
    EXPECT_EQ(Tri(3).pos[2], 2);
    EXPECT_EQ(model.shapes[1].trianglesAtLoad, 3) << "recounted from the triangles";
    EXPECT_EQ(model.buffers.Count(), 0u);
}

// A head whose counts no file of its size could hold is damaged: the open
// says so, naming the count, instead of running out of memory for it.
TEST_F(NativeReaderTest, ACountMoreThanTheFileCanHoldIsDamage) {
    const std::string body = "SHAPE a\nTRIANGLE 1\n0 0 0\n9 0 0\n0 9 0\n";
    const std::string previous = WriteOneTriangleModel();
    struct Case {
        const char* head;
        const char* said;  // the count as the reason names it
    } cases[] = {
        {"triangle 1\nbuffer 1000000000\nshape 1\nHIERARCHY 1\n>a\n", "buffer 1000000000"},
        {"triangle 1\nshape 1\nHIERARCHY 2000000000\n>a\n", "HIERARCHY 2000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        const std::string text = File(c.head, body);
        const std::string path = dir.Write("lying.mevix", text);
        const std::string reason = std::string("the file is damaged: its head gives ") + c.said +
                                   ", more than its " + std::to_string(text.size()) +
                                   " bytes can hold.";
        FakeHost fresh;
        ExpectOpensEmpty(previous, path, kFileNative, reason.c_str(), fresh);
    }
    // A head that counts what is there reads as ever.
    ASSERT_TRUE(ReadText(File("triangle 1\nbuffer 0\nshape 1\nHIERARCHY 1\n>a\n", body)));
    EXPECT_EQ(model.triangles.Count(), 1u);
}

TEST_F(NativeReaderTest, CountersAfterLoading) {
    ASSERT_TRUE(ReadText(File("triangle 3\nHIERARCHY 0\n",
                              "SHAPE s\nTRIANGLE 3\n"
                              "0 0 0\n10 0 0\n0 10 0\n"
                              "0 0 0\n0 0 0\n0 10 0\n"  // two corners coincide
                              "10 0 0\n10 10 0\n0 10 0\n")));
    EXPECT_EQ(model.trianglesTotal, 3u);
    EXPECT_EQ(model.trianglesAtStart, 2u);
    EXPECT_EQ(model.trianglesAlive, 2u);
    EXPECT_EQ(model.pointsTotal, 4u);
    EXPECT_EQ(model.pointsAtStart, 4u);
    EXPECT_EQ(model.shapeTriangles.Count(), 2u);
    EXPECT_EQ(Tri(1).flags & kTriCoincident, kTriCoincident);
    // The parser arrays are released after a load.
    EXPECT_EQ(ctx.buffer.items, nullptr);
    EXPECT_EQ(ctx.cornerScratch.items, nullptr);
    EXPECT_EQ(host.viewResets, 1);
    EXPECT_EQ(host.replacements, 1);
}

}  // namespace
}  // namespace mevix::test
