// The Wavefront writer: what it writes reads back into an equal model, for
// the whole model, a reduced level and a selection of shapes.
#include <gtest/gtest.h>

#include <map>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/io/common/kept_triangles.h"
#include "engine/io/parser_context.h"
#include "engine/io/wavefront/wavefront_files.h"
#include "engine/reduce/reduce.h"
#include "tests/engine/io/wavefront/wavefront_fixture.h"

namespace mevix::test {
namespace {

// Groups, materials (from a library, with a texture and transparency, and
// the reader's default), normals, texture coordinates, smoothing groups, a
// quad, a polygon and a group whose name has a blank.
const char kRichObj[] =
    "mtllib m.mtl\n"
    "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 0 1 0\nv 1 1 0.5\nv 2 1 0\nv 0 2 0\nv 1 2 0\nv 2 2 -1\n"
    "v 3 0 1\nv 4 1 1\nv 3.5 2.5 1\nv 2.5 2 1\nv 2.5 1 1\n"
    "vt 0 0\nvt 1 0\nvt 0 1\nvt 1 1\nvt 0.5 0.25\n"
    "vn 0 0 1\nvn 0 0.6 0.8\nvn 1 0 0\n"
    "g wheel car\nusemtl rubber\ns 1\n"
    "f 1/1/1 2/2/1 5/5/2\nf 1/1/1 5/5/2 4/3/1\n"
    "g door car\nusemtl paint\ns off\n"
    "f 2 3 6 5\n"
    "g Figure 3\nusemtl glass\ns 2\n"
    "f 4//1 5//2 8//3 7//1\n"
    "g plain\nusemtl nothing\n"
    "f 5 6 9\nf 5 9 8\n"
    "g body\nusemtl paint\ns 4\n"
    "f 10 11 12 13 14\n";
const char kRichMtl[] =
    "newmtl rubber\nKa 0.1 0.1 0.1\nKd 0.2 0.2 0.2\nmap_Kd rubber tex.png\n"
    "newmtl paint\nKd 0.9 0.1 0.1\nd 0.8\n"
    "newmtl glass\nKd 0.8 0.9 1\nTr 0.3\n";

struct TriangleView {
    int16_t pos[9];
    int16_t normal[9];
    uint32_t smoothing;
    float st[6];
};

// A shape as the format carries it.
struct ShapeView {
    std::string group;
    std::vector<std::string> ancestors;
    uint32_t flags;
    float crease;
    Material material;
    std::string texture, library;
    std::vector<TriangleView> triangles;
};

std::vector<ShapeView> Collect(const Model& m, uint32_t stamp,
                               const std::set<uint32_t>* only = nullptr) {
    std::vector<ShapeView> out;
    for (uint32_t s = 0; s < m.shapes.Count(); ++s) {
        if (only && !only->count(s)) continue;
        const Shape& sh = m.shapes[s];
        ShapeView v{};
        v.flags = sh.flags;
        v.crease = sh.creaseAngle;
        v.material = m.materials[static_cast<uint32_t>(sh.material)];
        const char* tex = NameOf(m, v.material.texture);
        const char* lib = NameOf(m, v.material.libraryName);
        v.texture = tex ? tex : "";
        v.library = lib ? lib : "";
        for (int32_t g = sh.group; g >= 0; g = m.groups[static_cast<uint32_t>(g)].parent) {
            const char* name = NameOf(m, m.groups[static_cast<uint32_t>(g)].name);
            if (g == sh.group)
                v.group = name;
            else
                v.ancestors.push_back(name);
        }
        for (uint32_t t = 0; t < m.triangles.Count(); ++t) {
            const Triangle& tri = m.triangles[t];
            if (tri.Shape() != s || !tri.AliveAt(stamp)) continue;
            TriangleView tv{};
            std::memcpy(tv.pos, tri.pos, sizeof tv.pos);
            std::memcpy(tv.normal, tri.normal, sizeof tv.normal);
            tv.smoothing = tri.flags >> kTriSmoothShift;
            for (int c = 0; c < 3; ++c) TexCoordsOf(m, t, c, tv.st + 2 * c);
            v.triangles.push_back(tv);
        }
        if (!v.triangles.empty()) out.push_back(v);
    }
    return out;
}

// Equal within one quantization step for positions and normals; the rest
// exactly, transparency within float rounding of 1 - (1 - t). The material
// flag that says the triangles carry normals from the file is left out: the
// load computes normals for the corners a file leaves without one, a written
// file then holds them, and the copy says they came from the file.
// Smoothing groups of a level a run made are the ones its new triangles
// inherited, not regions of continuous normals; a load derives regions from
// the normals written, so for such levels only the normals are compared.
enum class Smoothing { kSame, kFromNormals };
void ExpectEqualShapes(const std::vector<ShapeView>& a, const std::vector<ShapeView>& b,
                       uint32_t materialFlags = ~kMatWavefrontNormals,
                       Smoothing smoothing = Smoothing::kSame) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t s = 0; s < a.size(); ++s) {
        SCOPED_TRACE("shape " + std::to_string(s) + " (" + a[s].group + ")");
        EXPECT_EQ(a[s].group, b[s].group);
        EXPECT_EQ(a[s].ancestors, b[s].ancestors);
        // How this load made the normals is not part of the file written:
        // a level written with its normals gives them back from the file.
        EXPECT_EQ(a[s].flags & ~kShapeCreaseNormals, b[s].flags & ~kShapeCreaseNormals);
        EXPECT_EQ(a[s].crease, b[s].crease);
        const Material &ma = a[s].material, &mb = b[s].material;
        EXPECT_EQ(ma.flags & materialFlags, mb.flags & materialFlags);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(ma.ambient[i], mb.ambient[i]);
            EXPECT_EQ(ma.diffuse[i], mb.diffuse[i]);
            EXPECT_EQ(ma.specular[i], mb.specular[i]);
            EXPECT_EQ(ma.emissive[i], mb.emissive[i]);
        }
        EXPECT_EQ(ma.shininess, mb.shininess);
        EXPECT_NEAR(ma.transparency, mb.transparency, 1e-7);
        EXPECT_EQ(a[s].texture, b[s].texture);
        EXPECT_EQ(a[s].library, b[s].library);
        ASSERT_EQ(a[s].triangles.size(), b[s].triangles.size());
        // Smoothing groups are derived again from the normals when a file is
        // loaded, so their numbers may change; the triangles they gather may
        // not: the numbering must map one to one.
        std::map<uint32_t, uint32_t> forward, backward;
        for (size_t t = 0; t < a[s].triangles.size(); ++t) {
            const TriangleView &x = a[s].triangles[t], &y = b[s].triangles[t];
            for (int i = 0; i < 9; ++i) {
                EXPECT_LE(std::abs(x.pos[i] - y.pos[i]), 1) << "triangle " << t;
                EXPECT_LE(std::abs(x.normal[i] - y.normal[i]), 1) << "triangle " << t;
            }
            auto f = forward.emplace(x.smoothing, y.smoothing).first;
            auto r = backward.emplace(y.smoothing, x.smoothing).first;
            if (smoothing == Smoothing::kSame) {
                EXPECT_EQ(f->second, y.smoothing) << "triangle " << t;
                EXPECT_EQ(r->second, x.smoothing) << "triangle " << t;
            }
            for (int i = 0; i < 6; ++i) EXPECT_EQ(x.st[i], y.st[i]) << "triangle " << t;
        }
    }
}

