// Our Wavefront reader against an independent one (tinyobjloader): on the
// OBJ fixtures both must read the same positions and make the same number of
// triangles from faces of three and four corners. Where ours differs on
// purpose, the difference is tested as such.
#include <gtest/gtest.h>
#include <tiny_obj_loader.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/engine/io/wavefront/wavefront_fixture.h"

namespace mevix::test {
namespace {

const std::string kObjDir = std::string(MEVIX_TEST_DATA_DIR) + "/obj/";

struct Oracle {
    bool ok = false;
    std::vector<float> positions;   // x y z per vertex
    size_t smallFaceTriangles = 0;  // 1 per triangle, 2 per quad
    size_t triangles = 0;           // after its own triangulation
    std::vector<std::string> shapeNames;
};

Oracle ReadWithOracle(const std::string& path) {
    Oracle o;
    const std::string base = std::filesystem::path(path).parent_path().string() + "/";
    for (bool triangulate : {false, true}) {
        tinyobj::attrib_t attrib;
        std::vector<tinyobj::shape_t> shapes;
        std::vector<tinyobj::material_t> materials;
        std::string warn, err;
        o.ok = tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, path.c_str(),
                                base.c_str(), triangulate);
        if (!o.ok) return o;
        o.positions = attrib.vertices;
        for (const auto& s : shapes) {
            for (auto n : s.mesh.num_face_vertices) {
                if (triangulate)
                    ++o.triangles;
                else if (n == 3 || n == 4)
                    o.smallFaceTriangles += n - 2;
            }
            if (triangulate) o.shapeNames.push_back(s.name);
        }
    }
    return o;
}

// Ours: the positions and faces of the passes, before the parser arrays go.
struct Ours {
    std::vector<float> positions;
    size_t smallFaceTriangles = 0;
};

Ours ReadPositionsAndFaces(const std::string& path) {
    TagPool pool;
    Model m{pool};
    ParserContext ctx{pool};
    std::string text = ScratchDir::Read(path);
    uint64_t n = DropCarriageReturns(reinterpret_cast<uint8_t*>(text.data()), text.size());
    std::string rewritten(n * 4 + 64, '\0');
    rewritten.resize(
        RewriteGroups(text.data(), text.data() + n, rewritten.data(), rewritten.size()));
    const char* p = rewritten.data();
    Ours o;
    EXPECT_TRUE(CountStatements(ctx, p, p + rewritten.size()));
    EXPECT_TRUE(ReadStatements(ctx, m, p, p + rewritten.size()));
    for (const ObjVec3& v : ctx.objPositions)
        o.positions.insert(o.positions.end(), {v.x, v.y, v.z});
    for (const ObjFace& f : ctx.objFaces)
        if (f.vertexCount == 3 || f.vertexCount == 4) o.smallFaceTriangles += f.vertexCount - 2;
    return o;
}

class WavefrontOracleTest : public WavefrontTest {};

TEST_F(WavefrontOracleTest, PositionsAndSmallFacesAgree) {
    const char* fixtures[] = {"groups.obj",   "negative.obj",        "quads.obj",
                              "polygons.obj", "missing_library.obj", "crlf.obj"};
    for (const char* name : fixtures) {
        SCOPED_TRACE(name);
        const std::string path = kObjDir + name;
        Oracle oracle = ReadWithOracle(path);
        ASSERT_TRUE(oracle.ok);
        Ours ours = ReadPositionsAndFaces(path);
        EXPECT_EQ(ours.positions, oracle.positions);
        EXPECT_EQ(ours.smallFaceTriangles, oracle.smallFaceTriangles);
        EXPECT_GT(ours.smallFaceTriangles, 0u);
        // Through the whole envelope: with convex polygons only, the model
        // has as many triangles as the oracle's triangulation.
        ASSERT_TRUE(Read(path));
        EXPECT_EQ(model.trianglesAtStart, oracle.triangles);
    }
}

TEST_F(WavefrontOracleTest, ContinuedFaceLinesAreJoinedWhereTheOracleDoesNotJoinThem) {
    const std::string path = kObjDir + "continuation.obj";
    // The oracle on the same text with the continuations joined by hand.
    std::string text = ScratchDir::Read(path);
    std::string joined;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            size_t j = i + 1;
            while (j < text.size() && text[j] == ' ') ++j;
            if (j < text.size() && text[j] == '\n') {
                joined += "  ";
                i = j;
                continue;
            }
        }
        joined += text[i];
    }
    std::string joinedPath = dir.Write("joined.obj", joined);
    Oracle oracle = ReadWithOracle(joinedPath);
    ASSERT_TRUE(oracle.ok);
    Ours ours = ReadPositionsAndFaces(path);
    EXPECT_EQ(ours.positions, oracle.positions);
    EXPECT_EQ(ours.smallFaceTriangles, oracle.smallFaceTriangles);
    EXPECT_EQ(ours.smallFaceTriangles, 4u);
    // The oracle on the file itself ends each face at its line: fewer.
    Oracle raw = ReadWithOracle(path);
    EXPECT_LT(raw.smallFaceTriangles, ours.smallFaceTriangles);
}

