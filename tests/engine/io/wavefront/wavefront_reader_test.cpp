// The Wavefront reader: the rewrite of group names, face references and
// triangulation, smoothing groups, the material library and the group tree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/io/common/folder_paths.h"
#include "tests/engine/io/wavefront/wavefront_fixture.h"
#include "tests/support/stuck_pipe.h"

namespace mevix::test {
namespace {

using Tri = std::array<int, 3>;
using Tris = std::vector<Tri>;

// The rewrite works statement by statement. Output opens with "g default", and a name gets "@"
// plus the material in use, or "@default" before any usemtl. A usemtl below a named statement
// writes that statement again with the new suffix, even with no face in between, as "g a" then
// "usemtl red metal" shows. Before any named statement a repeat needs a face first, so in "f,
// usemtl a, usemtl b, f" the last face stays in the block default@a.
TEST(WavefrontRewrite, GroupNamesCarryTheMaterialInUse) {
    struct Case {
        const char* name;
        const char* in;
        // The whole text is compared, so the order counts too: the repeated g line stands before
        // the usemtl line that caused it. Going back to the material of the first block gives
        // plain "default" again, not "default@red", so those faces rejoin the first block.
        const char* out;
    };
    const Case cases[] = {
        {"no group statement: everything in default", "v 0 0 0\nf 1 1 1\n",
         "g default\nv 0 0 0\nf 1 1 1\n"},
        {"a material change repeats the groups under the new material",
         "g a b\nf 1 2 3\nusemtl red\nf 1 2 3\n",
         "g default\ng a@default b@default\nf 1 2 3\ng a@red b@red\nusemtl red\nf 1 2 3\n"},
        {"a material before any group changes only the suffix", "usemtl red\nf 1 2 3\ng a\n",
         "g default\nusemtl red\nf 1 2 3\ng a@red\n"},
        {"Figure, a blank and a digit stay one name", "g Figure 3 Figure x\n",
         "g default\ng Figure.3@default Figure@default x@default\n"},
        {"a comment ending in g leaves no trace", "# a comment ending in g\nv 1 2 3\n",
         "g default\n\nv 1 2 3\n"},
        {"a comment after names is dropped", "g a # b\n", "g default\ng a@default\n"},
        {"a continued face line is joined", "f 1 2 \\\n 3\nf 4 5 6\n",
         "g default\nf 1 2    3\nf 4 5 6\n"},
        {"only face lines are continued", "g a \\\nb\n", "g default\ng a@default \\@default\nb\n"},
        {"the material is the word after usemtl", "g a\nusemtl red metal\n",
         "g default\ng a@default\ng a@red\nusemtl red metal\n"},
        {"a material change after faces before any group opens a block of default",
         "usemtl red\nf 1 2 3\nusemtl blue\nf 1 2 3\nusemtl red\nf 1 2 3\n",
         "g default\nusemtl red\nf 1 2 3\ng default@blue\nusemtl blue\nf 1 2 3\n"
         "g default\nusemtl red\nf 1 2 3\n"},
        {"only faces make a change open a block", "f 1 2 3\nusemtl a\nusemtl b\nf 1 2 3\n",
         "g default\nf 1 2 3\ng default@a\nusemtl a\nusemtl b\nf 1 2 3\n"},
    };
    // Blanks are compared as well. In the continued face line the backslash and the line feed
    // become two blanks, which with the blank on either side makes the four between 2 and 3.
    for (const Case& c : cases) EXPECT_EQ(Rewrite(c.in), c.out) << c.name;
}

TEST(WavefrontRewrite, RepeatedGroupStatementsStopAtTheLimit) {
    // Every material change repeats a statement of 1000 names: the text
    // asked for grows with the square of the file; the count stops early.
    std::string text = "g";
    // One repeat costs about 4000 bytes, 1000 times " n@m", so all 1000 material changes together
    // would ask for about 4 million bytes. The limit of 100000 is passed after some 23 of them.
    for (int k = 0; k < 1000; ++k) text += " n";
    text += '\n';
    for (int k = 0; k < 1000; ++k) text += "usemtl m\n";
    // The room is far smaller than the text on purpose. The return value counts the bytes wanted,
    // not the bytes stored, and what fits is still written from the start.
    char out[64];
    uint64_t n = RewriteGroups(text.data(), text.data() + text.size(), out, sizeof out, 100000);
    // The count may run past the limit by the statement being written, so it is held between two
    // bounds and not to an exact value.
    EXPECT_GT(n, 100000u);
    EXPECT_LT(n, 200000u);
    EXPECT_EQ(std::string(out, 10), "g default\n");
}

TEST(WavefrontRewrite, CarriageReturnsAreDropped) {
    std::string text = "v 1 2 3\r\nf 1 1 1\r\n\r";
    // The text is shortened in place and the string keeps its old size, so just the first n bytes
    // mean anything afterwards. The lone carriage return at the very end goes too, though no line
    // feed follows it.
    uint64_t n = DropCarriageReturns(reinterpret_cast<uint8_t*>(text.data()), text.size());
    EXPECT_EQ(text.substr(0, n), "v 1 2 3\nf 1 1 1\n");
}

// Two kinds of bad reference behave differently. A number that names no vertex drops the whole
// face, while text that cannot be read ends the face there and keeps the corners before it: "f 1 2
// 3 abc 4" is still the triangle 1 2 3, and the 4 is not looked at.
TEST_F(WavefrontTest, FaceReferencesNameTheElementsReadBefore) {
    struct Case {
        const char* name;
        std::string faces;  // after ten vertices, vertex k at x = k
        // Corner order is compared, not just the set of corners. The second half of a quad starts
        // at corner 2, so "f 1 2 3 4" gives 3 4 1 and not 1 3 4.
        Tris triangles;
    };
    // Negative indices count back from the latest vertex: with ten read, -1 is 10, -10 would be 1
    // and -11 is outside. -2147483648 is the lowest 32-bit integer and has no positive counterpart
    // in that type, and the twenty-digit index does not fit in 64 bits; both have to be refused
    // like any other index outside.
    const Case cases[] = {
        {"positive indices", "f 1 2 3\n", {{1, 2, 3}}},
        {"-3 -2 -1 after ten vertices are 8, 9 and 10", "f -3 -2 -1\n", {{8, 9, 10}}},
        {"with texture and normal parts", "vt 0 0\nvn 0 0 1\nf 1/1/1 2/1/1 3//1\n", {{1, 2, 3}}},
        {"fractions dropped", "f 1.0 2.9 3\n", {{1, 2, 3}}},
        {"a quad is (0,1,2) and (2,3,0)", "f 1 2 3 4\n", {{1, 2, 3}, {3, 4, 1}}},
        {"two vertices make no triangle", "f 1 2\nf 4 5 6\n", {{4, 5, 6}}},
        {"one vertex makes no triangle", "f 1\n", {}},
        {"index 0 drops the face", "f 0 1 2\nf 4 5 6\n", {{4, 5, 6}}},
        {"beyond the count drops the face", "f 1 2 11\n", {}},
        {"far negative drops the face", "f -11 1 2\nf -2147483648 1 2\n", {}},
        {"huge indices drop the face", "f 99999999999999999999 1 2\n", {}},
        {"a part after a slash that cannot be read ends the face", "f 4 5 6 7/x\n", {{4, 5, 6}}},
        {"texture and normal indices outside are absent", "f 1/5/5 2/-9 3//2\n", {{1, 2, 3}}},
        {"an unreadable reference ends the face", "f 1 2 3 abc 4\n", {{1, 2, 3}}},
    };
    for (const Case& c : cases) {
        // Cases share one model and one pool, so each read also has to replace what the previous
        // case left. A face that is dropped does not fail the read, even when no triangle remains.
        ASSERT_TRUE(ReadObj(TenVertices() + c.faces)) << c.name;
        EXPECT_EQ(TrianglesByX(), c.triangles) << c.name;
        ExpectConsistent();
    }
}

TEST_F(WavefrontTest, FacesNameOnlyVerticesAboveThem) {
    // The face refers to vertices read after it: not read yet, so dropped.
    ASSERT_TRUE(ReadObj("v 1 0 0\nf 1 2 3\nv 2 1 0\nv 3 0 1\nf 1 2 3\nf -1 -2 -3\n"));
    // The range test uses the number of vertices read so far, not the total from the counting
    // pass. At the first face that number is 1, so 2 and 3 are outside; the last face counts back
    // from three vertices and comes out reversed.
    EXPECT_EQ(TrianglesByX(), (Tris{{1, 2, 3}, {3, 2, 1}}));
}

// A simple polygon of n corners gives n - 2 triangles, so both hexagons give 4. Faces of four
// corners do not reach the tessellator, which is why the concave quad still gives 2 where the
// crossing pentagon gives none.
TEST_F(WavefrontTest, LargerPolygonsGoThroughTheTessellator) {
    struct Case {
        const char* name;
        std::string text;
        size_t triangles;
    };
    const Case cases[] = {
        {"hexagon", "v 2 0 0\nv 4 0 0\nv 5 2 0\nv 4 4 0\nv 2 4 0\nv 1 2 0\nf 1 2 3 4 5 6\n", 4},
        {"L-shaped hexagon",
         "v 0 0 0\nv 4 0 0\nv 4 1 0\nv 1 1 0\nv 1 4 0\nv 0 4 0\nf 1 2 3 4 5 6\n", 4},
        {"bow-tie pentagon whose edges cross is dropped",
         "v 0 0 0\nv 4 4 0\nv 4 0 0\nv 0 4 0\nv 2 6 0\nf 1 2 3 4 5\n", 0},
        {"a concave quad is split at corner 0 all the same",
         "v 0 0 0\nv 2 1 0\nv 4 0 0\nv 2 4 0\nf 1 2 3 4\n", 2},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ReadObj(c.text)) << c.name;
        EXPECT_EQ(TrianglesByX().size(), c.triangles) << c.name;
    }
    // The L: every triangle lies inside it (its centroid is not in the notch).
    ASSERT_TRUE(ReadObj(cases[1].text));
    // The L is one unit wide along both axes, so a point with x and y both above 1 is in the
    // notch. A triangle laid across it from (4,1), (1,1) and (1,4) would have its centroid at
    // (2,2) and be caught.
    for (uint32_t t = 0; t < model.triangles.Count(); ++t) {
        double cx = 0, cy = 0;
        for (int c = 0; c < 3; ++c) {
            cx += Corner(model, t, c)[0] / 3;
            cy += Corner(model, t, c)[1] / 3;
        }
        EXPECT_FALSE(cx > 1 && cy > 1) << "triangle " << t << " outside the L";
    }
}

TEST_F(WavefrontTest, SmoothingGroupsGoToTheTriangleFlags) {
    struct Case {
        const char* statement;
        // The expected group of the third face. A number is cut to a whole one, negative ones
        // become 0, and 4294967296, which would wrap to 0 in 32 bits, is held at 28 one bits
        // instead. Without a readable number the statement changes nothing, so the 5 set before it
        // stays.
        uint32_t group;
    };
    const Case cases[] = {{"s 3", 3},   {"s off", 0},     {"s 0", 0},
                          {"s 7.9", 7}, {"s -4", 0},      {"s 4294967296", 0x0FFFFFFF},
                          {"s", 5},     {"s whatever", 5}};
    // The three faces show the state before any statement, under "s 5" and under the statement of
    // the case. The 5 in the middle is what tells "left as it was" from "set to 0".
    for (const Case& c : cases) {
        ASSERT_TRUE(ReadObjRaw("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\ns 5\nf 1 2 3\n" +
                               std::string(c.statement) + "\nf 1 2 3\n"));
        ASSERT_EQ(model.triangles.Count(), 3u);
        // The smoothing group fills the flag bits from kTriSmoothShift up, so after the shift no
        // other flag may show.
        EXPECT_EQ(model.triangles[0].flags >> kTriSmoothShift, 0u);
        EXPECT_EQ(model.triangles[1].flags >> kTriSmoothShift, 5u);
        EXPECT_EQ(model.triangles[2].flags >> kTriSmoothShift, c.group) << c.statement;
    }
}

// The first face has normals on all corners but no texture part on its third; the second has
// neither. The raw read is needed here, because later steps would compute normals for the corners
// that have none.
TEST_F(WavefrontTest, NormalsAndTextureCoordinatesReachTheTriangles) {
    ASSERT_TRUE(
        ReadObjRaw("v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.25 0.5\nvt 1 0\nvn 0 0 1\nvn 0.6 -0.8 0\n"
                   "f 1/1/1 2/2/2 3//1\nf 1 2 3\n"));
    ASSERT_EQ(model.triangles.Count(), 2u);
    const Triangle& t = model.triangles[0];
    // Components are scaled by 32767 and rounded to the nearest integer: 0.6 gives 19660.2, stored
    // as 19660, and -0.8 gives -26213.6, stored as -26214. Cutting towards zero would store
    // -26213.
    const int16_t normals[9] = {0, 0, 32767, 19660, -26214, 0, 0, 0, 32767};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(t.normal[i], normals[i]) << i;
    for (int16_t v : model.triangles[1].normal) EXPECT_EQ(v, 0);
    EXPECT_EQ(model.attributeSize, 24u);
    float st[2];
    TexCoordsOf(model, 0, 0, st);
    // 0.25 and 0.5 are exact in binary, so plain equality holds here.
    EXPECT_EQ(st[0], 0.25f);
    EXPECT_EQ(st[1], 0.5f);
    // st still holds 0.25 and 0.5 from corner 0, so a zero here shows that the absent part was
    // written and not just skipped.
    TexCoordsOf(model, 0, 2, st);  // no texture part: (0, 0)
    EXPECT_EQ(st[0], 0.0f);
    TexCoordsOf(model, 1, 1, st);
    EXPECT_EQ(st[0], 0.0f);
    // The last face of the shape has neither: its material says so.
    EXPECT_EQ(model.materials[0].flags & (kMatHasTexCoords | kMatWavefrontNormals), 0u);
}

TEST_F(WavefrontTest, PositionsAreQuantizedAgainstTheBoxOfAllVertices) {
    // The unused vertex at x = 10 widens the box.
    ASSERT_TRUE(ReadObj("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 10 -2 4\nf 1 2 3\n"));
    EXPECT_EQ(gEngineState.boxMin[0], 0);
    EXPECT_EQ(gEngineState.boxMax[0], 10);
    EXPECT_EQ(gEngineState.boxMin[1], -2);
    EXPECT_EQ(gEngineState.boxMax[2], 4);
    EXPECT_EQ(model.triangles[0].pos[0], -32767);  // x = 0 at the box's face
    // Positions hold three values per corner, so index 3 is the x of the second corner. The
    // formula gives -26213.6, which is rounded to -26214.
    EXPECT_EQ(model.triangles[0].pos[3], -26214);  // x = 1: (1 - 5) * 32767 / 5
    // Numbers beyond a float's range are held at its largest value.
    ASSERT_TRUE(ReadObj("v 0 0 0\nv 1e400 0 0\nv 0 -1e999 0\nf 1 2 3\n"));
    // 1e400 is too large even for a double, so parsing alone would give infinity. Held at FLT_MAX
    // the box stays finite, which quantizing against it depends on.
    EXPECT_EQ(gEngineState.boxMax[0], static_cast<double>(FLT_MAX));
    EXPECT_EQ(gEngineState.boxMin[1], static_cast<double>(-FLT_MAX));
}

TEST_F(WavefrontTest, TheBoxCommentOfOurWriterTakesPartInTheBox) {
    struct Case {
        const char* name;
        const char* comment;
        // The three vertices below span 0 to 3 on all axes, so 0 and 3 mean that the comment had
        // no effect, or that its box lay inside. The box can widen the range but not narrow it.
        float lo, hi;  // of the box on every axis
    };
    const Case cases[] = {
        {"the box's corners", "# mevix box -1 -1 -1 6 6 6\n", -1, 6},
        {"two boxes: their union", "# mevix box -1 -1 -1 1 1 1\n# mevix box 0 0 0 6 6 6\n", -1, 6},
        {"a box inside the vertices", "# mevix box 0.5 0.5 0.5 0.6 0.6 0.6\n", 0, 3},
        {"five numbers are no box", "# mevix box -1 -1 -1 6 6\n", 0, 3},
        {"after a statement it is a comment", "v 0 0 0 # mevix box -1 -1 -1 6 6 6\n", 0, 3},
        {"another word is a comment", "# mevix boxes -1 -1 -1 6 6 6\n", 0, 3},
    };
    for (const Case& c : cases) {
        // The face counts back from the last vertex because one case puts an extra vertex in
        // front. With positive indices that case would name other vertices than the rest.
        ASSERT_TRUE(ReadObj(std::string(c.comment) + "v 0 3 1\nv 3 0 0\nv 1 1 3\nf -3 -2 -1\n"))
            << c.name;
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(gEngineState.boxMin[a], c.lo) << c.name;
            EXPECT_EQ(gEngineState.boxMax[a], c.hi) << c.name;
        }
        // The corners are no vertices: faces name the ones of the file.
        EXPECT_EQ(TrianglesByX(), (Tris{{0, 3, 1}})) << c.name;
    }
}

