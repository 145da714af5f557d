// Gathering the fan of a point.
//
// Each live triangle around the centre contributes its two rim corners as two
// directed edges. Three small sorts turn the unordered edges into the fan:
// by point, to number the neighbours in ascending global order; by triangle, to
// pair the two edges of each triangle and give each the other's end as to-id;
// and by point again, so that each neighbour's edges form one run that becomes
// its FanNeighbour. Here the pairing comes free from the order of appending
// (a triangle's two edges side by side), so for the usual small fan one sort
// of bare 64-bit keys (point, rank of the triangle, which of its two edges)
// does the rest, and every record is written once, in its final place. Fans
// of many triangles append the records as they come and sort them.
#include <algorithm>
#include <cassert>
#include <cstring>

#include "engine/fan/vertex_fan.h"
#include "engine/memory/messages.h"

namespace mevix {

namespace {

bool PrepareFanArrays(FanArrays& w) {
    return PrepareWorkArray(w.fanTriangles, kMaxFanRealEdges / 2) &&
           PrepareWorkArray(w.fanEdges, kMaxFanEdges) &&
           PrepareWorkArray(w.fanNeighbours, kMaxFanRealEdges) &&
           PrepareWorkArray(w.fanPoints, kMaxFanRealEdges) &&
           PrepareWorkArray(w.fanCoords, kMaxFanRealEdges + 1);
}

FanSummary EmptySummary() {
    FanSummary s{};
    s.materialSeamIds[0] = s.materialSeamIds[1] = kNoLocalId;
    s.textureSeamIds[0] = s.textureSeamIds[1] = kNoLocalId;
    return s;
}

// What a triangle's shape says about the corner attributes its edges carry.
struct CornerAttributes {
    bool colors;
    bool texCoords;
};

CornerAttributes AttributesOf(const Model& m, uint32_t s) {
    CornerAttributes a{false, false};
    if (s >= m.shapes.Count()) return a;
    const Shape& shape = m.shapes[s];
    a.colors = (m.attributeFlags & kAttrColors) && (shape.flags & kShapeColors);
    if ((m.attributeFlags & kAttrTexCoords) && shape.material >= 0 &&
        static_cast<uint32_t>(shape.material) < m.materials.Count())
        a.texCoords = m.materials[static_cast<uint32_t>(shape.material)].texture != 0;
    return a;
}

// The attributes of consecutive triangles of one shape are looked up once;
// a model without colours and texture coordinates needs no lookup at all.
struct AttributeLookup {
    const Model& m;
    bool any;
    uint32_t shape = 0xFFFFFFFFu;
    CornerAttributes attrs{false, false};

