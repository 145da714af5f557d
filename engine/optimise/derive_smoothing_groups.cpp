// Smoothing groups from the normals a model was loaded with.
//
// Two triangles that share an edge are smooth across it when their corner
// normals agree at both ends of the edge (triangles over the same three
// points are smooth when they agree at both ends of any of their edges). A
// smoothing group is a region joined across smooth edges, numbered from 1 in
// the order of its first triangle. Every group then gets as crease byte one
// step below the smallest dihedral angle at which it meets another group at
// a shared point (254 when it meets none), so that refine mode keeps exactly
// those creases sharp and smooths every gentler angle.
//
// Both steps walk each point's corner run once. The regions come from a
// union of triangles across the smooth edges found at the lower end of each
// edge; the root of a region is always its first triangle, so numbering the
// roots in triangle order numbers the groups as a flood from each first
// triangle would. The crease angles only matter where they lower a group's
// entry, so a pair of faces is compared by the cosine of its angle first and
// the angle itself is worked out only when it may be the new smallest.
// Both steps share the points between the machine's threads
// (point_threads.h): the joins go into links that every thread reads and
// writes atomically, and each thread lowers a crease table of its own.
#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>

#include "engine/memory/messages.h"
#include "engine/optimise/face_normal.h"
#include "engine/optimise/point_threads.h"

namespace mevix {

namespace {

// Per triangle, the triangle it was joined to (itself for the first one of a
// region): one tag of the model's pool, made and released by each
// derivation.
using RegionLinks = TaggedArray<uint32_t, kTagNormalsScratch>;

// Quantized normals closer than this in every component count as the same.
constexpr int kNormalTolerance = 256;

bool SameNormal(const int16_t* a, const int16_t* b) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i])) >= kNormalTolerance)
            return false;
    return true;
}

// Runs of this many corners are walked with their triangles held on the
// stack; longer ones (rare: a point shared by very many triangles) are
// walked in pieces of it against each other.
constexpr uint32_t kRunPiece = 64;

// One live corner of the run being walked.
struct RunCorner {
    Triangle* tri;
    uint32_t index;
    uint32_t corner;
};

// The live corners of point p's run from `from`, up to kRunPiece of them;
// returns where the next piece starts (the run's end when none is left).
// Corners that do not name p (never in a model whose points were built) are
// passed over.
uint32_t ReadRunPiece(Model& m, const Point& pt, uint32_t p, uint32_t from, RunCorner* out,
                      uint32_t& n) {
    const uint32_t triCount = m.triangles.Count();
    const uint32_t run = pt.CornerCount();
    n = 0;
    uint32_t i = from;
    for (; i < run && n < kRunPiece; ++i) {
        CornerRef r = m.pointCorners[pt.firstCorner + i];
        uint32_t t = CornerTriangle(r), c = CornerNumber(r);
        if (t >= triCount || c > 2) continue;
        Triangle& tri = m.triangles[t];
        if (tri.death == 0 || tri.point[c] != static_cast<int32_t>(p)) continue;
        out[n++] = RunCorner{&tri, t, c};
    }
    return i;
}

// Whether the point's run can be read at all.
bool RunInRange(const Model& m, const Point& pt) {
    uint32_t cornerCount = m.pointCorners.Count();
    return pt.firstCorner <= cornerCount && pt.CornerCount() <= cornerCount - pt.firstCorner;
}

// Calls f(a, b) for every pair of live corners of point p's run, each pair
// once, reading the run in pieces of kRunPiece corners.
template <typename F>
void ForPairsAt(Model& m, uint32_t p, F&& f) {
    const Point& pt = m.points[p];
    if (!RunInRange(m, pt)) return;
    RunCorner first[kRunPiece], second[kRunPiece];
    uint32_t n1 = 0, n2 = 0;
    const uint32_t run = pt.CornerCount();
    for (uint32_t at1 = 0; at1 < run;) {
        uint32_t next1 = ReadRunPiece(m, pt, p, at1, first, n1);
        for (uint32_t i = 0; i < n1; ++i)
            for (uint32_t j = i + 1; j < n1; ++j) f(first[i], first[j]);
        // The pieces after this one, against it.
        for (uint32_t at2 = next1; at2 < run;) {
            uint32_t next2 = ReadRunPiece(m, pt, p, at2, second, n2);
            for (uint32_t i = 0; i < n1; ++i)
                for (uint32_t j = 0; j < n2; ++j) f(first[i], second[j]);
            at2 = next2;
        }
        at1 = next1;
    }
}

