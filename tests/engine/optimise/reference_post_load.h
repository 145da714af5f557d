// The corner normals and smoothing groups of a loaded model, worked out the
// plain way, to check the engine's faster passes against.
//
// The normals flood each fan's triangles into groups as the engine first
// did: every comparison works out both unit face normals and the angle
// between them with acos, every point in index order on one thread, with
// marks kept here rather than in the triangles. The smoothing groups flood
// across smooth edges from each seed triangle in index order, walking the
// corners at all three points of every triangle, and give each group the
// smallest crease angle at which it meets another as acos of the face
// normals' dot product, pair by pair. Where the engine now compares cosines,
// shares points between threads or walks each edge once, the results must
// still be these, bit for bit.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "engine/fan/vertex_fan.h"
#include "engine/optimise/face_normal.h"
#include "engine/optimise/normals.h"

namespace mevix::test::reference {

inline double ShapeCrease(const Model& m, const Triangle& t) {
    uint32_t s = t.Shape();
    double c = s < m.shapes.Count() ? m.shapes[s].creaseAngle : 0.0;
    if (!(c > 0)) return 0;
    return c > std::numbers::pi ? std::numbers::pi : c;
}

inline bool MayJoin(const Model& m, const Triangle& t, const Triangle& w, NormalMode mode) {
    if (mode == kNormalsRefine && SmoothingGroupOf(t) != 0 &&
        SmoothingGroupOf(t) == SmoothingGroupOf(w))
        return true;
    Vec3 nt, nw;
    bool ht = UnitFaceNormal(t, nt), hw = UnitFaceNormal(w, nw);
    if (!ht && !hw) return false;
    if (!ht) nt = nw;
    if (!hw) nw = nt;
    double threshold = mode == kNormalsRefine
                           ? std::min(t.Byte(), w.Byte()) * std::numbers::pi / 255
                           : std::min(ShapeCrease(m, t), ShapeCrease(m, w));
    return AngleBetween(nt, nw) <= threshold;
}

inline int CornerAt(const Triangle& t, uint32_t point) {
    for (int k = 0; k < 3; ++k)
        if (t.point[k] >= 0 && static_cast<uint32_t>(t.point[k]) == point) return k;
    return -1;
}

inline void Store(const Vec3& v, int16_t* n) {
    const double c[3] = {v.x, v.y, v.z};
    for (int a = 0; a < 3; ++a)
        n[a] = static_cast<int16_t>(std::clamp(std::lround(c[a] * 32767.0), -32767L, 32767L));
}

inline bool IsZero(const int16_t* n) {
    return n[0] == 0 && n[1] == 0 && n[2] == 0;
}

// The normals of the fan in w (gathered by the engine's GatherFan).
inline bool PointNormals(Model& m, const NormalsWork& w, NormalMode mode) {
    const uint32_t triCount = m.triangles.Count();
    const FanEdge* edges = w.fanEdges.Data();
    const FanNeighbour* nbs = w.fanNeighbours.Data();
    const uint32_t edgeCount = w.fanEdges.count, neighbourCount = w.fanNeighbours.count;
    const uint32_t q = w.fan.centre;
    std::vector<uint32_t> grouped;  // triangles placed in a group so far
    auto isGrouped = [&](uint32_t t) {
        return std::find(grouped.begin(), grouped.end(), t) != grouped.end();
    };
    for (uint32_t seed = 0; seed < edgeCount; ++seed) {
        if (!(edges[seed].kind & kEdgeReal)) continue;
        if (edges[seed].triangle >= triCount) return false;
        if (isGrouped(edges[seed].triangle)) continue;
        // Flood the group from the seed edge, depth first.
        std::vector<uint32_t> group{edges[seed].triangle}, stack;
        grouped.push_back(edges[seed].triangle);
        for (uint32_t current = seed;;) {
            const FanEdge& ce = edges[current];
            const Triangle& t = m.triangles[ce.triangle];
            for (uint16_t id : {ce.fromId, ce.toId}) {
                if (id >= neighbourCount) continue;
                for (uint32_t j = 0; j < nbs[id].ListedCount(); ++j) {
                    uint32_t u = nbs[id].edges[j];
                    if (u == current || u >= edgeCount || !(edges[u].kind & kEdgeReal)) continue;
                    uint32_t wi = edges[u].triangle;
                    if (wi >= triCount) return false;
                    if (isGrouped(wi) || !MayJoin(m, t, m.triangles[wi], mode)) continue;
                    stack.push_back(u);
                    group.push_back(wi);
                    grouped.push_back(wi);
                }
            }
            if (stack.empty()) break;
            current = stack.back();
            stack.pop_back();
        }
        // The group's normal: a corner's existing one, else the normalised
        // sum of the face cross products.
        Vec3 sum{0, 0, 0};
        const int16_t* existing = nullptr;
        for (uint32_t ti : group) {
            const Triangle& t = m.triangles[ti];
            if (t.flags & kTriDegenerate) continue;
            Vec3 c = FaceCross(t);
            sum = Vec3{sum.x + c.x, sum.y + c.y, sum.z + c.z};
            int k = CornerAt(t, q);
            if (k < 0) return false;
            if (!existing && !IsZero(&t.normal[3 * k])) existing = &t.normal[3 * k];
        }
        bool averaged = existing || Normalise(sum);
        int16_t shared[3] = {0, 0, 0};
        if (existing)
            std::copy(existing, existing + 3, shared);
        else if (averaged)
            Store(sum, shared);
        for (uint32_t ti : group) {
            Triangle& t = m.triangles[ti];
            if (t.flags & kTriDegenerate) continue;
            int16_t* n = &t.normal[3 * CornerAt(t, q)];
            if (!IsZero(n)) continue;
            Vec3 own;
            if (averaged)
                std::copy(shared, shared + 3, n);
            else if (UnitFaceNormal(t, own))
                Store(own, n);
        }
    }
    return true;
}

inline bool LevelNormals(Model& m, uint32_t stamp, NormalMode mode) {
    TagPool pool;  // the fan's arrays, apart from the model's
    NormalsWork w(pool);
    for (uint32_t p = 0; p < m.points.Count(); ++p) {
        if (!m.points[p].AliveAt(stamp)) continue;
        if (!GatherFan(m, w, p, stamp) || !PointNormals(m, w, mode)) return false;
    }
    return true;
}

// The shapes whose live triangles carry no normal and no smoothing group
// get their normals from their crease angle: flagged, and under refine mode
// (where other shapes bring groups) given that angle, rounded down to whole
// steps of pi / 255, as their crease byte. When every shape with triangles
// is flagged, the normals are plain recalculated ones. Returns the mode the
// normals are then made in.
inline NormalMode PrepareCreaseNormals(Model& m, NormalMode mode) {
    const uint32_t shapeCount = m.shapes.Count();
    std::vector<int> state(shapeCount, 0);  // 0 no triangle, 1 bare, 2 gives shading
    for (uint32_t t = 0; t < m.triangles.Count(); ++t) {
        const Triangle& tri = m.triangles[t];
        if (tri.Shape() >= shapeCount || !tri.AliveAt(kStampLoaded)) continue;
        bool gives = SmoothingGroupOf(tri) != 0;
        for (int c = 0; c < 9; ++c) gives = gives || tri.normal[c] != 0;
        int& st = state[tri.Shape()];
        st = std::max(st, gives ? 2 : 1);
    }
    bool allBare = true;
    for (uint32_t s = 0; s < shapeCount; ++s) {
        Shape& shape = m.shapes[s];
        shape.flags &= ~kShapeCreaseNormals;
        if (state[s] == 1) shape.flags |= kShapeCreaseNormals;
        if (shape.trianglesAtLoad > 0 && state[s] != 1) allBare = false;
    }
    if (mode != kNormalsRefine) return mode;
    if (allBare) return kNormalsRecalculate;
    for (uint32_t t = 0; t < m.triangles.Count(); ++t) {
        Triangle& tri = m.triangles[t];
        if (tri.Shape() >= shapeCount || state[tri.Shape()] != 1) continue;
        const double angle =
            std::clamp<double>(m.shapes[tri.Shape()].creaseAngle, 0.0, std::numbers::pi);
        SetCreaseByte(tri, static_cast<uint8_t>(
                               std::min(255.0, std::floor(angle / std::numbers::pi * 255 + 1e-9))));
    }
    return mode;
}

inline bool SameNormal(const int16_t* a, const int16_t* b) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i])) >= 256) return false;
    return true;
}

