// VRML 2.0 through Coin3D into a scene: see vrml_scene.h.
//
// Coin3D parses the file and, through its callback action, hands over every
// triangle of every geometry node with the state of the traversal: the model
// matrix, the material, per-vertex normals, texture coordinates and the
// index of a per-vertex or per-face colour. Each Shape node starts a scene
// shape with its Appearance; each geometry decides which values are the
// file's own: normals only when the file gives a Normal node (otherwise the
// crease angle is kept and the document smooths by it, as it does for every
// format without normals), colours only with a Color node, texture
// coordinates with a texture or a TextureCoordinate node. The primitive
// solids (box, cone, cylinder, sphere) keep Coin's normals, which are exact.
//
// Index fields are checked before a geometry is expanded: Coin reads past
// its arrays on an index out of range, and a malformed file must fail with
// a message, not a crash.
#include "plugins/vrml_import/vrml_scene.h"

#include "plugins/vrml_import/extrusion.h"
#include "plugins/vrml_import/self_use.h"

#include "engine/io/common/file_access.h"
#include "engine/io/common/folder_paths.h"
#include "engine/io/common/model_references.h"
#include "engine/io/wavefront/wavefront.h"

#include <Inventor/SbMatrix.h>
#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/SoPath.h>
#include <Inventor/SoPrimitiveVertex.h>
#include <Inventor/VRMLnodes/SoVRMLAppearance.h>
#include <Inventor/VRMLnodes/SoVRMLBox.h>
#include <Inventor/VRMLnodes/SoVRMLColor.h>
#include <Inventor/VRMLnodes/SoVRMLCone.h>
#include <Inventor/VRMLnodes/SoVRMLCoordinate.h>
#include <Inventor/VRMLnodes/SoVRMLCylinder.h>
#include <Inventor/VRMLnodes/SoVRMLElevationGrid.h>
#include <Inventor/VRMLnodes/SoVRMLExtrusion.h>
#include <Inventor/VRMLnodes/SoVRMLGroup.h>
#include <Inventor/VRMLnodes/SoVRMLImageTexture.h>
#include <Inventor/VRMLnodes/SoVRMLIndexedFaceSet.h>
#include <Inventor/VRMLnodes/SoVRMLIndexedLineSet.h>
#include <Inventor/VRMLnodes/SoVRMLInline.h>
#include <Inventor/VRMLnodes/SoVRMLMaterial.h>
#include <Inventor/VRMLnodes/SoVRMLNormal.h>
#include <Inventor/VRMLnodes/SoVRMLPointSet.h>
#include <Inventor/VRMLnodes/SoVRMLShape.h>
#include <Inventor/VRMLnodes/SoVRMLSphere.h>
#include <Inventor/VRMLnodes/SoVRMLTextureCoordinate.h>
#include <Inventor/VRMLnodes/SoVRMLWorldInfo.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/errors/SoDebugError.h>
#include <Inventor/errors/SoReadError.h>
#include <Inventor/lists/SoPathList.h>
#include <Inventor/nodes/SoGroup.h>

#include "engine/io/import/run_import.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace mevix {

namespace {

// The last message Coin reports while reading, for the reason of a failure:
// the earlier ones may be warnings it read past (a texture file it could not
// find, say).
std::string gLastReadError;

void KeepReadError(const SoError* error, void*) {
    // Coin's message runs over several lines: one line, without its prefix,
    // and "...   Occurred at line   9 in file.wrl" as "... (line 9)".
    std::string text = error->getDebugString().getString();
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    const std::string prefix = "Coin read error: ";
    if (text.compare(0, prefix.size(), prefix) == 0) text.erase(0, prefix.size());
    const size_t at = text.find("Occurred at line");
    const long line =
        at == std::string::npos ? 0 : std::strtol(text.c_str() + at + 16, nullptr, 10);
    if (at != std::string::npos) text.erase(at);
    while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
    if (at != std::string::npos) text += " (line " + std::to_string(line) + ")";
    gLastReadError = text;
}

void DropMessage(const SoError*, void*) {}

struct GroupState {
    uint32_t index;  // in scene.groups
    bool hasShape;
    uint32_t synthesized;  // shapes given groups of their own under this one
};

// What the scene holds costs memory before it is written: the values of
// each corner, in vectors that grow by doubling (so up to twice what they
// use), and some bookkeeping per shape and per group. Coin builds its own
// working copy of a geometry while expanding it (coordinates, generated
// normals), about as much again per triangle; it is freed afterwards. The
// figures are what a 2-million-triangle Extrusion and 65,536 shapes of one
// triangle each were seen to take, rounded down: the estimate refuses what
// cannot fit, and the process limit catches the rest.
constexpr uint64_t kBytesPerShape = 768;
constexpr uint64_t kBuildBytesPerTriangle = 64;
constexpr uint64_t kBytesPerSegment = 2 * 12 * sizeof(float);

struct Reader {
    Reader(Scene& s, uint64_t limit, std::string modelFolder)
        : scene(s), folder(std::move(modelFolder)), memoryLimit(limit) {}
    Scene& scene;
    std::string folder;  // the model's folder, absolute
    std::set<std::string> refusedPictures;
    std::string why;
    // The import limit, and what the scene takes so far by the estimate
    // above.
    uint64_t memoryLimit;
    uint64_t bytesHeld = 0;
    uint64_t trianglesHeld = 0;
    uint64_t bytesPerTriangle = 0;  // of the geometry being expanded
    // Names of the file's own writer, mapped back (see the VRML writer).
    std::map<std::string, std::string> original;
    // The file was written by this program: an unnamed Shape outside every
    // named node is a shape without a group, not one to give a group.
    bool ours = false;
    // Per instance of a named node (its path from the root), its group.
    std::map<std::string, GroupState> groups;
    std::set<std::string> usedNames;
    // Per wanted name, the suffix to try next: every smaller one is taken.
    // A node used many times (DEF once, USE thousands of times) asks for the
    // same name once per instance; counting from 2 each time would cost as
    // much as all its earlier instances together.
    std::map<std::string, int> nextSuffix;
    uint32_t unnamedShapes = 0;