    explicit AttributeLookup(const Model& model)
        : m(model), any((model.attributeFlags & (kAttrColors | kAttrTexCoords)) != 0) {}
    CornerAttributes Of(const Triangle& t) {
        if (!any) return attrs;
        if (t.Shape() != shape) {
            shape = t.Shape();
            attrs = AttributesOf(m, shape);
        }
        return attrs;
    }
};

// Fills a real edge in place (records built on the stack and copied would
// be read back wider than they were written).
void FillRealEdge(const Model& m, FanEdge& e, uint32_t t, const Triangle& tri, uint32_t corner,
                  uint16_t slot, CornerAttributes attrs) {
    e.kind = kEdgeReal;
    e.twin = 0;
    e.fromId = e.toId = kNoLocalId;
    e.slot = slot;
    e.point = static_cast<uint32_t>(tri.point[corner]);
    e.triangle = t;
    std::memset(e.color, 0, sizeof e.color);
    e.st[0] = e.st[1] = 0;
    if (attrs.colors) ColorOf(m, t, static_cast<int>(corner), e.color);
    if (attrs.texCoords) TexCoordsOf(m, t, static_cast<int>(corner), e.st);
}

void SetPosition(FanCoord& c, const Triangle& t, int corner) {
    const int16_t* q = &t.pos[3 * corner];
    c.x = CornerCoord(q[0]);
    c.y = CornerCoord(q[1]);
    c.z = CornerCoord(q[2]);
}

bool AppendPosition(FanArrays& w, const Triangle& t, int corner) {
    FanCoord* c = w.fanCoords.Append();
    if (!c) return false;
    SetPosition(*c, t, corner);
    return true;
}

int CornerOf(const Triangle& t, uint32_t point) {
    int32_t p = static_cast<int32_t>(point);
    return t.point[0] == p ? 0 : t.point[1] == p ? 1 : 2;
}

// The neighbour whose edges are [first, end) of the ordered edges. Beyond
// the record's room the edges stay in the array but unlisted.
bool AppendNeighbour(FanArrays& w, uint32_t first, uint32_t end) {
    FanNeighbour* nb = w.fanNeighbours.Append();
    if (!nb) return false;
    std::memset(nb, 0, sizeof *nb);
    uint32_t listed = std::min(end - first, kFanListSize);
    nb->SetCounts(listed, listed);
    for (uint32_t k = 0; k < listed; ++k) nb->edges[k] = static_cast<uint16_t>(first + k);
    return true;
}

// Runs up to this many corners are gathered with buffers on the stack.
constexpr uint32_t kSmallRun = 32;

// A small run: the live triangles are read once and their edges written
// straight into their final places. One key per edge carries its point, the
// rank of its triangle among the fan triangles and which of the triangle's
// two edges it is, so sorting the keys gives the order (neighbour, triangle);
// when the triangles come ascending, as most runs do, a triangle's rank is
// its own place.
bool GatherSmallRun(Model& m, FanArrays& w, const Point& centre, uint32_t stamp) {
    const uint32_t run = centre.CornerCount();
    const uint32_t triCount = m.triangles.Count();
    const Triangle* tris[kSmallRun];
    uint32_t fan[kSmallRun];
    uint32_t corner[kSmallRun];
    uint32_t points[2 * kSmallRun];
    uint32_t n = 0;
    bool ascending = true;
    for (uint32_t i = 0; i < run; ++i) {
        CornerRef c = m.pointCorners[centre.firstCorner + i];
        uint32_t t = CornerTriangle(c), k = CornerNumber(c);
        if (t >= triCount || k > 2) return false;
        const Triangle& tri = m.triangles[t];
        if (!tri.AliveAt(stamp)) continue;
        if (n > 0 && t <= fan[n - 1]) ascending = false;
        tris[n] = &tri;
        fan[n] = t;
        corner[n] = k;
        points[2 * n] = static_cast<uint32_t>(tri.point[(k + 1) % 3]);
        points[2 * n + 1] = static_cast<uint32_t>(tri.point[(k + 2) % 3]);
        ++n;
    }
    if (n == 0) return true;
    const uint32_t edgeCount = 2 * n;
    uint32_t* fanOut = w.fanTriangles.AppendN(n);
    if (!fanOut) return false;
    std::copy(fan, fan + n, fanOut);

    uint32_t slotOfRank[kSmallRun];
    uint32_t rankOfSlot[kSmallRun];
    if (ascending) {
        for (uint32_t k = 0; k < n; ++k) slotOfRank[k] = rankOfSlot[k] = k;
    } else {
        uint64_t byTriangle[kSmallRun];
        for (uint32_t k = 0; k < n; ++k) byTriangle[k] = (static_cast<uint64_t>(fan[k]) << 8) | k;
        std::sort(byTriangle, byTriangle + n);
        for (uint32_t r = 0; r < n; ++r) {
            slotOfRank[r] = static_cast<uint32_t>(byTriangle[r] & 0xFFu);
            rankOfSlot[slotOfRank[r]] = r;
        }
    }
    uint64_t keys[2 * kSmallRun];
    for (uint32_t k = 0; k < n; ++k) {
        const uint64_t rank = rankOfSlot[k] << 1;
        keys[2 * k] = (static_cast<uint64_t>(points[2 * k]) << 32) | rank;
        keys[2 * k + 1] = (static_cast<uint64_t>(points[2 * k + 1]) << 32) | rank | 1;
    }
    std::sort(keys, keys + edgeCount);

    // Number the distinct points in ascending order; the edge e of slot e / 2
    // goes to place j, and the edges of neighbour id start at first[id].
    uint32_t order[2 * kSmallRun];
    uint16_t idOf[2 * kSmallRun];
    uint32_t pts[2 * kSmallRun];
    uint32_t first[2 * kSmallRun + 1];
    uint32_t id = 0;
    pts[0] = static_cast<uint32_t>(keys[0] >> 32);
    first[0] = 0;
    for (uint32_t j = 0; j < edgeCount; ++j) {
        uint32_t point = static_cast<uint32_t>(keys[j] >> 32);
        if (point != pts[id]) {
            pts[++id] = point;
            first[id] = j;
        }
        uint32_t low = static_cast<uint32_t>(keys[j]);
        order[j] = 2 * slotOfRank[low >> 1] + (low & 1);
        idOf[order[j]] = static_cast<uint16_t>(id);
    }
    const uint32_t neighbourCount = id + 1;
    first[neighbourCount] = edgeCount;

    uint32_t* ptsOut = w.fanPoints.AppendN(neighbourCount);
    FanEdge* edges = w.fanEdges.AppendN(edgeCount);
    FanNeighbour* nbs = w.fanNeighbours.AppendN(neighbourCount);
    FanCoord* coords = w.fanCoords.AppendN(neighbourCount + 1);
    if (!ptsOut || !edges || !nbs || !coords) return false;
    std::copy(pts, pts + neighbourCount, ptsOut);

    // Twins through a table of (from, to) neighbour pairs: each listed edge
    // enters its pair, later ones over earlier ones, so an edge's twin is the
    // last edge listed by its far end that leads back. An edge is listed when
    // it is among the first kFanListSize of its neighbour.
    uint8_t last[2 * kSmallRun * 2 * kSmallRun];
    std::memset(last, 0, neighbourCount * neighbourCount);
    AttributeLookup lookup(m);
    for (uint32_t j = 0; j < edgeCount; ++j) {
        uint32_t e = order[j], slot = e / 2;
        const Triangle& tri = *tris[slot];
        FanEdge& edge = edges[j];
        FillRealEdge(m, edge, fan[slot], tri, (corner[slot] + 1 + (e & 1)) % 3,
                     static_cast<uint16_t>(slot), lookup.Of(tri));
        // The other edge of the same triangle ends where this one does not.
        const uint16_t from = idOf[e], to = idOf[e ^ 1];
        edge.fromId = from;
        edge.toId = to;
        if (j - first[from] < kFanListSize)
            last[from * neighbourCount + to] = static_cast<uint8_t>(j + 1);
    }
    for (uint32_t j = 0; j < edgeCount; ++j) {
        FanEdge& edge = edges[j];
        if (j - first[edge.fromId] >= kFanListSize) continue;
        uint8_t back = last[edge.toId * neighbourCount + edge.fromId];
        if (back) edge.twin = static_cast<uint16_t>(back - 1);
    }
    for (uint32_t x = 0; x < neighbourCount; ++x) {
        // A neighbour's position from the triangle of its first edge.
        const FanEdge& e = edges[first[x]];
        SetPosition(coords[x], *tris[e.slot], CornerOf(*tris[e.slot], e.point));
        FanNeighbour& nb = nbs[x];
        std::memset(&nb, 0, sizeof nb);
        // Beyond the record's room the edges stay in the array but unlisted.
        uint32_t listed = std::min(first[x + 1] - first[x], kFanListSize);
        nb.SetCounts(listed, listed);
        // Most neighbours have two edges; the loop is for the rest.
        nb.edges[0] = static_cast<uint16_t>(first[x]);
        if (listed > 1) nb.edges[1] = static_cast<uint16_t>(first[x] + 1);
        for (uint32_t k = 2; k < listed; ++k) nb.edges[k] = static_cast<uint16_t>(first[x] + k);
    }
    SetPosition(coords[neighbourCount], *tris[0], CornerOf(*tris[0], w.fan.centre));
    return true;
}

// Any run: the edges are appended as the triangles come, the points
// numbered by search and the records sorted by (neighbour, triangle).
bool GatherAnyRun(Model& m, FanArrays& w, const Point& centre, uint32_t stamp) {
    const uint32_t run = centre.CornerCount();
    const uint32_t triCount = m.triangles.Count();
    AttributeLookup lookup(m);
    for (uint32_t i = 0; i < run; ++i) {
        CornerRef c = m.pointCorners[centre.firstCorner + i];
        uint32_t t = CornerTriangle(c), k = CornerNumber(c);
        if (t >= triCount || k > 2) return false;
        const Triangle& tri = m.triangles[t];
        if (!tri.AliveAt(stamp)) continue;
        if (w.fanEdges.count + 2 > kMaxFanRealEdges)
            return SetError(TagName(kTagFanEdges), kMsgNoMemPushBack);
        CornerAttributes attrs = lookup.Of(tri);
        uint16_t slot = static_cast<uint16_t>(w.fanTriangles.count);
        FanEdge* e1 = w.fanEdges.Append();
        FanEdge* e2 = e1 ? w.fanEdges.Append() : nullptr;
        if (!e2 || !w.fanTriangles.PushBack(t)) return false;
        FillRealEdge(m, *e1, t, tri, (k + 1) % 3, slot, attrs);
        FillRealEdge(m, *e2, t, tri, (k + 2) % 3, slot, attrs);
    }
    if (w.fanTriangles.count == 0) return true;

    FanEdge* edges = w.fanEdges.Data();
    const uint32_t edgeCount = w.fanEdges.count;
    auto& pts = w.fanPoints;
    for (uint32_t i = 0; i < edgeCount; ++i)
        if (!pts.PushBack(edges[i].point)) return false;
    std::sort(pts.begin(), pts.end());
    pts.count = static_cast<uint32_t>(std::unique(pts.begin(), pts.end()) - pts.begin());
    for (uint32_t i = 0; i < edgeCount; ++i)
        edges[i].fromId = static_cast<uint16_t>(
            std::lower_bound(pts.begin(), pts.end(), edges[i].point) - pts.begin());
    // A triangle's two edges were appended side by side; each one's far rim
    // end is the other's owner.
    for (uint32_t i = 0; i + 1 < edgeCount; i += 2) {
        edges[i].toId = edges[i + 1].fromId;
        edges[i + 1].toId = edges[i].fromId;
    }
    std::sort(edges, edges + edgeCount, [](const FanEdge& a, const FanEdge& b) {
        return a.fromId != b.fromId ? a.fromId < b.fromId : a.triangle < b.triangle;
    });
    return true;
}

}  // namespace

bool PointPosition(const Model& m, uint32_t point, FanCoord& out) {
    if (point >= m.points.Count()) return false;
    const Point& p = m.points[point];
    if (p.CornerCount() == 0 || p.firstCorner >= m.pointCorners.Count()) return false;
    CornerRef r = m.pointCorners[p.firstCorner];
    uint32_t t = CornerTriangle(r), c = CornerNumber(r);
    if (t >= m.triangles.Count() || c > 2) return false;
    const int16_t* q = &m.triangles[t].pos[3 * c];
    out = FanCoord{CornerCoord(q[0]), CornerCoord(q[1]), CornerCoord(q[2])};
    return true;
}

bool GatherFan(Model& m, FanArrays& w, uint32_t point, uint32_t stamp) {
    w.fan.centre = point;
    w.fan.summary = EmptySummary();
    if (!PrepareFanArrays(w)) return false;

    if (point >= m.points.Count()) return false;
    const Point& centre = m.points[point];
    uint32_t cornerCount = m.pointCorners.Count();
    uint32_t run = centre.CornerCount();
    if (centre.firstCorner > cornerCount || run > cornerCount - centre.firstCorner) return false;
    if (run <= kSmallRun) return GatherSmallRun(m, w, centre, stamp);
    if (!GatherAnyRun(m, w, centre, stamp)) return false;
    if (w.fanTriangles.count == 0) return true;

    FanEdge* edges = w.fanEdges.Data();
    const uint32_t edgeCount = w.fanEdges.count;
    const uint32_t neighbourCount = w.fanPoints.count;

    // Each neighbour's edges form one run of the ordered edges.
    for (uint32_t i = 0; i < edgeCount;) {
        uint32_t end = i + 1;
        while (end < edgeCount && edges[end].fromId == edges[i].fromId) ++end;
        if (!AppendNeighbour(w, i, end)) return false;
        i = end;
    }
    assert(w.fanNeighbours.count == neighbourCount);
    const FanNeighbour* nbs = w.fanNeighbours.Data();

    // Positions straight from the fan triangles' corners: every corner of a
    // point sits at the point's position, and the triangle was just read.
    for (uint32_t n = 0; n < neighbourCount; ++n) {
        const FanEdge& e = edges[nbs[n].edges[0]];
        const Triangle& tri = m.triangles[e.triangle];
        if (!AppendPosition(w, tri, CornerOf(tri, e.point))) return false;
    }
    const Triangle& first = m.triangles[w.fanTriangles[0]];
    if (!AppendPosition(w, first, CornerOf(first, point))) return false;

    // Twins: an edge X -> Y is matched by the edges Y lists that lead back to
    // X. A manifold fan has exactly one; otherwise the last one listed wins
    // (matching each listed edge against the other end's list, in neighbour
    // order, leaves every edge the last match in that list). Unlisted edges
    // keep twin 0.
    for (uint32_t x = 0; x < neighbourCount; ++x) {
        for (uint32_t i = 0; i < nbs[x].ListedCount(); ++i) {
            FanEdge& me = edges[nbs[x].edges[i]];
            if (me.toId >= neighbourCount) continue;
            const FanNeighbour& y = nbs[me.toId];
            for (uint32_t j = y.ListedCount(); j-- > 0;) {
                uint16_t pi = y.edges[j];
                if (edges[pi].toId == me.fromId) {
                    me.twin = pi;
                    break;
                }
            }
        }
    }
    return true;
}

}  // namespace mevix
