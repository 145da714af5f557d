// The binary PLY writer: the file is a little-endian PLY whose body is what
// its header declares, and assimp's PLY importer reads it back into the
// live triangles of the kept shapes at the stamp, as one mesh with the
// normals and colours the model has; a failed save leaves nothing behind.
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>
#include <assimp/Importer.hpp>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/io/common/kept_triangles.h"
#include "engine/io/save_model.h"
#include "tests/engine/io/export/export_fixture.h"
#include "tests/engine/io/wavefront/wavefront_fixture.h"

namespace mevix::test {
namespace {

// A shape with normals of its own, one with colours, one with neither, one
// without group; two of the normals are zero, one off the unit sphere.
const char kModel[] =
    "Mevix 1.0\n"
    "triangle 6\nshape 4\n"
    "bound_box -4 -3 -2 4 5 6\n"
    "vertex_format C3\n"
    "HIERARCHY 3\n"
    ">body\n>>lid\n>>hull\n"
    "SHAPE lid\n"
    "diffuse 0.5 0.25 0.125\n"
    "TRIANGLE 2 N3\n"
    "0 0 32767 -20000 -20000 0\n"
    "0 0 32767 20000 -20000 0\n"
    "0 0 0 -20000 20000 0\n"
    "23170 0 23170 20000 -20000 0\n"
    "23170 0 23170 20000 20000 5000\n"
    "0 0 0 -20000 20000 0\n"
    "SHAPE hull\n"
    "diffuse 0.6 0.6 0\n"
    "TRIANGLE 1 C3\n"
    "255 0 0 0 0 30000\n10 20 30 0 9000 30000\n255 0 0 0 5000 29000\n"
    "SHAPE plain\n"
    "diffuse 0.2 0.4 0.6\n"
    "TRIANGLE 2\n"
    "-30000 -30000 -30000\n30000 -30000 -30000\n30000 30000 -30000\n"
    "-30000 -30000 -30000\n30000 30000 -30000\n-30000 30000 -30000\n"
    "SHAPE loose\n"
    "diffuse 1 0 0\n"
    "TRIANGLE 1\n"
    "0 -9000 0\n1000 -9000 0\n0 -8000 0\n";

enum : uint32_t { kLid, kHull, kPlain, kLoose };

// The corners written: the live triangles of the kept shapes, shape by
// shape, in triangle order.
std::vector<uint32_t> WrittenTriangles(const Model& m, uint32_t stamp,
                                       const std::set<uint32_t>* only) {
    std::vector<uint32_t> out;
    for (uint32_t s = 0; s < m.shapes.Count(); ++s)
        for (uint32_t t = 0; t < m.triangles.Count(); ++t)
            if ((!only || only->count(s)) && m.triangles[t].Shape() == s &&
                m.triangles[t].AliveAt(stamp))
                out.push_back(t);
    return out;
}

bool HasNormal(const Model& m, uint32_t t, int c) {
    const int16_t* n = m.triangles[t].normal + 3 * c;
    return n[0] || n[1] || n[2];
}

bool HasColor(const Model& m, uint32_t t, int c) {
    uint8_t rgb[3];
    ColorOf(m, t, c, rgb);
    return (m.attributeFlags & kAttrColors) && (rgb[0] || rgb[1] || rgb[2]);
}

// The bytes a PLY file must have by its header: the header, then per
// element its count times the bytes of its properties (lists of three
// indices). 0 when the header is not one of a binary little-endian file.
size_t DeclaredSize(const std::string& file, std::string* header) {
    const size_t end = file.find("end_header\n");
    if (file.rfind("ply\nformat binary_little_endian 1.0\n", 0) != 0 || end == std::string::npos)
        return 0;
    *header = file.substr(0, end + 11);
    const std::map<std::string, size_t> bytes = {{"char", 1},   {"uchar", 1}, {"short", 2},
                                                 {"ushort", 2}, {"int", 4},   {"uint", 4},
                                                 {"float", 4},  {"double", 8}};
    std::istringstream lines(*header);
    size_t total = header->size(), count = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string word, type, size, index;
        words >> word;
        if (word == "element") {
            words >> type >> count;
        } else if (word == "property" && (words >> type) && type == "list") {
            words >> size >> index;
            total += count * (bytes.at(size) + 3 * bytes.at(index));
        } else if (word == "property") {
            total += count * bytes.at(type);
        }
    }
    return total;
}

class PlyWriterTest : public WavefrontTest {
protected:
    // The load gives every corner a normal; the writer must also take
    // shapes without normals and corners without one in a shape with them.
    bool ReadModel() {
        if (!Read(dir.Write("model.mevix", kModel)) || model.shapes.Count() != 4 ||
            model.shapes[kLoose].group >= 0)
            return false;
        ClearNormals(kLid, 2);
        for (uint32_t shape : {kHull, kPlain, kLoose}) ClearNormals(shape);
        return true;
    }
    // Zeroes the normals of the shape's corners numbered `corner`, or of all.
    void ClearNormals(uint32_t shape, int corner = -1) {
        for (uint32_t t = 0; t < model.triangles.Count(); ++t)
            for (int c = 0; c < 3; ++c)
                if (model.triangles[t].Shape() == shape && (corner < 0 || c == corner))
                    std::memset(model.triangles[t].normal + 3 * c, 0, 3 * sizeof(int16_t));
    }
    bool ReadReducedGrid(uint32_t* half) {
        if (!ReadObj(BumpyGrid(12))) return false;
        return ReduceNoting(model, 0.9f, half) && *half != 0 && *half < model.currentStamp;
    }
    bool Save(const std::string& path, uint32_t stamp, std::set<uint32_t>* only = nullptr) {
        const ShapeFilter filter =
            only ? ShapeFilter{KeepListed, only} : ShapeFilter{nullptr, nullptr};
        return SaveModelFile(ctx, model, gEngineState, path.c_str(), stamp, filter);
    }
};

TEST_F(PlyWriterTest, EveryKeptTriangleComesBackInOneMesh) {
    struct Case {
        const char* name;
        bool grid;  // the reduced grid, else the model above
        bool atHalf;
        std::set<uint32_t> only;  // empty: every shape
        bool normals, colors;     // what the file has
    };
    const Case cases[] = {
        {"the whole model", false, false, {}, true, true},
        // The shapes without normals get facet normals, those without
        // colours their diffuse colour.
        {"colours and no normals", false, false, {kHull, kPlain}, false, true},
        {"normals and no colours", false, false, {kLid, kLoose}, true, false},
        {"neither", false, false, {kPlain, kLoose}, false, false},
        {"a level the run went past", true, true, {}, true, false},
        {"the last level of a run", true, false, {}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t stamp = kStampLoaded, half = 0;
        if (c.grid) {
            ASSERT_TRUE(ReadReducedGrid(&half));
            stamp = c.atHalf ? half : model.currentStamp;
        } else {
            ASSERT_TRUE(ReadModel());
        }
        std::set<uint32_t> only = c.only;
        const std::set<uint32_t>* kept = only.empty() ? nullptr : &only;
        const std::string out = dir.Path("out.ply");
        ASSERT_TRUE(CheckSaveTarget(out.c_str(), nullptr));
        ASSERT_TRUE(Save(out, stamp, only.empty() ? nullptr : &only));

        const std::string bytes = ScratchDir::Read(out);
        std::string header;
        EXPECT_EQ(DeclaredSize(bytes, &header), bytes.size()) << header;

        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(out, aiProcess_ValidateDataStructure);
        ASSERT_NE(scene, nullptr) << importer.GetErrorString();
        ASSERT_EQ(scene->mNumMeshes, 1u);
        const aiMesh& r = *scene->mMeshes[0];
        const std::vector<uint32_t> written = WrittenTriangles(model, stamp, kept);
        ASSERT_EQ(r.mNumFaces, written.size());
        ASSERT_EQ(r.HasNormals(), c.normals);
        ASSERT_EQ(r.HasVertexColors(0), c.colors);
        EXPECT_FALSE(r.HasTextureCoords(0));

        const Quantizer q = MakeQuantizer(gEngineState.boxMin, gEngineState.boxMax);
        const double step = q.scale / 32767;
        bool facetNormals = false, diffuseColors = false;
        std::set<uint32_t> coloured;
        for (uint32_t t : written)
            for (int k = 0; k < 3; ++k)
                if (HasColor(model, t, k)) coloured.insert(model.triangles[t].Shape());
        for (size_t i = 0; i < written.size(); ++i) {
            const uint32_t t = written[i];
            const Triangle& tri = model.triangles[t];
            ASSERT_EQ(r.mFaces[i].mNumIndices, 3u);
            for (int k = 0; k < 3; ++k) {
                SCOPED_TRACE("triangle " + std::to_string(i) + " corner " + std::to_string(k));
                const unsigned v = r.mFaces[i].mIndices[k];
                ASSERT_LT(v, r.mNumVertices);
                for (int a = 0; a < 3; ++a)
                    EXPECT_NEAR(r.mVertices[v][a], Dequantize(q, a, tri.pos[3 * k + a]), step / 2);
                if (c.normals) {
                    facetNormals = facetNormals || !HasNormal(model, t, k);
                    const Vec3 n = WrittenNormal(model, q, t, k);
                    for (int a = 0; a < 3; ++a) EXPECT_NEAR(r.mNormals[v][a], n[a], 1e-6);
                }
                if (c.colors) {
                    const aiColor4D& got = r.mColors[0][v];
                    uint8_t rgb[3];
                    ColorOf(model, t, k, rgb);
                    std::array<long, 3> want{rgb[0], rgb[1], rgb[2]};
                    // A shape without colours of its own shows its diffuse
                    // colour, and so it is written.
                    const uint32_t shape = tri.Shape();
                    if (!coloured.count(shape)) {
                        diffuseColors = true;
                        const Material& mat =
                            model.materials[static_cast<uint32_t>(model.shapes[shape].material)];
                        for (int a = 0; a < 3; ++a) want[a] = std::lround(mat.diffuse[a] * 255);
                    }
                    EXPECT_EQ(std::lround(got.r * 255), want[0]);
                    EXPECT_EQ(std::lround(got.g * 255), want[1]);
                    EXPECT_EQ(std::lround(got.b * 255), want[2]);
                    EXPECT_EQ(got.a, 1.0f);
                }
            }
        }
        // The model's cases take both paths where they mix shapes.
        if (!c.grid) {
            EXPECT_EQ(facetNormals, c.normals);
            EXPECT_EQ(diffuseColors, c.colors);
        }
    }
}

TEST_F(PlyWriterTest, AFailedSaveLeavesNothingAndKeepsTheFileItWouldReplace) {
    ASSERT_TRUE(ReadModel());
    const std::string old = dir.Write("old.ply", "the old model");
    std::set<uint32_t> none;
    struct Case {
        std::string path;
        std::string reason;
        std::set<uint32_t>* only;
    };
    const Case cases[] = {
        {dir.Path("no/such/folder/m.ply"), "No such file or directory", nullptr},
        {old, "there is no triangle to write", &none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + ": " + c.reason);
        EXPECT_FALSE(Save(c.path, kStampLoaded, c.only));
        char text[1024];
        ComposeExportError(gEngineState, c.path.c_str(), text, sizeof text);
        EXPECT_EQ(std::string(text), "Cannot export " + c.path + ": " + c.reason + ".");
    }
    std::set<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.dir()))
        left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"model.mevix", "old.ply"}));
    EXPECT_EQ(ScratchDir::Read(old), "the old model");
}

}  // namespace
}  // namespace mevix::test