    // The geometry being expanded.
    SceneShape* shape = nullptr;
    bool fileNormals = false, colors = false, texCoords = false, flip = false;
    SbMatrix normalMatrix;
    bool skipGeometry = false;
    // Lines: coloured per vertex, or all in the shape's emissive colour.
    bool lineColors = false;
    float lineColor[3] = {1, 1, 1};

    // A picture named by a path that is absolute or leads out of the
    // model's folder is not read: the user is told, and the model names
    // only its file name, which the view looks for beside the model. Names
    // are taken from the model's folder, also in an inlined file: the view
    // knows no other.
    std::string PictureName(const std::string& name) {
        std::string path;
        const ReferencePlace place = PlaceReference(folder.c_str(), name.data(), name.size(), path);
        if (place == kReferenceInside || place == kReferenceNoFolder) return name;
        if (refusedPictures.insert(name).second)
            scene.notes.push_back("picture " + name + " not read: " + ReferenceRefusal(place));
        std::string slashed = name;
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        const size_t slash = slashed.find_last_of('/');
        return slash == std::string::npos ? slashed : slashed.substr(slash + 1);
    }

    std::string UniqueName(const std::string& wanted) {
        std::string base = SceneWord(wanted);
        if (usedNames.insert(base).second) return base;
        int& k = nextSuffix.emplace(base, 2).first->second;
        std::string name = base + "_" + std::to_string(k);
        while (!usedNames.insert(name).second) name = base + "_" + std::to_string(++k);
        ++k;
        return name;
    }

    std::string NameOf(const SoNode* node) {
        std::string name = node->getName().getString();
        auto it = original.find(name);
        return it == original.end() ? name : it->second;
    }

    // The group of the named node at position i of the path, created with
    // its named ancestors when first needed.
    GroupState* GroupAt(const SoPath* path, int i, GroupState* parent) {
        std::string key;
        for (int j = 0; j <= i; ++j) key += std::to_string(path->getIndex(j)) + "/";
        auto it = groups.find(key);
        if (it != groups.end()) return &it->second;
        SceneGroup g;
        g.name = UniqueName(NameOf(path->getNode(i)));
        g.depth = parent ? scene.groups[parent->index].depth + 1 : 1;
        scene.groups.push_back(g);
        GroupState state{static_cast<uint32_t>(scene.groups.size() - 1), false, 0};
        return &groups.emplace(key, state).first->second;
    }

