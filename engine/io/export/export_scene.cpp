// The model as an assimp scene, and the exporter's bytes written whole or
// not at all.
//
// What the exporters get:
// - Positions in file units, taken back from the quantized steps with the
//   engine state's bounding box (kept inside the box, as the VRML writer
//   keeps them), so every node transform is the identity.
// - Each shape's corners welded into vertices, by what the corners are at
//   the stamp, not by point index (a triangle that outlives a level names
//   point versions born after it): first by quantized position, then the
//   vertices so found by each value the shape writes besides, one value at a
//   time, so that every weld is one sort of 64-bit keys (corner_keys.h).
// - Normals of unit length, as glTF requires: a corner without a normal in
//   a shape that has normals gets its triangle's facet normal.
// - Materials without a specular colour and without an opacity of their
//   own: given a specular colour, assimp's glTF exporter writes the material
//   a second time in the KHR_materials_pbrSpecularGlossiness extension (and
//   offers no setting against it), and it multiplies the base colour's alpha
//   by an opacity once more. The specular colour goes into the roughness
//   instead, the opacity into the base colour's alpha with the blend mode
//   set where it is below one.
// - Names as UTF-8, which glTF's JSON needs: a byte that does not begin a
//   valid sequence is taken as a Latin-1 character.
#include "engine/io/export/export_scene.h"

#include <assimp/GltfMaterial.h>
#include <assimp/material.h>
#include <assimp/scene.h>
#include <assimp/Exporter.hpp>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/io/common/corner_keys.h"
#include "engine/io/common/replace_file.h"
#include "engine/io/saved_pictures.h"
#include "engine/memory/messages.h"

