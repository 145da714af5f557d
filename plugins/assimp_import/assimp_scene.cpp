// Reading a file with assimp into a scene: see assimp_scene.h.
//
// assimp gives meshes of one material each, hung from a tree of nodes with
// local transforms. The scene wants the opposite view: world positions per
// triangle corner and a tree of named groups in which every shape has a
// group of its own. So the tree is walked once, carrying the world matrix
// down; every mesh a node names becomes a shape in world coordinates, and
// the nodes that lead to shapes become groups.
#include "plugins/assimp_import/assimp_scene.h"

#include "engine/io/common/file_access.h"
#include "engine/io/common/folder_paths.h"
#include "engine/io/common/model_references.h"
#include "engine/io/wavefront/wavefront.h"
#include "plugins/assimp_import/input_checks.h"
#include "plugins/assimp_import/model_folder_io.h"
#include "plugins/assimp_import/picture_cache.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <assimp/BaseImporter.h>
#include <assimp/GltfMaterial.h>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <algorithm>
#include <assimp/Importer.hpp>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace mevix {

namespace {

// A node of the group tree being built: the shapes it holds directly and
// the nodes under it that lead to shapes.
struct TreeNode {
    std::string name;
    std::vector<uint32_t> shapes;  // indices into scene.shapes
    std::vector<std::string> shapeNames;
    std::vector<TreeNode> children;