    void BeginShape(const SoPath* path, const SoVRMLShape* node);
    bool CheckGeometry(const SoNode* node);
    bool CheckSize(const SoNode* node);
    void BeginGeometry(SoCallbackAction* action, const SoNode* node);
    void Triangle(SoCallbackAction* action, const SoPrimitiveVertex* const v[3]);
    void Extrusion(SoCallbackAction* action, const SoVRMLExtrusion& node);
    void Segment(SoCallbackAction* action, const SoPrimitiveVertex* a, const SoPrimitiveVertex* b);
    void LeavesForShapes();
};

// In the model a group that stands for a shape is a leaf. A named node that
// took a shape and also holds named nodes keeps those as its children, and
// its shape moves into a group of its own, first among them.
void Reader::LeavesForShapes() {
    // Group names are unique, so the first shape of each is found once in
    // one pass instead of searching every shape for every group.
    std::map<std::string, size_t> firstShape;
    for (size_t s = scene.shapes.size(); s-- > 0;) firstShape[scene.shapes[s].group] = s;
    std::vector<SceneGroup> outline;
    outline.reserve(scene.groups.size());
    for (size_t i = 0; i < scene.groups.size(); ++i) {
        outline.push_back(scene.groups[i]);
        if (i + 1 == scene.groups.size() || scene.groups[i + 1].depth <= scene.groups[i].depth)
            continue;
        const std::string& name = scene.groups[i].name;
        const auto it = firstShape.find(name);
        if (it == firstShape.end()) continue;
        SceneGroup leaf;
        leaf.name = UniqueName(name + "_1");
        leaf.depth = scene.groups[i].depth + 1;
        scene.shapes[it->second].group = leaf.name;
        outline.push_back(leaf);
    }
    scene.groups = std::move(outline);
}

// Shapes of lines or points give no triangles: they are not shapes of the
// model (lines go into its line list).
bool DrawsLinesOrPoints(const SoVRMLShape* node) {
    const SoNode* g = node->geometry.getValue();
    return g && (g->isOfType(SoVRMLIndexedLineSet::getClassTypeId()) ||
                 g->isOfType(SoVRMLPointSet::getClassTypeId()));
}

// The material's emissive colour: what VRML draws unlit lines in.
void EmissiveOf(const SoVRMLShape* node, float out[3]) {
    out[0] = out[1] = out[2] = 1;
    const SoNode* app = node->appearance.getValue();
    if (!app || !app->isOfType(SoVRMLAppearance::getClassTypeId())) return;
    const SoNode* mn = static_cast<const SoVRMLAppearance*>(app)->material.getValue();
    if (!mn || !mn->isOfType(SoVRMLMaterial::getClassTypeId())) return;
    const SbColor e = static_cast<const SoVRMLMaterial*>(mn)->emissiveColor.getValue();
    for (int k = 0; k < 3; ++k) out[k] = e[k];
}

void Reader::BeginShape(const SoPath* path, const SoVRMLShape* node) {
    if (DrawsLinesOrPoints(node)) {
        shape = nullptr;
        EmissiveOf(node, lineColor);
        return;
    }
    // The named nodes from the root down to the shape, the shape included.
    GroupState* parent = nullptr;
    const int last = path->getLength() - 1;
    // The root itself may be named: a file whose one top node is a group
    // gives that node as the root.
    for (int i = 0; i < last; ++i)
        if (path->getNode(i)->getName().getLength() > 0) parent = GroupAt(path, i, parent);
    GroupState* own = nullptr;
    if (node->getName().getLength() > 0) {
        own = GroupAt(path, last, parent);
    } else if (parent && !parent->hasShape) {
        // The first unnamed shape of a named node stands for that node.
        own = parent;
    } else if (!parent && ours) {
        own = nullptr;
    } else {
        // Further unnamed shapes get groups of their own, so each can be
        // selected, hidden and saved alone.
        SceneGroup g;
        if (parent) {
            g.name = UniqueName(scene.groups[parent->index].name + "_" +
                                std::to_string(++parent->synthesized + 1));
            g.depth = scene.groups[parent->index].depth + 1;
        } else {
            std::string name("Shape_");
            name += std::to_string(++unnamedShapes);
            g.name = UniqueName(name);
        }
        scene.groups.push_back(g);
        std::string key("#");
        key += std::to_string(scene.groups.size());
        own = &groups.emplace(key, GroupState{uint32_t(scene.groups.size() - 1), false, 0})
                   .first->second;
    }
    scene.shapes.emplace_back();
    shape = &scene.shapes.back();
    bytesHeld += kBytesPerShape;
    if (own) {
        own->hasShape = true;
        shape->group = scene.groups[own->index].name;
    }
    // The defaults of a VRML Material, also for a shape without one.
    SceneMaterial& m = shape->material;
    float ambientIntensity = 0.2f;
    const SoVRMLAppearance* app = static_cast<const SoVRMLAppearance*>(node->appearance.getValue());
    if (app && app->isOfType(SoVRMLAppearance::getClassTypeId())) {
        const SoNode* mn = app->material.getValue();
        if (mn && mn->isOfType(SoVRMLMaterial::getClassTypeId())) {
            const SoVRMLMaterial* vm = static_cast<const SoVRMLMaterial*>(mn);
            ambientIntensity = vm->ambientIntensity.getValue();
            const SbColor d = vm->diffuseColor.getValue(), s = vm->specularColor.getValue(),
                          e = vm->emissiveColor.getValue();
            for (int k = 0; k < 3; ++k) {
                m.diffuse[k] = d[k];
                m.specular[k] = s[k];
                m.emissive[k] = e[k];
            }
            m.shininess = vm->shininess.getValue();
            m.transparency = vm->transparency.getValue();
        }
        const SoNode* tn = app->texture.getValue();
        if (tn && tn->isOfType(SoVRMLImageTexture::getClassTypeId())) {
            const SoVRMLImageTexture* t = static_cast<const SoVRMLImageTexture*>(tn);
            if (t->url.getNum() > 0) shape->texture = PictureName(t->url[0].getString());
        }
    }
    // VRML lights the ambient term with the diffuse colour.
    for (int k = 0; k < 3; ++k) m.ambient[k] = ambientIntensity * m.diffuse[k];
}

// Every index below the count of its array; -1 ends a face where faces are
// listed. A per-vertex list other than coordIndex must be as long.
bool CheckIndices(const char* field, const SoMFInt32& list, int count, bool allowEnd,
                  std::string& why) {
    for (int i = 0; i < list.getNum(); ++i) {
        const int32_t v = list[i];
        if ((v == -1 && allowEnd) || (v >= 0 && v < count)) continue;
        why = std::string(field) + " " + std::to_string(v) + " is out of range (" +
              std::to_string(count) + " values)";
        return false;
    }
    return true;
}

int CountOf(const SoNode* node) {
    if (!node) return 0;
    if (node->isOfType(SoVRMLCoordinate::getClassTypeId()))
        return static_cast<const SoVRMLCoordinate*>(node)->point.getNum();
    if (node->isOfType(SoVRMLNormal::getClassTypeId()))
        return static_cast<const SoVRMLNormal*>(node)->vector.getNum();
    if (node->isOfType(SoVRMLColor::getClassTypeId()))
        return static_cast<const SoVRMLColor*>(node)->color.getNum();
    if (node->isOfType(SoVRMLTextureCoordinate::getClassTypeId()))
        return static_cast<const SoVRMLTextureCoordinate*>(node)->point.getNum();
    return 0;
}

bool Reader::CheckGeometry(const SoNode* node) {
    if (node->isOfType(SoVRMLIndexedFaceSet::getClassTypeId())) {
        const SoVRMLIndexedFaceSet* f = static_cast<const SoVRMLIndexedFaceSet*>(node);
        const int coords = CountOf(f->coord.getValue());
        if (!CheckIndices("coordIndex", f->coordIndex, coords, true, why)) return false;
        int faces = 0, corners = f->coordIndex.getNum();
        for (int i = 0; i < corners; ++i)
            if (f->coordIndex[i] < 0 || i + 1 == corners) ++faces;
        struct Attribute {
            const char* name;
            const SoNode* node;
            const SoMFInt32& index;
            bool perVertex;
        } attributes[] = {
            {"normalIndex", f->normal.getValue(), f->normalIndex,
             f->normalPerVertex.getValue() != 0},
            {"colorIndex", f->color.getValue(), f->colorIndex, f->colorPerVertex.getValue() != 0},
            {"texCoordIndex", f->texCoord.getValue(), f->texCoordIndex, true},
        };
        for (const Attribute& a : attributes) {
            if (!a.node) continue;
            const int count = CountOf(a.node);
            if (a.index.getNum() > 0) {
                if (!CheckIndices(a.name, a.index, count, a.perVertex, why)) return false;
                if (a.index.getNum() < (a.perVertex ? corners : faces)) {
                    why = std::string(a.name) + " has fewer values than " +
                          (a.perVertex ? "coordIndex" : "there are faces");
                    return false;
                }
            } else if (a.perVertex) {
                if (!CheckIndices(a.name, f->coordIndex, count, true, why)) return false;
            } else if (faces > count) {
                why = std::string(a.name) + ": " + std::to_string(faces) + " faces but " +
                      std::to_string(count) + " values";
                return false;
            }
        }
        return true;
    }
    if (node->isOfType(SoVRMLIndexedLineSet::getClassTypeId())) {
        const SoVRMLIndexedLineSet* l = static_cast<const SoVRMLIndexedLineSet*>(node);
        if (!CheckIndices("coordIndex", l->coordIndex, CountOf(l->coord.getValue()), true, why))
            return false;
        const SoNode* color = l->color.getValue();
        if (!color) return true;
        const int colors = CountOf(color);
        const bool perVertex = l->colorPerVertex.getValue() != 0;
        int polylines = 0, corners = l->coordIndex.getNum();
        for (int i = 0; i < corners; ++i)
            if (l->coordIndex[i] < 0 || i + 1 == corners) ++polylines;
        if (l->colorIndex.getNum() > 0) {
            if (!CheckIndices("colorIndex", l->colorIndex, colors, perVertex, why)) return false;
            if (l->colorIndex.getNum() < (perVertex ? corners : polylines)) {
                why = "colorIndex has fewer values than the lines need";
                return false;
            }
        } else if (perVertex) {
            return CheckIndices("colorIndex", l->coordIndex, colors, true, why);
        } else if (polylines > colors) {
            why = "the lines have more polylines than colours";
            return false;
        }
        return true;
    }
    if (node->isOfType(SoVRMLElevationGrid::getClassTypeId())) {
        const SoVRMLElevationGrid* g = static_cast<const SoVRMLElevationGrid*>(node);
        const int64_t x = g->xDimension.getValue(), z = g->zDimension.getValue();
        const int64_t points = x * z, cells = (x - 1) * (z - 1);
        if (x < 0 || z < 0 || g->height.getNum() < points) {
            why = "ElevationGrid has fewer heights than xDimension times zDimension";
            return false;
        }
        const struct {
            const SoNode* node;
            bool perVertex;
        } attributes[] = {{g->normal.getValue(), g->normalPerVertex.getValue() != 0},
                          {g->color.getValue(), g->colorPerVertex.getValue() != 0},
                          {g->texCoord.getValue(), true}};
        for (const auto& a : attributes)
            if (a.node && CountOf(a.node) < (a.perVertex ? points : cells)) {
                why = "ElevationGrid has fewer normals, colours or texture coordinates than points";
                return false;
            }
    }
    return true;
}

// The triangles a face set makes: a face of n corners gives n - 2.
uint64_t FaceSetTriangles(const SoMFInt32& coordIndex, uint64_t* faces) {
    uint64_t triangles = 0, corners = 0;
    *faces = 0;
    for (int i = 0, n = coordIndex.getNum(); i <= n; ++i) {
        if (i < n && coordIndex[i] >= 0) {
            ++corners;
            continue;
        }
        if (corners > 0) ++*faces;
        if (corners >= 3) triangles += corners - 2;
        corners = 0;
    }
    return triangles;
}

// Refuses a geometry that would take the scene past the memory limit,
// before Coin builds it: its triangles (or line segments) follow from its
// fields. Sizes are counted in 64 bits: an extrusion of 3,000 by 3,000
// points is already 18 million triangles.
bool Reader::CheckSize(const SoNode* node) {
    uint64_t triangles = 0, segments = 0;
    std::string what;
    if (node->isOfType(SoVRMLExtrusion::getClassTypeId())) {
        const SoVRMLExtrusion* e = static_cast<const SoVRMLExtrusion*>(node);
        const uint64_t spine = uint64_t(e->spine.getNum()),
                       section = uint64_t(e->crossSection.getNum());
        if (spine >= 2 && section >= 2) triangles = 2 * (spine - 1) * (section - 1);
        if (section >= 3)
            triangles += (section - 2) * (uint64_t(e->beginCap.getValue() != 0) +
                                          uint64_t(e->endCap.getValue() != 0));
        what = "an Extrusion of " + std::to_string(section) + " x " + std::to_string(spine) +
               " points";
    } else if (node->isOfType(SoVRMLElevationGrid::getClassTypeId())) {
        const SoVRMLElevationGrid* g = static_cast<const SoVRMLElevationGrid*>(node);
        const int64_t x = g->xDimension.getValue(), z = g->zDimension.getValue();
        if (x >= 2 && z >= 2) triangles = 2 * uint64_t(x - 1) * uint64_t(z - 1);
        what = "an ElevationGrid of " + std::to_string(x) + " x " + std::to_string(z) + " points";
    } else if (node->isOfType(SoVRMLIndexedFaceSet::getClassTypeId())) {
        uint64_t faces = 0;
        triangles =
            FaceSetTriangles(static_cast<const SoVRMLIndexedFaceSet*>(node)->coordIndex, &faces);
        what = "an IndexedFaceSet of " + std::to_string(faces) + " faces";
    } else if (node->isOfType(SoVRMLIndexedLineSet::getClassTypeId())) {
        const SoMFInt32& index = static_cast<const SoVRMLIndexedLineSet*>(node)->coordIndex;
        // A polyline of n points is n - 1 segments.
        uint64_t lines = 0, points = 0;
        for (int i = 0, n = index.getNum(); i <= n; ++i) {
            if (i < n && index[i] >= 0) {
                ++points;
                continue;
            }
            if (points >= 2) segments += points - 1;
            if (points > 0) ++lines;
            points = 0;
        }
        what = "an IndexedLineSet of " + std::to_string(lines) + " lines";
    }
    // The solids and anything else of a size Coin chooses are counted as
    // they come in, so the sum of many small instances is still checked.
    // A count past 2^50 is past every limit the option allows; held there,
    // the products cannot wrap around (an extrusion's count is the product
    // of two 31-bit counts).
    const uint64_t most = uint64_t(1) << 50;
    const uint64_t need = std::min(triangles, most) * (bytesPerTriangle + kBuildBytesPerTriangle) +
                          std::min(segments, most) * kBytesPerSegment;
    if (bytesHeld <= memoryLimit && need <= memoryLimit - bytesHeld) return true;
    if (need > memoryLimit)
        why = what + " makes " +
              (segments > 0 ? std::to_string(segments) + " line segments"
                            : std::to_string(triangles) + " triangles") +
              ": the model needs " + ImportMemoryLimitText(memoryLimit);
    else
        why = "after " + std::to_string(trianglesHeld) + " triangles the model needs " +
              ImportMemoryLimitText(memoryLimit);
    return false;
}

void Reader::BeginGeometry(SoCallbackAction* action, const SoNode* node) {
    if (node->isOfType(SoVRMLIndexedLineSet::getClassTypeId())) {
        skipGeometry = !CheckGeometry(node) || !CheckSize(node);
        lineColors = static_cast<const SoVRMLIndexedLineSet*>(node)->color.getValue() != nullptr;
        return;
    }
    skipGeometry = shape == nullptr || !CheckGeometry(node);
    const bool hasTexture = shape && !shape->texture.empty();
    bool ccw = true;
    fileNormals = colors = texCoords = false;
    if (node->isOfType(SoVRMLIndexedFaceSet::getClassTypeId())) {
        const SoVRMLIndexedFaceSet* f = static_cast<const SoVRMLIndexedFaceSet*>(node);
        fileNormals = f->normal.getValue() != nullptr;
        colors = f->color.getValue() != nullptr;
        texCoords = hasTexture || f->texCoord.getValue() != nullptr;
        ccw = f->ccw.getValue() != 0;
        if (shape) shape->creaseAngle = f->creaseAngle.getValue();
    } else if (node->isOfType(SoVRMLElevationGrid::getClassTypeId())) {
        const SoVRMLElevationGrid* g = static_cast<const SoVRMLElevationGrid*>(node);
        fileNormals = g->normal.getValue() != nullptr;
        colors = g->color.getValue() != nullptr;
        texCoords = hasTexture || g->texCoord.getValue() != nullptr;
        ccw = g->ccw.getValue() != 0;
        if (shape) shape->creaseAngle = g->creaseAngle.getValue();
    } else if (node->isOfType(SoVRMLExtrusion::getClassTypeId())) {
        const SoVRMLExtrusion* e = static_cast<const SoVRMLExtrusion*>(node);
        texCoords = hasTexture;
        ccw = e->ccw.getValue() != 0;
        if (shape) shape->creaseAngle = e->creaseAngle.getValue();
    } else {
        // Box, cone, cylinder, sphere, text: Coin's own normals.
        fileNormals = true;
        texCoords = hasTexture;
    }
    // Positions, and the corner values this geometry keeps, in growing
    // vectors.
    const uint64_t floats = 9 + (fileNormals ? 9 : 0) + (texCoords ? 6 : 0) + (colors ? 9 : 0);
    bytesPerTriangle = 2 * floats * sizeof(float);
    if (!skipGeometry && !CheckSize(node)) skipGeometry = true;
    const SbMatrix& model = action->getModelMatrix();
    normalMatrix = model.inverse().transpose();
    // A mirroring transform turns the corner order around; so does a face
    // set whose front is clockwise.
    flip = (model.det3() < 0) != !ccw;
}

void Reader::Triangle(SoCallbackAction* action, const SoPrimitiveVertex* const v[3]) {
    if (!shape || skipGeometry) return;
    bytesHeld += bytesPerTriangle;
    ++trianglesHeld;
    const SbMatrix& model = action->getModelMatrix();
    static const int kOrder[2][3] = {{0, 1, 2}, {0, 2, 1}};
    for (int c : kOrder[flip]) {
        SbVec3f p;
        model.multVecMatrix(v[c]->getPoint(), p);
        for (int k = 0; k < 3; ++k) shape->positions.push_back(p[k]);
        if (fileNormals) {
            // Turned with the transform, at the length the file gave: a
            // normal that is not quite unit (one written from 16-bit
            // values) comes back to the same value.
            const SbVec3f given = v[c]->getNormal();
            SbVec3f n;
            normalMatrix.multDirMatrix(given, n);
            if (n.length() > 0) n *= given.length() / n.length();
            for (int k = 0; k < 3; ++k) shape->normals.push_back(n[k]);
        }
        if (texCoords) {
            const SbVec4f& t = v[c]->getTextureCoords();
            shape->texCoords.push_back(t[0]);
            shape->texCoords.push_back(t[1]);
        }
        if (colors) {
            SbColor ambient, diffuse, specular, emission;
            float shininess, transparency;
            action->getMaterial(ambient, diffuse, specular, emission, shininess, transparency,
                                v[c]->getMaterialIndex());
            for (int k = 0; k < 3; ++k) shape->colors.push_back(diffuse[k]);
        }
    }
}

// An extrusion is swept here rather than by Coin, which would also build
// smoothed normals the document does not take (see extrusion.h).
void Reader::Extrusion(SoCallbackAction* action, const SoVRMLExtrusion& node) {
    SoPrimitiveVertex corners[3];
    const SoPrimitiveVertex* const v[3] = {&corners[0], &corners[1], &corners[2]};
    SweepExtrusion(ExtrusionFieldsOf(node), [&](const ExtrusionCorner& a, const ExtrusionCorner& b,
                                                const ExtrusionCorner& c) {
        const ExtrusionCorner* from[3] = {&a, &b, &c};
        for (int k = 0; k < 3; ++k) {
            corners[k].setPoint(SbVec3f(from[k]->position));
            corners[k].setTextureCoords(SbVec4f(from[k]->texCoord[0], from[k]->texCoord[1], 0, 1));
        }
        Triangle(action, v);
    });
}

void Reader::Segment(SoCallbackAction* action, const SoPrimitiveVertex* a,
                     const SoPrimitiveVertex* b) {
    if (skipGeometry) return;
    bytesHeld += kBytesPerSegment;
    const SbMatrix& model = action->getModelMatrix();
    for (const SoPrimitiveVertex* v : {a, b}) {
        SbVec3f p;
        model.multVecMatrix(v->getPoint(), p);
        for (int k = 0; k < 3; ++k) scene.lines.push_back(p[k]);
        float rgb[3] = {lineColor[0], lineColor[1], lineColor[2]};
        if (lineColors) {
            SbColor ambient, diffuse, specular, emission;
            float shininess, transparency;
            action->getMaterial(ambient, diffuse, specular, emission, shininess, transparency,
                                v->getMaterialIndex());
            for (int k = 0; k < 3; ++k) rgb[k] = diffuse[k];
        }
        for (float c : rgb) scene.lineColors.push_back(c);
    }
}

SoCallbackAction::Response OnShape(void* user, SoCallbackAction* action, const SoNode* node) {
    Reader& r = *static_cast<Reader*>(user);
    r.BeginShape(action->getCurPath(), static_cast<const SoVRMLShape*>(node));
    return SoCallbackAction::CONTINUE;
}

void OnSegment(void* user, SoCallbackAction* action, const SoPrimitiveVertex* a,
               const SoPrimitiveVertex* b) {
    static_cast<Reader*>(user)->Segment(action, a, b);
}

SoCallbackAction::Response OnGeometry(void* user, SoCallbackAction* action, const SoNode* node) {
    Reader& r = *static_cast<Reader*>(user);
    r.BeginGeometry(action, node);
    if (!r.why.empty()) return SoCallbackAction::ABORT;
    if (r.skipGeometry) return SoCallbackAction::PRUNE;
    if (node->isOfType(SoVRMLExtrusion::getClassTypeId())) {
        r.Extrusion(action, *static_cast<const SoVRMLExtrusion*>(node));
        return SoCallbackAction::PRUNE;
    }
    return SoCallbackAction::CONTINUE;
}

void OnTriangle(void* user, SoCallbackAction* action, const SoPrimitiveVertex* a,
                const SoPrimitiveVertex* b, const SoPrimitiveVertex* c) {
    const SoPrimitiveVertex* const v[3] = {a, b, c};
    static_cast<Reader*>(user)->Triangle(action, v);
}

// What this program's VRML writer keeps in a WorldInfo: "mevix-bound-box"
// and the model's box, and "mevix-name <id> <original>" for names it had to
// change into valid ids.
void ReadWriterInfo(SoNode* root, Reader& reader) {
    std::map<std::string, std::string>& original = reader.original;
    SoSearchAction search;
    search.setType(SoVRMLWorldInfo::getClassTypeId());
    search.setInterest(SoSearchAction::ALL);
    search.setSearchingAll(TRUE);
    search.apply(root);
    const SoPathList& paths = search.getPaths();
    for (int i = 0; i < paths.getLength(); ++i) {
        const SoVRMLWorldInfo* info = static_cast<const SoVRMLWorldInfo*>(paths[i]->getTail());
        for (int k = 0; k < info->info.getNum(); ++k) {
            const std::string s = info->info[k].getString();
            static const char kBox[] = "mevix-bound-box ";
            if (s.compare(0, sizeof kBox - 1, kBox) == 0) {
                double v[6];
                const char* p = s.c_str() + sizeof kBox - 1;
                int n = 0;
                for (char* end = nullptr; n < 6; ++n, p = end) {
                    v[n] = std::strtod(p, &end);
                    if (end == p) break;
                }
                reader.ours = true;
                reader.scene.hasBox = n == 6;
                for (int a = 0; a < 3 && n == 6; ++a) {
                    reader.scene.boxMin[a] = v[a];
                    reader.scene.boxMax[a] = v[a + 3];
                }
                continue;
            }
            static const char kPrefix[] = "mevix-name ";
            if (s.compare(0, sizeof kPrefix - 1, kPrefix) != 0) continue;
            const size_t blank = s.find(' ', sizeof kPrefix - 1);
            if (blank == std::string::npos) continue;
            original[s.substr(sizeof kPrefix - 1, blank - (sizeof kPrefix - 1))] =
                s.substr(blank + 1);
        }
    }
}

}  // namespace

