// The VRML writer: what it writes is read by a VRML reader that is not ours
// into the shapes, corners, materials and group tree the model has at the
// stamp, for the shapes the filter keeps; a failed save leaves nothing
// behind and keeps the file it would have replaced.
#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/SoPath.h>
#include <Inventor/VRMLnodes/SoVRMLAppearance.h>
#include <Inventor/VRMLnodes/SoVRMLColor.h>
#include <Inventor/VRMLnodes/SoVRMLCoordinate.h>
#include <Inventor/VRMLnodes/SoVRMLGroup.h>
#include <Inventor/VRMLnodes/SoVRMLImageTexture.h>
#include <Inventor/VRMLnodes/SoVRMLIndexedFaceSet.h>
#include <Inventor/VRMLnodes/SoVRMLMaterial.h>
#include <Inventor/VRMLnodes/SoVRMLNormal.h>
#include <Inventor/VRMLnodes/SoVRMLShape.h>
#include <Inventor/VRMLnodes/SoVRMLTextureCoordinate.h>
#include <Inventor/VRMLnodes/SoVRMLWorldInfo.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/errors/SoReadError.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/io/common/kept_triangles.h"
#include "engine/io/save_model.h"
#include "engine/reduce/reduce.h"
#include "tests/engine/io/common/file_size_limit.h"
#include "tests/engine/io/wavefront/wavefront_fixture.h"