// The links are shared by the two threads of the joining pass: every read
// and write of one is atomic. A link only ever moves to a lower triangle of
// the same region, so a search that reads a stale link still ends at the
// root, and shortening a path on the way (pointing a triangle at its link's
// link) keeps that so.
uint32_t LinkOf(uint32_t* link, uint32_t t) {
    return std::atomic_ref<uint32_t>(link[t]).load(std::memory_order_relaxed);
}

uint32_t FindRoot(uint32_t* link, uint32_t t) {
    for (;;) {
        uint32_t up = LinkOf(link, t);
        if (up == t) return t;
        uint32_t upper = LinkOf(link, up);
        if (upper != up) std::atomic_ref<uint32_t>(link[t]).store(upper, std::memory_order_relaxed);
        t = upper;
    }
}

// Joins the regions of a and b under the lower root. A root is only ever
// linked while it is still a root (the exchange fails otherwise and the
// roots are looked up again), so the root of a region stays its first
// triangle whichever thread joins what first.
void Join(uint32_t* link, uint32_t a, uint32_t b) {
    for (;;) {
        uint32_t ra = FindRoot(link, a), rb = FindRoot(link, b);
        if (ra == rb) return;
        if (ra > rb) std::swap(ra, rb);
        uint32_t expected = rb;
        if (std::atomic_ref<uint32_t>(link[rb]).compare_exchange_strong(expected, ra,
                                                                        std::memory_order_relaxed))
            return;
        a = ra;
        b = rb;
    }
}

// Joins the triangles at p that are smooth across an edge from p to a
// higher point (each edge is seen once, at its lower end).
void JoinAcrossEdgesAt(Model& m, uint32_t p, uint32_t* link) {
    const int32_t self = static_cast<int32_t>(p);
    ForPairsAt(m, p, [&](const RunCorner& a, const RunCorner& b) {
        if (a.index == b.index) return;
        const Triangle &t = *a.tri, &u = *b.tri;
        const int16_t* nt = &t.normal[3 * a.corner];
        const int16_t* nu = &u.normal[3 * b.corner];
        bool smoothHere = false, tested = false;
        for (uint32_t s = 1; s <= 2; ++s) {
            const uint32_t ka = (a.corner + s) % 3;
            const int32_t q = t.point[ka];
            if (q <= self) continue;
            for (uint32_t r = 1; r <= 2; ++r) {
                const uint32_t kb = (b.corner + r) % 3;
                if (u.point[kb] != q) continue;
                if (!tested) {
                    smoothHere = SameNormal(nt, nu);
                    tested = true;
                }
                if (smoothHere && SameNormal(&t.normal[3 * ka], &u.normal[3 * kb])) {
                    Join(link, a.index, b.index);
                    return;
                }
            }
        }
    });
}

// cos((v - 0.5) * pi / 255) for v = 1 .. 255: a pair whose cosine lies
// below entry v meets at v steps or more.
struct StepBounds {
    double cosine[256];
    StepBounds() {
        cosine[0] = 2;  // no entry is 0: never passes a pair over
        for (int v = 1; v < 256; ++v) cosine[v] = std::cos((v - 0.5) * std::numbers::pi / 255);
    }
};

// A margin far wider than the rounding of cos, acos and the dot product:
// within it the angle itself decides.
constexpr double kCosineMargin = 1e-9;

// A face's unit normal, worked out when a pair first needs it.
struct LazyFace {
    Vec3 unit;
    int state = 0;  // 0 not yet, 1 has a normal, -1 has none
};

bool FaceNormalOf(const RunCorner& c, LazyFace& f) {
    if (f.state == 0) f.state = UnitFaceNormal(*c.tri, f.unit) ? 1 : -1;
    return f.state > 0;
}