// A second model on its own pool, for reading back what was written.
struct Copy {
    TagPool pool;
    Model model{pool};
    ParserContext ctx{pool};
    TessContext tess{pool};
    FakeHost host;
    Copy() { ctx.tess = &tess; }
    bool Read(const std::string& path) {
        bool counted;
        return ReadModelFile(ctx, model, host, path.c_str(), &counted);
    }
};

bool KeepListed(void* user, uint32_t shape) {
    return static_cast<std::set<uint32_t>*>(user)->count(shape) != 0;
}

class WavefrontWriterTest : public WavefrontTest {
protected:
    bool Write(const std::string& path, uint32_t stamp, ShapeFilter filter = {nullptr, nullptr}) {
        return WriteWavefrontFile(ctx, model, gEngineState, path.c_str(), stamp, filter);
    }
};

// The lines of a written file that begin with `word` and a blank.
size_t CountLines(const std::string& text, const std::string& word) {
    size_t n = 0;
    const std::string start = word + " ";
    for (size_t p = 0; p < text.size();) {
        size_t end = text.find('\n', p);
        if (end == std::string::npos) end = text.size();
        n += text.compare(p, start.size(), start) == 0;
        p = end + 1;
    }
    return n;
}

// The distinct quantized positions of the live triangles at the stamp.
size_t DistinctPositions(const Model& m, uint32_t stamp) {
    std::set<std::array<int16_t, 3>> seen;
    for (uint32_t t = 0; t < m.triangles.Count(); ++t) {
        const Triangle& tri = m.triangles[t];
        if (!tri.AliveAt(stamp)) continue;
        for (int c = 0; c < 3; ++c)
            seen.insert({tri.pos[3 * c], tri.pos[3 * c + 1], tri.pos[3 * c + 2]});
    }
    return seen.size();
}