// The files a VRML file inlines are read here, not by Coin: only regular
// files, only from the model's folder and below, and not nested without end
// (a file that inlines itself).
struct InlineFetch {
    uint64_t memoryLimit;
    std::string modelFolder;           // absolute
    std::vector<std::string> folders;  // of the files being read, innermost last
    std::vector<std::string>* notes;
    size_t filesRead = 0;
};

// Far beyond real scenes; a file that inlines itself twice would otherwise
// be read 2^depth times.
constexpr size_t kInlineDepth = 8;
constexpr size_t kInlineFiles = 1000;

// A regular file opened without blocking as a stream; null with errno.
FILE* OpenRegularStream(const char* path) {
    const int fd = OpenRegularFile(path);
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, "rb");
    if (!file) close(fd);
    return file;
}

// The file's text (unpacked, when it is gzipped as .wrl files may be)
// checked for nodes used inside their own definitions, then the file put
// back at its start for Coin. Text past the memory limit is not held.
bool CheckSelfUse(FILE* file, uint64_t memoryLimit, std::string& why) {
    const int copy = dup(fileno(file));
    gzFile text = copy >= 0 ? gzdopen(copy, "rb") : nullptr;
    if (!text) {
        if (copy >= 0) close(copy);
        why = std::string("cannot read the file: ") + std::strerror(errno ? errno : ENOMEM);
        return false;
    }
    std::string bytes;
    bool ok = true;
    for (char chunk[1 << 16];;) {
        const int n = gzread(text, chunk, sizeof chunk);
        if (n < 0) {
            int code = 0;
            why = std::string("cannot read the file: ") + gzerror(text, &code);
            ok = false;
            break;
        }
        if (n == 0) break;
        if (bytes.size() + size_t(n) > memoryLimit / 2) {
            why = "its text needs " + ImportMemoryLimitText(memoryLimit);
            ok = false;
            break;
        }
        bytes.append(chunk, size_t(n));
    }
    gzclose(text);
    if (ok) ok = FindsNoSelfUse(bytes.data(), bytes.size(), why);
    std::rewind(file);
    return ok;
}