// Lowers the entries of a's and b's groups, when they differ, to the angle
// their faces meet at, in steps of pi / 255.
void Crease(const RunCorner& a, LazyFace& fa, const RunCorner& b, LazyFace& fb, uint8_t* table,
            const StepBounds& bounds) {
    const uint32_t ga = SmoothingGroupOf(*a.tri), gb = SmoothingGroupOf(*b.tri);
    if (ga == gb || !FaceNormalOf(a, fa) || !FaceNormalOf(b, fb)) return;
    uint8_t& ea = table[ga - 1];
    uint8_t& eb = table[gb - 1];
    const double d = std::clamp(Dot(fa.unit, fb.unit), -1.0, 1.0);
    if (d < bounds.cosine[std::max(ea, eb)] - kCosineMargin) return;
    // Divide first: a right angle is then exactly 127.5 steps.
    double steps = AngleBetween(fa.unit, fb.unit) / std::numbers::pi * 255;
    uint32_t v = static_cast<uint32_t>(std::floor(steps + 0.5));
    if (v > 255) v = 255;
    if (v == 0) return;
    if (v < ea) ea = static_cast<uint8_t>(v);
    if (v < eb) eb = static_cast<uint8_t>(v);
}

// The creases between the groups that meet at p.
void FindCreasesAt(Model& m, uint32_t p, uint8_t* table, const StepBounds& bounds) {
    const Point& pt = m.points[p];
    if (!RunInRange(m, pt)) return;
    RunCorner corners[kRunPiece];
    uint32_t n = 0;
    if (ReadRunPiece(m, pt, p, 0, corners, n) < pt.CornerCount()) {
        // A long run: its faces are worked out pair by pair.
        ForPairsAt(m, p, [&](const RunCorner& a, const RunCorner& b) {
            LazyFace fa, fb;
            Crease(a, fa, b, fb, table, bounds);
        });
        return;
    }
    // Most points lie inside one group: nothing to compare.
    uint32_t i = 1;
    while (i < n && SmoothingGroupOf(*corners[i].tri) == SmoothingGroupOf(*corners[0].tri)) ++i;
    if (i >= n) return;
    LazyFace faces[kRunPiece];
    for (uint32_t a = 0; a < n; ++a)
        for (uint32_t b = a + 1; b < n; ++b)
            Crease(corners[a], faces[a], corners[b], faces[b], table, bounds);
}

// What a group's triangles say about its shading, kept per group in the
// links once the groups are numbered.
enum GroupShading : uint32_t {
    kShadingUnknown = 0,  // no triangle with a face normal met yet
    kShadingFlat = 1,     // every triangle so far carries its own face normal
    kShadingCurved = 2,   // some triangle carries another normal
};

// Whether t's three corners all carry t's own face normal (as a corner
// holds it); kShadingUnknown when t has no face normal to compare with.
GroupShading ShadingOf(const Triangle& t) {
    const int16_t* n = t.normal;
    if (!SameNormal(n, n + 3) || !SameNormal(n, n + 6)) return kShadingCurved;
    Vec3 face;
    if (!UnitFaceNormal(t, face)) return kShadingUnknown;
    const double c[3] = {face.x, face.y, face.z};
    int16_t q[3];
    for (int a = 0; a < 3; ++a) q[a] = static_cast<int16_t>(std::lround(c[a] * 32767.0));
    return SameNormal(n, q) ? kShadingFlat : kShadingCurved;
}

using CreaseTable = TaggedArray<uint8_t, kTagCreaseTable>;

// An entry of 255 (no crease met yet) per group.
bool StartTable(CreaseTable& table, uint32_t groups) {
    if (!table.Reserve(groups) || !table.Resize(groups)) {
        table.Clear();
        return SetError(TagName(kTagCreaseTable), kMsgNoMemResize);
    }
    for (uint8_t& a : table) a = 255;
    return true;
}

}  // namespace

