// Smoothing groups from the normals a model was loaded with.
//
// Two triangles that share an edge are smooth across it when their corner
// normals agree at both ends of the edge. A smoothing group is a region
// flooded across smooth edges. Every group then gets as crease byte one step
// below the smallest dihedral angle at which it meets another group at a
// shared point (254 when it meets none), so that refine mode keeps exactly
// those creases sharp and smooths every gentler angle.
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "engine/memory/messages.h"
#include "engine/optimise/face_normal.h"

namespace mevix {

namespace {

// Triangles still to expand in the flood, one tag of the model's pool, made
// and released by each derivation.
using FloodStack = TaggedArray<uint32_t, MFN_SGRPS>;

// Quantized normals closer than this in every component count as the same.
constexpr int kNormalTolerance = 256;

bool SameNormal(const int16_t* a, const int16_t* b) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i])) >= kNormalTolerance)
            return false;
    return true;
}

// T's corner k and U's corner mu are at the same point. Smooth when the two
// triangles share a second point, and their normals agree at both.
bool SmoothAcross(const Triangle& t, uint32_t k, const Triangle& u, uint32_t mu) {
    const uint32_t tk[2] = {(k + 1) % 3, (k + 2) % 3};
    const uint32_t um[2] = {(mu + 1) % 3, (mu + 2) % 3};
    for (uint32_t a : tk) {
        if (t.point[a] < 0) continue;
        for (uint32_t b : um) {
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
    if (t.point[k] < 0) return;
    uint32_t p = static_cast<uint32_t>(t.point[k]);
    if (p >= m.points.Count()) return;
    const Point& pt = m.points[p];
    uint32_t cornerCount = m.pointCorners.Count();
    uint32_t run = pt.CornerCount();
    if (pt.firstCorner > cornerCount || run > cornerCount - pt.firstCorner) return;
    uint32_t triCount = m.triangles.Count();
    for (uint32_t i = 0; i < run; ++i) {
        CornerRef r = m.pointCorners[pt.firstCorner + i];
        uint32_t u = CornerTriangle(r), c = CornerNumber(r);
        if (u < triCount && c <= 2) f(u, c);
    }
}

// Numbers the groups from 1 by flooding across smooth edges; returns the
// number of groups through `groups`.
bool FloodGroups(Model& m, FloodStack& stack, uint32_t& groups) {
    const uint32_t triCount = m.triangles.Count();
    groups = 0;
    for (uint32_t seed = 0; seed < triCount; ++seed) {
        Triangle& s = m.triangles[seed];
        if (s.death == 0 || SmoothingGroupOf(s) != 0) continue;
        // The triangle list holds at most 32768 blocks of 2047 records, far
        // fewer than the 28 bits a group number has.
        uint32_t g = ++groups;
        assert(g < (1u << (32 - kTriSmoothShift)));
        SetSmoothingGroup(s, g);
        if (!stack.PushBack(seed)) return false;
        bool ok = true;
        while (stack.count > 0 && ok) {
            uint32_t ti = stack[stack.count - 1];
            if (!stack.PopBack()) return false;
            const Triangle& t = m.triangles[ti];
            for (uint32_t k = 0; k < 3 && ok; ++k) {
                ForCornersAt(m, t, k, [&](uint32_t ui, uint32_t mu) {
                    if (!ok || ui == ti) return;
                    Triangle& u = m.triangles[ui];
                    if (u.death == 0 || SmoothingGroupOf(u) != 0 || !SmoothAcross(t, k, u, mu))
                        return;
                    SetSmoothingGroup(u, g);
                    ok = stack.PushBack(ui);
                });
            }
        }
        if (!ok) return false;
    }
    return true;
}

// Lowers each group's table entry to the smallest crease (in steps of
// pi / 255) at which it meets another group.
void FindCreases(Model& m, uint8_t* table) {
    const uint32_t triCount = m.triangles.Count();
    for (uint32_t di = 0; di < triCount; ++di) {
        const Triangle& d = m.triangles[di];
        if (d.death == 0) continue;
        uint32_t gd = SmoothingGroupOf(d);
        for (uint32_t k = 0; k < 3; ++k) {
            ForCornersAt(m, d, k, [&](uint32_t ui, uint32_t mu) {
                if (ui == di) return;
                const Triangle& u = m.triangles[ui];
                uint32_t gu = SmoothingGroupOf(u);
                if (u.death == 0 || gu == gd || SmoothAcross(d, k, u, mu)) return;
                Vec3 nd, nu;
                if (!UnitFaceNormal(d, nd) || !UnitFaceNormal(u, nu)) return;
                // Divide first: a right angle is then exactly 127.5 steps.
                double steps = AngleBetween(nd, nu) / std::numbers::pi * 255;
                uint32_t a = static_cast<uint32_t>(std::floor(steps + 0.5));
                if (a > 255) a = 255;
                if (a == 0) return;
                if (a < table[gd - 1]) table[gd - 1] = static_cast<uint8_t>(a);
                if (a < table[gu - 1]) table[gu - 1] = static_cast<uint8_t>(a);
            });
        }
    }
}

}  // namespace

bool DeriveSmoothingGroups(Model& m) {
    const uint32_t triCount = m.triangles.Count();
    FloodStack stack(m.pool);
    if (!stack.Reserve(triCount)) return false;
    m.triangles.ForEach([](uint32_t, Triangle& t) { SetSmoothingGroup(t, 0); });

    uint32_t groups = 0;
    bool flooded = FloodGroups(m, stack, groups);
    stack.Clear();
    if (!flooded) return false;
    if (groups == 0) return true;

    // Crease byte per smoothing group.
    TaggedArray<uint8_t, MFN_SANGLES> table(m.pool);
    if (!table.Reserve(groups) || !table.Resize(groups)) {
        table.Clear();
        return SetError(TagName(MFN_SANGLES), kMsgNoMemResize);
    }
    for (uint8_t& a : table) a = 255;
    FindCreases(m, table.Data());

    m.triangles.ForEach([&table](uint32_t, Triangle& t) {
        if (t.death == 0) return;
        uint8_t entry = table[SmoothingGroupOf(t) - 1];
        SetCreaseByte(t, entry == 0 ? 0 : static_cast<uint8_t>(entry - 1));
    });
    table.Clear();
    return true;
}

}  // namespace mevix