std::string FolderOf(const std::string& absolutePath) {
    const size_t slash = absolutePath.find_last_of('/');
    return absolutePath.substr(0, std::max<size_t>(slash, 1));
}

// With this callback set Coin reads no inlined file itself; LoadInlines
// does, after the file is read.
void LeaveInlineUnread(const SbString&, void*, SoVRMLInline*) {}

void LoadInlines(SoNode* root, InlineFetch& fetch);

void FetchInline(const SbString& url, InlineFetch& fetch, SoVRMLInline* node) {
    const std::string name = url.getString();
    auto refuse = [&fetch, &name](const std::string& why) {
        fetch.notes->push_back("inlined file " + name + " not read: " + why);
    };
    if (name.find("://") != std::string::npos) return refuse("it is not a local file");
    if (fetch.folders.size() > kInlineDepth)
        return refuse("files are inlined deeper than " + std::to_string(kInlineDepth));
    if (fetch.filesRead >= kInlineFiles)
        return refuse("more than " + std::to_string(kInlineFiles) + " files are inlined");
    // Relative to the file that inlines it, and inside the model's tree.
    std::string path;
    const ReferencePlace place = PlaceReferenceFrom(
        fetch.modelFolder.c_str(), fetch.folders.back().c_str(), name.data(), name.size(), path);
    if (place != kReferenceInside) return refuse(ReferenceRefusal(place));
    FILE* file = OpenRegularStream(path.c_str());
    if (!file) return refuse(errno == EINVAL ? "it is not a regular file" : std::strerror(errno));
    ++fetch.filesRead;
    if (std::string cycle; !CheckSelfUse(file, fetch.memoryLimit, cycle)) {
        std::fclose(file);
        return refuse(cycle);
    }
    SoVRMLGroup* root = nullptr;
    {
        SoInput in;
        in.setFilePointer(file);
        if (in.isValidFile() && in.isFileVRML2()) root = SoDB::readAllVRML(&in);
    }
    std::fclose(file);
    if (!root) return refuse("it is not a VRML 2.0 file that can be read");
    root->ref();
    fetch.folders.push_back(FolderOf(path));
    LoadInlines(root, fetch);
    fetch.folders.pop_back();
    node->setChildData(root);
    root->unref();
}

