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

#include "engine/fan/vertex_fan.h"
#include "engine/model/round_half_away.h"
#include "engine/optimise/face_normal.h"

namespace mevix {

namespace {

constexpr double kPi = std::numbers::pi;

double ShapeCrease(const Model& m, uint32_t s) {
    double c = s < m.shapes.Count() ? m.shapes[s].creaseAngle : 0.0;
    if (!(c > 0)) return 0;  // negative or not a number: no smoothing
    return c > kPi ? kPi : c;
}

// cos(b * pi / 255) for every crease byte.
const double* ByteCosines() {
    static const auto table = [] {
        struct Table {
            double v[256];
        } t{};
        for (int b = 0; b < 256; ++b) t.v[b] = std::cos(b * kPi / 255);
        return t;
    }();
    return table.v;
}

// What one fan triangle brings to a comparison, worked out once per call
// instead of once per pair: its unit face normal and its own crease
// threshold (a pair takes the smaller) with that angle's cosine (a pair
// takes the larger). The unnormalised cross product is kept for the group
// sums.
struct Face {
    Triangle* tri;
    uint32_t index;
    Vec3 cross;
    Vec3 unit;  // the cross product normalised, when `normalised`
    double crease;
    double cosCrease;
    bool normalised;
    bool hasNormal;  // the unit face normal as UnitFaceNormal gives it
};

// Faces of the fan, by the slot its real edges carry. Fans larger than the
// cache are rare; their further faces are worked out at each comparison.
constexpr uint32_t kCachedFaces = 64;

struct FaceCache {
    Model& m;
    NormalMode mode;
    uint32_t count = 0;
    uint32_t creaseShape = 0xFFFFFFFFu;  // the shape the two values below are for
    double shapeCrease = 0;
    double shapeCos = 1;
    Face faces[kCachedFaces];
    // The cached faces of the group being built, in group order (null where
    // the face is not cached).
    const Face* members[kCachedFaces];

    FaceCache(Model& model, NormalMode nm) : m(model), mode(nm) {}

    bool Cached(const Face& f) const { return &f >= faces && &f < faces + count; }
    void SetMember(uint32_t i, const Face& f) {
        if (i < kCachedFaces) members[i] = Cached(f) ? &f : nullptr;
    }