// A bumpy square of n by n quads with texture coordinates.
std::string BumpyGrid(int n) {
    std::string s;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            s += "v " + std::to_string(i) + " " + std::to_string(j) + " " +
                 std::to_string(((i * 7 + j * 13) % 5) * 0.1) + "\nvt " +
                 std::to_string(i / static_cast<double>(n)) + " " +
                 std::to_string(j / static_cast<double>(n)) + "\n";
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            int a = j * (n + 1) + i + 1, b = a + 1, c = a + n + 2, d = a + n + 1;
            s += "f " + std::to_string(a) + "/" + std::to_string(a) + " " + std::to_string(b) +
                 "/" + std::to_string(b) + " " + std::to_string(c) + "/" + std::to_string(c) + " " +
                 std::to_string(d) + "/" + std::to_string(d) + "\n";
        }
    return s;
}

TEST_F(WavefrontWriterTest, ALevelTheRunWentPastIsWrittenWelded) {
    ASSERT_TRUE(ReadObj("g grid\n" + BumpyGrid(12)));
    // The run goes on to 90 %; the stamp of 50 % is the level saved after it.
    uint32_t half = 0;
    ASSERT_TRUE(ReduceNoting(model, 0.9f, &half));
    ASSERT_NE(half, 0u);
    ASSERT_LT(half, model.currentStamp);
    for (uint32_t stamp : {half, model.currentStamp}) {
        SCOPED_TRACE("stamp " + std::to_string(stamp));
        const std::string out = dir.Path("level.obj");
        ASSERT_TRUE(Write(out, stamp));
        // One vertex per position: a triangle that outlived the level names
        // a point version born after it, which must not split the vertex.
        EXPECT_EQ(CountLines(ScratchDir::Read(out), "v"), DistinctPositions(model, stamp));
        Copy back;
        ASSERT_TRUE(back.Read(out));
        ExpectEqualShapes(Collect(model, stamp), Collect(back.model, kStampLoaded),
                          ~kMatWavefrontNormals, Smoothing::kFromNormals);
    }
}

TEST_F(WavefrontWriterTest, AReadFileWritesBackIntoAnEqualModel) {
    ASSERT_TRUE(ReadObj(kRichObj, kRichMtl));
    ASSERT_EQ(model.shapes.Count(), 5u);
    const std::string out = dir.Path("out.obj");
    ASSERT_TRUE(Write(out, kStampLoaded));
    EXPECT_TRUE(std::filesystem::exists(dir.Path("out.mtl")));

    Copy back;
    ASSERT_TRUE(back.Read(out));
    ExpectEqualShapes(Collect(model, kStampLoaded), Collect(back.model, kStampLoaded));
    // The whole tree, inner groups included, in the same order.
    ASSERT_EQ(back.model.groups.Count(), model.groups.Count());
    for (uint32_t g = 0; g < model.groups.Count(); ++g) {
        const Group &x = model.groups[g], &y = back.model.groups[g];
        EXPECT_STREQ(NameOf(model, x.name), NameOf(back.model, y.name));
        EXPECT_EQ(x.depth, y.depth);
        EXPECT_EQ(x.parent, y.parent);
        EXPECT_EQ(x.descendantCount, y.descendantCount);
        EXPECT_EQ(x.shape, y.shape);
    }
    EXPECT_EQ(back.model.attributeSize, model.attributeSize);
    for (int a = 0; a < 3; ++a) EXPECT_EQ(back.model.extent[a], model.extent[a]);
}