namespace mevix::test {
namespace {

// Nested groups, names that cannot be ids as they are (and two that become
// the same id), a shape without group, normals, colours, texture
// coordinates and a texture whose name needs escapes in a VRML string.
const char kRichModel[] =
    "Mevix 1.0\n"
    "triangle 9\nshape 7\n"
    "bound_box -2 -2 -2 2 2 2\n"
    "vertex_format T2C3\n"
    "HIERARCHY 8\n"
    ">Body.001\n>>2nd-part\n>>TRUE\n>>a_b\n>hull\n>inner\n>>a.b\n>>R\xC3\xA4"
    "der\n"
    "SHAPE 2nd-part\n"
    "ambient 0.1 0.1 0.1\ndiffuse 0.5 0.5 0.5\nspecular 1.5 0.5 0.25\nemissive 0 0 0.05\n"
    "shininess 0.6\ntransparency 0.125\ncreaseAngle 0.5\n"
    "texture wood\\grain \"2\".png\n"
    "TRIANGLE 2 T2C3N3\n"
    "0 0 255 0 0 0 0 32767 -100 -100 0\n"
    "1 0 0 255 0 0 0 32767 100 -100 0\n"
    "0 1 0 0 255 0 0 32767 -100 100 0\n"
    "1 0 0 255 0 0 23170 23170 100 -100 0\n"
    "1 1 40 50 60 0 23170 23170 100 100 50\n"
    "0 1 0 0 255 0 23170 23170 -100 100 0\n"
    "SHAPE TRUE\n"
    "ambient 0.2 0.2 0.2\ndiffuse 0 0 0\n"
    "TRIANGLE 1\n"
    "-100 -100 50\n100 -100 50\n100 100 50\n"
    "SHAPE a_b\n"
    "ambient 1 1 1\ndiffuse 0.5 0.5 0.5\n"
    "TRIANGLE 1 N3\n"
    "32767 0 0 0 0 500\n32767 0 0 0 10 500\n32767 0 0 0 0 3000\n"
    "SHAPE hull\n"
    "ambient 0.3 0 0\ndiffuse 0.6 0.6 0\n"
    "TRIANGLE 1 C3\n"
    "255 0 0 0 0 3000\n10 20 30 0 500 3000\n255 0 0 0 250 2800\n"
    "SHAPE a.b\n"
    "TRIANGLE 1\n"
    "-500 -500 -500\n500 -500 -500\n0 500 -500\n"
    "SHAPE R\xC3\xA4"
    "der\n"
    "TRIANGLE 1\n"
    "-500 -500 500\n500 -500 500\n0 500 500\n"
    "SHAPE loose one\n"
    "TRIANGLE 2\n"
    "-900 0 0\n-800 0 0\n-900 100 0\n-800 0 0\n-800 100 0\n-900 100 0\n";

// The group "hull" gets a name with a blank, quotes and a backslash after
// loading, which no native file can give it.
const char kQuotedName[] = "say \"hi\" \\o/";

// A bumpy square of n by n quads with texture coordinates.
std::string BumpyGrid(int n) {
    // Each vertex line is followed at once by its texture coordinate, so one number serves both in
    // the faces. The height cycles through 0 to 0.4: vertex i = 1, j = 0 has 7 % 5 = 2 and so 0.2,
    // while i = 1, j = 1 has 20 % 5 = 0 and lies flat.
    std::string s = "g grid\n";
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            s += "v " + std::to_string(i) + " " + std::to_string(j) + " " +
                 std::to_string(((i * 7 + j * 13) % 5) * 0.1) + "\nvt " +
                 std::to_string(i / static_cast<double>(n)) + " " +
                 std::to_string(j / static_cast<double>(n)) + "\n";
    // One quad per cell, n * n in all, with its corners in the order a, b, c, d: right along the
    // lower row and back along the upper one, so all faces turn the same way.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // Indices count from 1 in the OBJ format, hence the + 1, and a row holds n + 1
            // vertices. With n = 12 the cell i = 0, j = 1 gets a = 14, b = 15, c = 28 and d = 27.
            const std::string a = std::to_string(j * (n + 1) + i + 1),
                              b = std::to_string(j * (n + 1) + i + 2),
                              c = std::to_string((j + 1) * (n + 1) + i + 2),
                              d = std::to_string((j + 1) * (n + 1) + i + 1);
            s += "f " + a + "/" + a + " " + b + "/" + b + " " + c + "/" + c + " " + d + "/" + d +
                 "\n";
        }
    return s;
}

// --- The file as the other reader sees it -----------------------------------

struct ReadShape {
    std::vector<std::string> groups;  // ids of the named groups around it, outermost first
    // -1 lies outside the range 0 to 1 the checks clamp to, so a shape that came without a
    // material cannot pass for one with the right values.
    float ambientIntensity = -1, shininess = -1, transparency = -1;
    std::array<float, 3> diffuse{}, specular{}, emissive{};
    std::vector<std::string> urls;
    bool repeatS = false, repeatT = false;
    float crease = -1;
    // These start as the opposite of what ExpectSameShape wants, so a flag that was never read
    // does not count as right.
    bool solid = true, ccw = false, normalPerVertex = false, colorPerVertex = false;
    // Per corner, face by face; empty for what the file does not give.
    std::vector<std::array<float, 3>> pos, normal, color;
    std::vector<std::array<float, 2>> st;
    size_t points = 0;       // entries of the coordinate list
    bool wellFormed = true;  // three indices and -1 per face, all in range
};

// A named group as found in the scene. The depth counts the group itself, so one at the top has
// depth 1 and an empty parent.
struct ReadGroup {
    std::string id;
    size_t depth;  // among the named groups
    std::string parent;
};

struct ReadFile {
    // vrml2 needs both the exact header line in the bytes and the reader's own word for it; parsed
    // stays false when the reader returns no scene.
    bool parsed = false, vrml2 = false;
    // What the reader complained of, but for texture pictures, which are
    // not there.
    std::vector<std::string> errors;
    std::vector<ReadShape> shapes;
    std::vector<ReadGroup> groups;
    std::vector<std::string> info;
    std::map<std::string, std::string> names;  // id to the model's name, from the info
    std::vector<double> box;                   // from the info
    // The model's name of a group read.
    std::string NameOf(const std::string& id) const {
        // An id missing from the map is its own name: the info lists just the groups whose id
        // differs from the name, as with "a_b" and "inner" in the rich model.
        auto it = names.find(id);
        return it == names.end() ? id : it->second;
    }
};

// Values of the list `values` per corner, through `index` (which mirrors
// the coordinate index); false when an index does not.
template <typename Value, typename Field>
bool PerCorner(const SoMFInt32& coordIndex, const SoMFInt32& index, const Field& values, int n,
               std::vector<Value>& out) {
    // The index must be written out in full, one entry per entry of the coordinate index. An empty
    // or shorter list fails here rather than falling back to the coordinates' own indices.
    if (index.getNum() != coordIndex.getNum()) return false;
    for (int i = 0; i < index.getNum(); ++i) {
        const int32_t k = index[i];
        // The -1 that ends a face must stand at the same places in both lists, or corner k of one
        // would be paired with another corner of the other.
        if ((k == -1) != (coordIndex[i] == -1)) return false;
        if (k == -1) continue;
        // This also refuses negative values other than -1. On a false return `out` may already
        // hold some corners; the caller then clears wellFormed, and ExpectSameShape stops before
        // it looks at them.
        if (k < 0 || k >= values.getNum()) return false;
        Value v{};
        for (int a = 0; a < n; ++a) v[static_cast<size_t>(a)] = values[k][a];
        out.push_back(v);
    }
    return true;
}

// Turns one search path into plain values, so that nothing in the result depends on the scene
// after it is freed. The path runs from the root to the shape, which gives the groups in order
// from the outermost in.
ReadShape ReadShapeNode(const SoPath* path) {
    ReadShape r;
    // A file of one node at the top is read as that node, named or not.
    for (int i = 0; i < path->getLength() - 1; ++i) {
        const SoNode* node = path->getNode(i);
        // Groups without a name, such as a root the reader puts around several top nodes, say
        // nothing about the model's tree and are passed over.
        if (node->isOfType(SoVRMLGroup::getClassTypeId()) && node->getName().getLength() > 0)
            r.groups.push_back(node->getName().getString());
    }
    // The cast holds because the search that made the path asked for shape nodes. Each field below
    // it may be empty, and then the defaults of ReadShape stay in place.
    auto* shape = static_cast<SoVRMLShape*>(path->getTail());
    if (auto* app = static_cast<SoVRMLAppearance*>(shape->appearance.getValue())) {
        if (auto* mat = static_cast<SoVRMLMaterial*>(app->material.getValue())) {
            r.ambientIntensity = mat->ambientIntensity.getValue();
            r.shininess = mat->shininess.getValue();
            r.transparency = mat->transparency.getValue();
            for (int a = 0; a < 3; ++a) {
                r.diffuse[a] = mat->diffuseColor.getValue()[a];
                r.specular[a] = mat->specularColor.getValue()[a];
                r.emissive[a] = mat->emissiveColor.getValue()[a];
            }
        }
        SoNode* texture = app->texture.getValue();
        // The texture field can hold other kinds of texture node, so the type is checked before
        // the cast.
        if (texture && texture->isOfType(SoVRMLImageTexture::getClassTypeId())) {
            auto* image = static_cast<SoVRMLImageTexture*>(texture);
            for (int i = 0; i < image->url.getNum(); ++i)
                r.urls.push_back(image->url[i].getString());
            r.repeatS = image->repeatS.getValue();
            r.repeatT = image->repeatT.getValue();
        }
    }
    SoNode* geometry = shape->geometry.getValue();
    // Without a face set there is nothing to compare, and wellFormed is cleared so that the shape
    // cannot pass as one with no corners.
    if (!geometry || !geometry->isOfType(SoVRMLIndexedFaceSet::getClassTypeId())) {
        r.wellFormed = false;
        return r;
    }
    auto* faces = static_cast<SoVRMLIndexedFaceSet*>(geometry);
    r.crease = faces->creaseAngle.getValue();
    r.solid = faces->solid.getValue();
    r.ccw = faces->ccw.getValue();
    r.normalPerVertex = faces->normalPerVertex.getValue();
    r.colorPerVertex = faces->colorPerVertex.getValue();
    const SoMFInt32& coordIndex = faces->coordIndex;
    // Triangles read as 0 1 2 -1, so the entries at 3, 7, 11 and so on must be -1 and no others
    // may be.
    for (int i = 0; i < coordIndex.getNum(); ++i)
        r.wellFormed = r.wellFormed && (coordIndex[i] == -1) == (i % 4 == 3);
    // The loop above lets a last face without its -1 through: seven entries have their one -1 at
    // place 3 as they should, but 7 % 4 is 3.
    r.wellFormed = r.wellFormed && coordIndex.getNum() % 4 == 0;
    if (auto* coord = static_cast<SoVRMLCoordinate*>(faces->coord.getValue())) {
        r.points = static_cast<size_t>(coord->point.getNum());
        // The coordinate index is compared with itself here, so what this call adds is the range
        // check and the positions. After an earlier failure the && skips the call and the list
        // stays empty.
        r.wellFormed = r.wellFormed && PerCorner(coordIndex, coordIndex, coord->point, 3, r.pos);
    }
    // No normal node leaves the list empty, which is how ExpectSameShape tells "not given" from
    // "given wrongly". Colours and texture coordinates below work the same way.
    if (auto* normal = static_cast<SoVRMLNormal*>(faces->normal.getValue()))
        r.wellFormed =
            r.wellFormed && PerCorner(coordIndex, faces->normalIndex, normal->vector, 3, r.normal);
    if (auto* color = static_cast<SoVRMLColor*>(faces->color.getValue()))
        r.wellFormed =
            r.wellFormed && PerCorner(coordIndex, faces->colorIndex, color->color, 3, r.color);
    if (auto* st = static_cast<SoVRMLTextureCoordinate*>(faces->texCoord.getValue()))
        r.wellFormed =
            r.wellFormed && PerCorner(coordIndex, faces->texCoordIndex, st->point, 2, r.st);
    return r;
}

// Where the error handler puts its messages. The handler is installed once and captures nothing,
// so the read in progress points this at its own list; it is null between reads, and messages are
// then dropped.
std::vector<std::string>* gReadErrors = nullptr;

// The reader's library is set up by the first read and given back when the
// tests end, so that what it holds does not show as a leak.
class CoinLibrary : public ::testing::Environment {
public:
    // A run whose chosen tests read no file never sets the library up, and then there is nothing
    // to finish.
    void TearDown() override {
        if (SoDB::isInitialized()) SoDB::finish();
    }
};
// The test framework takes ownership of the environment and calls its TearDown after the last
// test. The pointer exists just so that the registration runs while statics are initialised,
// before the tests start.
[[maybe_unused]] ::testing::Environment* const gCoinLibrary =
    ::testing::AddGlobalTestEnvironment(new CoinLibrary);

// Reads the file into memory, parses it with errors collected, then walks the scene three times:
// for shapes, for groups and for the info lines. On a failed parse the result still has its errors
// and the header check, with parsed false.
ReadFile ReadVrml(const std::string& path) {
    // A static initialiser runs once however many files are read, so the library is set up and the
    // handler installed a single time.
    static const bool initialised = [] {
        SoDB::init();
        SoReadError::setHandlerCallback(
            [](const SoError* error, void*) {
                const std::string text = error->getDebugString().getString();
                // The models name pictures that do not exist in the scratch folder, so this one
                // complaint is expected and would otherwise fail each textured case.
                if (gReadErrors && text.find("Could not read texture file") == std::string::npos)
                    gReadErrors->push_back(text);
            },
            nullptr);
        return true;
    }();
    (void)initialised;
    ReadFile file;
    gReadErrors = &file.errors;
    const std::string text = ScratchDir::Read(path);
    // rfind with start 0 can match at the very beginning alone, so this tests for a prefix. The
    // newline belongs to it: a header with anything after "utf8" does not count.
    file.vrml2 = text.rfind("#VRML V2.0 utf8\n", 0) == 0;
    SoInput in;
    // The text is declared before the input, so the buffer is still there for as long as the input
    // exists.
    in.setBuffer(text.data(), text.size());
    SoVRMLGroup* root = SoDB::readAllVRML(&in);
    // Must happen before the function returns, or the handler would later write into the list of a
    // result that is gone.
    gReadErrors = nullptr;
    if (!root) return file;
    // The root comes back with a reference count of zero. Applying an action refs and unrefs it,
    // which would delete the scene after the first search without this reference.
    root->ref();
    file.parsed = true;
    file.vrml2 = file.vrml2 && in.isFileVRML2();

    SoSearchAction shapes;
    shapes.setType(SoVRMLShape::getClassTypeId());
    // The search stops at the first match unless told otherwise, and then a file with seven shapes
    // would seem to have one.
    shapes.setInterest(SoSearchAction::ALL);
    shapes.apply(root);
    for (int i = 0; i < shapes.getPaths().getLength(); ++i)
        file.shapes.push_back(ReadShapeNode(shapes.getPaths()[i]));

    SoSearchAction groups;
    groups.setType(SoVRMLGroup::getClassTypeId());
    groups.setInterest(SoSearchAction::ALL);
    groups.apply(root);
    for (int i = 0; i < groups.getPaths().getLength(); ++i) {
        const SoPath* p = groups.getPaths()[i];
        if (p->getTail()->getName().getLength() == 0) continue;
        ReadGroup g{p->getTail()->getName().getString(), 0, ""};
        // Counts the named nodes on the path, the group itself included, and overwrites the parent
        // as it goes, so the nearest named one above remains. For "_2nd_part" inside "Body_001"
        // that gives depth 2 and parent "Body_001".
        for (int k = 0; k < p->getLength(); ++k) {
            const SbName name = p->getNode(k)->getName();
            if (name.getLength() == 0) continue;
            ++g.depth;
            if (k < p->getLength() - 1) g.parent = name.getString();
        }
        file.groups.push_back(g);
    }

    SoSearchAction worlds;
    worlds.setType(SoVRMLWorldInfo::getClassTypeId());
    worlds.setInterest(SoSearchAction::ALL);
    worlds.apply(root);
    for (int i = 0; i < worlds.getPaths().getLength(); ++i) {
        auto* info = static_cast<SoVRMLWorldInfo*>(worlds.getPaths()[i]->getTail());
        for (int k = 0; k < info->info.getNum(); ++k) {
            const std::string line = info->info[k].getString();
            file.info.push_back(line);
            // Format: prefix, id, blank, name. In "mevix-name Body_001 Body.001" the prefix takes
            // 11 characters and the next blank is at 19, so the id is the 8 characters between and
            // the name starts at 20. Ids hold no blank, so the first one ends the id and a name
            // may contain more.
            const std::string prefix = "mevix-name ";
            const size_t blank = line.find(' ', prefix.size());
            if (line.rfind(prefix, 0) == 0 && blank != std::string::npos)
                file.names[line.substr(prefix.size(), blank - prefix.size())] =
                    line.substr(blank + 1);
            if (line.rfind("mevix-bound-box ", 0) == 0) {
                // 16 is the length of "mevix-bound-box " with its blank. Reading goes on until no
                // number follows, so a box with too few or too many values shows up as a list of
                // the wrong length.
                std::istringstream numbers(line.substr(16));
                for (double v; numbers >> v;) file.box.push_back(v);
            }
        }
    }
    // Frees the scene. The result holds copies of strings and numbers, no pointers to nodes.
    root->unref();
    return file;
}

// --- The model as the file should give it ----------------------------------

bool KeepListed(void* user, uint32_t shape) {
    // The filter callback: `user` is the set that Save passed in, so it must point to a
    // std::set<uint32_t> that lives until the save is over.
    return static_cast<std::set<uint32_t>*>(user)->count(shape) != 0;
}

std::vector<uint32_t> LiveTriangles(const Model& m, uint32_t shape, uint32_t stamp) {
    // Ascending triangle order is part of the check: ExpectSameShape compares the file's faces
    // with this list one after another, so the writer has to keep that order too.
    std::vector<uint32_t> out;
    for (uint32_t t = 0; t < m.triangles.Count(); ++t)
        if (m.triangles[t].Shape() == shape && m.triangles[t].AliveAt(stamp)) out.push_back(t);
    return out;
}

// The shapes written: kept, with triangles at the stamp.
std::vector<uint32_t> WrittenShapes(const Model& m, uint32_t stamp,
                                    const std::set<uint32_t>* only) {
    // A null `only` means no selection. A shape whose triangles have all been removed by the stamp
    // is left out even when it is selected, and the list runs in shape order.
    std::vector<uint32_t> out;
    for (uint32_t s = 0; s < m.shapes.Count(); ++s)
        if ((!only || only->count(s)) && !LiveTriangles(m, s, stamp).empty()) out.push_back(s);
    return out;
}

// The shape read is the model's shape corner by corner: positions within a
// quantization step, normals within one of their steps, colours and texture
// coordinates exactly, each given exactly when the shape has it, and the
// material with each value in the format's range.
void ExpectSameShape(const Model& m, const EngineState& s, uint32_t shape, uint32_t stamp,
                     const ReadShape& r) {
    // Stops this function alone, not the calling test. The lists per corner may be cut short in a
    // malformed shape, so comparing them would say little.
    ASSERT_TRUE(r.wellFormed);
    EXPECT_FALSE(r.solid);
    EXPECT_TRUE(r.ccw);
    const Shape& sh = m.shapes[shape];
    EXPECT_EQ(r.crease, sh.creaseAngle);
    const Material& mat = m.materials[static_cast<uint32_t>(sh.material)];
    // The model may hold values outside 0 to 1: the rich model's specular red of 1.5 is expected
    // back as 1.
    auto unit = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(r.diffuse[a], unit(mat.diffuse[a]));
        EXPECT_EQ(r.specular[a], unit(mat.specular[a]));
        EXPECT_EQ(r.emissive[a], unit(mat.emissive[a]));
    }
    EXPECT_EQ(r.shininess, unit(mat.shininess));
    EXPECT_EQ(r.transparency, unit(mat.transparency));
    const char* texture = NameOf(m, mat.texture);
    if (texture && *texture) {
        // The name has to come back as the model stores it, with its backslash and quotes, so an
        // escape missing or doubled in the file shows here.
        EXPECT_EQ(r.urls, std::vector<std::string>{texture});
        EXPECT_TRUE(r.repeatS && r.repeatT);
    } else {
        EXPECT_TRUE(r.urls.empty());
    }

