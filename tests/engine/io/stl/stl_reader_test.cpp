// The binary STL reader: one group, shape and material named by the header,
// corners turned into the engine's axes and quantized, the winding turned
// to agree with the facet normal, and every file that is shorter than its
// count refused without reading past its end.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/engine/io/load_fixture.h"
#include "tests/engine/io/stl/stl_file.h"

namespace mevix::test {
namespace {

// Four file points: A, B and C in the file's z = 0 plane, D below A.
constexpr Vec3f kA = {0, 0, 0}, kB = {4, 0, 0}, kC = {0, 2, 0}, kD = {0, 0, -2};

// A B C wound counter-clockwise seen from +z, A D B seen from -y.
const std::vector<StlFacet> kTwoFacets = {
    {{0, 0, 1}, {kA, kB, kC}},
    {{0, -1, 0}, {kA, kD, kB}},
};

class StlReaderTest : public LoadTest {
protected:
    bool ReadStl(const std::string& bytes, const std::string& name = "m.stl") {
        return ReadText(bytes, name);
    }
    std::vector<int16_t> Corners(uint32_t triangle) const {
        const Triangle& t = model.triangles[triangle];
        return std::vector<int16_t>(t.pos, t.pos + 9);
    }
};

TEST_F(StlReaderTest, OneGroupShapeAndMaterialInTheEnginesAxes) {
    ASSERT_TRUE(ReadStl(StlFile("wedge exported", kTwoFacets)));

    // A file point (x, y, z) is the model point (x, z, -y): the box is
    // x 0..4, y -2..0, z -2..0, so the scale is 2 and halves round away
    // from zero.
    const double boxMin[3] = {0, -2, -2}, boxMax[3] = {4, 0, 0};
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(gEngineState.boxMin[a], boxMin[a]) << a;
        EXPECT_EQ(gEngineState.boxMax[a], boxMax[a]) << a;
    }
    const std::vector<int16_t> a = {-32767, 16384, 16384}, b = {32767, 16384, 16384},
                               c = {-32767, 16384, -16384}, d = {-32767, -16384, 16384};
    auto join = [](std::vector<int16_t> p, std::vector<int16_t> q, std::vector<int16_t> r) {
        p.insert(p.end(), q.begin(), q.end());
        p.insert(p.end(), r.begin(), r.end());
        return p;
    };
    ASSERT_EQ(model.triangles.Count(), 2u);
    EXPECT_EQ(Corners(0), join(a, b, c));
    EXPECT_EQ(Corners(1), join(a, d, b));
    for (uint32_t t = 0; t < 2; ++t) {
        EXPECT_EQ(model.triangles[t].Shape(), 0u);
        EXPECT_TRUE(model.triangles[t].AliveAt(kStampLoaded));
    }
    EXPECT_EQ(model.trianglesAtStart, 2u);
    EXPECT_EQ(model.pointsAtStart, 4u);  // A and B are shared

    EXPECT_EQ(gEngineState.headTriangles, 2u);
    EXPECT_EQ(gEngineState.headShapes, 1u);
    EXPECT_EQ(gEngineState.headGroups, 1u);
    EXPECT_EQ(FileTypeOf(gEngineState), kFileStl);

    ASSERT_EQ(model.groups.Count(), 1u);
    const Group& g = model.groups[0];
    EXPECT_STREQ(NameOf(model, g.name), "wedge");
    EXPECT_EQ(g.flags, kGroupVisible);
    EXPECT_EQ(g.depth, 1u);
    EXPECT_EQ(g.parent, -1);
    EXPECT_EQ(g.descendantCount, 0);
    EXPECT_EQ(g.firstDescendant, 0);
    EXPECT_EQ(g.shape, 0);
    EXPECT_EQ(FindGroup(model, "wedge"), 0);

    ASSERT_EQ(model.shapes.Count(), 1u);
    const Shape& s = model.shapes[0];
    // Facet normals are not corner normals: the corners are auto-smoothed.
    EXPECT_EQ(s.flags & (kShapeVisible | kShapeFileNormals | kShapeColors | kShapeCreaseNormals),
              kShapeVisible | kShapeCreaseNormals);
    EXPECT_EQ(s.creaseAngle, kAutoSmoothAngle);
    EXPECT_EQ(s.trianglesAtLoad, 2);
    EXPECT_EQ(s.trianglesAlive, 2);
    EXPECT_EQ(s.start, 0);
    EXPECT_EQ(s.firstTriangle, 0);
    EXPECT_EQ(s.material, 0);
    EXPECT_EQ(s.group, 0);
    EXPECT_EQ(s.fixation, 0.0f);
    EXPECT_EQ(s.joinTarget, -1);