TEST_F(WavefrontWriterTest, AReducedLevelWritesItsLiveTriangles) {
    ASSERT_TRUE(ReadObj(kRichObj, kRichMtl));
    // As a reduction leaves it: two triangles of the plain shape die at the
    // first removal stamp, one replacement is born there and one later.
    const uint32_t first = kStampFirstRemoval, later = kStampFirstRemoval + 7;
    uint32_t plain = 0;
    while (plain < model.shapes.Count() &&
           std::string(NameOf(
               model, model.groups[static_cast<uint32_t>(model.shapes[plain].group)].name)) !=
               "plain@nothing")
        ++plain;
    ASSERT_LT(plain, model.shapes.Count());
    const uint32_t t0 = static_cast<uint32_t>(model.shapes[plain].firstTriangle);
    Triangle a = model.triangles[t0], b = model.triangles[t0 + 1];
    model.triangles[t0].death = first;
    model.triangles[t0 + 1].death = first;
    Triangle r1 = a;  // corners 0 and 1 of a, corner 1 of b
    r1.birth = first;
    for (int k = 0; k < 3; ++k) {
        r1.pos[6 + k] = b.pos[3 + k];
        r1.point[2] = b.point[1];
    }
    Triangle r2 = r1;
    r2.birth = later;
    r2.normal[0] = 1234;  // a normal computed for the new triangle
    ASSERT_TRUE(AppendTriangle(model, r1));
    ASSERT_TRUE(AppendTriangle(model, r2));

    for (uint32_t stamp : {kStampLoaded, first, later}) {
        SCOPED_TRACE("stamp " + std::to_string(stamp));
        const std::string out = dir.Path("level" + std::to_string(stamp) + ".obj");
        ASSERT_TRUE(Write(out, stamp));
        Copy back;
        ASSERT_TRUE(back.Read(out));
        // Normals computed after the load (here the later replacement's) are
        // written, so the shape read back says they came from the file.
        ExpectEqualShapes(Collect(model, stamp), Collect(back.model, kStampLoaded));
    }
}

TEST_F(WavefrontWriterTest, SaveSelectedWritesTheSelectedShapes) {
    ASSERT_TRUE(ReadObj(kRichObj, kRichMtl));
    std::set<uint32_t> only = {0, 3, 4};
    const std::string out = dir.Path("some.obj");
    ASSERT_TRUE(Write(out, kStampLoaded, {KeepListed, &only}));
    Copy back;
    ASSERT_TRUE(back.Read(out));
    ExpectEqualShapes(Collect(model, kStampLoaded, &only), Collect(back.model, kStampLoaded));
    // Positions are quantized as before: the box was written along.
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(back.model.extent[a], model.extent[a]);
    }
}

// The position numbers the faces of a written file name.
std::set<long> FacePositions(const std::string& text) {
    std::set<long> used;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("f ", 0) != 0) continue;
        std::istringstream refs(line.substr(2));
        for (std::string ref; refs >> ref;) used.insert(std::stol(ref.substr(0, ref.find('/'))));
    }
    return used;
}

TEST_F(WavefrontWriterTest, EveryVertexWrittenIsACornerOfAFace) {
    ASSERT_TRUE(ReadObj(kRichObj, kRichMtl));
    // The plain shape alone spans less than the box of the model, which must
    // still come back, without vertices of its own.
    std::set<uint32_t> plain = {3};
    const ShapeFilter filters[] = {{nullptr, nullptr}, {KeepListed, &plain}};
    for (const ShapeFilter& filter : filters) {
        SCOPED_TRACE(filter.keep ? "the plain shape" : "the whole model");
        const std::string out = dir.Path("out.obj");
        ASSERT_TRUE(Write(out, kStampLoaded, filter));
        const std::string text = ScratchDir::Read(out);
        const std::set<long> used = FacePositions(text);
        ASSERT_FALSE(used.empty());
        EXPECT_EQ(*used.begin(), 1);
        EXPECT_EQ(*used.rbegin(), static_cast<long>(used.size()));
        EXPECT_EQ(CountLines(text, "v"), used.size());
        Copy back;
        ASSERT_TRUE(back.Read(out));
        for (int a = 0; a < 3; ++a) EXPECT_EQ(back.model.extent[a], model.extent[a]);
        ExpectEqualShapes(Collect(model, kStampLoaded, filter.keep ? &plain : nullptr),
                          Collect(back.model, kStampLoaded));
    }
}