    const std::vector<uint32_t> live = LiveTriangles(m, shape, stamp);
    // Has to stop on a mismatch, since the loops below index r.pos with up to 3 * live.size() - 1.
    ASSERT_EQ(r.pos.size(), 3 * live.size());
    const Quantizer q = MakeQuantizer(s.boxMin, s.boxMax);
    const double step = q.scale / 32767;
    // Colours and texture coordinates count only if the model as a whole has them; normals have no
    // such condition here.
    const bool modelCol = m.attributeFlags & kAttrColors,
               modelTex = m.attributeFlags & kAttrTexCoords;
    bool nor = sh.flags & kShapeFileNormals;
    bool col = modelCol && ((sh.flags & kShapeColors) || (mat.flags & kMatHasColors));
    bool tex = modelTex && (mat.flags & kMatHasTexCoords);
    // Flags alone do not decide. A value other than zero at any live corner also means the
    // attribute must be in the file, so data is not lost when a flag is unset. A shape with
    // neither, like "TRUE" in the rich model, must come without the attribute.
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
    // Either one value for each corner or none at all. These checks do not stop the function, so
    // the loops below look at the sizes again before they index.
    EXPECT_EQ(r.normal.size(), nor ? r.pos.size() : 0u);
    EXPECT_EQ(r.color.size(), col ? r.pos.size() : 0u);
    EXPECT_EQ(r.st.size(), tex ? r.pos.size() : 0u);
    // Reads as "if there are normals, they are per vertex"; a shape without them may have the flag
    // either way.
    EXPECT_TRUE(r.normalPerVertex || !nor);
    EXPECT_TRUE(r.colorPerVertex || !col);
    for (size_t i = 0; i < live.size(); ++i) {
        const Triangle& tri = m.triangles[live[i]];
        for (int c = 0; c < 3; ++c) {
            // Corners lie three to a triangle: triangle 1, corner 2 is entry 5.
            const size_t k = 3 * i + static_cast<size_t>(c);
            SCOPED_TRACE("triangle " + std::to_string(i) + " corner " + std::to_string(c));
            for (int a = 0; a < 3; ++a) {
                EXPECT_NEAR(r.pos[k][a], Dequantize(q, a, tri.pos[3 * c + a]), step);
            }
            if (nor && r.normal.size() == r.pos.size()) {
                for (int a = 0; a < 3; ++a) {
                    // The tolerance is half a step, so the nearest quantized value is still the
                    // model's own. A stored 23170 should read as about 0.7071.
                    EXPECT_NEAR(r.normal[k][a], tri.normal[3 * c + a] / 32767.0, 0.5 / 32767);
                }
            }
            if (col && r.color.size() == r.pos.size()) {
                uint8_t rgb[3];
                ColorOf(m, live[i], c, rgb);
                for (int a = 0; a < 3; ++a) {
                    // The file has fractions, the model bytes. Rounding gets the byte back as long
                    // as the fraction is off by less than half of 1/255: 40 written as 0.157 gives
                    // 40.035 and so 40.
                    EXPECT_EQ(std::lround(r.color[k][a] * 255), rgb[a]);
                }
            }
            if (tex && r.st.size() == r.pos.size()) {
                float st[2];
                TexCoordsOf(m, live[i], c, st);
                // Compared with no tolerance, so the writer must print enough digits for a float
                // to survive the trip through text.
                EXPECT_EQ(r.st[k][0], st[0]);
                EXPECT_EQ(r.st[k][1], st[1]);
            }
        }
    }
}