void LoadInlines(SoNode* root, InlineFetch& fetch) {
    SoSearchAction search;
    search.setType(SoVRMLInline::getClassTypeId());
    search.setInterest(SoSearchAction::ALL);
    search.setSearchingAll(TRUE);
    search.apply(root);
    // A node used in several places is met once per place: it is read once.
    std::vector<SoVRMLInline*> inlines;
    std::set<SoVRMLInline*> met;
    const SoPathList& paths = search.getPaths();
    for (int i = 0; i < paths.getLength(); ++i) {
        auto* node = static_cast<SoVRMLInline*>(paths[i]->getTail());
        if (met.insert(node).second) inlines.push_back(node);
    }
    for (SoVRMLInline* node : inlines)
        if (node->url.getNum() > 0 && node->url[0].getLength() > 0)
            FetchInline(node->url[0], fetch, node);
}

void InitVrmlReading() {
    SoDB::init();
    SoReadError::setHandlerCallback(KeepReadError, nullptr);
    SoDebugError::setHandlerCallback(DropMessage, nullptr);
    // Texture files are not read here: only their names go into the model,
    // and the view loads them from beside it.
    SoVRMLImageTexture::setDelayFetchURL(TRUE);
    // Nor does Coin read the files a scene inlines, while reading or when
    // the scene is walked: LoadInlines does, by the rules of the model's
    // folder.
    SoVRMLInline::setFetchURLCallBack(LeaveInlineUnread, nullptr);
    SoVRMLInline::setReadAsSoFile(FALSE);
}

