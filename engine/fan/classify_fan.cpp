// Classifying a gathered fan.
//
// A rim edge seen by one fan triangle is a border; seen by two it is interior;
// seen by more, the surface branches there. A fan is manifold when no rim end
// branches and it has at most one border run (two border neighbours), closed
// when it has no border at all. The edge centre-X is a seam when the two
// triangles on it belong to different materials, or are textured and map its
// ends to different texture coordinates: removing the centre would smear
// across such an edge, so the reduction splits the hole there.
#include "engine/fan/vertex_fan.h"

namespace mevix {

namespace {

const Shape* ShapeOf(const Model& m, uint32_t triangle) {
    uint32_t s = m.triangles[triangle].Shape();
    return s < m.shapes.Count() ? &m.shapes[s] : nullptr;
}

int32_t MaterialOf(const Model& m, uint32_t triangle) {
    const Shape* s = ShapeOf(m, triangle);
    return s ? s->material : -1;
}

bool HasTexture(const Model& m, uint32_t triangle) {
    int32_t mat = MaterialOf(m, triangle);
    return mat >= 0 && static_cast<uint32_t>(mat) < m.materials.Count() &&
           m.materials[static_cast<uint32_t>(mat)].texture != 0;
}

// The corner of the triangle that names the point, or -1.
int CornerAt(const Triangle& t, uint32_t point) {
    for (int k = 0; k < 3; ++k)
        if (static_cast<uint32_t>(t.point[k]) == point) return k;
    return -1;
}

// Whether the two triangles map either end of the edge to different texture
// coordinates. A triangle that lacks one of the ends cannot tell.
bool TextureSeam(const Model& m, uint32_t t1, uint32_t t2, uint32_t x, uint32_t centre) {
    const uint32_t ends[2] = {x, centre};
    for (uint32_t w : ends) {
        int k1 = CornerAt(m.triangles[t1], w);
        int k2 = CornerAt(m.triangles[t2], w);
        if (k1 < 0 || k2 < 0) return false;
        float a[2], b[2];
        TexCoordsOf(m, t1, k1, a);
        TexCoordsOf(m, t2, k2, b);
        if (a[0] != b[0] || a[1] != b[1]) return true;
    }
    return false;
}

void Record(uint32_t& count, uint32_t ids[2], uint32_t id) {
    if (count < 2) ids[count] = id;
    ++count;
}

}  // namespace

void ClassifyFan(Model& m, FanArrays& w) {
    FanSummary& s = w.fan.summary;
    s = FanSummary{};
    s.materialSeamIds[0] = s.materialSeamIds[1] = kNoLocalId;
    s.textureSeamIds[0] = s.textureSeamIds[1] = kNoLocalId;

    const uint32_t n = w.fanNeighbours.count;
    const FanNeighbour* nbs = w.fanNeighbours.Data();
    const FanEdge* edges = w.fanEdges.Data();
    const uint32_t triCount = m.triangles.Count();

    uint32_t borders = 0;
    bool branched = false;
    for (uint32_t x = 0; x < n; ++x) {
        uint32_t real = nbs[x].RealCount();
        if (real == 1) ++borders;
        if (real > 2) branched = true;
    }
    bool manifold = !branched && borders <= 2;
    bool closed = borders == 0;

    // Seams need two triangles of different materials, or textured
    // triangles with texture coordinates that differ; a fan whose triangles
    // all belong to one shape has neither when that shape has no texture or
    // the model no texture coordinates (they all read as (0, 0) then).
    const uint32_t* fan = w.fanTriangles.Data();
    const uint32_t fanCount = w.fanTriangles.count;
    bool oneShape = fanCount > 0 && fan[0] < triCount;
    const uint32_t shape0 = oneShape ? m.triangles[fan[0]].Shape() : 0;
    for (uint32_t i = 1; i < fanCount && oneShape; ++i)
        oneShape = fan[i] < triCount && m.triangles[fan[i]].Shape() == shape0;
    if (oneShape && (!(m.attributeFlags & kAttrTexCoords) || !HasTexture(m, fan[0]))) {
        s.flags = (manifold ? kFanManifold : 0u) | (closed ? kFanClosed : 0u);
        return;
    }

    for (uint32_t x = 0; x < n; ++x) {
        if (nbs[x].RealCount() < 2) continue;
        uint32_t t1 = edges[nbs[x].edges[0]].triangle;
        uint32_t t2 = edges[nbs[x].edges[1]].triangle;
        if (t1 >= triCount || t2 >= triCount) continue;
        if (HasTexture(m, t1) && HasTexture(m, t2) &&
            TextureSeam(m, t1, t2, w.fanPoints[x], w.fan.centre))
            Record(s.textureSeams, s.textureSeamIds, x);
        int32_t mat1 = MaterialOf(m, t1), mat2 = MaterialOf(m, t2);
        if (mat1 != -1 && mat2 != -1 && mat1 != mat2) Record(s.materialSeams, s.materialSeamIds, x);
    }

    s.flags = (manifold ? kFanManifold : 0u) | (closed ? kFanClosed : 0u);
}

}  // namespace mevix