// Every shape written comes back once: a shape in a named group by that
// group's name (through the info's renames), the shapes without group, in
// their order, at the top and in no named group.
void ExpectSameShapes(const Model& m, const EngineState& s, uint32_t stamp,
                      const std::set<uint32_t>* only, const ReadFile& file) {
    ASSERT_TRUE(file.parsed);
    EXPECT_TRUE(file.vrml2);
    EXPECT_EQ(file.errors, std::vector<std::string>{});
    const std::vector<uint32_t> written = WrittenShapes(m, stamp, only);
    // Equal counts, together with the check below that no shape is matched twice, prove that each
    // written shape has exactly one counterpart.
    ASSERT_EQ(file.shapes.size(), written.size());
    std::vector<uint32_t> loose;
    for (uint32_t shape : written)
        if (m.shapes[shape].group < 0) loose.push_back(shape);
    // Shapes without a group carry no name in the file, so their order is all there is to match
    // them by: the first one read is taken for the first in `loose`.
    size_t nextLoose = 0;
    std::set<uint32_t> seen;
    for (const ReadShape& r : file.shapes) {
        uint32_t shape;
        if (r.groups.empty()) {
            ASSERT_LT(nextLoose, loose.size());
            shape = loose[nextLoose++];
        } else {
            // The innermost named group stands for the shape. The lookup takes the first model
            // group of that name, so a test model must not use a name for two groups.
            const std::string name = file.NameOf(r.groups.back());
            uint32_t g = 0;
            while (g < m.groups.Count() && NameOf(m, m.groups[g].name) != name) ++g;
            ASSERT_LT(g, m.groups.Count()) << name;
            // A group that only holds others has a negative shape index. Finding a shape directly
            // in such a group means it was written in the wrong place.
            ASSERT_GE(m.groups[g].shape, 0) << name;
            shape = static_cast<uint32_t>(m.groups[g].shape);
        }
        SCOPED_TRACE("shape " + std::to_string(shape));
        EXPECT_TRUE(seen.insert(shape).second);
        ExpectSameShape(m, s, shape, stamp, r);
    }
}

