// The glTF binary writer: what it writes is read back by assimp's glTF
// importer into the shapes, corners, materials and group tree the model has
// at the stamp, for the shapes the filter keeps; the Khronos validator finds
// no error in it; a failed save leaves nothing behind.
#include <assimp/GltfMaterial.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <assimp/Importer.hpp>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/io/common/kept_triangles.h"
#include "engine/io/save_model.h"
#include "tests/engine/io/common/file_size_limit.h"
#include "tests/engine/io/export/export_fixture.h"
#include "tests/engine/io/wavefront/wavefront_fixture.h"

namespace mevix::test {
namespace {

// Nested groups with inner groups, two shapes without group, normals (one
// of them off the unit sphere by its quantization), colours, texture
// coordinates, transparency and highlights of several strengths.
const char kModel[] =
    "Mevix 1.0\n"
    "triangle 9\nshape 6\n"
    "bound_box -4 -3 -2 4 5 6\n"
    "vertex_format T2C3\n"
    "HIERARCHY 6\n"
    ">body\n>>lid\n>>base\n>hull\n>inner\n>>glass\n"
    "SHAPE lid\n"
    "ambient 0.1 0.1 0.1\ndiffuse 0.5 0.25 0.125\nspecular 1 1 1\nemissive 0 0 0.25\n"
    "shininess 0.5\ntexture wood.png\n"
    "TRIANGLE 2 T2C3N3\n"
    "0 0 255 0 0 0 0 32767 -20000 -20000 0\n"
    "1 0 0 255 0 0 0 32767 20000 -20000 0\n"
    "0 0.3 0 0 255 0 0 32767 -20000 20000 0\n"
    "1 0 0 255 0 23170 0 23170 20000 -20000 0\n"
    "1 0.3 40 50 60 23170 0 23170 20000 20000 5000\n"
    "0 0.3 0 0 255 0 0 0 -20000 20000 0\n"
    "SHAPE base\n"
    "diffuse 0.2 0.4 0.6\n"
    "TRIANGLE 2\n"
    "-30000 -30000 -30000\n30000 -30000 -30000\n30000 30000 -30000\n"
    "-30000 -30000 -30000\n30000 30000 -30000\n-30000 30000 -30000\n"
    "SHAPE hull\n"
    "diffuse 0.6 0.6 0\ntexture rust.png\n"
    "TRIANGLE 1 C3\n"
    "255 0 0 0 0 30000\n10 20 30 0 9000 30000\n255 0 0 0 5000 29000\n"
    "SHAPE glass\n"
    "diffuse 0.8 0.9 1\nspecular 1 1 1\nshininess 1\ntransparency 0.75\n"
    "TRIANGLE 1 N3\n"
    "32767 0 0 100 0 0\n32767 0 0 100 9000 0\n32767 0 0 100 0 9000\n"
    "SHAPE loose one\n"
    "diffuse 0.3 0.3 0.3\n"
    "TRIANGLE 2\n"
    "-9000 0 0\n-8000 0 0\n-9000 1000 0\n-8000 0 0\n-8000 1000 0\n-9000 1000 0\n"
    "SHAPE loose two\n"
    "diffuse 1 0 0\n"
    "TRIANGLE 1\n"
    "0 -9000 0\n1000 -9000 0\n0 -8000 0\n";

enum : uint32_t { kLid, kBase, kHull, kGlass, kLooseOne, kLooseTwo };

std::vector<uint32_t> LiveTriangles(const Model& m, uint32_t shape, uint32_t stamp) {
    std::vector<uint32_t> out;
    for (uint32_t t = 0; t < m.triangles.Count(); ++t)
        if (m.triangles[t].Shape() == shape && m.triangles[t].AliveAt(stamp)) out.push_back(t);
    return out;
}

// The shapes written: kept, with triangles at the stamp.
std::vector<uint32_t> WrittenShapes(const Model& m, uint32_t stamp,
                                    const std::set<uint32_t>* only) {
    std::vector<uint32_t> out;
    for (uint32_t s = 0; s < m.shapes.Count(); ++s)
        if ((!only || only->count(s)) && !LiveTriangles(m, s, stamp).empty()) out.push_back(s);
    return out;
}

// The mesh read is the shape at the stamp corner by corner: faces in
// triangle order, corners in their order, positions within half a
// quantization step, unit normals, colours and texture coordinates as the
// model has them, each given exactly when the shape has it.
void ExpectSameCorners(const Model& m, const EngineState& s, uint32_t shape, uint32_t stamp,
                       const aiMesh& r) {
    const std::vector<uint32_t> live = LiveTriangles(m, shape, stamp);
    ASSERT_EQ(r.mNumFaces, live.size());
    const Material& mat = m.materials[static_cast<uint32_t>(m.shapes[shape].material)];
    const bool modelCol = m.attributeFlags & kAttrColors,
               modelTex = m.attributeFlags & kAttrTexCoords;
    bool nor = m.shapes[shape].flags & kShapeFileNormals;
    bool col = modelCol && ((m.shapes[shape].flags & kShapeColors) || (mat.flags & kMatHasColors));
    bool tex = modelTex && (mat.flags & kMatHasTexCoords);
    for (uint32_t t : live)
        for (int c = 0; c < 3; ++c) {
            uint8_t rgb[3];
            float st[2];
            ColorOf(m, t, c, rgb);
            TexCoordsOf(m, t, c, st);
            for (int a = 0; a < 3; ++a) nor = nor || m.triangles[t].normal[3 * c + a] != 0;
            col = col || (modelCol && (rgb[0] || rgb[1] || rgb[2]));
            tex = tex || (modelTex && (st[0] != 0 || st[1] != 0));
        }
    ASSERT_EQ(r.HasNormals(), nor);
    ASSERT_EQ(r.HasVertexColors(0), col);
    ASSERT_EQ(r.HasTextureCoords(0), tex);

    const Quantizer q = MakeQuantizer(s.boxMin, s.boxMax);
    const double step = q.scale / 32767;
    for (size_t i = 0; i < live.size(); ++i) {
        const aiFace& face = r.mFaces[i];
        ASSERT_EQ(face.mNumIndices, 3u);
        for (int c = 0; c < 3; ++c) {
            SCOPED_TRACE("triangle " + std::to_string(i) + " corner " + std::to_string(c));
            const unsigned v = face.mIndices[c];
            ASSERT_LT(v, r.mNumVertices);
            const Triangle& tri = m.triangles[live[i]];
            for (int a = 0; a < 3; ++a)
                EXPECT_NEAR(r.mVertices[v][a], Dequantize(q, a, tri.pos[3 * c + a]), step / 2);
            if (nor) {
                const Vec3 n = WrittenNormal(m, q, live[i], c);
                for (int a = 0; a < 3; ++a) EXPECT_NEAR(r.mNormals[v][a], n[a], 1e-6);
            }
            if (col) {
                uint8_t rgb[3];
                ColorOf(m, live[i], c, rgb);
                const aiColor4D& got = r.mColors[0][v];
                EXPECT_EQ(std::lround(got.r * 255), rgb[0]);
                EXPECT_EQ(std::lround(got.g * 255), rgb[1]);
                EXPECT_EQ(std::lround(got.b * 255), rgb[2]);
                EXPECT_EQ(got.a, 1.0f);
            }
            if (tex) {
                float st[2];
                TexCoordsOf(m, live[i], c, st);
                // glTF counts t from the top; the exporter and the importer
                // each turn it over.
                EXPECT_NEAR(r.mTextureCoords[0][v].x, st[0], 1e-6);
                EXPECT_NEAR(r.mTextureCoords[0][v].y, st[1], 1e-6);
            }
        }
    }
}

// The node tree as text: a node's name, "#n" for its n meshes, then its
// children in brackets.
std::string TreeText(const aiNode& node) {
    std::string text = node.mName.C_Str();
    if (node.mNumMeshes) text += "#" + std::to_string(node.mNumMeshes);
    if (node.mNumChildren == 0) return text;
    text += "[";
    for (unsigned i = 0; i < node.mNumChildren; ++i)
        text += (i ? " " : "") + TreeText(*node.mChildren[i]);
    return text + "]";
}

struct ReadGlb {
    Assimp::Importer importer;
    const aiScene* scene = nullptr;
    explicit ReadGlb(const std::string& path) {
        scene = importer.ReadFile(path, aiProcess_ValidateDataStructure);
    }
    // The mesh of the node named name, or of the root's meshes the k-th.
    const aiMesh* MeshOf(const char* name, unsigned k = 0) const {
        const aiNode* node = name ? scene->mRootNode->FindNode(name) : scene->mRootNode;
        if (!node || k >= node->mNumMeshes) return nullptr;
        return scene->mMeshes[node->mMeshes[k]];
    }
};

class GlbWriterTest : public WavefrontTest {
protected:
    bool ReadModel() {
        if (!Read(dir.Write("model.mevix", kModel)) || model.shapes.Count() != 6) return false;
        const char* names[] = {"lid", "base", "hull", "glass", nullptr, nullptr};
        for (uint32_t s = 0; s < 6; ++s) {
            const int32_t g = model.shapes[s].group;
            const char* name = g >= 0 ? mevix::NameOf(model, model.groups[g].name) : nullptr;
            if (names[s] ? !name || std::strcmp(name, names[s]) != 0 : g >= 0) return false;
        }
        // The load gives every corner a normal; the writer must also take
        // shapes without normals and a corner without one in a shape with
        // them (the one the file gives none).
        for (uint32_t t = 0; t < model.triangles.Count(); ++t) {
            const uint32_t shape = model.triangles[t].Shape();
            for (int c = 0; c < 3; ++c)
                if (shape == kBase || shape == kLooseOne || (shape == kLid && t == 1 && c == 2))
                    std::memset(model.triangles[t].normal + 3 * c, 0, 3 * sizeof(int16_t));
        }
        return true;
    }
    // The stamps of 50 % removed and of the end of a run to 90 %, on a grid.
    bool ReadReducedGrid(uint32_t* half) {
        if (!ReadObj(BumpyGrid(12))) return false;
        return ReduceNoting(model, 0.9f, half) && *half != 0 && *half < model.currentStamp;
    }
    bool Save(const std::string& path, uint32_t stamp, std::set<uint32_t>* only = nullptr) {
        const ShapeFilter filter =
            only ? ShapeFilter{KeepListed, only} : ShapeFilter{nullptr, nullptr};
        return SaveModelFile(ctx, model, gEngineState, path.c_str(), stamp, filter);
    }
    // The group a shape's mesh should be found under; null for the root.
    const char* HolderOf(uint32_t shape) {
        const int32_t g = model.shapes[shape].group;
        return g >= 0 ? mevix::NameOf(model, model.groups[static_cast<uint32_t>(g)].name) : nullptr;
    }
};

TEST_F(GlbWriterTest, EveryShapeComesBackCornerByCorner) {
    struct Case {
        const char* name;
        bool grid;  // the reduced grid, else the model above
        bool atHalf;
        std::set<uint32_t> only;  // empty: every shape
    };
    const Case cases[] = {
        {"the whole model", false, false, {}},
        {"some shapes, one of them without group", false, false, {kLid, kHull, kLooseTwo}},
        {"a level the run went past", true, true, {}},
        {"the last level of a run", true, false, {}},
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
        const std::string out = dir.Path("out.glb");
        ASSERT_TRUE(CheckSaveTarget(out.c_str(), nullptr));
        ASSERT_TRUE(Save(out, stamp, only.empty() ? nullptr : &only));
        const ReadGlb file(out);
        ASSERT_NE(file.scene, nullptr) << file.importer.GetErrorString();
        const std::vector<uint32_t> written =
            WrittenShapes(model, stamp, only.empty() ? nullptr : &only);
        ASSERT_EQ(file.scene->mNumMeshes, written.size());
        // The shapes without group share the root, in shape order.
        unsigned loose = 0;
        for (uint32_t shape : written) {
            SCOPED_TRACE("shape " + std::to_string(shape));
            const char* holder = HolderOf(shape);
            const aiMesh* mesh = file.MeshOf(holder, holder ? 0 : loose++);
            ASSERT_NE(mesh, nullptr);
            ExpectSameCorners(model, gEngineState, shape, stamp, *mesh);
        }
        // Corners are welded: a vertex per distinct corner of the grid.
        if (c.grid) {
            std::set<std::array<int16_t, 3>> positions;
            for (uint32_t t : LiveTriangles(model, 0, stamp))
                for (int k = 0; k < 3; ++k) {
                    const int16_t* p = model.triangles[t].pos + 3 * k;
                    positions.insert({p[0], p[1], p[2]});
                }
            ASSERT_EQ(file.scene->mNumMeshes, 1u);
            // Corners of one position may differ by normal.
            EXPECT_GE(file.scene->mMeshes[0]->mNumVertices, positions.size());
            EXPECT_LT(file.scene->mMeshes[0]->mNumVertices,
                      3 * LiveTriangles(model, 0, stamp).size());
        }
    }
}

TEST_F(GlbWriterTest, GroupsBecomeNamedNodesNestedAsInTheModel) {
    struct Case {
        const char* name;
        std::set<uint32_t> only;
        const char* tree;
    };
    // A name that is not UTF-8 is taken as Latin-1.
    const char* const kLatin1 = "h\xFCll";
    const Case cases[] = {
        {"every shape", {}, "root#2[body[lid#1 base#1] h\xC3\xBCll#1 inner[glass#1]]"},
        // The groups of the shapes left out go; inner groups stay.
        {"some shapes", {kBase, kGlass, kLooseOne}, "root#1[body[base#1] inner[glass#1]]"},
        {"shapes without group", {kLooseOne, kLooseTwo}, "root#2[body inner]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ReadModel());
        model.groups[static_cast<uint32_t>(model.shapes[kHull].group)].name =
            StoreString(model, kLatin1, std::strlen(kLatin1));
        std::set<uint32_t> only = c.only;
        const std::string out = dir.Path("groups.glb");
        ASSERT_TRUE(Save(out, kStampLoaded, only.empty() ? nullptr : &only));
        const ReadGlb file(out);
        ASSERT_NE(file.scene, nullptr) << file.importer.GetErrorString();
        EXPECT_EQ(TreeText(*file.scene->mRootNode), c.tree);
    }
}

TEST_F(GlbWriterTest, MaterialsComeCloseToTheViewsLook) {
    ASSERT_TRUE(ReadModel());
    const std::string out = dir.Path("materials.glb");
    ASSERT_TRUE(Save(out, kStampLoaded));
    const ReadGlb file(out);
    ASSERT_NE(file.scene, nullptr) << file.importer.GetErrorString();
    // Written without a second material in the specular-glossiness
    // extension, which would override the metallic-roughness one.
    EXPECT_EQ(ScratchDir::Read(out).find("pbrSpecularGlossiness"), std::string::npos);

    struct Case {
        const char* node;  // null: the first shape on the root
        std::array<float, 4> base;
        const char* alphaMode;
        float roughnessLeast, roughnessMost;
        std::array<float, 3> emissive;
        const char* texture;  // null: none
    };
    const Case cases[] = {
        // A middling highlight of a white specular colour.
        {"lid", {0.5f, 0.25f, 0.125f, 1}, "OPAQUE", 0.40f, 0.45f, {0, 0, 0.25f}, "wood.png"},
        // No specular colour: no highlight, the roughest surface.
        {"base", {0.2f, 0.4f, 0.6f, 1}, "OPAQUE", 1, 1, {0, 0, 0}, nullptr},
        // A texture without texture coordinates to lay it on is left out:
        // glTF lets no mesh without them name one.
        {"hull", {0.6f, 0.6f, 0, 1}, "OPAQUE", 1, 1, {0, 0, 0}, nullptr},
        // The sharpest highlight the view draws. The opacity is the alpha
        // once, not squared.
        {"glass", {0.8f, 0.9f, 1, 0.25f}, "BLEND", 0.34f, 0.36f, {0, 0, 0}, nullptr},
        {nullptr, {0.3f, 0.3f, 0.3f, 1}, "OPAQUE", 1, 1, {0, 0, 0}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node ? c.node : "root");
        const aiMesh* mesh = file.MeshOf(c.node);
        ASSERT_NE(mesh, nullptr);
        const aiMaterial* mat = file.scene->mMaterials[mesh->mMaterialIndex];
        aiColor4D base, emissive;
        ASSERT_EQ(mat->Get(AI_MATKEY_BASE_COLOR, base), AI_SUCCESS);
        EXPECT_EQ((std::array<float, 4>{base.r, base.g, base.b, base.a}), c.base);
        aiString mode;
        ASSERT_EQ(mat->Get(AI_MATKEY_GLTF_ALPHAMODE, mode), AI_SUCCESS);
        EXPECT_STREQ(mode.C_Str(), c.alphaMode);
        float metallic = -1, roughness = -1;
        ASSERT_EQ(mat->Get(AI_MATKEY_METALLIC_FACTOR, metallic), AI_SUCCESS);
        ASSERT_EQ(mat->Get(AI_MATKEY_ROUGHNESS_FACTOR, roughness), AI_SUCCESS);
        EXPECT_EQ(metallic, 0.0f);
        EXPECT_GE(roughness, c.roughnessLeast);
        EXPECT_LE(roughness, c.roughnessMost);
        ASSERT_EQ(mat->Get(AI_MATKEY_COLOR_EMISSIVE, emissive), AI_SUCCESS);
        EXPECT_EQ((std::array<float, 3>{emissive.r, emissive.g, emissive.b}), c.emissive);
        int twoSided = 0;
        EXPECT_EQ(mat->Get(AI_MATKEY_TWOSIDED, twoSided), AI_SUCCESS);
        EXPECT_EQ(twoSided, 1);
        aiString texture;
        const bool textured = mat->GetTexture(aiTextureType_DIFFUSE, 0, &texture) == AI_SUCCESS;
        EXPECT_EQ(textured, c.texture != nullptr);
        if (textured && c.texture) {
            EXPECT_STREQ(texture.C_Str(), c.texture);
        }
    }
}

TEST_F(GlbWriterTest, AFailedSaveLeavesNothingAndKeepsTheFileItWouldReplace) {
    ASSERT_TRUE(ReadModel());
    std::filesystem::create_directory(dir.Path("taken.glb"));
    const std::string old = dir.Write("old.glb", "the old model");
    std::set<uint32_t> none;
    struct Case {
        std::string path;
        std::string reason;
        rlim_t limit;  // 0: none
        std::set<uint32_t>* only;
    };
    const Case cases[] = {
        {dir.Path("no/such/folder/m.glb"), "No such file or directory", 0, nullptr},
        {dir.Path("taken.glb"), "Is a directory", 0, nullptr},
        {old, "File too large", 512, nullptr},
        {old, "there is no triangle to write", 0, &none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + ": " + c.reason);
        bool saved;
        {
            std::optional<FileSizeLimit> limit;
            if (c.limit) limit.emplace(c.limit);
            saved = Save(c.path, kStampLoaded, c.only);
        }
        EXPECT_FALSE(saved);
        char text[1024];
        ComposeExportError(gEngineState, c.path.c_str(), text, sizeof text);
        EXPECT_EQ(std::string(text), "Cannot export " + c.path + ": " + c.reason + ".");
    }
    std::set<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.dir()))
        left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"model.mevix", "old.glb", "taken.glb"}));
    EXPECT_EQ(ScratchDir::Read(old), "the old model");
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path("taken.glb")));
}

