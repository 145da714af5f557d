// The model of a Wavefront file from its group tree: one group per node in
// depth-first order, one shape with its own material per leaf, and the
// triangles of every block built into the shape of the leaf that owns it.
//
// Each block's triangles are built exactly once, into its owner's shape, so
// that no face is lost or doubled whatever the group statements were; a
// shape's triangle counts are those of the triangles it received.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "engine/io/wavefront/wavefront.h"
#include "engine/memory/messages.h"

namespace mevix {

namespace {

constexpr int32_t kNone = -1;

// The material a shape gets when its group names no library material.
Material WavefrontDefaultMaterial() {
    Material mat = NewMaterial();
    mat.ambient[0] = 0.0370369367f;
    mat.ambient[1] = 0.0231480859f;
    mat.ambient[2] = 0.0f;
    mat.diffuse[0] = 0.625f;
    mat.diffuse[1] = 0.390625f;
    mat.diffuse[2] = 0.0f;
    mat.specular[0] = mat.specular[1] = mat.specular[2] = 0.625f;
    mat.shininess = 0.882812977f;
    mat.transparency = 0.0f;
    return mat;
}

// A normal component of the file, times 32767 to the nearest integer.
int16_t NormalValue(float v) {
    double x = std::round(static_cast<double>(v) * 32767.0);
    return static_cast<int16_t>(std::clamp(x, -32768.0, 32767.0));
}

class ModelBuilder {
public:
    ModelBuilder(WavefrontContext& ctx, Model& m) : ctx_(ctx), m_(m) {
        double lo[3] = {gEngineState.boxMin[0], gEngineState.boxMin[1], gEngineState.boxMin[2]};
        double hi[3] = {gEngineState.boxMax[0], gEngineState.boxMax[1], gEngineState.boxMax[2]};
        q_ = MakeQuantizer(lo, hi);
    }

    bool Build();

private:
    bool AddGroup(const ObjGroupNode& node);
    bool AddShape(int32_t nodeIndex, const ObjGroupNode& node, uint32_t shape);
    bool AddTriangle(const ObjFaceTriangle& ft, uint32_t shape);

