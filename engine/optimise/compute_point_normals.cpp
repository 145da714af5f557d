// Normals around one point.
//
// The fan's triangles are flooded into groups across the rim edges: starting
// from an ungrouped triangle, every triangle that shares a centre-to-neighbour
// edge with a group member and may join it (its face is not creased against
// that member) is taken in. A group is therefore a run of triangles around the
// centre with no crease inside it, and its corners at the centre share one
// normal.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/optimise/face_normal.h"
#include "engine/reduce/vertex_fan.h"

namespace mevix {

namespace {

constexpr double kPi = std::numbers::pi;

double ShapeCrease(const Model& m, const Triangle& t) {
    uint32_t s = t.Shape();
    double c = s < m.shapes.Count() ? m.shapes[s].creaseAngle : 0.0;
    if (!(c > 0)) return 0;  // negative or not a number: no smoothing
    return c > kPi ? kPi : c;
}

// Whether triangle w may join the group through its neighbour t.
bool MayJoin(const Model& m, const Triangle& t, const Triangle& w, NormalMode mode) {
    if (mode == kNormalsRefine && SmoothingGroupOf(t) != 0 &&
        SmoothingGroupOf(t) == SmoothingGroupOf(w))
        return true;
    Vec3 nt, nw;
    bool ht = UnitFaceNormal(t, nt), hw = UnitFaceNormal(w, nw);
    if (!ht && !hw) return false;
    // A triangle without a direction of its own follows the other one.
    if (!ht) nt = nw;
    if (!hw) nw = nt;
    double angle = AngleBetween(nt, nw);
    double threshold = mode == kNormalsRefine ? std::min(t.Byte(), w.Byte()) * kPi / 255
                                              : std::min(ShapeCrease(m, t), ShapeCrease(m, w));
    return angle <= threshold;
}

// Floods one group from the real fan edge `seed`. Every triangle taken in is
// marked and appended to the group triangles.
bool BuildGroup(Model& m, uint32_t seed, NormalMode mode) {
    auto& group = m.normalGroup;
    auto& stack = m.normalStack;
    group.count = stack.count = 0;
    const FanEdge* edges = m.fanEdges.Data();
    const FanNeighbour* nbs = m.fanNeighbours.Data();
    const uint32_t edgeCount = m.fanEdges.count;
    const uint32_t neighbourCount = m.fanNeighbours.count;
    const uint32_t triCount = m.triangles.Count();

    uint32_t current = seed;
    m.triangles[edges[seed].triangle].flags |= kTriGrouped;
    if (!group.PushBack(edges[seed].triangle)) return false;
    for (;;) {
        const FanEdge& ce = edges[current];
        const Triangle& t = m.triangles[ce.triangle];
        // The current triangle touches two rim neighbours; every other
        // triangle on those centre edges is a candidate.
        const uint16_t ends[2] = {ce.fromId, ce.toId};
        for (uint16_t id : ends) {
            if (id >= neighbourCount) continue;
            const FanNeighbour& nb = nbs[id];
            for (uint32_t j = 0; j < nb.ListedCount(); ++j) {
                uint32_t u = nb.edges[j];
                if (u == current || u >= edgeCount || !(edges[u].kind & kEdgeReal)) continue;
                uint32_t wi = edges[u].triangle;
                if (wi >= triCount) return false;
                Triangle& w = m.triangles[wi];
                if ((w.flags & kTriGrouped) || !MayJoin(m, t, w, mode)) continue;
                if (!stack.PushBack(u) || !group.PushBack(wi)) return false;
                w.flags |= kTriGrouped;
            }
        }
        if (stack.count == 0) return true;
        current = stack[stack.count - 1];
        if (!stack.PopBack()) return false;
    }
}

int CornerAt(const Triangle& t, uint32_t point) {
    for (int k = 0; k < 3; ++k)
        if (t.point[k] >= 0 && static_cast<uint32_t>(t.point[k]) == point) return k;
    return -1;
}

// A unit vector as corner normal components, rounded half away from zero.
void Store(const Vec3& v, int16_t* n) {
    const double c[3] = {v.x, v.y, v.z};
    for (int a = 0; a < 3; ++a)
        n[a] = static_cast<int16_t>(std::clamp(std::lround(c[a] * 32767.0), -32767L, 32767L));
}

bool IsZero(const int16_t* n) {
    return n[0] == 0 && n[1] == 0 && n[2] == 0;
}

// Writes the group's normal into its zero corners at the centre.
bool WriteGroupNormal(Model& m) {
    const uint32_t q = m.fan.centre;
    const uint32_t triCount = m.triangles.Count();
    const uint32_t* group = m.normalGroup.Data();
    const uint32_t size = m.normalGroup.count;

    Vec3 sum{0, 0, 0};
    const int16_t* existing = nullptr;
    for (uint32_t i = 0; i < size; ++i) {
        if (group[i] >= triCount) return false;
        const Triangle& t = m.triangles[group[i]];
        if (t.flags & kTriDegenerate) continue;
        Vec3 c = FaceCross(t);
        sum = Vec3{sum.x + c.x, sum.y + c.y, sum.z + c.z};
        int k = CornerAt(t, q);
        if (k < 0) return false;
        if (!existing && !IsZero(&t.normal[3 * k])) existing = &t.normal[3 * k];
    }
    // Faces that cancel (back to back) have no common direction; each of their
    // corners then takes its own face normal.
    bool averaged = existing || Normalise(sum);
    int16_t shared[3] = {0, 0, 0};
    if (existing)
        std::copy(existing, existing + 3, shared);
    else if (averaged)
        Store(sum, shared);

    for (uint32_t i = 0; i < size; ++i) {
        Triangle& t = m.triangles[group[i]];
        if (t.flags & kTriDegenerate) continue;
        int16_t* n = &t.normal[3 * CornerAt(t, q)];
        if (!IsZero(n)) continue;
        Vec3 own;
        if (averaged)
            std::copy(shared, shared + 3, n);
        else if (UnitFaceNormal(t, own))
            Store(own, n);
    }
    return true;
}

void ClearMarks(Model& m) {
    const uint32_t triCount = m.triangles.Count();
    for (uint32_t t : m.fanTriangles)
        if (t < triCount) m.triangles[t].flags &= ~kTriGrouped;
}

}  // namespace

bool ComputePointNormals(Model& m, NormalMode mode) {
    const uint32_t triCount = m.triangles.Count();
    for (uint32_t t : m.fanTriangles)
        if (t >= triCount) return false;
    if (!PrepareWorkArray(m.normalGroup, kMaxFanRealEdges / 2) ||
        !PrepareWorkArray(m.normalStack, kMaxFanEdges))
        return false;
    ClearMarks(m);

    bool ok = true;
    const uint32_t edgeCount = m.fanEdges.count;
    for (uint32_t e = 0; e < edgeCount && ok; ++e) {
        const FanEdge& edge = m.fanEdges[e];
        if (!(edge.kind & kEdgeReal)) continue;
        if (edge.triangle >= triCount) {
            ok = false;
            break;
        }
        if (m.triangles[edge.triangle].flags & kTriGrouped) continue;
        ok = BuildGroup(m, e, mode) && WriteGroupNormal(m);
    }
    // The marks mean nothing outside this step.
    ClearMarks(m);
    return ok;
}

}  // namespace mevix