TEST(SaveTargetTest, FormatsThatAreOnlyReadAreRefusedWithTheirReason) {
    ScratchDir dir;
    struct Case {
        const char* name;
        const char* reason;  // null: accepted
    };
    const Case cases[] = {
        {"m.glb", nullptr},
        {"M.GLB", nullptr},
        {"m.ply", nullptr},
        {"m.Ply", nullptr},
        {"m.gltf", "glTF text files cannot be written (save as .glb)"},
        {"m.fbx", "FBX files cannot be written"},
        {"m.dae", "COLLADA files cannot be written"},
        {"m.off", "OFF files cannot be written"},
        {"m.3ds", "3DS files cannot be written"},
        {"m.xyz", "unknown file type (Mevix writes .mevix, .obj, .stl, .wrl, .glb and .ply files)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Path(c.name);
        EXPECT_EQ(CheckSaveTarget(path.c_str(), nullptr), c.reason == nullptr);
        if (!c.reason) continue;
        char text[1024];
        ComposeExportError(gEngineState, path.c_str(), text, sizeof text);
        EXPECT_EQ(std::string(text), "Cannot export " + path + ": " + c.reason + ".");
    }
}

// The Khronos validator, run with node on a file; its report's error count
// and the errors, or nullopt with the reason it could not run.
struct Validation {
    int errors = -1;
    std::string report;
};

std::optional<Validation> Validate(const ScratchDir& dir, const std::string& glb,
                                   std::string* why) {
    const std::string validator = MEVIX_GLTF_VALIDATOR;
    if (!std::filesystem::exists(validator + "/package.json")) {
        *why = "the validator is not installed at " + validator + " (build.sh test installs it)";
        return std::nullopt;
    }
    if (std::system("command -v node >/dev/null 2>&1") != 0) {
        *why = "node is not installed";
        return std::nullopt;
    }
    // Every external resource is the texture, which the test has not got: a
    // one-pixel PNG stands in, so that only the file's own faults count.
    const std::string script = dir.Write(
        "validate.cjs",
        "const fs = require('fs');\n"
        "const validator = require(process.argv[2]);\n"
        "const png = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk"
        "+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==', 'base64');\n"
        "validator.validateBytes(new Uint8Array(fs.readFileSync(process.argv[3])), {\n"
        "  externalResourceFunction: () => Promise.resolve(new Uint8Array(png)),\n"
        "}).then((result) => {\n"
        "  console.log(result.issues.numErrors);\n"
        "  for (const m of result.issues.messages)\n"
        "    console.log(m.severity + ' ' + m.code + ' ' + m.pointer + ': ' + m.message);\n"
        "}, (e) => { console.log(-1); console.log(String(e)); });\n");
    const std::string command = "node '" + script + "' '" + validator + "' '" + glb + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        *why = "node could not be started";
        return std::nullopt;
    }
    Validation v;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) v.report += line;
    pclose(pipe);
    // The first line is the count; a report without one counts as -1.
    const size_t digits = v.report.find_first_not_of("0123456789");
    if (digits != 0 && digits != std::string::npos && v.report[digits] == '\n')
        v.errors = std::atoi(v.report.c_str());
    return v;
}

TEST_F(GlbWriterTest, TheKhronosValidatorFindsNoError) {
    ASSERT_TRUE(ReadModel());
    // A group name that is not UTF-8 must not make the JSON invalid.
    model.groups[static_cast<uint32_t>(model.shapes[kHull].group)].name =
        StoreString(model, "h\xFCll", 4);
    const std::string out = dir.Path("valid.glb");
    ASSERT_TRUE(Save(out, kStampLoaded));
    std::string why;
    const std::optional<Validation> v = Validate(dir, out, &why);
    if (!v) GTEST_SKIP() << why;
    EXPECT_EQ(v->errors, 0) << v->report;
}

}  // namespace
}  // namespace mevix::test