TEST_F(WavefrontTest, StatementsWithoutTheirNumbersStillCountAsElements) {
    // "v" alone is a vertex at 0, so the faces after it keep their meaning.
    ASSERT_TRUE(ReadObj("v 1 0 0\nv\nv 2 x 1\nv 3 1 0\nf 1 3 4\n"));
    // Vertex 3 is "v 2 x 1", whose x of 2 survives the unreadable y. Had the bare "v" been
    // skipped, index 3 would have named the vertex at x = 3 and index 4 nothing, and the face
    // would have been dropped.
    EXPECT_EQ(TrianglesByX(), (Tris{{1, 2, 3}}));
}

// A file cut short ends inside its last line, without a line feed: when
// that line cannot be read whole the reader says which line it is, and the
// model holds what came before. A line that ends with its line feed keeps
// being passed over quietly, as does a whole last line without one.
TEST_F(WavefrontTest, ALastLineCutShortIsNamedInAWarning) {
    const std::string quad = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3\n";
    const std::string cut = "line 6: the file is cut short in this line";
    struct Case {
        const char* name;
        std::string text;
        // A warning does not always mean a lost face. In "f 2//1 4//1 3" the last corner can be
        // used but lacks the normal the others have, so the face is kept, giving 2 triangles, and
        // the line is still reported.
        uint32_t triangles;
        std::string warning;  // "" for none
    } cases[] = {
        {"cut between references", quad + "f 2 4", 1, cut},
        {"cut after a slash", quad + "f 2 4 3/", 1, cut},
        {"cut after the keyword", quad + "f", 1, cut},
        {"cut in the last reference's parts", quad + "vn 0 0 1\nf 2//1 4//1 3", 2,
         "line 7: the file is cut short in this line"},
        {"a whole last face with normals", quad + "vn 0 0 1\nf 2//1 4//1 3//1", 2, ""},
        {"cut in the vertex list", "v 0 0 0\nv 1 0 0\nv 0 1", 0,
         "line 3: the file is cut short in this line"},
        {"cut in a normal", quad + "vn 0 0", 1, cut},
        {"carriage returns before the cut",
         "v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nv 1 1 0\r\n"
         "f 1 2 3\r\nf 2 4",
         1, cut},
        {"a whole last face", quad + "f 2 4 3", 2, ""},
        {"a whole last vertex", quad + "v 2 2 2", 1, ""},
        {"a last comment", quad + "# f 2", 1, ""},
        {"an unreadable line with its line end", quad + "f 2 4\n", 1, ""},
        {"a face continued on the last line", quad + "f 2 4 \\\n3", 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The host outlives the cases, so warnings left by the one before would be counted against
        // this one.
        host.warnings.clear();
        ASSERT_TRUE(ReadObj(c.text));
        EXPECT_EQ(model.trianglesAtStart, c.triangles);
        EXPECT_EQ(host.warnings, c.warning.empty() ? std::vector<std::string>{}
                                                   : std::vector<std::string>{c.warning});
    }
}

TEST_F(WavefrontTest, LinesEndingInCarriageReturnsReadLikeLineFeeds) {
    const std::string obj =
        "mtllib m.mtl\ng a\nusemtl red\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3 4\n";
    std::string crlf;
    for (char c : obj) {
        if (c == '\n') crlf.push_back('\r');
        crlf.push_back(c);
    }
    ASSERT_TRUE(ReadObj(crlf, "newmtl red\r\nKd 1 0 0\r\n"));
    // Both results are copies, taken before the second read replaces the model they came from.
    auto groups = Groups();
    auto tris = TrianglesByX();
    EXPECT_EQ(model.materials[0].diffuse[0], 1.0f);
    // A carriage return left in the text would become part of the last word on the line, and the
    // name would compare as "red" plus that character.
    EXPECT_STREQ(NameOf(model, model.materials[0].libraryName), "red");
    ASSERT_TRUE(ReadObj(obj, "newmtl red\nKd 1 0 0\n"));
    EXPECT_EQ(Groups(), groups);
    EXPECT_EQ(TrianglesByX(), tris);
}

TEST_F(WavefrontTest, TheLibraryGivesShapesTheirMaterials) {
    const std::string obj =
        "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
        "g a\nusemtl glass\nf 1 2 3\ng b\nusemtl tex\nf 1 2 3\ng c\nusemtl none\nf 1 2 3\n";
    const std::string mtl =
        "Kd 0.5 0.5 0.5\n"  // before any material: ignored
        "newmtl glass\nKa 0.1 0.2 0.3\nKd 0.4 0.5 0.6\nKs 0.7 0.7 0.7\nNs 50\nTr 0.3\n"
        "newmtl tex\nd 0.25\nmap_Kd  my texture.png  \n"
        "newmtl glass\nKd 1 1 1\n";  // a second of the name: the first wins
    // Groups a, b and c each have one material, so shape k and its own material share the index k
    // below.
    ASSERT_TRUE(ReadObj(obj, mtl));
    ASSERT_EQ(model.shapes.Count(), 3u);
    const Material& glass = model.materials[0];
    EXPECT_STREQ(NameOf(model, glass.libraryName), "glass");
    EXPECT_EQ(glass.ambient[2], 0.3f);
    EXPECT_EQ(glass.diffuse[0], 0.4f);
    // Tr and d are both taken as opacity, and the model stores one minus it: Tr 0.3 gives 0.7 and
    // d 0.25 gives 0.75. The comparison is approximate because 0.3 has no exact binary form.
    EXPECT_FLOAT_EQ(glass.transparency, 0.7f) << "Tr sets the dissolve value";
    EXPECT_EQ(glass.specular[0], 0.625f) << "the library's specular is not used";
    EXPECT_EQ(glass.shininess, 0.882812977f);
    const Material& tex = model.materials[1];
    EXPECT_EQ(tex.ambient[0], 0.2f);  // the library's defaults
    EXPECT_EQ(tex.diffuse[0], 0.8f);
    EXPECT_EQ(tex.transparency, 0.75f);
    // The texture name is the rest of the line with the blanks at both ends taken off and the one
    // inside kept, so names with blanks work without quotes.
    EXPECT_STREQ(NameOf(model, tex.texture), "my texture.png");
    // An unknown name does not fail the read. The shape gets the built-in material, which differs
    // from the library's own defaults: diffuse red is 0.625 here against 0.8 for a library
    // material without a Kd line.
    const Material& none = model.materials[2];  // no material of that name
    EXPECT_EQ(none.libraryName, 0u);
    EXPECT_EQ(none.diffuse[0], 0.625f);
    EXPECT_EQ(none.diffuse[1], 0.390625f);
    EXPECT_EQ(none.flags, kMatRepeatS | kMatRepeatT);
}

// Materials belong to shapes and shapes come from groups. If the change to blue did not open a
// block of its own, all six faces would fall into default and could show one colour at most.
TEST_F(WavefrontTest, AMaterialChangeWithoutGroupsKeepsBothMaterials) {
    // Half a cube red, half blue, without a group statement.
    const std::string obj =
        "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
        "usemtl red\nf 1 4 3 2\nf 1 2 6 5\nf 4 1 5 8\n"
        "usemtl blue\nf 5 6 7 8\nf 2 3 7 6\nf 3 4 8 7\n";
    ASSERT_TRUE(ReadObj(obj, "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\n"));
    ExpectConsistent();
    ASSERT_EQ(model.shapes.Count(), 2u);
    // Three quads on each side, two triangles per quad.
    EXPECT_EQ(ShapeTriangleCounts(), (std::vector<int>{6, 6}));
    const float red[3] = {1, 0, 0}, blue[3] = {0, 0, 1};
    for (uint32_t s = 0; s < 2; ++s) {
        // The material is reached through the shape and not by the shape's index, since shapes
        // with equal materials may share one.
        const Material& mat = model.materials[static_cast<uint32_t>(model.shapes[s].material)];
        for (int i = 0; i < 3; ++i) EXPECT_EQ(mat.diffuse[i], (s == 0 ? red : blue)[i]) << s;
    }
}

// The recorded code and the result of the read are separate: the read succeeds while the code
// still holds the library's failure. Callers have to judge success by the return value.
TEST_F(WavefrontTest, AMissingLibraryIsNotFatal) {
    const std::string obj = "usemtl red\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    host.warnings.clear();
    ASSERT_TRUE(ReadObj("mtllib nowhere.mtl\n" + obj));
    EXPECT_EQ(gEngineState.code, kMsgFileNotFound) << "the failure is recorded";
    // The user is told why the model has lost its colours.
    EXPECT_EQ(host.warnings,
              std::vector<std::string>{
                  "material library nowhere.mtl not read: No such file or directory"});
    ASSERT_EQ(model.shapes.Count(), 1u);
    EXPECT_EQ(model.materials[0].libraryName, 0u);
    EXPECT_EQ(model.materials[0].diffuse[0], 0.625f);
    // An empty library is unreadable: the same.
    dir.Write("empty.mtl", "");
    ASSERT_TRUE(ReadObj("mtllib empty.mtl\n" + obj));
    EXPECT_EQ(gEngineState.code, kMsgCannotReadHead);
    // The triangle is kept although its material could not be looked up.
    EXPECT_EQ(model.triangles.Count(), 1u);
}

// A library name that leads to a pipe no one writes to is not a library:
// the model reads at once without it, instead of waiting for a writer.
TEST_F(WavefrontTest, ALibraryThatIsAPipeIsPassedOverAtOnce) {
    host.warnings.clear();
    test::StuckPipe pipe(dir.Path("lib.mtl"));
    ASSERT_TRUE(pipe.made());
    const auto start = std::chrono::steady_clock::now();
    // The result is kept and asserted further down, because a failing ASSERT here would leave the
    // test before pipe.finish() is called.
    const bool read = ReadObj("mtllib lib.mtl\nusemtl red\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    pipe.finish();
    EXPECT_FALSE(pipe.released()) << "the reader waited in the pipe's open";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ASSERT_TRUE(read);
    EXPECT_EQ(model.triangles.Count(), 1u);
    EXPECT_EQ(model.materials[0].libraryName, 0u);
    EXPECT_EQ(host.warnings, std::vector<std::string>{
                                 "material library lib.mtl not read: it is not a regular file"});
}

TEST_F(WavefrontTest, TheLibraryIsLookedUpBesideTheModel) {
    std::filesystem::create_directory(dir.Path("sub"));
    dir.Write("sub/lib.mtl", "newmtl red\nKd 1 0 0\n");
    std::string path =
        dir.Write("sub/m.obj", "mtllib lib.mtl\nusemtl red\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    // If the tests ran inside that folder, a lookup from the current folder would find the library
    // as well, and the test would prove nothing.
    ASSERT_NE(std::filesystem::current_path(), std::filesystem::path(dir.Path("sub")));
    ASSERT_TRUE(Read(path));
    EXPECT_EQ(model.materials[0].diffuse[0], 1.0f);
}

TEST_F(WavefrontTest, ALibraryNameMayComeInQuotes) {
    dir.Write("my lib.mtl", "newmtl red\nKd 1 0 0\n");
    const std::string rest = "\nusemtl red\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    // Without quotes the name runs on past the blank, so both spellings lead to the same file.
    for (const char* statement : {"mtllib \"my lib.mtl\"", "mtllib my lib.mtl"}) {
        ASSERT_TRUE(ReadObj(statement + rest)) << statement;
        EXPECT_EQ(model.materials[0].diffuse[0], 1.0f) << statement;
    }
}

// Paths are worked out as text: ".." removes the name before it, empty and "." parts vanish, and a
// slash at the end is dropped. At the root ".." has nothing to remove, so "/a/../../c.png" becomes
// "/c.png".
TEST(WavefrontPaths, AbsolutePathsTakeOutDotsByTheLetters) {
    struct Case {
        const char* path;
        const char* absolute;
    };
    const Case cases[] = {
        {"/a/b/c.png", "/a/b/c.png"},
        {"/a//b/./c.png", "/a/b/c.png"},
        {"/a/b/../c.png", "/a/c.png"},
        {"/a/../../c.png", "/c.png"},
        {"/a/b/", "/a/b"},
        {"/", "/"},
        {"/..", "/"},
        {"/a/b/..", "/a"},
    };
    char out[64];
    for (const Case& c : cases) {
        ASSERT_TRUE(AbsolutePath(c.path, out, sizeof out)) << c.path;
        EXPECT_STREQ(out, c.absolute) << c.path;
    }
    // A relative path starts from the current folder.
    char here[4096], got[4096 + 16];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_TRUE(AbsolutePath("x/../y", got, sizeof got));
    // The root folder already ends in a slash, so adding "/y" to it would expect "//y".
    EXPECT_EQ(std::string(got), std::string(here) + (std::string(here) == "/" ? "y" : "/y"));
    // A result that does not fit is refused and not cut short, since a shortened path would name
    // another file.
    EXPECT_FALSE(AbsolutePath("/a/long/name", out, 8)) << "too long for the room";
}

// The shared leading folders are dropped, and one "../" is written per folder left on the starting
// side. From /a/b/out/deep to /a/src/c.png only /a is shared, so b, out and deep give three. Whole
// names are compared, so /a/b and /a/bc share just /a. With nothing but the root in common the
// absolute path is kept.
TEST(WavefrontPaths, AFileIsNamedFromAFolderItSharesAFolderWith) {
    struct Case {
        const char* folder;
        const char* target;
        const char* named;
    };
    const Case cases[] = {
        {"/a/b", "/a/b/c.png", "c.png"},
        {"/a/b", "/a/b/maps/c.png", "maps/c.png"},
        {"/a/b/out", "/a/b/c.png", "../c.png"},
        {"/a/b/out/deep", "/a/src/c.png", "../../../src/c.png"},
        {"/a/b", "/a/bc/c.png", "../bc/c.png"},
        {"/ab", "/a/c.png", "/a/c.png"},  // only the root in common
        {"/x/y", "/a/c.png", "/a/c.png"},
        {"", "/a/c.png", "/a/c.png"},
    };
    char out[64];
    for (const Case& c : cases) {
        ASSERT_TRUE(PathFromFolder(c.folder, c.target, out, sizeof out)) << c.target;
        EXPECT_STREQ(out, c.named) << c.folder << " to " << c.target;
    }
    // Six folders are left below /a, so the name would be six times "../" plus "x.png", 23
    // characters for a room of 8.
    EXPECT_FALSE(PathFromFolder("/a/b/c/d/e/f/g", "/a/x.png", out, 8)) << "too long for the room";
}

// The group tree: names and depth, parent and shape of every group, and the
// triangles of every shape.
TEST_F(WavefrontTest, GroupStatementsBecomeAGroupTree) {
    const std::string v = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    const std::string f = "f 1 2 3\n";
    struct Case {
        const char* name;
        std::string text;
        // Rows give name, depth, parent index and shape index, with -1 for none. For wheel, door
        // and car the totals are 1, 2 and 3 triangles, so car is the parent and has no shape of
        // its own, while the other two sit at depth 2 with parent 0.
        std::vector<GroupView> groups;
        std::vector<int> shapeTriangles;
    };
    // A group with a shape has no descendants. In the case of body and door, body already has two
    // faces of its own, so the face naming both goes to it as well, making 3, and door stands
    // beside it with an empty shape. The leading "g default" block gets no group when no face
    // falls into it.
    const Case cases[] = {
        {"no group statement gives default", v + f + f, {{"default", 1, -1, 0}}, {2}},
        {"two blocks of one name are one group",
         v + "g a\n" + f + "g b\n" + f + "g a\n" + f,
         {{"a@default", 1, -1, 0}, {"b@default", 1, -1, 1}},
         {2, 1}},
        {"a smaller group named with a larger one is its child",
         v + "g wheel car\n" + f + "g door car\n" + f + f,
         {{"car@default", 1, -1, -1}, {"wheel@default", 2, 0, 0}, {"door@default", 2, 0, 1}},
         {1, 2}},
        {"names with equal totals: the one written first is the child",
         v + "g a b\n" + f,
         {{"b@default", 1, -1, -1}, {"a@default", 2, 0, 0}},
         {1}},
        {"body and door: body collects, door moves up empty",
         v + "g body\n" + f + f + "g body door\n" + f,
         {{"body@default", 1, -1, 0}, {"door@default", 1, -1, 1}},
         {3, 0}},
        {"a name without triangles gets no group",
         v + "g a\nf 1 2\ng b\n" + f,
         {{"b@default", 1, -1, 0}},
         {1}},
        {"Figure 3 is shown with its blank",
         v + "g Figure 3\n" + f,
         {{"Figure 3@default", 1, -1, 0}},
         {1}},
        {"a material change splits a group",
         v + "g car\nusemtl red\n" + f + "usemtl blue\n" + f + f,
         {{"car@red", 1, -1, 0}, {"car@blue", 1, -1, 1}},
         {1, 2}},
        {"a material change splits the faces before any group",
         v + "usemtl red\n" + f + "usemtl blue\n" + f + f + "usemtl red\n" + f,
         {{"default", 1, -1, 0}, {"default@blue", 1, -1, 1}},
         {2, 2}},
        {"a name twice on one statement counts once",
         v + "g a a\n" + f,
         {{"a@default", 1, -1, 0}},
         {1}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ReadObjRaw(c.text)) << c.name;
        EXPECT_EQ(Groups(), c.groups) << c.name;
        EXPECT_EQ(ShapeTriangleCounts(), c.shapeTriangles) << c.name;
        // The count in the engine state has to match the groups really built, so names left
        // without a group are not counted in it.
        EXPECT_EQ(gEngineState.headGroups, c.groups.size()) << c.name;
        ExpectConsistent();
    }
}

TEST_F(WavefrontTest, GroupsNamedInBothOrdersFormNoCycle) {
    // a and b have equal totals and are named in both orders: each would be
    // the other's parent. The tree must still be a tree, with every face in
    // one shape.
    const std::string v = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    const std::string f = "f 1 2 3\n";
    // The name written first becomes the child when totals are equal, so the third text asks for a
    // under b, b under c and c under a: a ring that no single statement shows. The second does the
    // same with whole orders of three names.
    const std::string cases[] = {
        v + "g a b\n" + f + "g b a\n" + f,
        v + "g a b c\n" + f + "g b c a\n" + f + "g c a b\n" + f,
        v + "g a b\n" + f + "g b c\n" + f + "g c a\n" + f,
    };
    for (const std::string& text : cases) {
        ASSERT_TRUE(ReadObjRaw(text)) << text;
        ExpectConsistent();
        int total = 0;
        for (int n : ShapeTriangleCounts()) total += n;
        EXPECT_EQ(total, static_cast<int>(model.triangles.Count())) << text;
    }
}

TEST_F(WavefrontTest, DeepChainsOfGroupsKeepTheirDepth) {
    // Group k is named with all groups below it, so it is the parent of k - 1:
    // a chain deeper than any fixed limit.
    std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    const int depth = 80;
    for (int k = 0; k < depth; ++k) {
        text += "g";
        // Starting at k puts name j on j + 1 statements, so the totals rise by one from name to
        // name. No two are equal, and the order of the chain does not hang on the rule for ties.
        for (int j = k; j < depth; ++j) {
            text += " n";
            text += std::to_string(j);
        }
        text += "\nf 1 2 3\n";
    }
    ASSERT_TRUE(ReadObj(text));
    ExpectConsistent();
    // n0 has one triangle, n79 all of them; every block is owned by a leaf or
    // a collector, so no face is lost.
    EXPECT_EQ(model.trianglesAtStart, static_cast<uint32_t>(depth));
}

TEST_F(WavefrontTest, FilesThatCannotBeReadFailWithTheirMessage) {
    std::string huge = "f";
    // All corners are the same vertex, so the face is refused for its number of corners and not
    // for a bad index.
    for (int k = 0; k < 11000; ++k) huge += " 1";
    struct Case {
        const char* name;
        std::string text;
        MessageId code;
    };
    const Case cases[] = {
        {"empty", "", kMsgCannotImport},  // "the file is empty"
        {"a polygon of more corners than the tessellator takes", "v 0 0 0\n" + huge + "\n",
         kMsgNoMemPushBack},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(ReadObj(c.text)) << c.name;
        EXPECT_EQ(gEngineState.code, c.code) << c.name;
        // A failed read has to give back what it took from the pool, including what was allocated
        // before the error showed.
        EXPECT_EQ(RecordsHeld(), 0u) << c.name;
    }
    // ReadObj would write the file first, so the path goes straight to Read.
    EXPECT_FALSE(Read(dir.Path("missing.obj")));
    EXPECT_EQ(gEngineState.code, kMsgFileNotFound);
}

TEST_F(WavefrontTest, LongNamesGrowTheRewriteBeyondItsFirstRoom) {
    // Every name gets a long material name appended, far more than 1.8 times
    // the file.
    std::string text = "usemtl " + std::string(200, 'm') + "\nv 0 0 0\nv 1 0 0\nv 0 1 0\ng";
    // The text is about 1300 bytes, but 300 names each gain "@" and 200 letters, more than 60000
    // bytes in all. The rewrite has to get more room and still deliver all the names.
    for (int k = 0; k < 300; ++k) {
        text += ' ';
        text += std::to_string(k);
    }
    text += "\nf 1 2 3\n";
    ASSERT_TRUE(ReadObj(text));
    // One face is enough to give all 300 names a group, since it counts towards every name on its
    // statement.
    EXPECT_EQ(model.groups.Count(), 300u);
    ExpectConsistent();
}

TEST_F(WavefrontTest, TheCountsOfTheCountingPassReachTheEngineState) {
    ASSERT_TRUE(ReadObj(TenVertices() +
                        "vt 0 0\nvn 0 0 1\nvn 0 1 0\ng a b\nusemtl x\nf 1 2 3 4 5\nf 1 2\n"));
    EXPECT_EQ(gEngineState.objCounts1[0], 10u);  // positions
    EXPECT_EQ(gEngineState.objCounts1[1], 2u);   // normals
    EXPECT_EQ(gEngineState.objCounts1[2], 1u);   // texture coordinates
    // This is a count made before any face is built, with at least 1 per face line. It can
    // therefore exceed the triangles that result: "f 1 2" adds 1 here and makes none.
    EXPECT_EQ(gEngineState.headTriangles, 4u);   // 5 - 2, and 1 for the line
    EXPECT_EQ(gEngineState.objCounts2[0], 7u);   // face vertices
    EXPECT_EQ(gEngineState.objCounts2[1], 2u);   // faces
    // The usemtl line comes before any face and still repeats "g a b", so the block count follows
    // the rewritten text and not the file as written.
    EXPECT_EQ(gEngineState.objCounts2[2], 3u);   // blocks: default, a b, a b again
    EXPECT_EQ(gEngineState.objCounts2[3], 1u);   // material uses
    EXPECT_EQ(FileTypeOf(gEngineState), kFileWavefront);
}

}  // namespace
}  // namespace mevix::test