    bool Empty() const { return shapes.empty() && children.empty(); }
};

float Clamp01(float v) {
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}

// The file name without its folder and last extension.
std::string Stem(const char* path) {
    std::string name(path);
    const size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

// Nodes assimp adds of its own, which stand for nothing the user named: the
// pivot helpers of FBX, the dummy root of 3DS.
bool IsHelperName(const std::string& name) {
    return name.empty() || name.find("$AssimpFbx$") != std::string::npos ||
           name.rfind("$$$", 0) == 0;
}

// Whether a mesh's name was given by the file: assimp numbers the meshes
// it makes up ("0", "1", ...).
bool NamesSomething(const std::string& name) {
    return !name.empty() && name.find_first_not_of("0123456789") != std::string::npos;
}

// Where a texture held inside the model file is kept, so the view can load
// it by name (see PictureCache); empty when it is not kept, and the shape
// then has no texture.
std::string StoreEmbeddedTexture(const aiTexture* t, PictureCache& pictures) {
    if (!t || t->mHeight != 0 || t->mWidth == 0 || !t->pcData) return {};
    std::string hint;
    for (const char* c = t->achFormatHint; *c && hint.size() < 8; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) hint += char(std::tolower(*c));
    // A compressed texture's width is its byte count.
    return pictures.store(reinterpret_cast<const unsigned char*>(t->pcData), t->mWidth, hint);
}

// What assimp passes on from some formats as the file has it, not in its
// own terms.
struct FormatWays {
    // PLY has no materials: the one assimp makes up for it (white, and
    // shiny) is not the file's, so such shapes keep the model's default.
    bool materials = true;
    // 3DS keeps shininess in percent.
    bool percentShininess = false;
    // OFF colours may be bytes, 0 to 255.
    bool byteColours = false;
    // 3DS has no normals: assimp works them out, smoothing faces that are
    // in no smoothing group too, so the document's crease angle does better.
    bool normals = true;
    // The crease angle for a mesh that comes without normals: glTF's own
    // rules shade such a mesh flat; elsewhere faces are auto-smoothed.
    float creaseAngle = kAutoSmoothAngle;
};

FormatWays WaysOf(const char* dot) {
    FormatWays ways;
    auto is = [dot](const char* ext) { return dot && strcasecmp(dot, ext) == 0; };
    ways.materials = !is(".ply");
    ways.percentShininess = is(".3ds");
    ways.byteColours = is(".off");
    ways.normals = !is(".3ds");
    if (is(".gltf") || is(".glb")) ways.creaseAngle = 0;
    return ways;
}

class Reader {
public:
    Reader(const aiScene* source, Scene& scene, const FormatWays& ways, PictureCache& pictures,
           std::string folder)
        : source_(source),
          scene_(scene),
          ways_(ways),
          pictures_(pictures),
          folder_(std::move(folder)) {}

    // Builds the tree under node; false when the file's geometry is not
    // consistent (why says how).
    bool Walk(const aiNode* node, const aiMatrix4x4& parent, TreeNode& out, int depth);
    // Gives every shape a group: the outline of the tree, leaves for shapes.
    void Emit(const TreeNode& node, uint32_t depth);

    std::vector<float> lines, lineColors;
    std::string why;
    // The note for the user about the materials drawn opaque; "" for none.
    std::string OpaqueNote() const;

private:
    bool AddMesh(const aiMesh* mesh, const aiMatrix4x4& world, TreeNode& out);
    void ReadMaterial(unsigned index, SceneShape& shape);
    std::string UniqueName(const std::string& wanted);
    std::string PictureName(const std::string& name);

    const aiScene* source_;
    Scene& scene_;
    FormatWays ways_;
    PictureCache& pictures_;
    std::string folder_;  // the model's folder, absolute
    std::set<std::string> refusedPictures_;
    std::set<std::string> used_;
    uint32_t unnamed_ = 0;
    // Materials of opacity 0 drawn opaque: their indices and names.
    std::set<unsigned> madeOpaque_;
    std::vector<std::string> opaqueNames_;
};

std::string Reader::OpaqueNote() const {
    if (opaqueNames_.empty()) return {};
    // What was done comes first: a status bar may show only the start.
    std::string names;
    constexpr size_t kNamed = 5;
    for (size_t i = 0; i < opaqueNames_.size() && i < kNamed; ++i)
        names += (i ? ", \"" : "\"") + opaqueNames_[i] + "\"";
    if (opaqueNames_.size() > kNamed)
        names += " and " + std::to_string(opaqueNames_.size() - kNamed) + " more";
    if (opaqueNames_.size() == 1)
        return "drawn opaque: the material " + names + " has opacity 0 in the file";
    return "drawn opaque: " + std::to_string(opaqueNames_.size()) +
           " materials with opacity 0 in the file (" + names + ")";
}

std::string Reader::UniqueName(const std::string& wanted) {
    const std::string base = SceneWord(wanted);
    std::string name = base;
    for (int k = 2; used_.count(name); ++k) name = base + "_" + std::to_string(k);
    used_.insert(name);
    return name;
}

void Reader::ReadMaterial(unsigned index, SceneShape& shape) {
    SceneMaterial& m = shape.material;
    for (int k = 0; k < 3; ++k) m.ambient[k] = 0.2f * m.diffuse[k];
    if (!ways_.materials || index >= source_->mNumMaterials || !source_->mMaterials[index]) return;
    const aiMaterial* mat = source_->mMaterials[index];
    auto color = [mat](const char* key, unsigned type, unsigned idx, float out[3],
                       float* alpha = nullptr) {
        aiColor4D c;
        if (aiGetMaterialColor(mat, key, type, idx, &c) != AI_SUCCESS) return false;
        out[0] = Clamp01(c.r);
        out[1] = Clamp01(c.g);
        out[2] = Clamp01(c.b);
        if (alpha) *alpha = Clamp01(c.a);
        return true;
    };
    float alpha = 1;
    if (!color(AI_MATKEY_COLOR_DIFFUSE, m.diffuse, &alpha))
        color(AI_MATKEY_BASE_COLOR, m.diffuse, &alpha);
    // Without an ambient colour of its own a surface reflects a fifth of
    // its diffuse colour as ambient, as VRML's default intensity has it;
    // black would leave the unlit side flat black.
    if (!color(AI_MATKEY_COLOR_AMBIENT, m.ambient))
        for (int k = 0; k < 3; ++k) m.ambient[k] = 0.2f * m.diffuse[k];
    color(AI_MATKEY_COLOR_SPECULAR, m.specular);
    color(AI_MATKEY_COLOR_EMISSIVE, m.emissive);
    float exponent = 0, roughness = 0;
    aiColor4D specular;
    const bool ownSpecular =
        aiGetMaterialColor(mat, AI_MATKEY_COLOR_SPECULAR, &specular) == AI_SUCCESS;
    if (!ownSpecular &&
        aiGetMaterialFloat(mat, AI_MATKEY_ROUGHNESS_FACTOR, &roughness) == AI_SUCCESS) {
        // A metallic-roughness material (glTF): the highlight of a microfacet
        // lobe of alpha = roughness^2 is close to a Blinn-Phong one of
        // exponent 2 / roughness^4 - 2, and a rough surface shows little of
        // it. (assimp also gives such a material a shininess, on a scale
        // of its own.)
        const float r = std::clamp(std::isfinite(roughness) ? roughness : 1.0f, 0.05f, 1.0f);
        m.shininess = Clamp01((2.0f / (r * r * r * r) - 2.0f) / 128.0f);
        for (int k = 0; k < 3; ++k) m.specular[k] = 1.0f - r;
    } else if (aiGetMaterialFloat(mat, AI_MATKEY_SHININESS, &exponent) == AI_SUCCESS) {
        m.shininess = Clamp01(exponent / (ways_.percentShininess ? 100.0f : 128.0f));
    }
    float opacity = 1;
    if (aiGetMaterialFloat(mat, AI_MATKEY_OPACITY, &opacity) != AI_SUCCESS) opacity = alpha;
    // glTF blends only in its BLEND mode: in the others (OPAQUE, the
    // default, and MASK) the base colour's alpha is not a transparency.
    aiString alphaMode;
    if (mat->Get(AI_MATKEY_GLTF_ALPHAMODE, alphaMode) == AI_SUCCESS &&
        std::strcmp(alphaMode.C_Str(), "BLEND") != 0)
        opacity = 1;
    m.transparency = 1.0f - Clamp01(opacity);
    // Nothing of a surface of opacity 0 shows, unless a picture gives it
    // alpha. Files mean otherwise more often than not (COLLADA's
    // transparency is read as opacity by some programs and as its
    // complement by others), so such a material is drawn opaque and the
    // user told why.
    if (Clamp01(opacity) == 0.0f && mat->GetTextureCount(aiTextureType_OPACITY) == 0) {
        m.transparency = 0;
        if (madeOpaque_.insert(index).second) {
            aiString name;
            if (mat->Get(AI_MATKEY_NAME, name) != AI_SUCCESS || name.length == 0)
                name.Set("number " + std::to_string(index + 1));
            opaqueNames_.emplace_back(name.C_Str());
        }
    }

    aiString file;
    if (mat->GetTexture(aiTextureType_DIFFUSE, 0, &file) != AI_SUCCESS &&
        mat->GetTexture(aiTextureType_BASE_COLOR, 0, &file) != AI_SUCCESS)
        return;
    if (const aiTexture* embedded = source_->GetEmbeddedTexture(file.C_Str()))
        shape.texture = StoreEmbeddedTexture(embedded, pictures_);
    else
        shape.texture = PictureName(file.C_Str());
}

// A picture the file names by a path that is absolute or leads out of the
// model's folder is not the model's to show: the user is told, and the
// converted model names only the file name, which the view looks for beside
// the model (where a model made elsewhere keeps its pictures).
std::string Reader::PictureName(const std::string& name) {
    std::string slashed = name, path;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    const ReferencePlace place =
        PlaceReference(folder_.c_str(), slashed.data(), slashed.size(), path);
    if (place == kReferenceInside || place == kReferenceNoFolder) return name;
    if (refusedPictures_.insert(name).second)
        scene_.notes.push_back("picture " + name + " not read: " + ReferenceRefusal(place));
    const size_t slash = slashed.find_last_of('/');
    return slash == std::string::npos ? slashed : slashed.substr(slash + 1);
}

bool Reader::AddMesh(const aiMesh* mesh, const aiMatrix4x4& world, TreeNode& out) {
    const unsigned vertices = mesh->mNumVertices;
    if (!mesh->mVertices || vertices == 0) return true;
    aiMatrix3x3 normalMatrix(world);
    // A transform that mirrors turns the winding: swap two corners back.
    const bool flip = normalMatrix.Determinant() < 0;
    normalMatrix.Inverse().Transpose();
    const aiColor4D* colors = mesh->mColors[0];
    const aiVector3D* uv = mesh->mTextureCoords[0];
    const aiVector3D* normals = ways_.normals ? mesh->mNormals : nullptr;
    // Colours given as bytes come as they are: a mesh with any above 1
    // has them all so.
    float colorScale = 1;
    if (colors && ways_.byteColours)
        for (unsigned v = 0; v < vertices && colorScale == 1; ++v)
            if (colors[v].r > 1 || colors[v].g > 1 || colors[v].b > 1) colorScale = 1.0f / 255;

    SceneShape shape;
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
        const aiFace& face = mesh->mFaces[f];
        for (unsigned k = 0; k < face.mNumIndices; ++k)
            if (face.mIndices[k] >= vertices) {
                why = "a face names a point past the mesh's " + std::to_string(vertices);
                return false;
            }
        if (face.mNumIndices == 2) {
            // Lines keep their colours, else the material's diffuse one.
            SceneShape look;
            ReadMaterial(mesh->mMaterialIndex, look);
            for (unsigned k = 0; k < 2; ++k) {
                const aiVector3D p = world * mesh->mVertices[face.mIndices[k]];
                lines.insert(lines.end(), {p.x, p.y, p.z});
                if (colors) {
                    const aiColor4D& c = colors[face.mIndices[k]];
                    lineColors.insert(lineColors.end(),
                                      {Clamp01(c.r * colorScale), Clamp01(c.g * colorScale),
                                       Clamp01(c.b * colorScale)});
                } else {
                    lineColors.insert(lineColors.end(), look.material.diffuse,
                                      look.material.diffuse + 3);
                }
            }
            continue;
        }
        if (face.mNumIndices != 3) continue;  // points; polygons are triangulated
        for (unsigned k = 0; k < 3; ++k) {
            const unsigned v = face.mIndices[flip ? 2 - k : k];
            const aiVector3D p = world * mesh->mVertices[v];
            shape.positions.insert(shape.positions.end(), {p.x, p.y, p.z});
            if (normals) {
                aiVector3D n = normalMatrix * normals[v];
                shape.normals.insert(shape.normals.end(), {n.x, n.y, n.z});
            }
            if (colors) {
                const aiColor4D& c = colors[v];
                shape.colors.insert(shape.colors.end(),
                                    {Clamp01(c.r * colorScale), Clamp01(c.g * colorScale),
                                     Clamp01(c.b * colorScale)});
            }
            if (uv) shape.texCoords.insert(shape.texCoords.end(), {uv[v].x, uv[v].y});
        }
    }
    if (shape.positions.empty()) return true;
    // Normals are unit length in the file; a transform that scales changes
    // that, and a normal of no direction (or none at all) spoils the shading
    // of its shape: the shape is then smoothed as if it had none.
    for (size_t i = 0; i < shape.normals.size(); i += 3) {
        float* n = &shape.normals[i];
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (!(length > 1e-20f) || !std::isfinite(length)) {
            shape.normals.clear();
            break;
        }
        for (int a = 0; a < 3; ++a) n[a] /= length;
    }
    for (float& t : shape.texCoords)
        if (!std::isfinite(t)) t = 0;
    shape.creaseAngle = ways_.creaseAngle;
    ReadMaterial(mesh->mMaterialIndex, shape);
    out.shapes.push_back(uint32_t(scene_.shapes.size()));
    out.shapeNames.emplace_back(mesh->mName.C_Str());
    scene_.shapes.push_back(std::move(shape));
    return true;
}

bool Reader::Walk(const aiNode* node, const aiMatrix4x4& parent, TreeNode& out, int depth) {
    // Deeper than any real tree; a file that nests this far is made to
    // exhaust the stack.
    if (depth > 1000) {
        why = "the node tree is nested deeper than 1000";
        return false;
    }
    const aiMatrix4x4 world = parent * node->mTransformation;
    for (unsigned i = 0; i < node->mNumMeshes; ++i) {
        const unsigned index = node->mMeshes[i];
        if (index >= source_->mNumMeshes || !source_->mMeshes[index]) continue;
        if (!AddMesh(source_->mMeshes[index], world, out)) return false;
    }
    for (unsigned c = 0; c < node->mNumChildren; ++c) {
        const aiNode* child = node->mChildren[c];
        if (!child) continue;
        TreeNode sub;
        sub.name = child->mName.C_Str();
        if (!Walk(child, world, sub, depth + 1)) return false;
        if (sub.Empty()) continue;
        if (IsHelperName(sub.name)) {
            // A helper node stands for nothing the user named: what it
            // holds belongs to the node above.
            for (size_t k = 0; k < sub.shapes.size(); ++k) {
                out.shapes.push_back(sub.shapes[k]);
                out.shapeNames.push_back(sub.shapeNames[k]);
            }
            for (TreeNode& g : sub.children) out.children.push_back(std::move(g));
        } else {
            out.children.push_back(std::move(sub));
        }
    }
    return true;
}

// In the model a group that stands for a shape is a leaf. A node with one
// shape and nothing under it is that shape's group; a node with more, or
// with nodes under it, gets a group per shape first among its children.
void Reader::Emit(const TreeNode& node, uint32_t depth) {
    SceneGroup g;
    std::string name = node.name;
    // A 3DS file without its keyframe section names its objects only on
    // their meshes; the nodes assimp makes for them are numbered.
    if (node.shapes.size() == 1 && node.children.empty() && NamesSomething(node.shapeNames[0]) &&
        (name.empty() || name.rfind("3DSMesh_", 0) == 0))
        name = node.shapeNames[0];
    g.name = UniqueName(name.empty() ? "Node_" + std::to_string(++unnamed_) : name);
    g.depth = depth;
    scene_.groups.push_back(g);
    if (node.shapes.size() == 1 && node.children.empty()) {
        scene_.shapes[node.shapes[0]].group = g.name;
        return;
    }
    // Named after the node, as a mesh's own name may be another node's
    // (meshes are shared) or a number.
    for (size_t k = 0; k < node.shapes.size(); ++k) {
        SceneGroup leaf;
        leaf.name = UniqueName(g.name + "_" + std::to_string(k + 1));
        leaf.depth = depth + 1;
        scene_.groups.push_back(leaf);
        scene_.shapes[node.shapes[k]].group = leaf.name;
    }
    for (const TreeNode& child : node.children) Emit(child, depth + 1);
}

// The checks of a file's shape (see input_checks.h) for the formats that
// have one, over the whole file.
bool CheckInputFile(const char* path, const char* dot, std::string& why) {
    using Check = bool (*)(const uint8_t*, size_t, std::string&);
    Check check = nullptr;
    if (dot && strcasecmp(dot, ".ply") == 0) check = CheckPlyBytes;
    if (dot && strcasecmp(dot, ".off") == 0) check = CheckOffBytes;
    if (dot && strcasecmp(dot, ".dae") == 0) check = CheckColladaBytes;
    if (dot && strcasecmp(dot, ".glb") == 0) check = CheckGlbBytes;
    if (dot && strcasecmp(dot, ".gltf") == 0) check = CheckGltfBytes;
    if (!check) return true;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        why = std::string("cannot open ") + path + ": " + std::strerror(errno);
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t block[1 << 16];
    for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;)
        bytes.insert(bytes.end(), block, block + n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        why = std::string("cannot read ") + path;
        return false;
    }
    return check(bytes.data(), bytes.size(), why);
}

