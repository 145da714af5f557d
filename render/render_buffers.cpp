// The records and interleaved vertices the model is drawn from: one record
// per shape, three vertices per live triangle, non-indexed, so that a shape
// is one contiguous range drawn by one call.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "engine/memory/messages.h"
#include "render/render_state.h"

namespace mevix {

// All six mappings are proper rotations: the cyclic swaps keep handedness, and modes 3 to 5 turn
// exactly two signs, so winding survives and lengths stay the same. That is why ValuesOf can send
// positions and normals through the same call. In mode 4, (1, 2, 3) becomes (2, -3, -1). The input
// is copied before the output is written, so both may be the same array; an unknown mode leaves
// the axes as they are.
void ApplyAxes(uint32_t mode, const double in[3], double out[3]) {
    const double x = in[0], y = in[1], z = in[2];
    switch (mode) {
        case 1:
            out[0] = y, out[1] = z, out[2] = x;
            break;
        case 2:
            out[0] = z, out[1] = x, out[2] = y;
            break;
        case 3:
            out[0] = -x, out[1] = -y, out[2] = z;
            break;
        case 4:
            out[0] = y, out[1] = -z, out[2] = -x;
            break;
        case 5:
            out[0] = z, out[1] = -x, out[2] = -y;
            break;
        default:
            out[0] = x, out[1] = y, out[2] = z;
            break;
    }
}

namespace {

// The material's texture name when it has one that is not empty.
const char* TextureName(const Model& m, const Shape& s) {
    // The sign is tested first, since a negative index cast to unsigned would be a huge one. A
    // shape without a valid material counts as untextured.
    if (s.material < 0 || static_cast<uint32_t>(s.material) >= m.materials.Count()) return nullptr;
    const char* name = NameOf(m, m.materials[static_cast<uint32_t>(s.material)].texture);
    return name && *name ? name : nullptr;
}

}  // namespace

// The layout is a two-bit index: 1 for colours, 2 for a texture, so a shape with both gets 3,
// kLayoutTCNV. DrawShapeArrays works out the same index from the finished record; the two must
// agree, or a shape is drawn from the wrong array.
VertexLayout LayoutOf(const Model& m, const Shape& s) {
    const bool colours = (s.flags & kShapeColors) != 0;
    const bool textured = TextureName(m, s) != nullptr;
    return static_cast<VertexLayout>((colours ? 1u : 0u) | (textured ? 2u : 0u));
}

// Counts live triangles by layout, then reserves room before anything is appended. The chain at
// the end stops at the first reservation that fails, and those already made are not undone here.
bool ReserveRenderArrays(const Model& m, RenderState& r) {
    uint64_t triangles[4] = {};
    for (uint32_t k = 0; k < m.shapes.Count(); ++k) {
        const Shape& s = m.shapes[k];
        triangles[LayoutOf(m, s)] += static_cast<uint64_t>(std::max(s.trianglesAlive, 0));
    }
    // A count of 0 reserves nothing. An array in use is reserved for every
    // live triangle, not only its own layout's: joining shapes may move
    // triangles between layouts, and address space costs nothing until used.
    const uint64_t all = triangles[0] + triangles[1] + triangles[2] + triangles[3];
    auto reserve = [](auto& array, uint32_t n) { return n == 0 || array.Reserve(n); };
    auto reserveLayout = [&](auto& array, VertexLayout layout) {
        if (triangles[layout] == 0) return true;
        // The tag's limit, below which the reservation must stay.
        const uint64_t limit = std::decay_t<decltype(array)>::kMaxCount;
        // Three vertices per triangle. With 100 plain and 20 textured triangles, nv and tnv are
        // each reserved for 360 vertices, while cnv and tcnv get nothing. The minimum is taken in
        // 64 bits, before the cast can cut the number off.
        return reserve(array, static_cast<uint32_t>(std::min(3 * all, limit)));
    };
    const uint32_t n = m.shapes.Count();
    return reserveLayout(r.nv, kLayoutNV) && reserveLayout(r.cnv, kLayoutCNV) &&
           reserveLayout(r.tnv, kLayoutTNV) && reserveLayout(r.tcnv, kLayoutTCNV) &&
           reserve(r.urls, uint32_t(std::min<uint64_t>(256ull * n, 0x7FFFFFFFu))) &&
           reserve(r.imageNames, n) && reserve(r.shapes, n) && reserve(r.textureIds, n);
}

// Leaves the shape records alone: drawing still needs their vertex ranges after
// UploadVertexBuffers has moved the vertices into buffer objects.
void DecommitVertexArrays(RenderState& r) {
    r.nv.Decommit();
    r.cnv.Decommit();
    r.tnv.Decommit();
    r.tcnv.Decommit();
}

// Drops records and vertices together, because the ranges in the records mean nothing without the
// arrays they were counted in.
void ReleaseRenderArrays(RenderState& r) {
    r.shapes.Decommit();
    DecommitVertexArrays(r);
}

namespace {

// One corner with the values of all four layouts; AppendTo copies those its vertex type has.
struct CornerValues {
    float position[3];
    float normal[3];
    uint8_t colour[4];
    float st[2];
};

// Turns the stored integers of one corner into floats in the drawn axes. The result starts zeroed,
// so a model without colours leaves the colour at 0.
CornerValues ValuesOf(const Model& m, uint32_t axes, uint32_t triangle, int corner) {
    const Triangle& t = m.triangles[triangle];
    CornerValues v{};
    double in[3], out[3];
    for (int a = 0; a < 3; ++a) in[a] = CornerCoord(t.pos[3 * corner + a]);
    ApplyAxes(axes, in, out);
    for (int a = 0; a < 3; ++a) v.position[a] = static_cast<float>(out[a] * 100.0);
    // Normals are stored as integers scaled by 32767, so 32767 becomes 1.0 and -32767 becomes
    // -1.0. The axes change comes after the division and does not alter their length.
    for (int a = 0; a < 3; ++a) in[a] = t.normal[3 * corner + a] / 32767.0;
    ApplyAxes(axes, in, out);
    for (int a = 0; a < 3; ++a) v.normal[a] = static_cast<float>(out[a]);
    if (m.attributeFlags & kAttrColors) {
        ColorOf(m, triangle, corner, v.colour);
        // Set after ColorOf so that this alpha is the one that stays. GL reads it as 128 / 255,
        // about 0.5.
        v.colour[3] = 128;
    }
    TexCoordsOf(m, triangle, corner, v.st);
    return v;
}

// The requires tests drop the copy of a member the vertex type lacks at compile time, so one body
// serves all four arrays. A failed append returns false, which travels through Append to end
// BuildRenderShapes.
template <typename Array>
bool AppendTo(Array& array, const CornerValues& c) {
    auto* v = array.Append();
    if (!v) return false;
    std::memcpy(v->position, c.position, sizeof c.position);
    std::memcpy(v->normal, c.normal, sizeof c.normal);
    if constexpr (requires { v->colour; }) std::memcpy(v->colour, c.colour, sizeof c.colour);
    if constexpr (requires { v->st; }) std::memcpy(v->st, c.st, sizeof c.st);
    return true;
}

// Counts vertices, not triangles. BuildRenderShapes reads it before and after a shape's corners to
// get the shape's range.
uint32_t CountOf(const RenderState& r, VertexLayout layout) {
    switch (layout) {
        case kLayoutCNV:
            return r.cnv.Count();
        case kLayoutTNV:
            return r.tnv.Count();
        case kLayoutTCNV:
            return r.tcnv.Count();
        default:
            return r.nv.Count();
    }
}

bool Append(RenderState& r, VertexLayout layout, const CornerValues& c) {
    switch (layout) {
        case kLayoutCNV:
            return AppendTo(r.cnv, c);
        case kLayoutTNV:
            return AppendTo(r.tnv, c);
        case kLayoutTCNV:
            return AppendTo(r.tcnv, c);
        default:
            return AppendTo(r.nv, c);
    }
}

}  // namespace

// Pushes a record even for a shape that is empty or joined away, so record k belongs to shape k,
// which RefreshShapeVisibility relies on. It appends to what the arrays hold, so they must be
// released first, as BuildRenderBuffers does. A model without triangles gets no records and still
// succeeds; a failed append stops at once and keeps the records made so far.
bool BuildRenderShapes(const Model& m, RenderState& r) {
    if (m.triangles.Count() == 0) return true;
    for (uint32_t k = 0; k < m.shapes.Count(); ++k) {
        const Shape& s = m.shapes[k];
        RenderShape rs{};
        rs.shape = static_cast<int32_t>(k);
        if (s.flags & kShapeJoinedAway) rs.flags |= kRenderJoinedAway;
        if (s.flags & kShapeColors) rs.flags |= kRenderVertexColours;
        if (s.flags & kShapeVisible) rs.flags |= kRenderVisible;
        if (s.material >= 0 && static_cast<uint32_t>(s.material) < m.materials.Count()) {
            const Material& mat = m.materials[static_cast<uint32_t>(s.material)];
            rs.ambientWeight = mat.ambientWeight;
            rs.shininess = mat.shininess;
            rs.transparency = mat.transparency;
            std::memcpy(rs.ambient, mat.ambient, sizeof rs.ambient);
            std::memcpy(rs.diffuse, mat.diffuse, sizeof rs.diffuse);
            std::memcpy(rs.specular, mat.specular, sizeof rs.specular);
            std::memcpy(rs.emissive, mat.emissive, sizeof rs.emissive);
            if (const char* name = TextureName(m, s)) {
                rs.textureName = name;
                // Not zero here, as TextureName turns away empty names. MaterialOf and
                // DrawShapeArrays take a non-zero length as the sign of a textured shape.
                rs.textureNameLength = static_cast<int32_t>(std::strlen(name));
                if (mat.flags & kMatRepeatS) rs.flags |= kRenderRepeatS;
                if (mat.flags & kMatRepeatT) rs.flags |= kRenderRepeatT;
                if (mat.flags & kMatOwnPicture) rs.flags |= kRenderOwnPicture;
                // Names as stored, case sensitive: a folder in front hides
                // the prefix.
                if (std::strncmp(name, "e_", 2) == 0) rs.flags |= kRenderClampedTexture;
                if (std::strncmp(name, "s_", 2) == 0) rs.flags |= kRenderHiddenByName;
            } else {
                rs.flags |= kRenderRepeatS | kRenderRepeatT;
            }
        } else {
            rs.flags |= kRenderRepeatS | kRenderRepeatT;
        }

        const VertexLayout layout = LayoutOf(m, s);
        // The range counts within the array of this layout, not across all four. If that array
        // holds 300 vertices and the shape adds 10 triangles, firstVertex is 300 and endVertex
        // 330.
        rs.firstVertex = static_cast<int32_t>(CountOf(r, layout));
        const uint32_t live = static_cast<uint32_t>(std::max(s.trianglesAlive, 0));
        for (uint32_t i = 0; i < live; ++i) {
            const uint32_t at = static_cast<uint32_t>(s.start) + i;
            // Running past the end of the list ends the shape, while a bad triangle index below
            // skips just that triangle. Neither breaks the range, because its end is read from the
            // array afterwards and not worked out from the live count.
            if (at >= m.shapeTriangles.Count()) break;
            const uint32_t triangle = m.shapeTriangles[at];
            if (triangle >= m.triangles.Count()) continue;
            for (int corner = 0; corner < 3; ++corner)
                if (!Append(r, layout, ValuesOf(m, r.axesMode, triangle, corner))) return false;
        }
        // One past the last vertex. A shape that added nothing has both ends equal, and
        // DrawShapeArrays skips it.
        rs.endVertex = static_cast<int32_t>(CountOf(r, layout));
        // Marks a record without a texture object; DrawShapeArrays leaves texture coordinates off
        // while it is -1.
        rs.textureId = -1;
        if (!r.shapes.PushBack(rs)) return false;
    }
    return true;
}

// Changes one flag in place, so showing or hiding a shape needs no new vertices. The smaller count
// is used because there may be fewer records than shapes, for instance none for a model without
// triangles.
void RefreshShapeVisibility(const Model& m, RenderState& r) {
    const uint32_t n = std::min(m.shapes.Count(), r.shapes.Count());
    for (uint32_t k = 0; k < n; ++k) {
        RenderShape& rs = r.shapes[k];
        rs.flags = (m.shapes[k].flags & kShapeVisible) ? rs.flags | kRenderVisible
                                                       : rs.flags & ~kRenderVisible;
    }
}

// Works out the material without touching GL; ApplyShapeMaterial hands the result over. The
// record's colours are copied first because the cases below overwrite them.
ShapeMaterial MaterialOf(const RenderShape& s, uint32_t displayMode) {
    ShapeMaterial out{};
    float a[3], d[3];
    std::memcpy(a, s.ambient, sizeof a);
    std::memcpy(d, s.diffuse, sizeof d);
    float diffuseAlpha = 1.0f;
    out.texture = displayMode == kDisplayTextures && s.textureNameLength != 0;
    if (out.texture) {
        out.alphaTest = (s.flags & kRenderHasAlpha) != 0;
        if (s.flags & kRenderClampedTexture) {
            // Lit by ambient light only: the diffuse colour becomes ambient.
            std::memcpy(a, d, sizeof a);
            d[0] = d[1] = d[2] = 0;
            diffuseAlpha = 0;
        } else {
            // Grey ambient and white diffuse light the texture evenly, without tinting it by the
            // material's own colours.
            a[0] = a[1] = a[2] = s.ambientWeight;
            d[0] = d[1] = d[2] = 1;
        }
    } else {
        // Shapes without a texture take at least half their diffuse colour as
        // ambient, so their unlit sides are not black.
        for (int i = 0; i < 3; ++i) a[i] = std::max(a[i], 0.5f * d[i]);
    }
    // Comes after the texture cases so that a transparency other than 0 wins over both defaults:
    // 0.25 gives alpha 0.75 even for a clamped texture, whose alpha would otherwise be 0.
    if (s.transparency != 0) diffuseAlpha = 1.0f - s.transparency;
    for (int i = 0; i < 3; ++i) {
        out.ambient[i] = a[i];
        out.diffuse[i] = d[i];
        out.specular[i] = s.specular[i];
        out.emission[i] = s.emissive[i];
    }
    out.ambient[3] = out.specular[3] = out.emission[3] = 1.0f;
    out.diffuse[3] = diffuseAlpha;
    // GL takes exponents from 0 to 128 and rejects others, so the stored value must be a share
    // from 0 to 1; 0.2 becomes 25.6.
    out.shininess = s.shininess * 128.0f;
    out.colourMaterial = (s.flags & kRenderVertexColours) != 0;
    return out;
}

}  // namespace mevix
