// Join by adjacency: a shape goes into the lowest shape of its material that
// it shares a point with.
//
// Adjacency is found per point through its corner run: the (shape, material)
// entries of the triangles there, sorted and made unique, tell which shapes of
// one material meet at the point. Each such meeting yields a pair (lower,
// higher); sorted, the first pair naming a shape as its higher member names
// its target. Targets always have lower indices, so following them ends, and
// walking the shapes upwards resolves every chain in one pass.
#include <algorithm>
#include <cassert>

#include "engine/optimise/join_common.h"
#include "engine/optimise/join_shapes.h"

namespace mevix {

namespace {

// The most corners one point can hold (its 16-bit corner count).
constexpr uint32_t kMaxPointCorners = kPointCornerMask >> kPointCornerShift;

// Gathers the shapes of the triangles at every point and records, for each
// group of shapes of one material meeting there, the lowest of them paired
// with each other one. Pairing every two shapes instead would give the same
// targets (a shape's target is the lowest shape it is paired with) but grows
// quadratically where many shapes meet at one point; this way a point adds
// fewer pairs than it has corners, so 3 x the triangle count always suffices.
bool CollectTouchingPairs(Model& m, JoinWork& w) {
    uint32_t triCount = m.triangles.Count();
    uint32_t shapeCount = m.shapes.Count();
    uint32_t cornerCount = m.pointCorners.Count();
    auto& here = w.pointShapes;
    auto& pairs = w.shapePairs;
    uint32_t pointCount = m.points.Count();
    for (uint32_t p = 0; p < pointCount; ++p) {
        const Point& pt = m.points[p];
        uint32_t n = pt.CornerCount();
        assert(pt.firstCorner <= cornerCount && n <= cornerCount - pt.firstCorner);
        if (pt.firstCorner > cornerCount || n > cornerCount - pt.firstCorner) continue;
        if (n < 2) continue;

        if (!here.Resize(0)) return false;
        for (uint32_t k = 0; k < n; ++k) {
            uint32_t t = CornerTriangle(m.pointCorners[pt.firstCorner + k]);
            assert(t < triCount);
            if (t >= triCount) continue;
            uint32_t s = m.triangles[t].Shape();
            assert(s < shapeCount);
            if (s >= shapeCount) continue;
            uint32_t mat = static_cast<uint32_t>(m.shapes[s].material);
            if (!here.PushBack({s, mat})) return false;
        }
        if (here.Count() < 2) continue;

        // Material first, so that each material's shapes form one run with
        // its lowest shape in front.
        std::sort(here.begin(), here.end(), [](const PointShape& a, const PointShape& b) {
            return a.material != b.material ? a.material < b.material : a.shape < b.shape;
        });
        PointShape* end =
            std::unique(here.begin(), here.end(), [](const PointShape& a, const PointShape& b) {
                return a.shape == b.shape && a.material == b.material;
            });
        const PointShape* head = here.begin();
        for (const PointShape* e = head + 1; e < end; ++e) {
            if (e->material != head->material) {
                head = e;
                continue;
            }
            if (!pairs.PushBack({head->shape, e->shape})) return false;
        }
    }
    return true;
}

}  // namespace

bool JoinAdjoiningShapes(Model& m) {
    JoinWork w(m.pool);
    uint32_t triCount = m.triangles.Count();
    uint32_t shapeCount = m.shapes.Count();
    if (triCount == 0 || shapeCount == 0) return true;

    auto& pairs = w.shapePairs;
    auto& here = w.pointShapes;
    pairs.Clear();
    here.Clear();
    // 3 x the triangle count is below 2^28 since a block list holds fewer
    // than 2^26 triangles.
    if (!pairs.Reserve(3 * triCount) || !here.Reserve(kMaxPointCorners)) return false;
    if (!CollectTouchingPairs(m, w)) return false;

    std::sort(pairs.begin(), pairs.end(), [](const ShapePair& a, const ShapePair& b) {
        return a.lower != b.lower ? a.lower < b.lower : a.higher < b.higher;
    });
    ShapePair* end =
        std::unique(pairs.begin(), pairs.end(), [](const ShapePair& a, const ShapePair& b) {
            return a.lower == b.lower && a.higher == b.higher;
        });
    if (end == pairs.begin()) return true;

    // The point entries are done with; the same array now maps each shape to
    // the shape that receives its triangles. It is made before any shape is
    // touched, so that a failure leaves the model as it was.
    here.Clear();
    if (!here.Reserve(shapeCount) || !here.Resize(shapeCount)) return false;

    // Pairs come in ascending order of the lower shape, so the first one that
    // names a shape gives it its lowest touching target.
    for (const ShapePair* p = pairs.begin(); p < end; ++p) {
        assert(p->lower < p->higher);
        Shape& b = m.shapes[p->higher];
        if (b.flags & kShapeJoinedAway) continue;
        b.joinTarget = static_cast<int32_t>(p->lower);
        MarkJoinedAway(m, p->higher);
    }

    // A target may itself have been joined away; since targets are lower,
    // its receiver is known by the time a shape is reached.
    PointShape* receiver = here.Data();
    m.shapes.ForEach([receiver](uint32_t s, const Shape& shape) {
        uint32_t r = s;
        int32_t t = shape.joinTarget;
        if ((shape.flags & kShapeJoinedAway) && t >= 0 && static_cast<uint32_t>(t) < s)
            r = receiver[t].shape;
        receiver[s] = {r, static_cast<uint32_t>(shape.material)};
    });
    MoveJoinedTriangles(m, [receiver](uint32_t s) { return receiver[s].shape; });
    return true;
}

}  // namespace mevix