bool DeriveSmoothingGroups(Model& m) {
    const uint32_t triCount = m.triangles.Count();
    RegionLinks links(m.pool);
    if (!links.Reserve(triCount == 0 ? 1 : triCount) || !links.Resize(triCount)) {
        links.Clear();
        return SetError(TagName(kTagNormalsScratch), kMsgNoMemResize);
    }
    uint32_t* link = links.Data();
    for (uint32_t t = 0; t < triCount; ++t) link[t] = t;
    const uint32_t pointCount = m.points.Count();
    RunOnThreads(pointCount, PointThreadsFor(pointCount), [&](uint32_t, PointChunks& chunks) {
        uint32_t from, to;
        while (chunks.Next(from, to))
            for (uint32_t p = from; p < to; ++p) JoinAcrossEdgesAt(m, p, link);
        return true;
    });

    // The first triangle of each region, met in triangle order, opens the
    // next group; the others take their root's, numbered before them.
    uint32_t groups = 0;
    m.triangles.ForEach([&](uint32_t t, Triangle& tri) {
        if (tri.death == 0) {
            SetSmoothingGroup(tri, 0);
            return;
        }
        uint32_t root = FindRoot(link, t);
        if (root == t) {
            // The triangle list holds at most 32768 blocks of 2047 records,
            // far fewer than the 28 bits a group number has.
            assert(groups + 1 < (1u << (32 - kTriSmoothShift)));
            SetSmoothingGroup(tri, ++groups);
        } else {
            SetSmoothingGroup(tri, SmoothingGroupOf(m.triangles[root]));
        }
    });
    if (groups == 0) {
        links.Clear();
        return true;
    }

    // A group shaded flat (each triangle with its own face normal: a faceted
    // model, or a plane between creases) has nothing to smooth. Its group
    // number would be inherited by several new triangles of a reduction, and
    // refine mode joins equal groups whatever their angle, so the facets
    // would turn smooth; as group 0 with byte 0 its new triangles stay flat.
    // The links are done with: they now hold the shading per group.
    for (uint32_t g = 0; g < groups; ++g) link[g] = kShadingUnknown;
    m.triangles.ForEach([&](uint32_t, const Triangle& tri) {
        if (tri.death == 0) return;
        uint32_t& shading = link[SmoothingGroupOf(tri) - 1];
        if (shading == kShadingCurved) return;
        const GroupShading own = ShadingOf(tri);
        if (own != kShadingUnknown) shading = own;
    });

    // Crease byte per smoothing group: each thread lowers a table of its
    // own, and the smallest entry of them counts. A single group meets no
    // other anywhere.
    const uint32_t creasePoints = groups > 1 ? pointCount : 0;
    const uint32_t threads = PointThreadsFor(creasePoints);
    CreaseTable table(m.pool);
    if (!StartTable(table, groups)) return false;
    struct HelperTable {
        TagPool pool;
        CreaseTable table{pool};
    };
    std::unique_ptr<HelperTable> helpers[kMaxPointThreads];
    for (uint32_t i = 1; i < threads; ++i) {
        helpers[i] = std::make_unique<HelperTable>();
        if (!StartTable(helpers[i]->table, groups)) return false;
    }
    static const StepBounds bounds;
    auto creases = [&](uint32_t which, PointChunks& chunks) {
        uint8_t* entries = which == 0 ? table.Data() : helpers[which]->table.Data();
        uint32_t from, to;
        while (chunks.Next(from, to))
            for (uint32_t p = from; p < to; ++p) FindCreasesAt(m, p, entries, bounds);
        return true;
    };
    RunOnThreads(creasePoints, threads, creases);
    for (uint32_t i = 1; i < threads; ++i) {
        const uint8_t* other = helpers[i]->table.Data();
        for (uint32_t g = 0; g < groups; ++g) table[g] = std::min(table[g], other[g]);
        helpers[i].reset();
    }

    m.triangles.ForEach([&table, link](uint32_t, Triangle& t) {
        if (t.death == 0) return;
        const uint32_t g = SmoothingGroupOf(t);
        if (link[g - 1] == kShadingFlat) {
            SetSmoothingGroup(t, 0);
            SetCreaseByte(t, 0);
            return;
        }
        uint8_t entry = table[g - 1];
        SetCreaseByte(t, entry == 0 ? 0 : static_cast<uint8_t>(entry - 1));
    });
    table.Clear();
    links.Clear();
    return true;
}

}  // namespace mevix
