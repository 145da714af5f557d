// Material matching: shapes whose materials are equal come to share the
// material index of the lowest such shape.
//
// The (material, shape) pairs are sorted by material content, so that equal
// materials lie next to each other whatever their indices, and one walk gives
// each run the index of its first pair. JoinSimilarShapes reads the sorted
// pairs as runs of equal material index.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "engine/optimise/join_shapes.h"

namespace mevix {

namespace {

// Everything up to and including the flags is compared as raw bytes: the
// floats must be bit for bit the same (0.0 and -0.0 differ, equal NaNs match).
constexpr size_t kComparedBytes = offsetof(Material, texture);
static_assert(kComparedBytes == 64);

// A total order whose ties are exactly the equal materials.
int CompareMaterials(const Model& m, const Material& a, const Material& b) {
    int c = std::memcmp(&a, &b, kComparedBytes);
    if (c != 0) return c < 0 ? -1 : 1;
    const char* ta = NameOf(m, a.texture);
    const char* tb = NameOf(m, b.texture);
    if (!ta || !tb) return static_cast<int>(ta != nullptr) - static_cast<int>(tb != nullptr);
    c = std::strcmp(ta, tb);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

bool MaterialsEqual(const Model& m, const Material& a, const Material& b) {
    return CompareMaterials(m, a, b) == 0;
}

bool MatchMaterials(Model& m) {
    JoinWork w(m.pool);
    return MatchMaterials(m, w);
}

bool MatchMaterials(Model& m, JoinWork& w) {
    uint32_t shapeCount = m.shapes.Count();
    uint32_t materialCount = m.materials.Count();
    if (materialCount == 0 || shapeCount == 0) return true;

    auto& pairs = w.materialShapes;
    pairs.Clear();
    if (!pairs.Reserve(shapeCount)) return false;
    for (uint32_t k = 0; k < shapeCount; ++k) {
        // The -1 of a shape without material is out of range as well.
        uint32_t mat = static_cast<uint32_t>(m.shapes[k].material);
        if (mat >= materialCount || !pairs.PushBack({mat, k})) {
            pairs.Clear();
            return false;
        }
    }

    // Among equal materials the lower shape comes first, so the first pair of
    // a run names the shape that a join keeps.
    std::sort(pairs.begin(), pairs.end(), [&m](const MaterialShape& a, const MaterialShape& b) {
        if (a.material != b.material) {
            int c = CompareMaterials(m, m.materials[a.material], m.materials[b.material]);
            if (c != 0) return c < 0;
        }
        return a.shape < b.shape;
    });

    uint32_t representative = pairs[0].material;
    for (MaterialShape& p : pairs) {
        if (p.material != representative &&
            !MaterialsEqual(m, m.materials[p.material], m.materials[representative])) {
            representative = p.material;
            continue;
        }
        p.material = representative;
        m.shapes[p.shape].material = static_cast<int32_t>(representative);
    }
    return true;
}

}  // namespace mevix