namespace mevix {

namespace {

constexpr const char* kOutOfMemory = "out of memory";

float Unit(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// The length of the valid UTF-8 sequence at p; 0 when none begins there.
size_t Utf8Length(const unsigned char* p) {
    const unsigned char c = p[0];
    if (c < 0x80) return 1;
    size_t n;
    uint32_t code, least;
    if ((c & 0xE0) == 0xC0) {
        n = 2, code = c & 0x1Fu, least = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3, code = c & 0x0Fu, least = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4, code = c & 0x07u, least = 0x10000;
    } else {
        return 0;
    }
    // A terminating zero is no continuation byte, so nothing past it is read.
    for (size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        code = code << 6 | (p[i] & 0x3Fu);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return n;
}

// The text as UTF-8, cut at a character boundary to what an aiString holds.
void SetText(aiString& out, const char* text) {
    const size_t room = MAXLEN - 1;
    size_t n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
        size_t length = Utf8Length(p);
        unsigned char latin1[2] = {static_cast<unsigned char>(0xC0 | *p >> 6),
                                   static_cast<unsigned char>(0x80 | (*p & 0x3F))};
        const unsigned char* from = length ? p : latin1;
        const size_t size = length ? length : 2;
        if (n + size > room) break;
        std::memcpy(out.data + n, from, size);
        n += size;
        p += length ? length : 1;
    }
    out.data[n] = '\0';
    out.length = static_cast<ai_uint32>(n);
}

// Numbers the corners by key: numbers[k] becomes the number of corner k's
// key, counted from 0 in the order in which the corners first use the keys.
// keyOf may read `numbers`: every key is taken before any number is
// written. The count of numbers.
template <typename KeyOf>
uint32_t NumberCorners(CornerKey* items, uint32_t* numbers, uint32_t corners, KeyOf keyOf) {
    for (uint32_t k = 0; k < corners; ++k) items[k] = CornerKey{keyOf(k), k, 0};
    LeadEqualKeys(items, corners,
                  [numbers](uint32_t corner, uint32_t leader) { numbers[corner] = leader; });
    // A leader comes before the corners it leads, so its number is given.
    uint32_t next = 0;
    for (uint32_t k = 0; k < corners; ++k)
        numbers[k] = numbers[k] == k ? next++ : numbers[numbers[k]];
    return next;
}

bool HasNormal(const Triangle& t, int corner) {
    const int16_t* n = t.normal + 3 * corner;
    return n[0] != 0 || n[1] != 0 || n[2] != 0;
}

// The glTF roughness that comes closest to the look of a material that the
// view shades with a Blinn-Phong highlight of exponent 128 * shininess,
// scaled by the specular colour.
float RoughnessOf(const Material& mat) {
    // A Blinn-Phong lobe of exponent n is close to a microfacet lobe of
    // alpha^2 = 2 / (n + 2), and glTF's roughness is the square root of
    // alpha: 1 at exponent 0, about 0.35 at 128.
    const double exponent = 128.0 * Unit(mat.shininess);
    const double lobe = std::pow(2.0 / (exponent + 2.0), 0.25);
    // The highlight is as bright as the specular colour, and a surface
    // without one shows none: the roughest surface shows least of it.
    const double strength = 0.2126 * Unit(mat.specular[0]) + 0.7152 * Unit(mat.specular[1]) +
                            0.0722 * Unit(mat.specular[2]);
    return static_cast<float>(1.0 - (1.0 - lobe) * strength);
}

class SceneBuilder {
public:
    SceneBuilder(ParserContext& ctx, const Model& m, const EngineState& s, uint32_t stamp,
                 ShapeFilter filter, ExportLayout layout, const SavedPictures* pictures)
        : ctx_(ctx), m_(m), stamp_(stamp), filter_(filter), layout_(layout), pictures_(pictures) {
        q_ = MakeQuantizer(s.boxMin, s.boxMax);
        for (int a = 0; a < 3; ++a) {
            boxLo_[a] = static_cast<float>(s.boxMin[a]);
            boxHi_[a] = static_cast<float>(s.boxMax[a]);
        }
    }

    // The triangles and the room to weld the largest shape; false with the
    // arrays' message pending.
    bool Prepare();
    // Gives back the parser arrays the builder used.
    void Release();
    bool Empty() const { return written_ == 0; }
    // Fills the scene; throws std::bad_alloc when memory runs out.
    void Build(aiScene& scene);

private:
    KeptRun RunOf(uint32_t shape) const {
        return KeptRunOf(ctx_.cornerScratch.Data(), m_.shapes.Count(), shape);
    }
    // A shape is written when it is kept and has triangles at the stamp.
    bool Written(uint32_t shape) const { return RunOf(shape).Count() != 0; }
    // The shape a group stands for, when that shape names it back and is
    // written; -1 otherwise.
    int32_t ShapeOfGroup(uint32_t g) const;
    // A group that stands for a shape is written only with its shape; inner
    // groups always are.
    bool GroupWritten(uint32_t g) const { return m_.groups[g].shape == -1 || ShapeOfGroup(g) >= 0; }
    // The nearest written group above g, -1 for the root.
    int32_t NodeParent(uint32_t g, const std::vector<aiNode*>& nodes) const;
    Material MaterialOf(uint32_t shape) const;

    // Welds the shape's corners into vertices with the values f gives them:
    // vertex_[k] becomes corner k's vertex. The vertex count.
    uint32_t Weld(uint32_t shape, ShapeFormat f);
    // Sets vertices base + vertex_[k] and the faces from face on of the
    // shape's corners.
    void Fill(aiMesh& mesh, uint32_t shape, ShapeFormat f, uint32_t base, uint32_t face);
    void Position(const Triangle& t, int corner, aiVector3D& out) const;
    void Normal(const Triangle& t, int corner, aiVector3D& out) const;

    aiMesh* NewMesh(uint32_t vertices, uint32_t faces, ShapeFormat f) const;
    // A scene material; with its picture when `picture` names one.
    aiMaterial* NewMaterial(const Material& mat, const char* picture) const;
    // The name the scene gives material i's picture: "*k" for the k-th
    // picture embedded in `textures` when its bytes were found (each file
    // once), else its file name; null when it has none.
    const char* PictureOf(uint32_t i, std::vector<aiTexture*>& textures,
                          std::vector<std::string>& names);
    void BuildNodeTree(aiScene& scene);
    void BuildOneMesh(aiScene& scene);

    ParserContext& ctx_;
    const Model& m_;
    uint32_t stamp_;
    ShapeFilter filter_;
    ExportLayout layout_;
    const SavedPictures* pictures_;  // null: pictures named as the model has them
    Quantizer q_;
    float boxLo_[3], boxHi_[3];
    uint32_t written_ = 0;  // shapes written
    // The sort region of a shape's corners, each corner's vertex and each
    // corner's number of the value being welded.
    CornerKey* items_ = nullptr;
    uint32_t* vertex_ = nullptr;
    uint32_t* value_ = nullptr;
};

int32_t SceneBuilder::ShapeOfGroup(uint32_t g) const {
    const int32_t s = m_.groups[g].shape;
    if (s < 0 || static_cast<uint32_t>(s) >= m_.shapes.Count()) return -1;
    const uint32_t shape = static_cast<uint32_t>(s);
    if (m_.shapes[shape].group != static_cast<int32_t>(g) || !Written(shape)) return -1;
    return s;
}

int32_t SceneBuilder::NodeParent(uint32_t g, const std::vector<aiNode*>& nodes) const {
    // Parents come before their children; a chain that does not is cut at
    // the root, and the walk ends as the indices fall.
    for (int32_t p = m_.groups[g].parent; p >= 0; p = m_.groups[static_cast<uint32_t>(p)].parent) {
        if (static_cast<uint32_t>(p) >= g) return -1;
        if (nodes[static_cast<uint32_t>(p)]) return p;
    }
    return -1;
}

Material SceneBuilder::MaterialOf(uint32_t shape) const {
    const int32_t mat = m_.shapes[shape].material;
    if (mat >= 0 && static_cast<uint32_t>(mat) < m_.materials.Count())
        return m_.materials[static_cast<uint32_t>(mat)];
    return mevix::NewMaterial();
}

bool SceneBuilder::Prepare() {
    ctx_.buffer.Clear();
    if (!ListKeptTriangles(m_, stamp_, filter_, ctx_.cornerScratch)) return false;
    uint64_t most = 0;
    for (uint32_t s = 0; s < m_.shapes.Count(); ++s) {
        if (!Written(s)) continue;
        ++written_;
        most = std::max<uint64_t>(most, 3ull * RunOf(s).Count());
    }
    if (most == 0) return true;
    const uint64_t bytes = most * (sizeof(CornerKey) + 2 * sizeof(uint32_t));
    if (bytes > kMaxSortBytes) return SetError(TagName(kTagFileBytes), kMsgNoMemReserve);
    if (!ctx_.buffer.Reserve(1, static_cast<uint32_t>(bytes)) || !ctx_.buffer.Resize(1))
        return false;
    items_ = reinterpret_cast<CornerKey*>(ctx_.buffer.Data());
    vertex_ = reinterpret_cast<uint32_t*>(items_ + most);
    value_ = vertex_ + most;
    return true;
}

void SceneBuilder::Release() {
    ctx_.cornerScratch.Clear();
    ctx_.buffer.Clear();
    items_ = nullptr;
    vertex_ = value_ = nullptr;
}

uint32_t SceneBuilder::Weld(uint32_t shape, ShapeFormat f) {
    const KeptRun run = RunOf(shape);
    const uint32_t corners = 3 * run.Count();
    auto tri = [&](uint32_t k) -> const Triangle& { return m_.triangles[run.begin[k / 3]]; };
    auto corner = [](uint32_t k) { return static_cast<int>(k % 3); };
    uint32_t count = NumberCorners(items_, vertex_, corners, [&](uint32_t k) {
        return TripleKey(tri(k).pos + 3 * corner(k));
    });
    // Splits the vertices found so far by one more value.
    auto split = [&](auto keyOf) {
        NumberCorners(items_, value_, corners, keyOf);
        count = NumberCorners(items_, vertex_, corners,
                              [&](uint32_t k) { return uint64_t{vertex_[k]} << 32 | value_[k]; });
    };
    if (f.nor)
        // A facet normal is its triangle's alone: keyed by the triangle,
        // past the 48 bits of a normal's key.
        split([&](uint32_t k) {
            return HasNormal(tri(k), corner(k)) ? TripleKey(tri(k).normal + 3 * corner(k))
                                                : uint64_t{1} << 48 | k / 3;
        });
    if (f.tex)
        split([&](uint32_t k) {
            float st[2];
            TexCoordsOf(m_, run.begin[k / 3], corner(k), st);
            return TexCoordKey(st);
        });
    if (f.col)
        split([&](uint32_t k) {
            uint8_t rgb[3];
            ColorOf(m_, run.begin[k / 3], corner(k), rgb);
            return uint64_t{rgb[0]} << 16 | uint64_t{rgb[1]} << 8 | rgb[2];
        });
    return count;
}

void SceneBuilder::Position(const Triangle& t, int corner, aiVector3D& out) const {
    float v[3];
    for (int a = 0; a < 3; ++a) {
        // Inside the box, as the model is; a box face at the end of the
        // float range would come back a hair beyond it.
        const float x = static_cast<float>(Dequantize(q_, a, t.pos[3 * corner + a]));
        v[a] = std::min(std::max(x, boxLo_[a]), boxHi_[a]);
    }
    out.Set(v[0], v[1], v[2]);
}

void SceneBuilder::Normal(const Triangle& t, int corner, aiVector3D& out) const {
    double n[3];
    if (HasNormal(t, corner)) {
        for (int a = 0; a < 3; ++a) n[a] = NormalComponent(t.normal[3 * corner + a]);
    } else {
        double p[3][3];
        for (int c = 0; c < 3; ++c)
            for (int a = 0; a < 3; ++a) p[c][a] = Dequantize(q_, a, t.pos[3 * c + a]);
        double e[2][3];
        for (int a = 0; a < 3; ++a) {
            e[0][a] = p[1][a] - p[0][a];
            e[1][a] = p[2][a] - p[0][a];
        }
        n[0] = e[0][1] * e[1][2] - e[0][2] * e[1][1];
        n[1] = e[0][2] * e[1][0] - e[0][0] * e[1][2];
        n[2] = e[0][0] * e[1][1] - e[0][1] * e[1][0];
    }
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // A triangle without area faces nowhere, but a unit normal it must have.
    if (!(length > 0) || !std::isfinite(length)) {
        out.Set(0, 0, 1);
        return;
    }
    out.Set(static_cast<float>(n[0] / length), static_cast<float>(n[1] / length),
            static_cast<float>(n[2] / length));
}

aiMesh* SceneBuilder::NewMesh(uint32_t vertices, uint32_t faces, ShapeFormat f) const {
    // Should an allocation fail, the mesh's destructor frees what was
    // allocated before it.
    std::unique_ptr<aiMesh> mesh(new aiMesh);
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mNumVertices = vertices;
    mesh->mVertices = new aiVector3D[vertices];
    if (f.nor) mesh->mNormals = new aiVector3D[vertices];
    if (f.tex) {
        mesh->mTextureCoords[0] = new aiVector3D[vertices];
        mesh->mNumUVComponents[0] = 2;
    }
    if (f.col) mesh->mColors[0] = new aiColor4D[vertices];
    mesh->mFaces = new aiFace[faces];
    mesh->mNumFaces = faces;
    for (uint32_t i = 0; i < faces; ++i) {
        mesh->mFaces[i].mIndices = new unsigned int[3];
        mesh->mFaces[i].mNumIndices = 3;
    }
    return mesh.release();
}

void SceneBuilder::Fill(aiMesh& mesh, uint32_t shape, ShapeFormat f, uint32_t base, uint32_t face) {
    const KeptRun run = RunOf(shape);
    const uint32_t corners = 3 * run.Count();
    // The colour of a shape without colours of its own in a mesh with them.
    const Material mat = MaterialOf(shape);
    const ShapeFormat own = WrittenShapeFormat(m_, shape, run);
    const aiColor4D plain(Unit(mat.diffuse[0]), Unit(mat.diffuse[1]), Unit(mat.diffuse[2]), 1);
    for (uint32_t k = 0; k < corners; ++k) {
        const uint32_t ti = run.begin[k / 3];
        const Triangle& t = m_.triangles[ti];
        const int c = static_cast<int>(k % 3);
        const uint32_t v = base + vertex_[k];
        assert(v < mesh.mNumVertices);
        mesh.mFaces[face + k / 3].mIndices[c] = v;
        Position(t, c, mesh.mVertices[v]);
        if (f.nor) Normal(t, c, mesh.mNormals[v]);
        if (f.tex) {
            float st[2];
            TexCoordsOf(m_, ti, c, st);
            mesh.mTextureCoords[0][v].Set(st[0], st[1], 0);
        }
        if (f.col) {
            if (own.col) {
                uint8_t rgb[3];
                ColorOf(m_, ti, c, rgb);
                mesh.mColors[0][v] =
                    aiColor4D(rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 1);
            } else {
                mesh.mColors[0][v] = plain;
            }
        }
    }
}

aiMaterial* SceneBuilder::NewMaterial(const Material& mat, const char* picture) const {
    std::unique_ptr<aiMaterial> material(new aiMaterial);
    aiMaterial* out = material.get();
    const char* name = NameOf(m_, mat.libraryName);
    if (name && *name) {
        aiString text;
        SetText(text, name);
        out->AddProperty(&text, AI_MATKEY_NAME);
    }
    auto color = [out](const float v[3], const char* key, unsigned type, unsigned index) {
        const aiColor3D c(Unit(v[0]), Unit(v[1]), Unit(v[2]));
        out->AddProperty(&c, 1, key, type, index);
    };
    color(mat.diffuse, AI_MATKEY_COLOR_DIFFUSE);
    color(mat.ambient, AI_MATKEY_COLOR_AMBIENT);
    color(mat.emissive, AI_MATKEY_COLOR_EMISSIVE);
    // The exponent the view shades with.
    const float exponent = 128.0f * Unit(mat.shininess);
    out->AddProperty(&exponent, 1, AI_MATKEY_SHININESS);

    const float opacity = 1.0f - Unit(mat.transparency);
    const aiColor4D base(Unit(mat.diffuse[0]), Unit(mat.diffuse[1]), Unit(mat.diffuse[2]), opacity);
    out->AddProperty(&base, 1, AI_MATKEY_BASE_COLOR);
    if (opacity < 1) {
        const aiString blend("BLEND");
        out->AddProperty(&blend, AI_MATKEY_GLTF_ALPHAMODE);
    }
    const float metallic = 0, roughness = RoughnessOf(mat);
    out->AddProperty(&metallic, 1, AI_MATKEY_METALLIC_FACTOR);
    out->AddProperty(&roughness, 1, AI_MATKEY_ROUGHNESS_FACTOR);
    // Both sides are drawn, as the view draws them.
    const int twoSided = 1;
    out->AddProperty(&twoSided, 1, AI_MATKEY_TWOSIDED);

    if (picture && *picture) {
        aiString file;
        SetText(file, picture);
        out->AddProperty(&file, AI_MATKEY_TEXTURE_DIFFUSE(0));
        // Textures repeat unless the model says otherwise.
        const int wrapS = mat.flags & kMatRepeatS ? aiTextureMapMode_Wrap : aiTextureMapMode_Clamp;
        const int wrapT = mat.flags & kMatRepeatT ? aiTextureMapMode_Wrap : aiTextureMapMode_Clamp;
        out->AddProperty(&wrapS, 1, AI_MATKEY_MAPPINGMODE_U_DIFFUSE(0));
        out->AddProperty(&wrapT, 1, AI_MATKEY_MAPPINGMODE_V_DIFFUSE(0));
    }
    return material.release();
}

const char* SceneBuilder::PictureOf(uint32_t i, std::vector<aiTexture*>& textures,
                                    std::vector<std::string>& names) {
    const char* named = WrittenPictureName(m_, pictures_, i);
    if (!named) return nullptr;
    if (!pictures_ || i >= pictures_->sources.size() || pictures_->sources[i].empty()) return named;
    const std::string& source = pictures_->sources[i];
    // A file several materials share is embedded once.
    for (uint32_t k = 0; k < i; ++k)
        if (names[k].size() > 1 && names[k][0] == '*' && pictures_->sources[k] == source) {
            names[i] = names[k];
            return names[i].c_str();
        }
    std::ifstream in(source, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return named;
    if (bytes.empty() || bytes.size() > 0x7FFFFFFFu) return named;
    // A compressed picture: its bytes as the file has them, mWidth of them,
    // and a hint of its kind from its first bytes (the exporter gives it to
    // the reader as the image's type).
    auto texture = std::make_unique<aiTexture>();
    texture->mWidth = static_cast<unsigned>(bytes.size());
    texture->mHeight = 0;
    texture->pcData = new aiTexel[(bytes.size() + sizeof(aiTexel) - 1) / sizeof(aiTexel)];
    std::memcpy(texture->pcData, bytes.data(), bytes.size());
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const char* hint = "";
    if (bytes.size() >= 8 && std::memcmp(b, "\x89PNG", 4) == 0)
        hint = "png";
    else if (bytes.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF)
        hint = "jpg";
    std::snprintf(texture->achFormatHint, sizeof texture->achFormatHint, "%s", hint);
    const size_t slash = source.find_last_of('/');
    SetText(texture->mFilename, source.c_str() + (slash == std::string::npos ? 0 : slash + 1));
    char embedded[16];
    std::snprintf(embedded, sizeof embedded, "*%zu", textures.size());
    names[i] = embedded;
    textures.push_back(texture.release());
    return names[i].c_str();
}

void SceneBuilder::BuildNodeTree(aiScene& scene) {
    const uint32_t shapeCount = m_.shapes.Count();
    const uint32_t groupCount = m_.groups.Count();

    // One scene material per model material a written shape uses, and one
    // for the shapes without a material; two where shapes with and without
    // texture coordinates share one, as glTF lets no mesh without them name
    // a texture. Slot 2 i + 1 is material i with its texture.
    const uint32_t materialCount = m_.materials.Count();
    auto slotOf = [&](uint32_t s, ShapeFormat f) {
        const int32_t mat = m_.shapes[s].material;
        const uint32_t i = mat >= 0 && static_cast<uint32_t>(mat) < materialCount
                               ? static_cast<uint32_t>(mat)
                               : materialCount;
        return 2 * i + f.tex;
    };
    std::vector<int32_t> slot(2 * (materialCount + 1), -1);
    uint32_t used = 0;
    for (uint32_t s = 0; s < shapeCount; ++s) {
        if (!Written(s)) continue;
        const uint32_t i = slotOf(s, WrittenShapeFormat(m_, s, RunOf(s)));
        if (slot[i] < 0) slot[i] = static_cast<int32_t>(used++);
    }
    scene.mMaterials = new aiMaterial*[used]();
    scene.mNumMaterials = used;
    std::vector<aiTexture*> textures;
    std::vector<std::string> pictureNames(materialCount);
    for (uint32_t i = 0; i < slot.size(); ++i) {
        if (slot[i] < 0) continue;
        const bool own = i / 2 < materialCount;
        const char* picture =
            own && i % 2 != 0 ? PictureOf(i / 2, textures, pictureNames) : nullptr;
        scene.mMaterials[slot[i]] =
            NewMaterial(own ? m_.materials[i / 2] : mevix::NewMaterial(), picture);
    }
    if (!textures.empty()) {
        scene.mTextures = new aiTexture*[textures.size()];
        std::copy(textures.begin(), textures.end(), scene.mTextures);
        scene.mNumTextures = static_cast<unsigned>(textures.size());
    }

    // The nodes: the root, then the written groups, each under the nearest
    // written group above it.
    scene.mRootNode = new aiNode("root");
    std::vector<aiNode*> nodes(groupCount, nullptr);
    std::vector<int32_t> parent(groupCount, -1);
    std::vector<uint32_t> children(groupCount + 1, 0), meshes(groupCount + 1, 0);
    auto nodeOf = [&](int32_t g) {
        return g < 0 ? scene.mRootNode : nodes[static_cast<uint32_t>(g)];
    };
    for (uint32_t g = 0; g < groupCount; ++g) {
        if (!GroupWritten(g)) continue;
        // A placeholder until the node is made: NodeParent asks which
        // groups are written.
        nodes[g] = scene.mRootNode;
        parent[g] = NodeParent(g, nodes);
        ++children[static_cast<uint32_t>(parent[g] + 1)];
    }
    auto groupOf = [&](uint32_t s) {
        const int32_t g = m_.shapes[s].group;
        return g >= 0 && static_cast<uint32_t>(g) < groupCount && nodes[static_cast<uint32_t>(g)]
                   ? g
                   : -1;
    };
    for (uint32_t s = 0; s < shapeCount; ++s)
        if (Written(s)) ++meshes[static_cast<uint32_t>(groupOf(s) + 1)];
    auto reserve = [&](aiNode* node, uint32_t i) {
        if (children[i]) node->mChildren = new aiNode*[children[i]]();
        if (meshes[i]) node->mMeshes = new unsigned int[meshes[i]];
    };
    reserve(scene.mRootNode, 0);
    for (uint32_t g = 0; g < groupCount; ++g) {
        if (!nodes[g]) continue;
        aiNode* up = nodeOf(parent[g]);
        aiNode* node = new aiNode;
        up->mChildren[up->mNumChildren++] = node;
        node->mParent = up;
        const char* name = NameOf(m_, m_.groups[g].name);
        SetText(node->mName, name ? name : "");
        nodes[g] = node;
        reserve(node, g + 1);
    }

    // One mesh per written shape, in shape order, on its group's node.
    scene.mMeshes = new aiMesh*[written_]();
    scene.mNumMeshes = written_;
    uint32_t next = 0;
    for (uint32_t s = 0; s < shapeCount; ++s) {
        if (!Written(s)) continue;
        const ShapeFormat f = WrittenShapeFormat(m_, s, RunOf(s));
        const uint32_t vertices = Weld(s, f);
        aiMesh* mesh = NewMesh(vertices, RunOf(s).Count(), f);
        scene.mMeshes[next] = mesh;
        Fill(*mesh, s, f, 0, 0);
        mesh->mMaterialIndex = static_cast<unsigned int>(slot[slotOf(s, f)]);
        const int32_t g = groupOf(s);
        if (g >= 0) mesh->mName = nodeOf(g)->mName;
        aiNode* node = nodeOf(g);
        node->mMeshes[node->mNumMeshes++] = next++;
    }
}

void SceneBuilder::BuildOneMesh(aiScene& scene) {
    const uint32_t shapeCount = m_.shapes.Count();
    ShapeFormat f{false, false, false};
    uint64_t vertices = 0, faces = 0;
    for (uint32_t s = 0; s < shapeCount; ++s) {
        if (!Written(s)) continue;
        const ShapeFormat own = WrittenShapeFormat(m_, s, RunOf(s));
        f.nor = f.nor || own.nor;
        f.col = f.col || own.col;
    }
    // The vertex count needs every shape welded once before the mesh can be
    // made; the second weld of each shape fills it.
    for (uint32_t s = 0; s < shapeCount; ++s) {
        if (!Written(s)) continue;
        vertices += Weld(s, f);
        faces += RunOf(s).Count();
    }
    // Below 2^32 corners in all (the kept list is one array), so the faces
    // fit; the vertices are at most the corners.
    assert(vertices <= 3 * faces && faces < 0xFFFFFFFFull);
    scene.mMaterials = new aiMaterial*[1]();
    scene.mNumMaterials = 1;
    scene.mMaterials[0] = new aiMaterial;
    scene.mMeshes = new aiMesh*[1]();
    scene.mNumMeshes = 1;
    aiMesh* mesh = NewMesh(static_cast<uint32_t>(vertices), static_cast<uint32_t>(faces), f);
    scene.mMeshes[0] = mesh;
    uint32_t base = 0, face = 0;
    for (uint32_t s = 0; s < shapeCount; ++s) {
        if (!Written(s)) continue;
        const uint32_t count = Weld(s, f);
        Fill(*mesh, s, f, base, face);
        base += count;
        face += RunOf(s).Count();
    }
    scene.mRootNode = new aiNode("root");
    scene.mRootNode->mMeshes = new unsigned int[1]{0};
    scene.mRootNode->mNumMeshes = 1;
}

void SceneBuilder::Build(aiScene& scene) {
    // The faces share their vertices, but the scene is not flagged so
    // (AI_SCENE_FLAGS_NON_VERBOSE_FORMAT): so flagged, the exporter first
    // gives every corner a vertex of its own and then welds them again,
    // which writes the same file in twice the time and memory.
    scene.mFlags = 0;
    if (layout_ == kLayoutOneMesh)
        BuildOneMesh(scene);
    else
        BuildNodeTree(scene);
}

// The exporter's message as a reason: one line without a full stop.
void SetExporterError(const char* text) {
    char reason[kDetailSize];
    size_t n = 0;
    for (const char* p = text ? text : ""; *p && *p != '\n' && n + 1 < sizeof reason; ++p)
        reason[n++] = *p;
    while (n > 0 && (reason[n - 1] == '.' || reason[n - 1] == ' ' || reason[n - 1] == '\r')) --n;
    reason[n] = '\0';
    SetError(n ? reason : "the exporter failed", kMsgCannotExport);
}

}  // namespace

bool BuildExportScene(ParserContext& ctx, const Model& m, const EngineState& s, uint32_t stamp,
                      ShapeFilter filter, ExportLayout layout, std::unique_ptr<aiScene>& scene,
                      const SavedPictures* pictures) {
    scene.reset();
    SceneBuilder builder(ctx, m, s, stamp, filter, layout, pictures);
    if (!builder.Prepare()) {
        builder.Release();
        return false;  // the arrays' own message is pending
    }
    if (builder.Empty()) {
        builder.Release();
        return SetError("there is no triangle to write", kMsgCannotExport);
    }
    // assimp's records allocate with new; running out of memory ends here.
    try {
        scene.reset(new aiScene);
        builder.Build(*scene);
    } catch (const std::bad_alloc&) {
        scene.reset();
        builder.Release();
        return SetError(kOutOfMemory, kMsgCannotExport);
    }
    builder.Release();
    return true;
}

bool WriteExportedScene(const aiScene& scene, const char* format, const char* path,
                        WriteExportBytes write) {
    ReplacingFile out;
    if (!out.Begin(path)) return SetError(std::strerror(errno), kMsgCannotExport);
    // The exporter keeps the bytes until it is destroyed.
    try {
        Assimp::Exporter exporter;
        const aiExportDataBlob* blob = exporter.ExportToBlob(&scene, format, 0u);
        if (!blob) {
            SetExporterError(exporter.GetErrorString());
            return false;
        }
        // A file with its own side files (a .gltf's buffers, say) is not
        // what these writers save.
        if (blob->next) return SetError("the exporter made more than one file", kMsgCannotExport);
        const uint8_t* bytes = static_cast<const uint8_t*>(blob->data);
        if (!write)
            out.Write(bytes, blob->size);
        else if (!write(bytes, blob->size, out))
            return false;
    } catch (const std::bad_alloc&) {
        return SetError(kOutOfMemory, kMsgCannotExport);
    } catch (const std::exception& e) {
        SetExporterError(e.what());
        return false;
    } catch (...) {
        return SetError("the exporter failed", kMsgCannotExport);
    }
    if (!out.Commit()) return SetError(std::strerror(errno), kMsgCannotExport);
    return true;
}

}  // namespace mevix