// Every group name, inner ones included, in group order.
std::vector<std::string> GroupNames(const Model& m) {
    std::vector<std::string> out;
    for (uint32_t g = 0; g < m.groups.Count(); ++g) out.push_back(NameOf(m, m.groups[g].name));
    return out;
}

TEST_F(WavefrontWriterTest, GroupNamesStayTheSameRoundTripAfterRoundTrip) {
    const std::string v = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 1\n";
    const std::string f = "f 1 2 3\nf 2 4 3\n";
    const std::string mtl = "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\nnewmtl red metal\n";
    struct Case {
        const char* name;
        std::string obj;
    };
    const Case cases[] = {
        {"no group statement", v + f},
        {"no group statement, one material", "mtllib m.mtl\n" + v + "usemtl red\n" + f},
        {"a material change without group statements",
         "mtllib m.mtl\n" + v + "usemtl red\n" + f + "usemtl blue\n" + f},
        {"default faces, then a group", "mtllib m.mtl\n" + v + f + "g a\nusemtl blue\n" + f},
        {"a material of two words", "mtllib m.mtl\n" + v + "g a b\nusemtl red metal\n" + f},
        {"groups, figures and an undefined material", kRichObj},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ReadObj(c.obj, c.obj == kRichObj ? kRichMtl : mtl));
        const std::vector<std::string> names = GroupNames(model);
        const auto shapes = Collect(model, kStampLoaded);
        const std::string out = dir.Path("out.obj");
        ASSERT_TRUE(Write(out, kStampLoaded));
        Copy once;
        ASSERT_TRUE(once.Read(out));
        EXPECT_EQ(GroupNames(once.model), names);
        ExpectEqualShapes(shapes, Collect(once.model, kStampLoaded));
        const std::string again = dir.Path("again.obj");
        ASSERT_TRUE(WriteWavefrontFile(once.ctx, once.model, gEngineState, again.c_str(),
                                       kStampLoaded, {nullptr, nullptr}));
        Copy twice;
        ASSERT_TRUE(twice.Read(again));
        EXPECT_EQ(GroupNames(twice.model), names);
    }
}

TEST_F(WavefrontWriterTest, AModelWithoutMaterialsToWriteGetsNoLibrary) {
    const std::string tri = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    std::set<uint32_t> plain = {3};  // under "usemtl nothing", which the library lacks
    struct Case {
        const char* name;
        std::string obj, mtl;  // an empty obj: the STL model
        ShapeFilter filter;
        bool library;
    };
    const Case cases[] = {
        {"a file without library", tri, "", {nullptr, nullptr}, false},
        {"a file whose library is missing",
         "mtllib nowhere.mtl\nusemtl red\n" + tri,
         "",
         {nullptr, nullptr},
         false},
        {"shapes without library material", kRichObj, kRichMtl, {KeepListed, &plain}, false},
        {"an STL model", "", "", {nullptr, nullptr}, false},
        {"shapes with library materials", kRichObj, kRichMtl, {nullptr, nullptr}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir.Path("m.mtl"));
        if (c.obj.empty())
            ASSERT_TRUE(Read(std::string(MEVIX_TEST_DATA_DIR) + "/models/tetra.stl"));
        else
            ASSERT_TRUE(ReadObj(c.obj, c.mtl));
        // A library of the output's name is there already.
        const std::string out = dir.Path("out.obj");
        dir.Write("out.mtl", "# not ours\n");
        ASSERT_TRUE(Write(out, kStampLoaded, c.filter));
        const std::string text = ScratchDir::Read(out);
        EXPECT_EQ(text.find("mtllib") != std::string::npos, c.library);
        EXPECT_EQ(ScratchDir::Read(dir.Path("out.mtl")) == "# not ours\n", !c.library);
        Copy back;
        ASSERT_TRUE(back.Read(out));
        auto only = static_cast<std::set<uint32_t>*>(c.filter.user);
        const auto before = Collect(model, kStampLoaded, only);
        const auto after = Collect(back.model, kStampLoaded);
        if (c.obj.empty()) {
            // STL shapes have crease angles of their own; the geometry stays.
            ASSERT_EQ(after.size(), 1u);
            EXPECT_EQ(after[0].triangles.size(), before[0].triangles.size());
        } else {
            ExpectEqualShapes(before, after);
        }
    }
}