// Loads a model into the fixture's `model`, then saves it at a chosen stamp. A load replaces what
// the previous case worked on, so cases in a loop do not build on each other.
class VrmlWriterTest : public WavefrontTest {
protected:
    bool ReadRich() {
        // The rename has to follow the load, which fills the groups. The count of seven guards the
        // fixed shape indices the tests use in their selections.
        if (!Read(dir.Write("rich.mevix", kRichModel))) return false;
        for (uint32_t g = 0; g < model.groups.Count(); ++g)
            if (std::strcmp(mevix::NameOf(model, model.groups[g].name), "hull") == 0)
                model.groups[g].name = StoreString(model, kQuotedName, std::strlen(kQuotedName));
        return model.shapes.Count() == 7;
    }
    // The stamps of 50 % removed and of the end of a run to 90 %, on a grid.
    bool ReadReducedGrid(uint32_t* half) {
        if (!ReadObj(BumpyGrid(12))) return false;
        // A half stamp of zero would mean the level was never noted. It must also lie before the
        // current stamp, or the case would save the final level and not one the run went past.
        return ReduceNoting(model, 0.9f, half) && *half != 0 && *half < model.currentStamp;
    }
    bool Save(const std::string& path, uint32_t stamp, std::set<uint32_t>* only = nullptr) {
        // The set is handed on as the filter's user pointer, to be cast back in KeepListed, which
        // is why it is not const here. A null `only` gives an empty filter that keeps all shapes.
        const ShapeFilter filter =
            only ? ShapeFilter{KeepListed, only} : ShapeFilter{nullptr, nullptr};
        return SaveModelFile(ctx, model, gEngineState, path.c_str(), stamp, filter);
    }
};

