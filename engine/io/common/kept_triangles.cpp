// The triangles a writer writes: those alive at the stamp, of the shapes the
// filter keeps, grouped by shape and in triangle order within a shape, by one
// counting sort over the triangle list.
#include "engine/io/model_files.h"

namespace mevix {

bool ListKeptTriangles(const Model& m, uint32_t stamp, ShapeFilter filter,
                       TaggedArray<uint32_t, kTagIndexScratch>& order) {
    const uint32_t shapeCount = m.shapes.Count();
    const uint32_t triCount = m.triangles.Count();
    uint64_t need = static_cast<uint64_t>(shapeCount) + 1 + triCount;
    order.Clear();
    if (need > 0xFFFFFFFFu || !order.Reserve(static_cast<uint32_t>(need)) ||
        !order.Resize(static_cast<uint32_t>(need)))
        return false;
    uint32_t* first = order.Data();
    uint32_t* list = first + shapeCount + 1;
    // Shapes left out carry kSkippedShape and count nothing, so the filter is
    // asked once per shape.
    for (uint32_t s = 0; s < shapeCount; ++s)
        first[s] = !filter.keep || filter.keep(filter.user, s) ? 0u : kSkippedShape;
    for (uint32_t i = 0; i < triCount; ++i) {
        const Triangle& t = m.triangles[i];
        uint32_t s = t.Shape();
        if (t.AliveAt(stamp) && s < shapeCount && !(first[s] & kSkippedShape)) ++first[s];
    }
    uint32_t sum = 0;
    for (uint32_t s = 0; s < shapeCount; ++s) {
        uint32_t n = first[s] & ~kSkippedShape;
        first[s] = sum | (first[s] & kSkippedShape);
        sum += n;
    }
    first[shapeCount] = sum;
    for (uint32_t i = 0; i < triCount; ++i) {
        const Triangle& t = m.triangles[i];
        uint32_t s = t.Shape();
        if (t.AliveAt(stamp) && s < shapeCount && !(first[s] & kSkippedShape)) list[first[s]++] = i;
    }
    // Each kept shape's slot has run forward to the next shape's start.
    uint32_t start = 0;
    for (uint32_t s = 0; s < shapeCount; ++s) {
        uint32_t next = (first[s] & kSkippedShape) ? start : first[s];
        first[s] = start | (first[s] & kSkippedShape);
        start = next;
    }
    return true;
}

ShapeFormat WrittenShapeFormat(const Model& m, uint32_t shape, KeptRun run) {
    const Shape& s = m.shapes[shape];
    const Material* mat = nullptr;
    if (s.material >= 0 && static_cast<uint32_t>(s.material) < m.materials.Count())
        mat = &m.materials[static_cast<uint32_t>(s.material)];
    const bool modelTex = (m.attributeFlags & kAttrTexCoords) != 0;
    const bool modelCol = (m.attributeFlags & kAttrColors) != 0;
    ShapeFormat f{};
    f.tex = modelTex && mat && (mat->flags & kMatHasTexCoords);
    f.col = modelCol && ((s.flags & kShapeColors) || (mat && (mat->flags & kMatHasColors)));
    f.nor = (s.flags & kShapeFileNormals) != 0;
    for (const uint32_t* it = run.begin; it < run.end; ++it) {
        if (f.tex == modelTex && f.col == modelCol && f.nor) break;
        const Triangle& t = m.triangles[*it];
        for (int i = 0; i < 9; ++i) f.nor = f.nor || t.normal[i] != 0;
        for (int c = 0; c < 3; ++c) {
            uint8_t rgb[3];
            float st[2];
            ColorOf(m, *it, c, rgb);
            TexCoordsOf(m, *it, c, st);
            f.col = f.col || (modelCol && (rgb[0] || rgb[1] || rgb[2]));
            f.tex = f.tex || (modelTex && (st[0] != 0 || st[1] != 0));
        }
    }
    return f;
}

}  // namespace mevix