constexpr char kNoReader[] = "it is not in a format that can be read, or it is damaged";

// assimp's message as a reason: its first line, without a final full stop,
// and in the caller's words where it names the file it was given.
std::string ReasonOf(const char* error) {
    std::string reason = error ? error : "";
    const size_t end = reason.find('\n');
    if (end != std::string::npos) reason.erase(end);
    while (!reason.empty() &&
           (reason.back() == '.' || reason.back() == ' ' || reason.back() == '\r'))
        reason.pop_back();
    if (reason.rfind("No suitable reader found", 0) == 0) return kNoReader;
    if (reason.find("bad_alloc") != std::string::npos)
        return "reading it needs more memory than it may have (the file is damaged, or too "
               "large)";
    return reason.empty() ? "the file cannot be parsed" : reason;
}

// The formats this program takes, by extension, with what a file that is
// not of its format is called.
struct OwnFormat {
    const char* extension;  // without the dot, as assimp lists it
    const char* name;
};
constexpr OwnFormat kOwnFormats[] = {
    {"ply", "a PLY file"},  {"gltf", "a glTF file"},   {"glb", "a glTF binary file"},
    {"fbx", "an FBX file"}, {"dae", "a COLLADA file"}, {"off", "an OFF file"},
    {"3ds", "a 3DS file"},
};