// The distinct quantized positions of a shape's live triangles.
size_t DistinctPositions(const Model& m, uint32_t shape, uint32_t stamp) {
    // Compares the stored integers, so no tolerance is involved. Two triangles with a common edge
    // have six corners but four positions, and four is what a welded coordinate list should hold.
    std::set<std::array<int16_t, 3>> seen;
    for (uint32_t t : LiveTriangles(m, shape, stamp))
        for (int c = 0; c < 3; ++c) {
            const int16_t* p = m.triangles[t].pos + 3 * c;
            seen.insert({p[0], p[1], p[2]});
        }
    return seen.size();
}

TEST_F(VrmlWriterTest, EveryShapeComesBackCornerByCorner) {
    struct Case {
        const char* name;
        bool grid;  // the reduced grid, else the rich model
        bool atHalf;
        std::set<uint32_t> only;  // empty: every shape
    };
    // Shape 6 is "loose one", which has no group. The two grid cases save one kind of run at
    // different stamps: the first goes back to a level whose triangles have partly been removed
    // since, the second takes the end.
    const Case cases[] = {
        {"the whole model", false, false, {}},
        {"some shapes, one of them without group", false, false, {0, 2, 6}},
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
            ASSERT_TRUE(ReadRich());
        }
        // A copy, since the table is const and Save needs a pointer it can pass as user data.
        std::set<uint32_t> only = c.only;
        // The cases share one path, so from the second on the save also has to replace an existing
        // file.
        const std::string out = dir.Path("out.wrl");
        ASSERT_TRUE(CheckSaveTarget(out.c_str(), nullptr));
        // An empty set stands for "every shape" in the table, but passed to the filter it would
        // keep none, so it becomes null.
        ASSERT_TRUE(Save(out, stamp, only.empty() ? nullptr : &only));
        const ReadFile file = ReadVrml(out);
        ExpectSameShapes(model, gEngineState, stamp, only.empty() ? nullptr : &only, file);
        // The box of the whole model, whatever the level or selection spans.
        const std::vector<double> box = {gEngineState.boxMin[0], gEngineState.boxMin[1],
                                         gEngineState.boxMin[2], gEngineState.boxMax[0],
                                         gEngineState.boxMax[1], gEngineState.boxMax[2]};
        EXPECT_EQ(file.box, box);
        // Corners are welded: one coordinate per position of the shape.
        if (c.grid) {
            ASSERT_EQ(file.shapes.size(), 1u);
            EXPECT_EQ(file.shapes[0].points, DistinctPositions(model, 0, stamp));
        }
    }
}