TEST_F(WavefrontWriterTest, TheLibraryHasTheStatementsTheMaterialsHad) {
    struct Case {
        const char* name;
        bool native;
        std::vector<std::string> present, absent;
    };
    const Case cases[] = {
        // The Wavefront library had no Ks, Ns or Ke, Ka for one material
        // only, and one material is opaque.
        {"a Wavefront model",
         false,
         {"newmtl rubber\nKa 0.1 0.1 0.1\nKd 0.2 0.2 0.2\nmap_Kd rubber tex.png\n",
          "newmtl paint\nKd 0.9 0.1 0.1\nd 0.8\n"},
         {"\nKs", "\nNs", "\nKe", "\nKa 0.2", "\nd 1\n"}},
        // The hull of the native model has specular, emissive and shininess
        // values of its own.
        {"a native model",
         true,
         {"\nKs 1 1 1\nKe 0 0 0.05\nNs 0.6\n", "\nd 0.875\n"},
         {"\nKs 0.625", "\nNs 0.88"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.native)
            ASSERT_TRUE(Read(std::string(MEVIX_TEST_DATA_DIR) + "/models/rich.mevix"));
        else
            ASSERT_TRUE(ReadObj(kRichObj, kRichMtl));
        ASSERT_TRUE(Write(dir.Path("out.obj"), kStampLoaded));
        const std::string mtl = ScratchDir::Read(dir.Path("out.mtl"));
        for (const std::string& text : c.present)
            EXPECT_NE(mtl.find(text), std::string::npos) << text;
        for (const std::string& text : c.absent)
            EXPECT_EQ(mtl.find(text), std::string::npos) << text;
        Copy back;
        ASSERT_TRUE(back.Read(dir.Path("out.obj")));
        if (!c.native)
            ExpectEqualShapes(Collect(model, kStampLoaded), Collect(back.model, kStampLoaded));
    }
}

TEST_F(WavefrontWriterTest, ALibraryNameWithBlanksIsQuoted) {
    ASSERT_TRUE(ReadObj(kRichObj, kRichMtl));
    const std::string out = dir.Path("my model.obj");
    ASSERT_TRUE(Write(out, kStampLoaded));
    EXPECT_NE(ScratchDir::Read(out).find("\nmtllib \"my model.mtl\"\n"), std::string::npos);
    Copy back;
    ASSERT_TRUE(back.Read(out));
    ExpectEqualShapes(Collect(model, kStampLoaded), Collect(back.model, kStampLoaded));
}

TEST_F(WavefrontWriterTest, TexturesAreNamedFromTheFolderWrittenTo) {
    // The model in src/, its texture in src/maps/; a texture that is nowhere
    // keeps its name.
    for (const char* folder : {"src", "src/maps", "out", "out/deep"})
        std::filesystem::create_directories(dir.Path(folder));
    dir.Write("src/maps/wood grain.png", "not really a picture");
    dir.Write("src/m.mtl",
              "newmtl wood\nmap_Kd maps/wood grain.png\nnewmtl lost\nmap_Kd lost.png\n");
    const std::string source =
        dir.Write("src/m.obj",
                  "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl wood\nf 1 2 3\n"
                  "g b\nusemtl lost\nf 3 2 1\n");
    ASSERT_TRUE(Read(source));
    ASSERT_EQ(model.shapes.Count(), 2u);
    const std::string wood = NameOf(model, model.materials[0].texture);
    EXPECT_EQ(std::filesystem::path(wood),
              std::filesystem::path(dir.Path("src/maps/wood grain.png")))
        << "a texture found is kept by where it is";
    EXPECT_STREQ(NameOf(model, model.materials[1].texture), "lost.png");
    struct Case {
        const char* out;
        const char* named;  // as the library written names the wood
    };
    const Case cases[] = {{"src/copy.obj", "maps/wood grain.png"},
                          {"src/maps/copy.obj", "wood grain.png"},
                          {"out/copy.obj", "../src/maps/wood grain.png"},
                          {"out/deep/copy.obj", "../../src/maps/wood grain.png"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        const std::string out = dir.Path(c.out);
        ASSERT_TRUE(Write(out, kStampLoaded));
        std::string mtl = out.substr(0, out.size() - 3) + "mtl";
        const std::string text = ScratchDir::Read(mtl);
        EXPECT_NE(text.find("\nmap_Kd " + std::string(c.named) + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\nmap_Kd lost.png\n"), std::string::npos) << text;
        Copy back;
        ASSERT_TRUE(back.Read(out));
        std::vector<ShapeView> want = Collect(model, kStampLoaded);
        // A name that leads out of the folder of the file read is not
        // followed there: the copy keeps it as written.
        if (std::strncmp(c.named, "../", 3) == 0) want[0].texture = c.named;
        ExpectEqualShapes(want, Collect(back.model, kStampLoaded));
    }
}

TEST_F(WavefrontWriterTest, SmoothingGroupsAreStatedOnlyWhenTheyChange) {
    // No two faces of the octahedron lie in one plane; the cube's sides are
    // two triangles each.
    const std::string octahedron =
        "v 1 0 0\nv -1 0 0\nv 0 1 0\nv 0 -1 0\nv 0 0 1\nv 0 0 -1\n"
        "f 1 3 5\nf 3 2 5\nf 2 4 5\nf 4 1 5\nf 3 1 6\nf 2 3 6\nf 4 2 6\nf 1 4 6\n";
    const std::string cube =
        "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n";
    const std::string top = "f 1 4 3 2\nf 1 2 6 5\nf 4 1 5 8\n";
    const std::string bottom = "f 5 6 7 8\nf 2 3 7 6\nf 3 4 8 7\n";
    struct Case {
        const char* name;
        std::string obj;
        size_t statements;  // s lines written
        bool normals;       // vn lines written
    };
    const Case cases[] = {
        // Faces shaded flat need neither smoothing groups nor normals: a
        // reader gives them their face normals.
        {"faces without smoothing groups", octahedron, 0, false},
        {"flat sides of two triangles", cube + top + bottom, 0, false},
        {"one smoothing group", "s 1\n" + cube + top + bottom, 1, true},
        {"two smoothing groups", cube + "s 1\n" + top + "s 2\n" + bottom, 2, true},
        // Flat sides after smooth ones: one statement ends the smoothing.
        {"flat sides after smooth ones", cube + "s 1\n" + top + "s off\n" + bottom, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ReadObj(c.obj));
        const std::string out = dir.Path("out.obj");
        ASSERT_TRUE(Write(out, kStampLoaded));
        const std::string text = ScratchDir::Read(out);
        EXPECT_EQ(CountLines(text, "s"), c.statements);
        EXPECT_EQ(CountLines(text, "vn") > 0, c.normals);
        Copy back;
        ASSERT_TRUE(back.Read(out));
        ExpectEqualShapes(Collect(model, kStampLoaded), Collect(back.model, kStampLoaded));
    }
}

TEST_F(WavefrontWriterTest, AModelWithoutNormalsIsWrittenNoLargerThanItWasRead) {
    // A bumpy square of faces without normals and smoothing groups, as
    // scans come: auto-smoothed at load, and so again when read back.
    std::string obj;
    const int n = 24;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            obj += "v " + std::to_string(i * 0.25) + " " + std::to_string(j * 0.25) + " " +
                   std::to_string(((i * i * 7 + j * j * 13 + i * j * 3) % 17) * 0.03) + "\n";
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i + 1;
            obj += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " +
                   std::to_string(a + n + 2) + "\nf " + std::to_string(a) + " " +
                   std::to_string(a + n + 2) + " " + std::to_string(a + n + 1) + "\n";
        }
    ASSERT_TRUE(ReadObj(obj));
    const std::string out = dir.Path("out.obj");
    ASSERT_TRUE(Write(out, kStampLoaded));
    EXPECT_LE(ScratchDir::Read(out).size(), obj.size());
    Copy back;
    ASSERT_TRUE(back.Read(out));
    ExpectEqualShapes(Collect(model, kStampLoaded), Collect(back.model, kStampLoaded));
}

TEST_F(WavefrontWriterTest, ANativeModelWritesItsGeometryAndMaterials) {
    ASSERT_TRUE(Read(std::string(MEVIX_TEST_DATA_DIR) + "/models/rich.mevix"));
    const auto before = Collect(model, kStampLoaded);
    const std::string out = dir.Path("rich.obj");
    ASSERT_TRUE(Write(out, kStampLoaded));
    Copy back;
    ASSERT_TRUE(back.Read(out));
    const auto after = Collect(back.model, kStampLoaded);
    // What the format cannot carry changes: group names take the material's
    // suffix, crease angles and specular values those of the reader. The
    // geometry, colours, transparency and texture names stay.
    ASSERT_EQ(after.size(), before.size());
    for (size_t s = 0; s < before.size(); ++s) {
        SCOPED_TRACE(before[s].group);
        if (!before[s].group.empty()) {
            EXPECT_EQ(after[s].group.rfind(before[s].group + "@", 0), 0u) << after[s].group;
        }
        EXPECT_EQ(after[s].texture, before[s].texture);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(after[s].material.diffuse[i], before[s].material.diffuse[i]);
        EXPECT_NEAR(after[s].material.transparency, before[s].material.transparency, 1e-7);
        ASSERT_EQ(after[s].triangles.size(), before[s].triangles.size());
        for (size_t t = 0; t < before[s].triangles.size(); ++t)
            for (int i = 0; i < 9; ++i) {
                EXPECT_LE(std::abs(after[s].triangles[t].pos[i] - before[s].triangles[t].pos[i]),
                          1);
                EXPECT_LE(
                    std::abs(after[s].triangles[t].normal[i] - before[s].triangles[t].normal[i]),
                    1);
            }
    }
}

TEST_F(WavefrontWriterTest, LibraryNamesStayUniqueAndTheDefaultStaysUndefined) {
    ASSERT_TRUE(ReadObj(kRichObj, kRichMtl));
    // Two shapes share "paint" with equal values: one entry. Give one of
    // them other values: it gets a name of its own.
    const std::string out = dir.Path("names.obj");
    ASSERT_TRUE(Write(out, kStampLoaded));
    std::string mtl = ScratchDir::Read(dir.Path("names.mtl"));
    EXPECT_EQ(mtl.find("newmtl paint"), mtl.rfind("newmtl paint"));
    EXPECT_EQ(mtl.find("newmtl default"), std::string::npos);
    EXPECT_EQ(mtl.find("newmtl nothing"), std::string::npos);
    EXPECT_NE(mtl.find("map_Kd rubber tex.png"), std::string::npos);

    for (uint32_t s = 0; s < model.shapes.Count(); ++s) {
        Material& mat = model.materials[static_cast<uint32_t>(model.shapes[s].material)];
        const char* lib = NameOf(model, mat.libraryName);
        if (lib && std::string(lib) == "paint" &&
            std::string(
                NameOf(model, model.groups[static_cast<uint32_t>(model.shapes[s].group)].name)) ==
                "body@paint") {
            mat.diffuse[1] = 0.5f;
        }
    }
    ASSERT_TRUE(Write(out, kStampLoaded));
    Copy back;
    ASSERT_TRUE(back.Read(out));
    auto a = Collect(model, kStampLoaded), b = Collect(back.model, kStampLoaded);
    ASSERT_EQ(a.size(), b.size());
    for (size_t s = 0; s < a.size(); ++s)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(a[s].material.diffuse[i], b[s].material.diffuse[i]) << a[s].group;
}

}  // namespace
}  // namespace mevix::test