// assimp picks its reader by the extension, but when the extension's
// readers turn a file down it asks every reader it has, by the file's
// content: a Blender, X or MD2 file named .glb would reach readers this
// program never offers (and that crash on crafted files). So the importer
// keeps only the readers of the file's own extension. False with the
// reason for an extension that is not ours.
bool KeepOwnReaders(Assimp::Importer& importer, const char* dot, const OwnFormat** format,
                    std::string& why) {
    *format = nullptr;
    for (const OwnFormat& f : kOwnFormats)
        if (dot && strcasecmp(dot + 1, f.extension) == 0) *format = &f;
    if (!*format) {
        why = "it is not of a format this program reads (by its extension)";
        return false;
    }
    std::vector<Assimp::BaseImporter*> others;
    for (size_t i = 0; i < importer.GetImporterCount(); ++i) {
        Assimp::BaseImporter* reader = importer.GetImporter(i);
        std::set<std::string> extensions;
        reader->GetExtensionList(extensions);
        bool own = false;
        for (const std::string& e : extensions)
            own = own || strcasecmp(e.c_str(), (*format)->extension) == 0;
        if (!own) others.push_back(reader);
    }
    for (Assimp::BaseImporter* reader : others)
        if (importer.UnregisterLoader(reader) == AI_SUCCESS) delete reader;
    if (importer.GetImporterCount() == 0) {
        why = "this build of the reader has none for the extension";
        return false;
    }
    return true;
}

}  // namespace