TEST_F(VrmlWriterTest, GroupsNestAsInTheModelAndRenamesAreListed) {
    // The literal is split because a hex escape takes in as many hex digits as follow: "\xA4"
    // directly before "der" would swallow the "d" and "e".
    const std::string umlaut =
        "R\xC3\xA4"
        "der";
    struct Case {
        const char* name;
        std::set<uint32_t> only;
        std::vector<ReadGroup> groups;  // ids, depths and parents in file order
        std::vector<std::string> info;
    };
    // Each character or byte that does not fit becomes "_", so the two bytes of the umlaut give
    // "R__der". A leading digit or a reserved word gets "_" in front. "a.b" would become "a_b",
    // which is taken, and so ends as "a_b_2"; in the second case the group "a_b" is not written
    // and the plain id is free. Names equal to their id have no info line.
    const Case cases[] = {
        {"every shape",
         {},
         {{"Body_001", 1, ""},
          {"_2nd_part", 2, "Body_001"},
          {"_TRUE", 2, "Body_001"},
          {"a_b", 2, "Body_001"},
          {"say__hi___o/", 1, ""},
          {"inner", 1, ""},
          {"a_b_2", 2, "inner"},
          {"R__der", 2, "inner"}},
         {"mevix-bound-box -2 -2 -2 2 2 2", "mevix-name Body_001 Body.001",
          "mevix-name _2nd_part 2nd-part", "mevix-name _TRUE TRUE",
          std::string("mevix-name say__hi___o/ ") + kQuotedName, "mevix-name a_b_2 a.b",
          "mevix-name R__der " + umlaut}},
        // The groups of the shapes left out go; inner groups stay, and no
        // id is made for a group not written.
        {"some shapes",
         {1, 4, 6},
         {{"Body_001", 1, ""}, {"_TRUE", 2, "Body_001"}, {"inner", 1, ""}, {"a_b", 2, "inner"}},
         {"mevix-bound-box -2 -2 -2 2 2 2", "mevix-name Body_001 Body.001", "mevix-name _TRUE TRUE",
          "mevix-name a_b a.b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ReadRich());
        std::set<uint32_t> only = c.only;
        const std::string out = dir.Path("groups.wrl");
        ASSERT_TRUE(Save(out, kStampLoaded, only.empty() ? nullptr : &only));
        const ReadFile file = ReadVrml(out);
        ASSERT_TRUE(file.parsed);
        // Must stop on a mismatch, because the loop below indexes both lists together.
        ASSERT_EQ(file.groups.size(), c.groups.size());
        for (size_t i = 0; i < c.groups.size(); ++i) {
            EXPECT_EQ(file.groups[i].id, c.groups[i].id) << i;
            EXPECT_EQ(file.groups[i].depth, c.groups[i].depth) << c.groups[i].id;
            EXPECT_EQ(file.groups[i].parent, c.groups[i].parent) << c.groups[i].id;
        }
        // The order counts as well: the box first, then the renames in the order of the groups.
        EXPECT_EQ(file.info, c.info);
        // Each shape sits alone in the group that stands for it; the one
        // without group is at the top.
        const std::vector<uint32_t> written =
            WrittenShapes(model, kStampLoaded, only.empty() ? nullptr : &only);
        ASSERT_EQ(file.shapes.size(), written.size());
        std::set<std::string> holders;
        for (const ReadShape& r : file.shapes) {
            if (r.groups.empty()) continue;
            // The insert fails when two shapes name the same innermost group, which would mean one
            // group stands for both.
            EXPECT_TRUE(holders.insert(r.groups.back()).second) << r.groups.back();
            const std::string name = file.NameOf(r.groups.back());
            int32_t g = 0;
            while (static_cast<uint32_t>(g) < model.groups.Count() &&
                   mevix::NameOf(model, model.groups[static_cast<uint32_t>(g)].name) != name)
                ++g;
            ASSERT_LT(static_cast<uint32_t>(g), model.groups.Count()) << name;
            // The path of named groups is the group's chain of ancestors.
            std::vector<std::string> chain;
            // Climbs from the group to the top, where the parent is negative, and puts each name
            // in front, so the chain ends up outermost first like r.groups. For "a.b" it becomes
            // "inner", "a.b".
            for (; g >= 0; g = model.groups[static_cast<uint32_t>(g)].parent)
                chain.insert(chain.begin(),
                             mevix::NameOf(model, model.groups[static_cast<uint32_t>(g)].name));
            std::vector<std::string> path;
            for (const std::string& id : r.groups) path.push_back(file.NameOf(id));
            EXPECT_EQ(path, chain);
        }
        // Shapes in a group each added one holder, so the difference is the number outside any
        // group: 7 - 6 with every shape, 3 - 2 with the selection.
        EXPECT_EQ(file.shapes.size() - holders.size(), 1u) << "the shape without group";
        EXPECT_TRUE(file.shapes.back().groups.empty());
    }
}

TEST_F(VrmlWriterTest, TheAmbientColourIsTheDiffuseColourTimesTheBestFactor) {
    ASSERT_TRUE(ReadRich());
    struct Case {
        const char* group;  // the model's name
        float intensity;
    };
    // The factor is the sum of ambient times diffuse over the sum of diffuse squared, kept within
    // 0 to 1. For the last case that is 0.3 * 0.6 / (0.36 + 0.36) = 0.18 / 0.72 = 0.25; for "a_b"
    // it would be 2 and ends at 1.
    const Case cases[] = {
        {"2nd-part", 0.2f},    // ambient 0.1 of diffuse 0.5
        {"TRUE", 0.0f},        // no diffuse colour to scale
        {"a_b", 1.0f},         // twice the diffuse colour, as far as it goes
        {kQuotedName, 0.25f},  // (0.3, 0, 0) from (0.6, 0.6, 0): least squares
    };
    const std::string out = dir.Path("materials.wrl");
    ASSERT_TRUE(Save(out, kStampLoaded));
    const ReadFile file = ReadVrml(out);
    ASSERT_TRUE(file.parsed);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        // The empty test comes first because back() must not be called on the list of a shape
        // without group.
        auto it = std::find_if(file.shapes.begin(), file.shapes.end(), [&](const ReadShape& r) {
            return !r.groups.empty() && file.NameOf(r.groups.back()) == c.group;
        });
        ASSERT_NE(it, file.shapes.end());
        EXPECT_NEAR(it->ambientIntensity, c.intensity, 1e-6);
    }
}

TEST_F(VrmlWriterTest, AFailedSaveLeavesNothingAndKeepsTheFileItWouldReplace) {
    ASSERT_TRUE(ReadRich());
    // A folder in the target's place: the save cannot replace it, and it must still be there, and
    // empty, afterwards.
    std::filesystem::create_directory(dir.Path("taken.wrl"));
    const std::string old = dir.Write("old.wrl", "#VRML V2.0 utf8\n# the old model\n");
    struct Case {
        std::string path;
        std::string reason;
        rlim_t limit;  // 0: none
    };
    // Three points of failure: a folder that does not exist, a target that is itself a folder, and
    // a write that breaks off partway. The last needs the rich model's file to be longer than 512
    // bytes.
    const Case cases[] = {
        {dir.Path("no/such/folder/m.wrl"), "No such file or directory", 0},
        {dir.Path("taken.wrl"), "Is a directory", 0},
        {old, "File too large", 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        bool saved;
        {
            // Lives just for the save. The closing brace ends the limit before the message is
            // composed and the folder inspected; a case with limit 0 never creates one.
            std::optional<FileSizeLimit> limit;
            if (c.limit) limit.emplace(c.limit);
            saved = Save(c.path, kStampLoaded);
        }
        EXPECT_FALSE(saved);
        char text[1024];
        // The reason comes from the engine state the failed save left behind, so it is composed
        // before the next case saves again.
        ComposeExportError(gEngineState, c.path.c_str(), text, sizeof text);
        EXPECT_EQ(std::string(text), "Cannot export " + c.path + ": " + c.reason + ".");
    }
    // A temporary file left by any of the three saves would show up as an extra name, as would a
    // folder "no" made for the first path. The listing does not go into subfolders, so "taken.wrl"
    // is looked into separately below.
    std::set<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.dir()))
        left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"old.wrl", "rich.mevix", "taken.wrl"}));
    // The name alone would not show a file that was cut short or partly overwritten, so the old
    // contents are compared too.
    EXPECT_EQ(ScratchDir::Read(old), "#VRML V2.0 utf8\n# the old model\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path("taken.wrl")));
}

}  // namespace
}  // namespace mevix::test