// T's corner k and U's corner mu are at one point: smooth when they share a
// second point and their normals agree at both.
inline bool SmoothAcross(const Triangle& t, uint32_t k, const Triangle& u, uint32_t mu) {
    for (uint32_t a : {(k + 1) % 3, (k + 2) % 3}) {
        if (t.point[a] < 0) continue;
        for (uint32_t b : {(mu + 1) % 3, (mu + 2) % 3}) {
            if (t.point[a] != u.point[b]) continue;
            return SameNormal(&t.normal[3 * k], &u.normal[3 * mu]) &&
                   SameNormal(&t.normal[3 * a], &u.normal[3 * b]);
        }
    }
    return false;
}

// Calls f(u, corner) for every corner at the point of triangle t's corner k.
template <typename F>
void ForCornersAt(Model& m, const Triangle& t, uint32_t k, F&& f) {
    if (t.point[k] < 0 || static_cast<uint32_t>(t.point[k]) >= m.points.Count()) return;
    const Point& pt = m.points[static_cast<uint32_t>(t.point[k])];
    for (uint32_t i = 0; i < pt.CornerCount(); ++i) {
        CornerRef r = m.pointCorners[pt.firstCorner + i];
        if (CornerTriangle(r) < m.triangles.Count() && CornerNumber(r) <= 2)
            f(CornerTriangle(r), CornerNumber(r));
    }
}

