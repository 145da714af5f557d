// Gathering the fan of a point.
//
// Each live triangle around the centre contributes its two rim corners as two
// directed edges. Three small sorts turn the unordered edges into the fan:
// by point, to number the neighbours in ascending global order; by triangle, to
// pair the two edges of each triangle and give each the other's end as to-id;
// and by point again, so that each neighbour's edges form one run that becomes
// its FanNeighbour. Here the first sort is done on the bare point indices and
// the pairing comes free from the order of appending, so only one sort moves
// the edge records; std::sort finishes short ranges by insertion sort, which
// is what fans of a few dozen edges need.
#include <algorithm>
#include <cassert>

#include "engine/memory/messages.h"
#include "engine/reduce/vertex_fan.h"

namespace mevix {

namespace {

bool PrepareFanArrays(Model& m) {
    return PrepareWorkArray(m.fanTriangles, kMaxFanRealEdges / 2) &&
           PrepareWorkArray(m.fanEdges, kMaxFanEdges) &&
           PrepareWorkArray(m.fanNeighbours, kMaxFanRealEdges) &&
           PrepareWorkArray(m.fanPoints, kMaxFanRealEdges) &&
           PrepareWorkArray(m.fanCoords, kMaxFanRealEdges + 1);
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

FanEdge RealEdge(const Model& m, uint32_t t, const Triangle& tri, uint32_t corner, uint16_t slot,
                 CornerAttributes attrs) {
    FanEdge e{};
    e.kind = kEdgeReal;
    e.twin = 0;
    e.fromId = e.toId = kNoLocalId;
    e.slot = slot;
    e.point = static_cast<uint32_t>(tri.point[corner]);
    e.triangle = t;
    if (attrs.colors) ColorOf(m, t, static_cast<int>(corner), e.color);
    if (attrs.texCoords) TexCoordsOf(m, t, static_cast<int>(corner), e.st);
    return e;
}

// Fans up to this many edges are put in neighbour order by counting through
// a buffer on the stack; larger ones are sorted in place.
constexpr uint32_t kSmallFanEdges = 64;

FanCoord CornerPosition(const Triangle& t, int corner) {
    const int16_t* q = &t.pos[3 * corner];
    return FanCoord{CornerCoord(q[0]), CornerCoord(q[1]), CornerCoord(q[2])};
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

bool GatherFan(Model& m, uint32_t point, uint32_t stamp) {
    m.fan.centre = point;
    m.fan.summary = EmptySummary();
    if (!PrepareFanArrays(m)) return false;

    if (point >= m.points.Count()) return false;
    const Point& centre = m.points[point];
    uint32_t cornerCount = m.pointCorners.Count();
    uint32_t run = centre.CornerCount();
    if (centre.firstCorner > cornerCount || run > cornerCount - centre.firstCorner) return false;

    uint32_t triCount = m.triangles.Count();
    AttributeLookup lookup(m);
    // Whether the live triangles come in ascending index order, as the runs
    // the engine builds do: the edges of one neighbour are then already in
    // triangle order.
    bool ascending = true;
    uint32_t previous = 0;
    for (uint32_t i = 0; i < run; ++i) {
        CornerRef c = m.pointCorners[centre.firstCorner + i];
        uint32_t t = CornerTriangle(c), k = CornerNumber(c);
        if (t >= triCount || k > 2) return false;
        const Triangle& tri = m.triangles[t];
        if (!tri.AliveAt(stamp)) continue;
        if (m.fanEdges.count + 2 > kMaxFanRealEdges)
            return SetError(TagName(MRF_EDGES), kMsgNoMemPushBack);
        if (m.fanTriangles.count > 0 && t <= previous) ascending = false;
        previous = t;
        CornerAttributes attrs = lookup.Of(tri);
        uint16_t slot = static_cast<uint16_t>(m.fanTriangles.count);
        if (!m.fanTriangles.PushBack(t) ||
            !m.fanEdges.PushBack(RealEdge(m, t, tri, (k + 1) % 3, slot, attrs)) ||
            !m.fanEdges.PushBack(RealEdge(m, t, tri, (k + 2) % 3, slot, attrs)))
            return false;
    }
    if (m.fanTriangles.count == 0) return true;

    FanEdge* edges = m.fanEdges.Data();
    FanEdge* edgesEnd = edges + m.fanEdges.count;
    uint32_t edgeCount = m.fanEdges.count;

    // Number the distinct neighbour points in ascending global order: the
    // sorted distinct points are the fan points, and an edge's from-id is its
    // point's place among them.
    auto& pts = m.fanPoints;
    for (uint32_t i = 0; i < edgeCount; ++i)
        if (!pts.PushBack(edges[i].point)) return false;
    std::sort(pts.begin(), pts.end());
    pts.count = static_cast<uint32_t>(std::unique(pts.begin(), pts.end()) - pts.begin());
    uint32_t neighbourCount = pts.count;
    for (uint32_t i = 0; i < edgeCount; ++i)
        edges[i].fromId = static_cast<uint16_t>(
            std::lower_bound(pts.begin(), pts.end(), edges[i].point) - pts.begin());

    // A triangle's two edges were appended side by side; each one's far rim
    // end is the other's owner.
    assert(edgeCount % 2 == 0);
    for (uint32_t i = 0; i + 1 < edgeCount; i += 2) {
        edges[i].toId = edges[i + 1].fromId;
        edges[i + 1].toId = edges[i].fromId;
    }

    // Neighbour order; each neighbour's edges in triangle order. With the
    // triangles ascending, a stable count by neighbour gives that order.
    if (ascending && edgeCount <= kSmallFanEdges) {
        uint32_t start[kSmallFanEdges + 1] = {};
        for (uint32_t i = 0; i < edgeCount; ++i) ++start[edges[i].fromId + 1];
        for (uint32_t n = 0; n < neighbourCount; ++n) start[n + 1] += start[n];
        FanEdge sorted[kSmallFanEdges];
        for (uint32_t i = 0; i < edgeCount; ++i) sorted[start[edges[i].fromId]++] = edges[i];
        std::copy(sorted, sorted + edgeCount, edges);
    } else {
        std::sort(edges, edgesEnd, [](const FanEdge& a, const FanEdge& b) {
            return a.fromId != b.fromId ? a.fromId < b.fromId : a.triangle < b.triangle;
        });
    }
    for (uint32_t i = 0; i < edgeCount;) {
        uint32_t end = i;
        while (end < edgeCount && edges[end].fromId == edges[i].fromId) ++end;
        FanNeighbour nb{};
        // Beyond the record's room the edges stay in the array but unlisted.
        uint32_t listed = std::min(end - i, kFanListSize);
        nb.SetCounts(listed, listed);
        for (uint32_t k = 0; k < listed; ++k) nb.edges[k] = static_cast<uint16_t>(i + k);
        if (!m.fanNeighbours.PushBack(nb)) return false;
        i = end;
    }
    assert(m.fanNeighbours.count == neighbourCount);
    const FanNeighbour* nbs0 = m.fanNeighbours.Data();

    // Positions straight from the fan triangles' corners: every corner of a
    // point sits at the point's position, and the triangle was just read.
    for (uint32_t n = 0; n < neighbourCount; ++n) {
        const FanEdge& e = edges[nbs0[n].edges[0]];
        const Triangle& tri = m.triangles[e.triangle];
        int k = tri.point[0] == static_cast<int32_t>(e.point)   ? 0
                : tri.point[1] == static_cast<int32_t>(e.point) ? 1
                                                                : 2;
        if (!m.fanCoords.PushBack(CornerPosition(tri, k))) return false;
    }
    {
        const Triangle& tri = m.triangles[m.fanTriangles[0]];
        int k = tri.point[0] == static_cast<int32_t>(point)   ? 0
                : tri.point[1] == static_cast<int32_t>(point) ? 1
                                                              : 2;
        if (!m.fanCoords.PushBack(CornerPosition(tri, k))) return false;
    }

    // Twins: an edge X -> Y is matched by the edges of Y that lead back to X.
    // A manifold fan has exactly one; otherwise the last one found wins.
    const FanNeighbour* nbs = m.fanNeighbours.Data();
    for (uint32_t x = 0; x < neighbourCount; ++x) {
        for (uint32_t i = 0; i < nbs[x].ListedCount(); ++i) {
            uint16_t mi = nbs[x].edges[i];
            FanEdge& me = edges[mi];
            if (me.toId >= neighbourCount) continue;
            const FanNeighbour& y = nbs[me.toId];
            for (uint32_t j = 0; j < y.ListedCount(); ++j) {
                uint16_t pi = y.edges[j];
                if (edges[pi].toId == me.fromId) {
                    edges[pi].twin = mi;
                    me.twin = pi;
                }
            }
        }
    }
    return true;
}

}  // namespace mevix