TEST_F(WavefrontOracleTest, GroupsAreRewrittenByMaterialUnlikeTheOracle) {
    // One statement naming two groups, then a material change: the oracle
    // keeps one shape per statement and material; ours makes a tree of
    // single-material groups whose names carry the material.
    const std::string path = dir.Write(
        "g.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\ng a b\nf 1 2 3\nf 1 2 3\nusemtl red\nf 1 2 3\n");
    Oracle oracle = ReadWithOracle(path);
    ASSERT_TRUE(oracle.ok);
    EXPECT_EQ(oracle.triangles, 3u);
    ASSERT_TRUE(Read(path));
    EXPECT_EQ(model.trianglesAtStart, 3u);
    std::vector<std::string> ours;
    for (const GroupView& g : Groups()) ours.push_back(g.name + (g.shape >= 0 ? " (shape)" : ""));
    EXPECT_EQ(ours, (std::vector<std::string>{"b@default", "a@default (shape)", "b@red",
                                              "a@red (shape)"}));
    for (const std::string& name : oracle.shapeNames) EXPECT_EQ(name.find('@'), std::string::npos);
}

// The area the triangles of a face cover, ours and the oracle's.
double TriangleArea(double ax, double ay, double bx, double by, double cx, double cy) {
    return std::abs((bx - ax) * (cy - ay) - (cx - ax) * (by - ay)) / 2;
}

TEST_F(WavefrontOracleTest, ConcaveAndCrossingFacesAreSplitTheirOwnWay) {
    struct Case {
        const char* name;
        const char* text;
        size_t ourTriangles, theirTriangles;
        double ourArea, theirArea;
    };
    const Case cases[] = {
        // Polygons of more than four corners go through the tessellator,
        // which stays inside a concave outline, as the oracle does.
        {"U-shaped octagon of area 7",
         "v 0 0 0\nv 3 0 0\nv 3 3 0\nv 2 3 0\nv 2 1 0\nv 1 1 0\nv 1 3 0\nv 0 3 0\n"
         "f 1 2 3 4 5 6 7 8\n",
         6, 6, 7, 7},
        // A quad is always split from corner 0 to corner 2, also when it is
        // concave at corner 1: the two triangles fold over (area 2 + 8); the
        // oracle takes the other diagonal.
        {"dart quad of area 6", "v 0 0 0\nv 2 1 0\nv 4 0 0\nv 2 4 0\nf 1 2 3 4\n", 2, 2, 10, 6},
        // Crossing edges: the tessellator refuses the face, the oracle fans it.
        {"bow-tie pentagon", "v 0 0 0\nv 4 4 0\nv 4 0 0\nv 0 4 0\nv 2 6 0\nf 1 2 3 4 5\n", 0, 3, 0,
         20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Write("face.obj", c.text);
        ASSERT_TRUE(Read(path));
        double ours = 0;
        for (uint32_t t = 0; t < model.triangles.Count(); ++t)
            ours += TriangleArea(Corner(model, t, 0)[0], Corner(model, t, 0)[1],
                                 Corner(model, t, 1)[0], Corner(model, t, 1)[1],
                                 Corner(model, t, 2)[0], Corner(model, t, 2)[1]);
        EXPECT_EQ(model.triangles.Count(), c.ourTriangles);
        EXPECT_NEAR(ours, c.ourArea, 1e-3);

        tinyobj::attrib_t attrib;
        std::vector<tinyobj::shape_t> shapes;
        std::vector<tinyobj::material_t> materials;
        std::string warn, err;
        ASSERT_TRUE(tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, path.c_str(),
                                     nullptr, true));
        double theirs = 0;
        size_t count = 0;
        for (const auto& s : shapes)
            for (size_t i = 0; i + 2 < s.mesh.indices.size(); i += 3, ++count) {
                const float* v[3];
                for (size_t k = 0; k < 3; ++k)
                    v[k] =
                        &attrib
                             .vertices[3 * static_cast<size_t>(s.mesh.indices[i + k].vertex_index)];
                theirs += TriangleArea(v[0][0], v[0][1], v[1][0], v[1][1], v[2][0], v[2][1]);
            }
        EXPECT_EQ(count, c.theirTriangles);
        EXPECT_NEAR(theirs, c.theirArea, 1e-3);
    }
}

}  // namespace
}  // namespace mevix::test