    WavefrontContext& ctx_;
    Model& m_;
    Quantizer q_;
};

// Step 17: one group per hierarchy entry.
bool ModelBuilder::AddGroup(const ObjGroupNode& node) {
    Group g = NewGroup();
    g.depth = static_cast<uint32_t>(node.depth);
    g.parent =
        node.parent == kNone ? kNone : ctx_.objNodes[static_cast<uint32_t>(node.parent)].position;
    g.descendantCount = node.subtreeSize - 1;
    g.firstDescendant = node.position + 1;
    g.shape = node.shape;
    // "Figure.3" was "Figure 3" in the file.
    if (char* name = const_cast<char*>(NameOf(m_, node.name))) {
        if (std::strncmp(name, "Figure.", 7) == 0) name[6] = ' ';
    }
    g.name = node.name;
    uint32_t index = m_.groups.Count();
    return AppendGroup(m_, g) && m_.groupTable.PushBack(GroupTableEntry{index, node.name});
}

// Steps 18 and 19: the shape of a leaf, its material and its triangles.
bool ModelBuilder::AddShape(int32_t nodeIndex, const ObjGroupNode& node, uint32_t shape) {
    Shape s = NewShape();
    s.creaseAngle = kAutoSmoothAngle;
    s.group = node.position;
    s.material = static_cast<int32_t>(shape);
    s.start = s.firstTriangle = static_cast<int32_t>(m_.triangles.Count());

    Material mat = WavefrontDefaultMaterial();
    if (node.flags & kNodeTexCoords) mat.flags |= kMatHasTexCoords;
    if (node.flags & kNodeNormals) mat.flags |= kMatWavefrontNormals;
    if (node.libraryMaterial != kNone &&
        static_cast<uint32_t>(node.libraryMaterial) < ctx_.objLibrary.Count()) {
        const ObjLibraryMaterial& lib =
            ctx_.objLibrary[static_cast<uint32_t>(node.libraryMaterial)];
        std::memcpy(mat.ambient, lib.ambient, sizeof mat.ambient);
        std::memcpy(mat.diffuse, lib.diffuse, sizeof mat.diffuse);
        mat.transparency = 1.0f - lib.dissolve;
        if (lib.texture) mat.texture = lib.texture;
        mat.libraryName = lib.name;
    }
    if (!AppendMaterial(m_, mat)) return false;

    for (int32_t i = 0; i < node.blockCount; ++i) {
        uint32_t b =
            ctx_.indexLists[static_cast<uint32_t>(node.blockListStart + i)] & ~kBlockEntryRemoved;
        const ObjBlock& block = ctx_.objBlocks[b];
        if (block.owner != nodeIndex) continue;
        for (uint32_t t = 0; t < block.triangleCount; ++t)
            if (!AddTriangle(ctx_.objFaceTriangles[block.firstTriangle + t], shape)) return false;
    }
    int32_t count = static_cast<int32_t>(m_.triangles.Count()) - s.start;
    s.trianglesAtLoad = s.trianglesAlive = count;
    return AppendShape(m_, s);
}

bool ModelBuilder::AddTriangle(const ObjFaceTriangle& ft, uint32_t shape) {
    Triangle t{};
    t.birth = kStampLoaded;
    t.death = kStampNever;
    t.flags = ft.smoothingGroup << kTriSmoothShift;
    t.SetShape(shape);
    t.point[0] = t.point[1] = t.point[2] = -1;
    float st[6] = {};
    const uint32_t nPos = ctx_.objPositions.Count();
    const uint32_t nNor = ctx_.objNormals.Count();
    const uint32_t nTex = ctx_.objTexCoords.Count();
    for (int c = 0; c < 3; ++c) {
        const ObjFaceVertex& v = ctx_.objFaceVertices[ft.vertex[c]];
        // The main pass resolved every index against the elements read.
        assert(v.position >= 1 && static_cast<uint32_t>(v.position) <= nPos);
        if (v.position < 1 || static_cast<uint32_t>(v.position) > nPos) return true;
        const ObjVec3& p = ctx_.objPositions[static_cast<uint32_t>(v.position - 1)];
        t.pos[3 * c + 0] = Quantize(q_, 0, p.x);
        t.pos[3 * c + 1] = Quantize(q_, 1, p.y);
        t.pos[3 * c + 2] = Quantize(q_, 2, p.z);
        if (v.normal >= 1 && static_cast<uint32_t>(v.normal) <= nNor) {
            const ObjVec3& n = ctx_.objNormals[static_cast<uint32_t>(v.normal - 1)];
            t.normal[3 * c + 0] = NormalValue(n.x);
            t.normal[3 * c + 1] = NormalValue(n.y);
            t.normal[3 * c + 2] = NormalValue(n.z);
        }
        if (v.texture >= 1 && static_cast<uint32_t>(v.texture) <= nTex) {
            const ObjTexCoord& tc = ctx_.objTexCoords[static_cast<uint32_t>(v.texture - 1)];
            st[2 * c] = tc.s;
            st[2 * c + 1] = tc.t;
        }
    }
    if (!AppendTriangle(m_, t)) return false;
    // Only texture coordinates: the reader never produces colours.
    return m_.attributeSize == 0 || AppendTriangleAttributes(m_, st);
}

bool ModelBuilder::Build() {
    for (const ObjNodeKey& h : ctx_.objHierarchy)
        if (!AddGroup(ctx_.objNodes[static_cast<uint32_t>(h.node)])) return false;
    uint32_t shape = 0;
    for (const ObjNodeKey& h : ctx_.objHierarchy) {
        const ObjGroupNode& node = ctx_.objNodes[static_cast<uint32_t>(h.node)];
        if (node.shape == kNone) continue;
        assert(static_cast<uint32_t>(node.shape) == shape);
        if (!AddShape(h.node, node, shape++)) return false;
    }
    SortGroupTable(m_);
    return true;
}

}  // namespace

bool BuildWavefrontModel(WavefrontContext& ctx, Model& m) {
    return ModelBuilder(ctx, m).Build();
}

}  // namespace mevix