bool ReadVrmlScene(const char* path, uint64_t memoryLimit, Scene& scene, std::string& why) {
    gLastReadError.clear();
    // Opened here, without blocking and only as a regular file: Coin's own
    // open would wait on a pipe for ever.
    FILE* file = OpenRegularStream(path);
    if (!file) {
        why = errno == EINVAL ? std::string("it is not a regular file")
                              : std::string("cannot open ") + path + ": " + std::strerror(errno);
        return false;
    }
    std::string folder;
    if (char absolute[4096 + 32]; AbsolutePath(path, absolute, sizeof absolute))
        folder = FolderOf(absolute);
    InlineFetch fetch{memoryLimit, folder, {folder}, &scene.notes};
    SoVRMLGroup* root = nullptr;
    if (!CheckSelfUse(file, memoryLimit, why)) {
        std::fclose(file);
        return false;
    }
    {
        SoInput in;
        in.setFilePointer(file);
        if (!in.isValidFile()) {
            why = "it is not a VRML file";
        } else if (!in.isFileVRML2()) {
            why = "it is not a VRML 2.0 file (only VRML 2.0 is read)";
        } else {
            root = SoDB::readAllVRML(&in);
        }
    }
    std::fclose(file);
    if (!why.empty()) return false;
    if (!root) {
        why = gLastReadError.empty() ? "the file cannot be parsed" : gLastReadError;
        return false;
    }
    root->ref();
    LoadInlines(root, fetch);
    Reader reader(scene, memoryLimit, folder);
    ReadWriterInfo(root, reader);
    SoCallbackAction action;
    action.addPreCallback(SoVRMLShape::getClassTypeId(), OnShape, &reader);
    action.addPreCallback(SoVRMLGeometry::getClassTypeId(), OnGeometry, &reader);
    action.addTriangleCallback(SoVRMLGeometry::getClassTypeId(), OnTriangle, &reader);
    action.addLineSegmentCallback(SoVRMLIndexedLineSet::getClassTypeId(), OnSegment, &reader);
    action.apply(root);
    root->unref();
    reader.LeavesForShapes();
    if (!reader.why.empty()) {
        why = reader.why;
        return false;
    }
    size_t triangles = 0;
    for (const SceneShape& s : scene.shapes) triangles += s.TriangleCount();
    if (triangles == 0) {
        why = "the file holds no geometry";
        return false;
    }
    return true;
}

}  // namespace mevix