bool ReadAssimpScene(const char* path, Scene& scene, std::string& why, bool pictures) {
    // A missing or unreadable file says so in the system's words before
    // any parser guesses at it.
    // Not blocking on a pipe that no one writes to, and only a regular file.
    const int fd = OpenRegularFile(path);
    if (fd < 0) {
        why = errno == EINVAL ? std::string("it is not a regular file")
                              : std::string("cannot open ") + path + ": " + std::strerror(errno);
        return false;
    }
    close(fd);

    const char* dot = std::strrchr(path, '.');
    if (!CheckInputFile(path, dot, why)) return false;

    Assimp::Importer importer;
    const OwnFormat* format = nullptr;
    if (!KeepOwnReaders(importer, dot, &format, why)) return false;
    // The importer owns and deletes it.
    ModelFolderIO* files = new ModelFolderIO(path);
    importer.SetIOHandler(files);
    // Pivot helper nodes of FBX are folded into the transforms instead.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
    // Polygons become triangles; points and lines stay apart from them. The
    // structure is checked against its own counts, so no index read later
    // points outside its array.
    const aiScene* source = importer.ReadFile(
        path, aiProcess_Triangulate | aiProcess_SortByPType | aiProcess_ValidateDataStructure);
    if (!source) {
        // A file it names that was refused is what went wrong, whatever the
        // reader made of its absence.
        if (!files->refusal().empty())
            why = files->refusal();
        else if (const std::string reason = ReasonOf(importer.GetErrorString());
                 reason == kNoReader)
            why =
                std::string("it is not ") + format->name + " (no reader of its extension takes it)";
        else
            why = reason;
        return false;
    }
    if (!source->mRootNode) {
        why = "the file holds no geometry";
        return false;
    }
    std::string folder;
    if (char absolute[4096 + 32]; AbsolutePath(path, absolute, sizeof absolute)) {
        folder = absolute;
        folder.erase(std::max<size_t>(folder.find_last_of('/'), 1));
    }
    PictureCache cache(pictures);
    Reader reader(source, scene, WaysOf(dot), cache, folder);
    TreeNode root;
    if (!reader.Walk(source->mRootNode, aiMatrix4x4(), root, 0)) {
        why = reader.why;
        return false;
    }
    if (scene.shapes.empty()) {
        why = "the file holds no geometry";
        return false;
    }
    // In glTF a scene of one top node gives that node as the root, and it
    // is the file's own (with several, assimp adds one named "ROOT").
    const std::string rootName = source->mRootNode->mName.C_Str();
    const bool gltf = dot && (strcasecmp(dot, ".gltf") == 0 || strcasecmp(dot, ".glb") == 0);
    if (gltf && !IsHelperName(rootName) && rootName != "ROOT") {
        root.name = rootName;
        reader.Emit(root, 1);
        scene.lines = std::move(reader.lines);
        scene.lineColors = std::move(reader.lineColors);
        if (std::string note = reader.OpaqueNote(); !note.empty()) scene.notes.push_back(note);
        if (!cache.note.empty()) scene.notes.push_back(cache.note);
        return true;
    }
    // Elsewhere the root is the file itself: its own shapes take the file's
    // name, and the nodes under it are the top groups.
    if (!root.shapes.empty()) {
        TreeNode top;
        top.name = IsHelperName(source->mRootNode->mName.C_Str()) ||
                           std::strchr(source->mRootNode->mName.C_Str(), '<')
                       ? Stem(path)
                       : source->mRootNode->mName.C_Str();
        top.shapes = std::move(root.shapes);
        top.shapeNames = std::move(root.shapeNames);
        reader.Emit(top, 1);
    }
    for (const TreeNode& child : root.children) reader.Emit(child, 1);
    scene.lines = std::move(reader.lines);
    scene.lineColors = std::move(reader.lineColors);
    if (std::string note = reader.OpaqueNote(); !note.empty()) scene.notes.push_back(note);
    if (!cache.note.empty()) scene.notes.push_back(cache.note);
    return true;
}

}  // namespace mevix