    ASSERT_EQ(model.materials.Count(), 1u);
    const Material& m = model.materials[0];
    EXPECT_EQ(m.ambientWeight, 0.0f);
    EXPECT_EQ(m.ambient[0], 0.0370369367f);
    EXPECT_EQ(m.ambient[1], 0.0231480859f);
    EXPECT_EQ(m.ambient[2], 0.0f);
    EXPECT_EQ(m.diffuse[0], 0.625f);
    EXPECT_EQ(m.diffuse[1], 0.390625f);
    EXPECT_EQ(m.diffuse[2], 0.0f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m.specular[i], 0.625f);
        EXPECT_EQ(m.emissive[i], 0.0f);
    }
    EXPECT_EQ(m.shininess, 0.882812977f);
    EXPECT_EQ(m.transparency, 0.0f);
    EXPECT_EQ(m.flags, kMatRepeatS | kMatRepeatT);
    EXPECT_EQ(m.texture, 0u);
    EXPECT_EQ(model.attributeSize, 0u);
}

TEST_F(StlReaderTest, TheWindingFollowsTheFacetNormal) {
    // A B C faces the file's +z, which is the model's +y. The facet normal is
    // turned into the model's axes before the two are compared, and only a
    // component that differs by more than 1 turns the triangle around.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        Vec3f normal;
        bool swapped;
    };
    const Case cases[] = {
        {"agrees", {0, 0, 1}, false},
        {"points against the winding", {0, 0, -1}, true},
        {"tilted against it", {0.6f, 0, -0.8f}, true},
        {"zero (many writers leave it so)", {0, 0, 0}, false},
        {"not a number", {nan, nan, nan}, false},
        {"perpendicular: differs by exactly 1", {1, 0, 0}, false},
        // File -y is model +z: a reader comparing without turning the axes
        // would see -y against the winding's +y.
        {"along the file's -y", {0, -1, 0}, false},
    };
    ASSERT_TRUE(ReadStl(StlFile("w", {{{0, 0, 1}, {kA, kB, kC}}})));
    const std::vector<int16_t> kept = Corners(0);
    std::vector<int16_t> swapped = kept;
    for (int a = 0; a < 3; ++a) std::swap(swapped[a], swapped[6 + a]);

    for (const Case& c : cases) {
        ASSERT_TRUE(ReadStl(StlFile("w", {{c.normal, {kA, kB, kC}}}))) << c.what;
        EXPECT_EQ(Corners(0), c.swapped ? swapped : kept) << c.what;
    }

    // Each record is judged on its own.
    ASSERT_TRUE(ReadStl(StlFile("w", {{{0, 0, -1}, {kA, kB, kC}}, {{0, 0, 1}, {kA, kB, kC}}})));
    EXPECT_EQ(Corners(0), swapped);
    EXPECT_EQ(Corners(1), kept);
}

TEST_F(StlReaderTest, TheGroupIsNamedByTheHeadersFirstWord) {
    struct Case {
        std::string header;
        std::string name;
    };
    const Case cases[] = {
        {"part1 rest of the header", "part1"},
        {" begins with a blank", ""},
        {"tab\tafter", "tab"},
        {"line\nafter", "line"},
        {std::string("zero\0after", 10), "zero"},
        {"cr\rstays", "cr\rstays"},  // only zero, tab, line feed and blank end it
        {"solid binary", "solid"},
        {std::string(80, 'a'), std::string(80, 'a')},  // the count is not part of it
        {"", ""},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ReadStl(StlFile(c.header, kTwoFacets))) << c.header;
        ASSERT_EQ(model.groups.Count(), 1u);
        EXPECT_EQ(std::string(NameOf(model, model.groups[0].name)), c.name) << c.header;
    }
}