    void Fill(Face& f, uint32_t index) {
        f.tri = &m.triangles[index];
        f.index = index;
        // As UnitFaceNormal: no normal for a degenerate triangle, nor for one
        // whose cross product cannot be normalised or comes out too long.
        f.cross = FaceCross(*f.tri);
        f.unit = f.cross;
        f.normalised = Normalise(f.unit);
        const double limit = 1.000000000001;
        f.hasNormal = !(f.tri->flags & kTriDegenerate) && f.normalised &&
                      std::fabs(f.unit.x) <= limit && std::fabs(f.unit.y) <= limit &&
                      std::fabs(f.unit.z) <= limit;
        if (mode == kNormalsRefine) {
            f.crease = f.tri->Byte() * kPi / 255;
            f.cosCrease = ByteCosines()[f.tri->Byte()];
        } else {
            uint32_t s = f.tri->Shape();
            if (s != creaseShape) {
                creaseShape = s;
                shapeCrease = ShapeCrease(m, s);
                shapeCos = std::cos(shapeCrease);
            }
            f.crease = shapeCrease;
            f.cosCrease = shapeCos;
        }
    }
    // The cached face of group member i (triangle `index`), or null.
    const Face* Member(uint32_t i, uint32_t index) const {
        if (i < kCachedFaces) return members[i];
        for (uint32_t k = 0; k < count; ++k)
            if (faces[k].index == index) return &faces[k];
        return nullptr;
    }
    // The face of a real edge's triangle (an index below the triangle count).
    const Face& Of(const FanEdge& e, Face& scratch) {
        if (e.slot < count && faces[e.slot].index == e.triangle) return faces[e.slot];
        Fill(scratch, e.triangle);
        return scratch;
    }
};

// Whether triangle w may join the group through its neighbour t.
inline bool MayJoin(const Face& t, const Face& w, NormalMode mode) {
    if (mode == kNormalsRefine && SmoothingGroupOf(*t.tri) != 0 &&
        SmoothingGroupOf(*t.tri) == SmoothingGroupOf(*w.tri))
        return true;
    if (!t.hasNormal && !w.hasNormal) return false;
    // A triangle without a direction of its own follows the other one.
    const Vec3& nt = t.hasNormal ? t.unit : w.unit;
    const Vec3& nw = w.hasNormal ? w.unit : t.unit;
    double d = std::clamp(Dot(nt, nw), -1.0, 1.0);
    // For angles in [0, pi], angle <= limit exactly when cos(angle) >=
    // cos(limit). Away from the limit the cosines decide; within the margin,
    // far wider than the rounding of cos and acos, the angle itself is
    // compared, so no decision differs from comparing angles.
    constexpr double kMargin = 1e-9;
    double cosLimit = std::max(t.cosCrease, w.cosCrease);
    if (d > cosLimit + kMargin) return true;
    if (d < cosLimit - kMargin) return false;
    return AngleBetween(nt, nw) <= std::min(t.crease, w.crease);
}

// Floods one group from the real fan edge `seed`. Every triangle taken in is
// marked and appended to the group triangles.
bool BuildGroup(Model& m, NormalsWork& w, FaceCache& faces, uint32_t seed) {
    auto& group = w.normalGroup;
    auto& stack = w.normalStack;
    group.count = stack.count = 0;
    const FanEdge* edges = w.fanEdges.Data();
    const FanNeighbour* nbs = w.fanNeighbours.Data();
    const uint32_t edgeCount = w.fanEdges.count;
    const uint32_t neighbourCount = w.fanNeighbours.count;
    const uint32_t triCount = m.triangles.Count();

    uint32_t current = seed;
    Face scratchT, scratchW;
    const Face& s = faces.Of(edges[seed], scratchT);
    s.tri->flags |= kTriGrouped;
    faces.SetMember(0, s);
    if (!group.PushBack(edges[seed].triangle)) return false;
    for (;;) {
        const FanEdge& ce = edges[current];
        const Face& t = faces.Of(ce, scratchT);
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
                const Face& w = faces.Of(edges[u], scratchW);
                if ((w.tri->flags & kTriGrouped) || !MayJoin(t, w, faces.mode)) continue;
                faces.SetMember(group.count, w);
                if (!stack.PushBack(u) || !group.PushBack(wi)) return false;
                w.tri->flags |= kTriGrouped;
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
        n[a] = static_cast<int16_t>(std::clamp(RoundHalfAway(c[a] * 32767.0), -32767, 32767));
}

bool IsZero(const int16_t* n) {
    return n[0] == 0 && n[1] == 0 && n[2] == 0;
}

// Writes the group's normal into its zero corners at the centre.
bool WriteGroupNormal(Model& m, NormalsWork& w, FaceCache& faces) {
    const uint32_t q = w.fan.centre;
    const uint32_t triCount = m.triangles.Count();
    const uint32_t* group = w.normalGroup.Data();
    const uint32_t size = w.normalGroup.count;

    // A normal one of the corners already has is shared; otherwise the sum of
    // the face cross products is. The sum of a single face is that face's own
    // cross product, whose unit vector the cache holds.
    const int16_t* existing = nullptr;
    const Face* single = nullptr;
    uint32_t contributing = 0;
    Face scratch;
    for (uint32_t i = 0; i < size; ++i) {
        if (group[i] >= triCount) return false;
        const Face* f = faces.Member(i, group[i]);
        if (!f) {
            faces.Fill(scratch, group[i]);
            f = &scratch;
        }
        const Triangle& t = *f->tri;
        if (t.flags & kTriDegenerate) continue;
        int k = CornerAt(t, q);
        if (k < 0) return false;
        if (!existing && !IsZero(&t.normal[3 * k])) existing = &t.normal[3 * k];
        if (++contributing == 1 && f != &scratch) single = f;
    }
    int16_t shared[3] = {0, 0, 0};
    bool averaged = existing != nullptr;
    if (existing) {
        std::copy(existing, existing + 3, shared);
    } else if (contributing == 1 && single) {
        // 0 + c is c (up to the sign of a zero, which rounds to the same
        // stored component), so the sum normalises to the face's unit vector.
        averaged = single->normalised;
        if (averaged) Store(single->unit, shared);
    } else {
        Vec3 sum{0, 0, 0};
        for (uint32_t i = 0; i < size; ++i) {
            const Face* f = faces.Member(i, group[i]);
            Vec3 c = f ? f->cross : FaceCross(m.triangles[group[i]]);
            if (m.triangles[group[i]].flags & kTriDegenerate) continue;
            sum = Vec3{sum.x + c.x, sum.y + c.y, sum.z + c.z};
        }
        // Faces that cancel (back to back) have no common direction; each of
        // their corners then takes its own face normal.
        averaged = Normalise(sum);
        if (averaged) Store(sum, shared);
    }

    for (uint32_t i = 0; i < size; ++i) {
        const Face* f = faces.Member(i, group[i]);
        Triangle& t = f ? *f->tri : m.triangles[group[i]];
        if (t.flags & kTriDegenerate) continue;
        int16_t* n = &t.normal[3 * CornerAt(t, q)];
        if (!IsZero(n)) continue;
        Vec3 own;
        if (averaged)
            std::copy(shared, shared + 3, n);
        else if (f ? f->hasNormal : UnitFaceNormal(t, own))
            Store(f ? f->unit : own, n);
    }
    return true;
}

// Only marks that are set are written: a triangle is shared by the fans of
// its three corners, which other threads may be reading.
void ClearMarks(Model& m, NormalsWork& w, const FaceCache& faces) {
    const uint32_t triCount = m.triangles.Count();
    const uint32_t* fan = w.fanTriangles.Data();
    const uint32_t n = w.fanTriangles.count;
    for (uint32_t i = 0; i < n; ++i) {
        Triangle* t = nullptr;
        if (i < faces.count && faces.faces[i].index == fan[i])
            t = faces.faces[i].tri;
        else if (fan[i] < triCount)
            t = &m.triangles[fan[i]];
        if (t && (t->flags & kTriGrouped)) t->flags &= ~kTriGrouped;
    }
}

// Whether every real edge names a cached face by its slot, so that the
// groups can be built over slots alone.
bool SlotsConsistent(NormalsWork& w, const FaceCache& faces) {
    const FanEdge* edges = w.fanEdges.Data();
    const uint32_t edgeCount = w.fanEdges.count;
    for (uint32_t e = 0; e < edgeCount; ++e) {
        if (!(edges[e].kind & kEdgeReal)) continue;
        if (edges[e].slot >= faces.count || faces.faces[edges[e].slot].index != edges[e].triangle)
            return false;
    }
    return true;
}

// The same steps for a fan whose faces are all cached and named by slot:
// the groups are flooded over slots with marks of their own, and each group
// is written as soon as it is complete, in the same order and with the same
// arithmetic as above.
bool NormalsBySlot(NormalsWork& w, FaceCache& faces) {
    const FanEdge* edges = w.fanEdges.Data();
    const FanNeighbour* nbs = w.fanNeighbours.Data();
    const uint32_t edgeCount = w.fanEdges.count;
    const uint32_t neighbourCount = w.fanNeighbours.count;
    const uint32_t q = w.fan.centre;
    bool grouped[kCachedFaces] = {};
    uint32_t members[kCachedFaces];
    uint32_t stack[kCachedFaces];

    for (uint32_t seed = 0; seed < edgeCount; ++seed) {
        if (!(edges[seed].kind & kEdgeReal) || grouped[edges[seed].slot]) continue;
        uint32_t size = 0, depth = 0;
        members[size++] = edges[seed].slot;
        grouped[edges[seed].slot] = true;
        for (uint32_t current = seed;;) {
            const FanEdge& ce = edges[current];
            const Face& t = faces.faces[ce.slot];
            const uint16_t ends[2] = {ce.fromId, ce.toId};
            for (uint16_t id : ends) {
                if (id >= neighbourCount) continue;
                const FanNeighbour& nb = nbs[id];
                for (uint32_t j = 0; j < nb.ListedCount(); ++j) {
                    uint32_t u = nb.edges[j];
                    if (u == current || u >= edgeCount || !(edges[u].kind & kEdgeReal)) continue;
                    uint32_t w = edges[u].slot;
                    if (grouped[w] || !MayJoin(t, faces.faces[w], faces.mode)) continue;
                    stack[depth++] = u;
                    members[size++] = w;
                    grouped[w] = true;
                }
            }
            if (depth == 0) break;
            current = stack[--depth];
        }

        // The group's normal: an existing one at the centre, else the sum of
        // the face cross products (of a single face, its own unit vector).
        const int16_t* existing = nullptr;
        uint32_t contributing = 0, last = 0;
        int corner[kCachedFaces];
        for (uint32_t i = 0; i < size; ++i) {
            const Triangle& tri = *faces.faces[members[i]].tri;
            if (tri.flags & kTriDegenerate) continue;
            corner[i] = CornerAt(tri, q);
            if (corner[i] < 0) return false;
            if (!existing && !IsZero(&tri.normal[3 * corner[i]]))
                existing = &tri.normal[3 * corner[i]];
            ++contributing;
            last = i;
        }
        int16_t shared[3] = {0, 0, 0};
        bool averaged = existing != nullptr;
        if (existing) {
            std::copy(existing, existing + 3, shared);
        } else if (contributing == 1) {
            const Face& f = faces.faces[members[last]];
            averaged = f.normalised;
            if (averaged) Store(f.unit, shared);
        } else {
            Vec3 sum{0, 0, 0};
            for (uint32_t i = 0; i < size; ++i) {
                const Face& f = faces.faces[members[i]];
                if (f.tri->flags & kTriDegenerate) continue;
                sum = Vec3{sum.x + f.cross.x, sum.y + f.cross.y, sum.z + f.cross.z};
            }
            averaged = Normalise(sum);
            if (averaged) Store(sum, shared);
        }
        for (uint32_t i = 0; i < size; ++i) {
            const Face& f = faces.faces[members[i]];
            if (f.tri->flags & kTriDegenerate) continue;
            int16_t* n = &f.tri->normal[3 * corner[i]];
            if (!IsZero(n)) continue;
            if (averaged)
                std::copy(shared, shared + 3, n);
            else if (f.hasNormal)
                Store(f.unit, n);
        }
    }
    return true;
}

}  // namespace

bool PointNormalsMarkTriangles(const NormalsWork& w) {
    const uint32_t fanCount = w.fanTriangles.count;
    if (fanCount > kCachedFaces) return true;
    // As SlotsConsistent, with the cache's faces named by the fan triangles.
    const FanEdge* edges = w.fanEdges.Data();
    for (uint32_t e = 0; e < w.fanEdges.count; ++e) {
        if (!(edges[e].kind & kEdgeReal)) continue;
        if (edges[e].slot >= fanCount || w.fanTriangles[edges[e].slot] != edges[e].triangle)
            return true;
    }
    return false;
}

bool ComputePointNormals(Model& m, NormalsWork& w, NormalMode mode) {
    const uint32_t triCount = m.triangles.Count();
    for (uint32_t t : w.fanTriangles)
        if (t >= triCount) return false;
    if (!PrepareWorkArray(w.normalGroup, kMaxFanRealEdges / 2) ||
        !PrepareWorkArray(w.normalStack, kMaxFanEdges))
        return false;
    FaceCache faces(m, mode);
    const uint32_t fanCount = w.fanTriangles.count;
    for (uint32_t i = 0; i < fanCount && i < kCachedFaces; ++i)
        faces.Fill(faces.faces[i], w.fanTriangles[i]);
    faces.count = std::min(fanCount, kCachedFaces);
    ClearMarks(m, w, faces);
    // The marks are cleared already and stay so on this path.
    if (fanCount <= kCachedFaces && SlotsConsistent(w, faces)) return NormalsBySlot(w, faces);

    bool ok = true;
    const uint32_t edgeCount = w.fanEdges.count;
    for (uint32_t e = 0; e < edgeCount && ok; ++e) {
        const FanEdge& edge = w.fanEdges[e];
        if (!(edge.kind & kEdgeReal)) continue;
        if (edge.triangle >= triCount) {
            ok = false;
            break;
        }
        Face scratch;
        if (faces.Of(edge, scratch).tri->flags & kTriGrouped) continue;
        ok = BuildGroup(m, w, faces, e) && WriteGroupNormal(m, w, faces);
    }
    // The marks mean nothing outside this step.
    ClearMarks(m, w, faces);
    return ok;
}

}  // namespace mevix