inline void DeriveSmoothingGroups(Model& m) {
    const uint32_t triCount = m.triangles.Count();
    for (uint32_t t = 0; t < triCount; ++t) SetSmoothingGroup(m.triangles[t], 0);
    uint32_t groups = 0;
    std::vector<uint32_t> stack;
    for (uint32_t seed = 0; seed < triCount; ++seed) {
        Triangle& s = m.triangles[seed];
        if (s.death == 0 || SmoothingGroupOf(s) != 0) continue;
        uint32_t g = ++groups;
        SetSmoothingGroup(s, g);
        stack.push_back(seed);
        while (!stack.empty()) {
            uint32_t ti = stack.back();
            stack.pop_back();
            const Triangle& t = m.triangles[ti];
            for (uint32_t k = 0; k < 3; ++k)
                ForCornersAt(m, t, k, [&](uint32_t ui, uint32_t mu) {
                    Triangle& u = m.triangles[ui];
                    if (ui == ti || u.death == 0 || SmoothingGroupOf(u) != 0 ||
                        !SmoothAcross(t, k, u, mu))
                        return;
                    SetSmoothingGroup(u, g);
                    stack.push_back(ui);
                });
        }
    }
    std::vector<uint8_t> table(groups, 255);
    for (uint32_t di = 0; di < triCount; ++di) {
        const Triangle& d = m.triangles[di];
        if (d.death == 0) continue;
        uint32_t gd = SmoothingGroupOf(d);
        for (uint32_t k = 0; k < 3; ++k)
            ForCornersAt(m, d, k, [&](uint32_t ui, uint32_t mu) {
                const Triangle& u = m.triangles[ui];
                uint32_t gu = SmoothingGroupOf(u);
                if (ui == di || u.death == 0 || gu == gd || SmoothAcross(d, k, u, mu)) return;
                Vec3 nd, nu;
                if (!UnitFaceNormal(d, nd) || !UnitFaceNormal(u, nu)) return;
                double steps = AngleBetween(nd, nu) / std::numbers::pi * 255;
                uint32_t a =
                    std::min<uint32_t>(static_cast<uint32_t>(std::floor(steps + 0.5)), 255);
                if (a == 0) return;
                table[gd - 1] = std::min<uint8_t>(table[gd - 1], static_cast<uint8_t>(a));
                table[gu - 1] = std::min<uint8_t>(table[gu - 1], static_cast<uint8_t>(a));
            });
    }
    // A group is flat when every triangle of it that has a face normal
    // carries that normal at all three corners, and at least one has.
    std::vector<int> flat(groups, -1);  // -1 undecided, 0 no, 1 yes
    for (uint32_t t = 0; t < triCount; ++t) {
        const Triangle& tri = m.triangles[t];
        if (tri.death == 0) continue;
        int& f = flat[SmoothingGroupOf(tri) - 1];
        const int16_t* n = tri.normal;
        bool same = true;
        for (int k = 0; k < 3; ++k)
            for (int a = 0; a < 3; ++a) same = same && std::abs(n[3 * k + a] - n[a]) < 256;
        Vec3 face;
        if (!same) {
            f = 0;
        } else if (UnitFaceNormal(tri, face)) {
            const double c[3] = {face.x, face.y, face.z};
            bool own = true;
            for (int a = 0; a < 3; ++a)
                own = own && std::abs(n[a] - std::lround(c[a] * 32767.0)) < 256;
            if (f != 0) f = own ? 1 : 0;
        }
    }
    for (uint32_t t = 0; t < triCount; ++t) {
        Triangle& tri = m.triangles[t];
        if (tri.death == 0) continue;
        if (flat[SmoothingGroupOf(tri) - 1] == 1) {
            SetSmoothingGroup(tri, 0);
            SetCreaseByte(tri, 0);
            continue;
        }
        uint8_t entry = table[SmoothingGroupOf(tri) - 1];
        SetCreaseByte(tri, entry == 0 ? 0 : static_cast<uint8_t>(entry - 1));
    }
}

}  // namespace mevix::test::reference