TEST_F(StlReaderTest, AFileShorterThanItsCountIsRefused) {
    const std::string two = StlFile("h", kTwoFacets);
    const char kText[] =
        "solid cube\n"
        "  facet normal 0 0 1\n"
        "    outer loop\n"
        "      vertex 0 0 0\n"
        "      vertex 1 0 0\n"
        "      vertex 0 1 0\n"
        "    endloop\n"
        "  endfacet\n"
        "endsolid cube\n";
    struct Case {
        const char* what;
        std::string bytes;
        bool ok;
        uint32_t triangles;
        uint32_t shapes;     // groups and materials alike
        const char* reason;  // why a refused file is refused
    };
    const Case cases[] = {
        {"an empty file", "", true, 0, 0, nullptr},
        {"the head alone with a count of 0", StlFile("h", 0, {}), true, 0, 1, nullptr},
        {"shorter than the head", two.substr(0, 83), false, 0, 0,
         "not a binary STL file (shorter than the 84-byte head)"},
        {"the last record cut short", two.substr(0, two.size() - 1), false, 0, 0,
         "not a binary STL file, or a cut one (its head announces 2 triangles, the file "
         "holds 1)"},
        {"a count above the records", StlFile("h", 3, kTwoFacets), false, 0, 0,
         "not a binary STL file, or a cut one (its head announces 3 triangles, the file "
         "holds 2)"},
        {"a count below the records", StlFile("h", 1, kTwoFacets), true, 1, 1, nullptr},
        {"bytes after the last record", two + std::string(49, 'x'), true, 2, 1, nullptr},
        {"a count near 2^32", StlFile("h", 0xFFFFFFFFu, kTwoFacets), false, 0, 0,
         "not a binary STL file, or a cut one (its head announces 4294967295 triangles, the "
         "file holds 2)"},
        // 84 + 50 n wraps to 88 in 32 bits, which this file would pass.
        {"a count whose byte size wraps 32 bits", StlFile("h", 85899346u, kTwoFacets), false, 0, 0,
         "not a binary STL file, or a cut one (its head announces 85899346 triangles, the "
         "file holds 2)"},
        {"a text STL", kText, false, 0, 0, "a text STL file; Mevix reads binary STL files only"},
        {"a short text STL", "solid x\nendsolid x\n", false, 0, 0,
         "a text STL file; Mevix reads binary STL files only"},
    };
    const std::string good = dir.Write("good.stl", two);
    for (const Case& c : cases) {
        ASSERT_TRUE(Read(good));
        SetError(nullptr, kMsgNoError);
        EXPECT_EQ(ReadStl(c.bytes), c.ok) << c.what;
        EXPECT_EQ(model.triangles.Count(), c.triangles) << c.what;
        EXPECT_EQ(model.trianglesAtStart, c.triangles) << c.what;
        EXPECT_EQ(model.shapes.Count(), c.shapes) << c.what;
        EXPECT_EQ(model.groups.Count(), c.shapes) << c.what;
        EXPECT_EQ(model.materials.Count(), c.shapes) << c.what;
        if (!c.ok) {
            // Refused with its reason; nothing of the model read before
            // survives.
            EXPECT_EQ(gEngineState.code, kMsgCannotImport) << c.what;
            EXPECT_STREQ(gEngineState.detail, c.reason) << c.what;
            EXPECT_EQ(RecordsHeld(), 0u) << c.what;
        }
        if (c.ok && c.shapes == 1) {
            EXPECT_EQ(model.shapes[0].trianglesAtLoad, static_cast<int32_t>(c.triangles));
        }
    }
}

TEST_F(StlReaderTest, ValuesThatAreNotNumbersStayInsideTheBox) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<StlFacet> facets = kTwoFacets;
    facets.push_back({{0, 0, 0}, {kA, {inf, 0, 0}, {0, nan, -inf}}});
    ASSERT_TRUE(ReadStl(StlFile("h", facets)));
    const double boxMin[3] = {0, -2, -2}, boxMax[3] = {4, 0, 0};
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(gEngineState.boxMin[a], boxMin[a]) << a;
        EXPECT_EQ(gEngineState.boxMax[a], boxMax[a]) << a;
    }
    // The good triangles keep their positions; an infinite coordinate goes
    // to the box's face on its side, one that is not a number to the centre.
    ASSERT_EQ(model.triangles.Count(), 3u);
    EXPECT_EQ(model.triangles[0].pos[3], 32767);
    const std::vector<int16_t> odd = {-32767, 16384, 16384, 32767, 16384, 16384, -32767, -16384, 0};
    EXPECT_EQ(Corners(2), odd);
}

TEST_F(StlReaderTest, ARefusedFileIsReportedAsAnImportFailure) {
    std::string path = dir.Write("short.stl", StlFile("h", 5, kTwoFacets));
    EXPECT_FALSE(Open(path));
    EXPECT_EQ(host.errorText, "Cannot import " + path +
                                  ": not a binary STL file, or a cut one (its head announces 5 "
                                  "triangles, the file holds 2).");
    EXPECT_FALSE(Open(dir.Path("missing.stl")));
    EXPECT_EQ(host.errorText, "Cannot import " + dir.Path("missing.stl") + ": File not found.");
}

}  // namespace
}  // namespace mevix::test
