/*
 * Builds small models around one centre point, gathers the triangles that meet there into the fan
 * arrays and checks the edges, neighbours and seams that come out. The steps have an order: add
 * triangles, Build, gather, ClassifyFan, then CloseBoundary and SplitAtSeam, which append virtual
 * edge pairs behind the real ones. FanTest keeps one set of arrays in work, and each gather fills
 * it anew. Neighbours go by local ids, their places in fanPoints, so tests translate positions
 * with Local. ExpectFanInvariants and ExpectTwinsPaired check what must hold between the arrays.
 */
#include "engine/fan/vertex_fan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <set>
#include <vector>

#include "engine/optimise/normals.h"
#include "tests/engine/mesh_builders.h"

namespace mevix::test {
namespace {

class FanTest : public PointModelTest {
protected:
    // The fan arrays, with the normal groups for the one test that gives
    // normals to a gathered fan.
    NormalsWork work{pool};

    // Build has to come first, since the centre is looked up by its position among the model's
    // points.
    bool Gather(Pos centre, uint32_t stamp = 0) {
        return GatherFan(model, work, At(centre), stamp);
    }
    // The local id of the neighbour at a position, or kNoLocalId.
    uint32_t Local(Pos p) {
        // The position leads to a global point index first; the local id is the place of that
        // index in fanPoints. The same id serves fanNeighbours and fanCoords.
        uint32_t global = At(p);
        for (uint32_t i = 0; i < work.fanPoints.Count(); ++i)
            if (work.fanPoints[i] == global) return i;
        return kNoLocalId;
    }
    // Neighbours are ordered by global point index, not by their place in the test's shape, so the
    // counts are sorted before they are compared.
    std::vector<uint32_t> SortedRealCounts() {
        std::vector<uint32_t> out;
        for (const FanNeighbour& nb : work.fanNeighbours) out.push_back(nb.RealCount());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Tests kind as a bit mask over all edges, the real ones and the appended ones alike.
    uint32_t EdgesOfKind(uint32_t kind) {
        uint32_t n = 0;
        for (const FanEdge& e : work.fanEdges) n += (e.kind & kind) != 0;
        return n;
    }
};

// The invariants every gathered fan keeps, whatever its shape.
void ExpectFanInvariants(Model& m, FanArrays& w) {
    const uint32_t n = w.fanNeighbours.Count();
    ASSERT_EQ(w.fanPoints.Count(), n);
    // The centre's own position sits behind those of the n neighbours, at index n, so the array is
    // one longer. An empty fan holds no positions, not even the centre's.
    ASSERT_EQ(w.fanCoords.Count(), n == 0 ? 0u : n + 1);
    FanCoord centre;
    if (n) {
        ASSERT_TRUE(PointPosition(m, w.fan.centre, centre));
        EXPECT_EQ(w.fanCoords[n].x, centre.x);
        EXPECT_EQ(w.fanCoords[n].y, centre.y);
        EXPECT_EQ(w.fanCoords[n].z, centre.z);
    }
    // A set drops repeats, so equal sizes mean that no triangle was gathered twice.
    std::set<uint32_t> fanTris(w.fanTriangles.begin(), w.fanTriangles.end());
    ASSERT_EQ(fanTris.size(), w.fanTriangles.Count());
    for (uint32_t x = 0; x < n; ++x) {
        if (x) {
            EXPECT_LT(w.fanPoints[x - 1], w.fanPoints[x]);  // ascending global order
        }
        FanCoord c;
        ASSERT_TRUE(PointPosition(m, w.fanPoints[x], c));
        EXPECT_EQ(w.fanCoords[x].x, c.x);
        const FanNeighbour& nb = w.fanNeighbours[x];
        // ListedCount includes virtual edges and RealCount does not; together they share the
        // kFanListSize places of the list.
        ASSERT_LE(nb.ListedCount(), kFanListSize);
        ASSERT_LE(nb.RealCount(), nb.ListedCount());
        for (uint32_t k = 0; k < nb.ListedCount(); ++k) {
            // A neighbour lists only edges that start at it. The index is checked first because
            // the next line follows it.
            ASSERT_LT(nb.edges[k], w.fanEdges.Count());
            const FanEdge& e = w.fanEdges[nb.edges[k]];
            EXPECT_EQ(e.fromId, x);
            EXPECT_EQ(e.point, w.fanPoints[x]);
            // Below n, so an edge leads to a neighbour and not to the centre, whose slot is n.
            EXPECT_LT(e.toId, n);
            EXPECT_EQ((e.kind & kEdgeReal) != 0, k < nb.RealCount()) << "real edges come first";
            // Only a real edge is looked up among the gathered triangles; a seam chord, for one,
            // carries kNoFanTriangle instead.
            if (e.kind & kEdgeReal) {
                EXPECT_TRUE(fanTris.count(e.triangle));
            }
        }
    }
}

// In a manifold fan every edge has exactly one twin, running the other way.
void ExpectTwinsPaired(FanArrays& w) {
    for (uint32_t i = 0; i < w.fanEdges.Count(); ++i) {
        const FanEdge& e = w.fanEdges[i];
        ASSERT_LT(e.twin, w.fanEdges.Count());
        const FanEdge& t = w.fanEdges[e.twin];
        // The relation has to hold both ways, or two edges could claim the same twin.
        EXPECT_EQ(t.twin, i);
        EXPECT_EQ(t.fromId, e.toId);
        EXPECT_EQ(t.toId, e.fromId);
    }
}

// One fan shape and what it should give. Each triangle adds one edge from each of its two rim
// corners, so a real count says how many triangles share the edge from the centre to that
// neighbour: 1 at a border, 2 inside a surface, 3 or more where several sheets meet.
struct ShapeCase {
    const char* name;
    void (*build)(Model&);
    Pos centre;
    uint32_t triangles;
    std::vector<uint32_t> realCounts;  // ascending
    bool manifold, closed;
    uint32_t boundaryEdges;  // added by CloseBoundary
};

// Four squares of side 10, each cut from (x, y) to (x1, y1). The cut decides the fan sizes: at
// (10, 10) two squares touch with an end of their cut and give two triangles each, the other two
// give one each, six in all. At (10, 0) it is 1 + 2 = 3.
void Grid2x2(Model& m) {
    uint32_t s = AddShape(m);
    for (int16_t y = 0; y < 20; y += 10)
        for (int16_t x = 0; x < 20; x += 10) {
            int16_t x1 = static_cast<int16_t>(x + 10), y1 = static_cast<int16_t>(y + 10);
            AddTriangle(m, s, {x, y, 0}, {x1, y, 0}, {x1, y1, 0});
            AddTriangle(m, s, {x, y, 0}, {x1, y1, 0}, {x, y1, 0});
        }
}

// The real counts of a case add up to twice its triangles: the fin gives 1 + 5 * 2 + 3 = 14 for
// seven. Of these shapes only the two open manifold fans get a boundary pair; the others are
// closed or do not have exactly two borders.
TEST_F(FanTest, ClassifiesFanShapes) {
    const ShapeCase cases[] = {
        {"interior of a grid", Grid2x2, {10, 10, 0}, 6, {2, 2, 2, 2, 2, 2}, true, true, 0},
        {"border of a grid", Grid2x2, {10, 0, 0}, 3, {1, 1, 2, 2}, true, false, 2},
        {"corner of a grid", Grid2x2, {0, 0, 0}, 2, {1, 1, 2}, true, false, 2},
        {"cube corner",
         [](Model& m) { AppendCube(m, AddShape(m), 100); },
         {-100, -100, -100},
         6,
         {2, 2, 2, 2, 2, 2},
         true,
         true,
         0},
        // Three pages on one spine: the spine is shared three times and there
        // are three border neighbours.
        {"three triangles on one edge",
         [](Model& m) {
             // The spine runs from the centre to (100, 0, 0), so that neighbour has three real
             // edges and the far corner of each page has one.
             uint32_t s = AddShape(m);
             AddTriangle(m, s, {0, 0, 0}, {100, 0, 0}, {0, 100, 0});
             AddTriangle(m, s, {0, 0, 0}, {0, 0, 100}, {100, 0, 0});
             AddTriangle(m, s, {0, 0, 0}, {100, 0, 0}, {0, -100, 0});
         },
         {0, 0, 0},
         3,
         {1, 1, 1, 3},
         false,
         false,
         0},
        {"fin on a closed fan",
         [](Model& m) {
             // The fin hangs on the edge from the centre to rim[0], which then carries three
             // triangles. Its free tip is the single border.
             uint32_t s = AddShape(m);
             auto rim = AppendRingFan(m, {s, s, s, s, s, s});
             AddTriangle(m, s, {0, 0, 0}, rim[0], {0, 0, 500});
         },
         {0, 0, 0},
         7,
         {1, 2, 2, 2, 2, 2, 3},
         false,
         false,
         0},
        // Two triangles touching at the centre only: two open runs.
        {"bow tie",
         [](Model& m) {
             // The triangles share no edge, so all four neighbours are borders, twice as many as
             // one boundary pair can join.
             uint32_t s = AddShape(m);
             AddTriangle(m, s, {0, 0, 0}, {100, 0, 0}, {100, 100, 0});
             AddTriangle(m, s, {0, 0, 0}, {-100, 0, 0}, {-100, -100, 0});
         },
         {0, 0, 0},
         2,
         {1, 1, 1, 1},
         false,
         false,
         0},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Most cases use the same centre, so triangles left from an earlier case would join the
        // fan of the next.
        Fresh();
        c.build(model);
        Build();
        ASSERT_TRUE(Gather(c.centre));
        EXPECT_EQ(work.fanTriangles.Count(), c.triangles);
        EXPECT_EQ(work.fanEdges.Count(), 2 * c.triangles);
        EXPECT_EQ(SortedRealCounts(), c.realCounts);
        ExpectFanInvariants(model, work);
        ClassifyFan(model, work);
        EXPECT_EQ((work.fan.summary.flags & kFanManifold) != 0, c.manifold);
        EXPECT_EQ((work.fan.summary.flags & kFanClosed) != 0, c.closed);
        if (c.manifold && c.closed) ExpectTwinsPaired(work);
        ASSERT_TRUE(CloseBoundary(work));
        EXPECT_EQ(EdgesOfKind(kEdgeBoundary), c.boundaryEdges);
        // For the border of the grid, three triangles give 6 edges, and the pair brings them to 8.
        // The invariants are checked again because the pair also enters the neighbours' lists.
        EXPECT_EQ(work.fanEdges.Count(), 2 * c.triangles + c.boundaryEdges);
        ExpectFanInvariants(model, work);
        if (c.manifold) ExpectTwinsPaired(work);  // the boundary pair closes the open rim
    }
}

TEST_F(FanTest, ClosedFanRimIsOneRing) {
    uint32_t s = AddShape(model);
    std::vector<Pos> rim = AppendRingFan(model, {s, s, s, s, s, s, s});
    Build();
    ASSERT_TRUE(Gather({0, 0, 0}));
    ASSERT_EQ(work.fanNeighbours.Count(), 7u);
    // Each triangle (centre, r[i], r[i+1]) gives r[i] -> r[i+1] and back.
    for (size_t i = 0; i < rim.size(); ++i) {
        // The modulo joins the last rim point to the first: i = 6 pairs rim[6] with rim[0].
        uint32_t a = Local(rim[i]), b = Local(rim[(i + 1) % rim.size()]);
        int found = 0;
        // Adds one for each edge from a to b. None would mean a gap in the rim, two a doubled
        // edge.
        for (const FanEdge& e : work.fanEdges) found += e.fromId == a && e.toId == b;
        EXPECT_EQ(found, 1) << "rim edge " << i;
    }
    // Walking the to-ids from any neighbour visits every neighbour once.
    std::set<uint32_t> seen;
    // No neighbour has the id kNoLocalId, so the first step takes edge 0 whichever way it leads.
    // After that the edge back to prev is passed over for the other one, which keeps the walk in
    // one direction.
    uint32_t prev = kNoLocalId, cur = 0;
    for (int step = 0; step < 7; ++step) {
        // insert reports false for an id already seen. If the rim fell into two smaller rings, the
        // walk would come round early and fail here.
        EXPECT_TRUE(seen.insert(cur).second);
        const FanNeighbour& nb = work.fanNeighbours[cur];
        ASSERT_EQ(nb.RealCount(), 2u);
        uint32_t next = work.fanEdges[nb.edges[0]].toId;
        if (next == prev) next = work.fanEdges[nb.edges[1]].toId;
        prev = cur;
        cur = next;
    }
    EXPECT_EQ(cur, 0u);
    EXPECT_EQ(seen.size(), 7u);
    // Neighbour coordinates are the rim positions in geometry units.
    uint32_t r2 = Local(rim[2]);
    // Stored positions count hundredths, so 250 reads as 2.5 in fanCoords.
    EXPECT_DOUBLE_EQ(work.fanCoords[r2].x, rim[2][0] / 100.0);
    EXPECT_DOUBLE_EQ(work.fanCoords[r2].y, rim[2][1] / 100.0);
}

TEST_F(FanTest, CloseBoundaryJoinsTheTwoBorderNeighbours) {
    uint32_t s = AddShape(model);
    // Five triangles of a ring of six: rim[0] and rim[5] are the borders.
    std::vector<Pos> rim = AppendRingFan(model, {s, s, s, s, s, s}, /*closed=*/false);
    Build();
    ASSERT_TRUE(Gather({0, 0, 0}));
    ClassifyFan(model, work);
    uint32_t a = Local(rim[0]), b = Local(rim[5]);
    // Rim order need not be local order, so the expected ends are sorted by id first.
    if (a > b) std::swap(a, b);
    ASSERT_TRUE(CloseBoundary(work));
    // The five triangles fill edges 0 to 9, two each, so the new pair lands at 10 and 11.
    ASSERT_EQ(work.fanEdges.Count(), 10u + 2u);
    const FanEdge& e1 = work.fanEdges[10];
    const FanEdge& e2 = work.fanEdges[11];
    EXPECT_EQ(e1.kind, kEdgeBoundary);
    EXPECT_EQ(e2.kind, kEdgeBoundary);
    EXPECT_EQ(e1.fromId, a);  // from the border neighbour first in local order
    EXPECT_EQ(e1.toId, b);
    EXPECT_EQ(e2.fromId, b);
    EXPECT_EQ(e2.toId, a);
    EXPECT_EQ(e1.twin, 11u);
    EXPECT_EQ(e2.twin, 10u);
    EXPECT_EQ(e1.point, work.fanPoints[a]);
    // A boundary edge carries zero here, unlike a seam chord, which holds FLT_MAX.
    EXPECT_EQ(e1.st[0], 0.0f);
    for (uint32_t id : {a, b}) {
        const FanNeighbour& nb = work.fanNeighbours[id];
        EXPECT_EQ(nb.RealCount(), 1u);  // real counts stay
        EXPECT_EQ(nb.ListedCount(), 2u);
        // Slot 0 holds the one real edge, so the boundary edge follows it in slot 1.
        EXPECT_EQ(work.fanEdges[nb.edges[1]].kind, kEdgeBoundary);
    }
    ExpectFanInvariants(model, work);
    ExpectTwinsPaired(work);
}

TEST_F(FanTest, OnlyTrianglesAliveAtTheStampCount) {
    Grid2x2(model);
    Build();
    // Kill one triangle around (10, 10) at stamp 50 and the rest at 100.
    uint32_t centre = At({10, 10, 0});
    bool first = true;
    for (uint32_t t = 0; t < model.triangles.Count(); ++t) {
        Triangle& tri = model.triangles[t];
        if (tri.point[0] != static_cast<int32_t>(centre) &&
            tri.point[1] != static_cast<int32_t>(centre) &&
            tri.point[2] != static_cast<int32_t>(centre))
            continue;
        // A triangle no longer counts at its own death stamp: with death 50 it is still in the fan
        // at 49 but not at 50. Triangles that do not touch the centre keep their stamps.
        tri.death = first ? 50 : 100;
        first = false;
    }
    struct Case {
        uint32_t stamp, triangles;
        bool closed;
    };
    // Five of the six triangles leave a gap but still touch all six neighbours. At 100 nothing is
    // left, and a fan without triangles classifies as closed.
    const Case cases[] = {{0, 6, true}, {50, 5, false}, {99, 5, false}, {100, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stamp);
        ASSERT_TRUE(GatherFan(model, work, centre, c.stamp));
        EXPECT_EQ(work.fanTriangles.Count(), c.triangles);
        EXPECT_EQ(work.fanNeighbours.Count(), c.triangles ? 6u : 0u);
        ExpectFanInvariants(model, work);
        ClassifyFan(model, work);
        EXPECT_EQ((work.fan.summary.flags & kFanClosed) != 0, c.closed);
    }
    // An empty fan has nothing to close.
    ASSERT_TRUE(GatherFan(model, work, centre, 100));
    ASSERT_TRUE(CloseBoundary(work));
    EXPECT_EQ(work.fanEdges.Count(), 0u);
}

TEST_F(FanTest, GatherRecommitsPagesHandedBackBetweenPoints) {
    uint32_t s = AddShape(model);
    AppendRingFan(model, {s, s, s, s, s});
    Build();
    ASSERT_TRUE(Gather({0, 0, 0}));
    // Copied out of the pool, since the array's own contents are given up with its pages.
    std::vector<uint32_t> before(work.fanPoints.begin(), work.fanPoints.end());
    // A run may release the committed memory of its work arrays; the next
    // gather must not write into the released pages.
    for (MemTag tag :
         {kTagFanTriangles, kTagFanEdges, kTagFanNeighbours, kTagFanPoints, kTagFanCoords})
        ASSERT_TRUE(pool.Decommit(tag));
    // The same fan needs the same room as before, so an array that went by its earlier size alone
    // would write to pages that are gone.
    ASSERT_TRUE(Gather({0, 0, 0}));
    EXPECT_EQ(std::vector<uint32_t>(work.fanPoints.begin(), work.fanPoints.end()), before);
    ExpectFanInvariants(model, work);
}

TEST_F(FanTest, CorruptCornerReferencesFail) {
    Grid2x2(model);
    Build();
    uint32_t centre = At({10, 10, 0});
    // A point's corners form a run in pointCorners that starts at firstCorner. The centre's run
    // has six entries, one for each triangle around it.
    const uint32_t first = model.points[centre].firstCorner;
    struct Case {
        const char* name;
        uint32_t point;
        CornerRef ref;         // written over the centre's first corner
        uint32_t firstCorner;  // the centre's run start
    };
    // Each row breaks one link. points.Count() is the first index past the points, the grid has
    // triangles 0 to 7, and corners are numbered 0 to 2. A run of six that starts at the last
    // entry leads past the end of the list.
    const Case cases[] = {
        {"point out of range", model.points.Count(), model.pointCorners[first], first},
        {"triangle out of range", centre, MakeCornerRef(999, 0), first},
        {"corner number 3", centre, MakeCornerRef(0, 3), first},
        {"run past the corner list", centre, model.pointCorners[first],
         model.pointCorners.Count() - 1},
    };
    const CornerRef saved = model.pointCorners[first];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both fields are written for each case, with their present value where the row leaves
        // them alone, and are put back afterwards so that the next case has only its own fault.
        model.pointCorners[first] = c.ref;
        model.points[centre].firstCorner = c.firstCorner;
        EXPECT_FALSE(GatherFan(model, work, c.point, 0));
        model.pointCorners[first] = saved;
        model.points[centre].firstCorner = first;
    }
    // After the failures the same arrays must still take a good gather.
    EXPECT_TRUE(GatherFan(model, work, centre, 0));
}

// Two triangles on the edge centre-X: T1 = (C, X, A) and T2 = (C, B, X).
class SeamTest : public FanTest {
protected:
    // C-X is the only edge with two triangles, so X is the only neighbour where a seam can lie. A
    // and B are borders with one triangle each.
    const Pos C{0, 0, 0}, X{100, 0, 0}, A{0, 100, 0}, B{0, -100, 0};
};

TEST_F(SeamTest, TextureSeamWhereCoordinatesDifferAtEitherEnd) {
    struct Case {
        const char* name;
        bool secondTextured;
        std::array<float, 2> t2AtC, t2AtX;
        uint32_t seams;
    };
    // T1 has (0, 0) at C and (1, 0) at X. In the second row T2 has s = 0.5 at X against 1, so a
    // seam runs along C-X. Either end can make the seam, but it belongs to the one neighbour X and
    // counts once. With an untextured side the coordinates do not matter.
    const Case cases[] = {
        {"same coordinates", true, {0, 0}, {1, 0}, 0},
        {"s differs at X", true, {0, 0}, {0.5f, 0}, 1},
        {"t differs at the centre", true, {0, 0.25f}, {1, 0}, 1},
        {"both ends differ, counted once", true, {0.5f, 0.5f}, {0.5f, 0.5f}, 1},
        {"second material untextured", false, {0, 0.25f}, {0.5f, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        EnableTexCoords(model, 2);
        uint32_t s0 = AddShape(model, 0, "bark.png");
        // A null name leaves the second shape without a texture, though its triangle still gets
        // coordinates below.
        uint32_t s1 = AddShape(model, 0, c.secondTextured ? "bark.png" : nullptr);
        AddTriangle(model, s0, C, X, A);
        AppendTexCoords(model, {0, 0, 1, 0, 0, 1});
        AddTriangle(model, s1, C, B, X);
        // In the corner order of the triangle just added, C, B, X, so the coordinates of X come
        // last.
        AppendTexCoords(model, {c.t2AtC[0], c.t2AtC[1], 0, -1, c.t2AtX[0], c.t2AtX[1]});
        Build();
        ASSERT_TRUE(Gather(C));
        ClassifyFan(model, work);
        const FanSummary& s = work.fan.summary;
        EXPECT_EQ(s.textureSeams, c.seams);
        // An unused seam slot holds kNoLocalId, so that is what the first slot shows when there is
        // no seam.
        EXPECT_EQ(s.textureSeamIds[0], c.seams ? Local(X) : kNoLocalId);
        EXPECT_EQ(s.textureSeamIds[1], kNoLocalId);
        // The rim edges carry their from-corner's coordinates when textured.
        const FanNeighbour& x = work.fanNeighbours[Local(X)];
        // The edges of X follow triangle order, so the second comes from T2. The next check makes
        // sure of it before the coordinates are read.
        const FanEdge& fromT2 = work.fanEdges[x.edges[1]];
        ASSERT_EQ(fromT2.triangle, 1u);
        EXPECT_EQ(fromT2.st[0], c.secondTextured ? c.t2AtX[0] : 0.0f);
    }
}

TEST_F(SeamTest, MaterialSeamNeedsTwoDifferentMaterials) {
    struct Case {
        int32_t m1, m2;
        uint32_t seams;
    };
    // A seam needs two materials that differ, in either order. With -1 on a side there is no seam,
    // so -1 against 1 counts no more than -1 against -1.
    const Case cases[] = {{0, 1, 1}, {1, 0, 1}, {0, 0, 0}, {-1, 1, 0}, {0, -1, 0}, {-1, -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.m1 << " " << c.m2);
        Fresh();
        uint32_t s0 = AddShape(model), s1 = AddShape(model);
        // Written straight into the shapes, so the case decides the numbers whatever AddShape has
        // set.
        model.shapes[s0].material = c.m1;
        model.shapes[s1].material = c.m2;
        AddTriangle(model, s0, C, X, A);
        AddTriangle(model, s1, C, B, X);
        Build();
        ASSERT_TRUE(Gather(C));
        ClassifyFan(model, work);
        EXPECT_EQ(work.fan.summary.materialSeams, c.seams);
        EXPECT_EQ(work.fan.summary.materialSeamIds[0], c.seams ? Local(X) : kNoLocalId);
        EXPECT_EQ(work.fan.summary.textureSeams, 0u);
    }
}

TEST_F(FanTest, SplitAtSeamAddsAChordBetweenTwoSeparatedSeams) {
    struct Case {
        const char* name;
        std::vector<uint32_t> shapes;  // per triangle of the ring
        bool closed;
        int chordA, chordB;  // rim indices, -1 for no chord
    };
    // Triangle i spans rim i to i + 1, so a seam lies at rim i when triangles i - 1 and i differ.
    // For 0 0 0 1 1 1 that is rim 3 and, around the end, rim 0. For 0 1 1 1 1 1 it is rim 0 and
    // rim 1, which a rim edge already joins. The open ring has only five triangles, so its sixth
    // entry, 9, is not used.
    const Case cases[] = {
        {"opposite seams", {0, 0, 0, 1, 1, 1}, true, 0, 3},
        {"adjacent seams", {0, 1, 1, 1, 1, 1}, true, -1, -1},
        {"three seams", {0, 0, 1, 1, 2, 2}, true, -1, -1},
        {"no seam", {0, 0, 0, 0, 0, 0}, true, -1, -1},
        {"open fan, separated seams", {0, 1, 1, 0, 0, 9}, false, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        for (int i = 0; i < 3; ++i) AddShape(model);
        std::vector<Pos> rim = AppendRingFan(model, c.shapes, c.closed);
        Build();
        ASSERT_TRUE(Gather({0, 0, 0}));
        ClassifyFan(model, work);
        ASSERT_TRUE(CloseBoundary(work));
        // Taken after CloseBoundary, so the boundary pair of the open fan is not mistaken for a
        // chord.
        uint32_t before = work.fanEdges.Count();
        ASSERT_TRUE(SplitAtSeam(work));
        if (c.chordA < 0) {
            EXPECT_EQ(work.fanEdges.Count(), before);
            EXPECT_FALSE(work.fan.summary.flags & kFanSplit);
            continue;
        }
        ASSERT_EQ(work.fanEdges.Count(), before + 2);
        EXPECT_TRUE(work.fan.summary.flags & kFanSplit);
        uint32_t a = Local(rim[static_cast<size_t>(c.chordA)]);
        uint32_t b = Local(rim[static_cast<size_t>(c.chordB)]);
        const FanEdge& c1 = work.fanEdges[before];
        const FanEdge& c2 = work.fanEdges[before + 1];
        EXPECT_EQ(c1.kind, kEdgeSeamChord);
        // The ends are compared as a set, so the chord may start at either seam.
        EXPECT_EQ(std::set<uint32_t>({c1.fromId, c1.toId}), std::set<uint32_t>({a, b}));
        EXPECT_EQ(c2.fromId, c1.toId);
        EXPECT_EQ(c2.toId, c1.fromId);
        EXPECT_EQ(c1.twin, before + 1);
        EXPECT_EQ(c2.twin, before);
        EXPECT_EQ(c1.triangle, kNoFanTriangle);
        // A chord lies in no triangle, so it has no corner to take coordinates from and holds
        // FLT_MAX in their place.
        EXPECT_EQ(c1.st[0], FLT_MAX);
        EXPECT_EQ(c2.st[1], FLT_MAX);
        const FanNeighbour& na = work.fanNeighbours[c1.fromId];
        // The chord goes to the end of the neighbour's list, which keeps the real edges first.
        EXPECT_EQ(na.edges[na.ListedCount() - 1], before);
        ExpectFanInvariants(model, work);
    }
}

TEST_F(FanTest, TextureSeamsTakePrecedenceOverMaterialSeams) {
    // Materials change at r0 and r3; texture charts change at r1 and r4.
    const uint32_t chart[6] = {1, 0, 0, 0, 1, 1};
    EnableTexCoords(model, 6);
    AddShape(model, 0, "a.png");
    AddShape(model, 0, "b.png");
    std::vector<Pos> rim = AppendRingFan(model, {0, 0, 0, 1, 1, 1});
    for (int i = 0; i < 6; ++i) {
        const Pos& p = rim[static_cast<size_t>(i)];
        const Pos& q = rim[static_cast<size_t>((i + 1) % 6)];
        // Chart 1 is shifted by 2 in s. Within a chart, two triangles compute the same coordinates
        // for a corner they share, so only a change of chart makes a seam.
        float off = 2.0f * static_cast<float>(chart[i]);
        AppendTexCoords(model, {off, 0, p[0] / 1000.0f + off, p[1] / 1000.0f, q[0] / 1000.0f + off,
                                q[1] / 1000.0f});
    }
    Build();
    ASSERT_TRUE(Gather({0, 0, 0}));
    ClassifyFan(model, work);
    // Both kinds of seam are counted, two each, so either pair could carry the chord. The check of
    // its ends tells which one did.
    EXPECT_EQ(work.fan.summary.materialSeams, 2u);
    EXPECT_EQ(work.fan.summary.textureSeams, 2u);
    ASSERT_TRUE(SplitAtSeam(work));
    ASSERT_EQ(EdgesOfKind(kEdgeSeamChord), 2u);
    // The chord pair is appended last, so its first edge is the second from the end.
    const FanEdge& chord = work.fanEdges[work.fanEdges.Count() - 2];
    EXPECT_EQ(std::set<uint32_t>({chord.fromId, chord.toId}),
              std::set<uint32_t>({Local(rim[1]), Local(rim[4])}));
}

TEST_F(FanTest, SplitAtSeamRejectsUnusableSeamIds) {
    AddShape(model);
    AddShape(model);
    AppendRingFan(model, {0, 0, 0, 1, 1, 1});
    Build();
    struct Case {
        uint32_t id;
        bool ok;
    };
    // The six neighbours have ids 0 to 5, so 6 is the first unusable one. kNoLocalId is no error:
    // it means that there is no second seam, and nothing is split.
    const Case cases[] = {{kNoLocalId, true}, {6, false}, {1000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        InitEngineState(gEngineState);
        // Gathering and classifying again restores the seam id that the previous case overwrote.
        ASSERT_TRUE(Gather({0, 0, 0}));
        ClassifyFan(model, work);
        ASSERT_EQ(work.fan.summary.materialSeams, 2u);
        work.fan.summary.materialSeamIds[1] = c.id;
        EXPECT_EQ(SplitAtSeam(work), c.ok);
        // These are the real edges alone, two for each of six triangles, so no case may leave half
        // a chord behind.
        EXPECT_EQ(work.fanEdges.Count(), 12u);
        if (!c.ok) {
            EXPECT_EQ(gEngineState.code, kMsgReducePointIndex);
            EXPECT_STREQ(FormatError(gEngineState), "MRFE: too large point index in the tbpnts");
        }
    }
}

TEST_F(FanTest, EdgesCarryTheirCornerColourAndTextureCoordinates) {
    // Colours (12 bytes) then texture coordinates (24 bytes) per triangle.
    model.attributeFlags = kAttrColors | kAttrTexCoords;
    model.attributeSize = 36;
    ASSERT_TRUE(ReserveAttributes(model, 2));
    uint32_t painted = AddShape(model, 0, "skin.png");
    // Colours count only for a shape with this flag. The plain shape below gets neither the flag
    // nor a texture.
    model.shapes[painted].flags |= kShapeColors;
    uint32_t plain = AddShape(model);
    const Pos C{0, 0, 0}, A{100, 0, 0}, B{0, 100, 0}, D{-100, 0, 0};
    // Mirrors one attribute record byte for byte, colours first. The assertion after it rules out
    // padding, which would shift the fields against attributeSize.
    struct Record {
        uint8_t rgba[3][4];
        float st[3][2];
    };
    static_assert(sizeof(Record) == 36);
    AddTriangle(model, painted, C, A, B);
    Record r0{{{1, 2, 3, 255}, {10, 20, 30, 255}, {40, 50, 60, 255}},
              {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}}};
    ASSERT_TRUE(AppendTriangleAttributes(model, &r0));
    AddTriangle(model, plain, C, B, D);
    // Nonzero throughout, so zeros on the edges of this triangle come from the missing flag and
    // texture and not from the data.
    Record r1{{{7, 7, 7, 255}, {8, 8, 8, 255}, {9, 9, 9, 255}}, {{1, 1}, {2, 2}, {3, 3}}};
    ASSERT_TRUE(AppendTriangleAttributes(model, &r1));
    Build();
    ASSERT_TRUE(Gather(C));
    for (const FanEdge& e : work.fanEdges) {
        if (e.triangle == 0) {
            // Corner 0 is the centre, which no edge starts from, so an edge of triangle 0 starts
            // at A, corner 1, or at B, corner 2.
            int k = e.point == At(A) ? 1 : 2;
            // Red, green and blue are carried over. The fourth byte is expected to be 0 although
            // the record holds 255.
            EXPECT_EQ(std::vector<uint8_t>(e.color, e.color + 4),
                      std::vector<uint8_t>({r0.rgba[k][0], r0.rgba[k][1], r0.rgba[k][2], 0}));
            EXPECT_EQ(e.st[0], r0.st[k][0]);
            EXPECT_EQ(e.st[1], r0.st[k][1]);
        } else {
            // No colour flag on the shape and no texture on its material.
            EXPECT_EQ(std::vector<uint8_t>(e.color, e.color + 4), std::vector<uint8_t>(4, 0));
            EXPECT_EQ(e.st[0], 0.0f);
            EXPECT_EQ(e.st[1], 0.0f);
        }
    }
}

TEST_F(FanTest, CrowdedNeighbourListIsCapped) {
    // Forty copies of one triangle share the edges centre-A and centre-B; a
    // separate triangle follows A and B in neighbour order.
    uint32_t s = AddShape(model, 2.0f);
    const Pos C{0, 0, 0}, A{-200, -100, 0}, B{-200, 100, 0}, D{100, 0, 0}, E{100, 100, 0};
    for (int i = 0; i < 40; ++i) AddTriangle(model, s, C, A, B);
    AddTriangle(model, s, C, D, E);
    Build();
    ASSERT_TRUE(Gather(C));
    // 41 triangles give 82 edges, all kept in fanEdges; only the list of each neighbour is
    // limited. A and B have 40 edges each and list kFanListSize of them.
    ASSERT_EQ(work.fanEdges.Count(), 82u);
    ASSERT_EQ(work.fanNeighbours.Count(), 4u);
    for (Pos p : {A, B}) {
        const FanNeighbour& nb = work.fanNeighbours[Local(p)];
        EXPECT_EQ(nb.ListedCount(), kFanListSize);
        EXPECT_EQ(nb.RealCount(), kFanListSize);
    }
    // D and E come after the crowded pair, so a list that ran over could spoil theirs. Their
    // triangle is number 40, as the copies take 0 to 39.
    for (Pos p : {D, E}) {
        const FanNeighbour& nb = work.fanNeighbours[Local(p)];
        EXPECT_EQ(nb.RealCount(), 1u);
        EXPECT_EQ(nb.ListedCount(), 1u);
        EXPECT_EQ(work.fanEdges[nb.edges[0]].triangle, 40u);
    }
    ExpectFanInvariants(model, work);
    ClassifyFan(model, work);
    EXPECT_FALSE(work.fan.summary.flags & kFanManifold);
    ASSERT_TRUE(CloseBoundary(work));  // D and E are the only borders
    // The normals of such a point are still computed, one group per face.
    ASSERT_TRUE(ComputePointNormals(model, work, kNormalsRecalculate));
    // All triangles lie in the plane z = 0, so a computed normal shows in its z component.
    // Triangle 39 is the last of the copies, 40 the separate one.
    EXPECT_NE(model.triangles[39].normal[2], 0);
    EXPECT_NE(model.triangles[40].normal[2], 0);
}

TEST_F(FanTest, FanBeyondSixteenBitEdgeIndicesFails) {
    uint32_t s = AddShape(model);
    const Pos C{0, 0, 0}, A{100, 0, 0}, B{0, 100, 0};
    // Two rim edges per triangle; four slots stay free for virtual edges.
    const int fits = static_cast<int>(kMaxFanRealEdges / 2);
    for (int i = 0; i < fits; ++i) AddTriangle(model, s, C, A, B);
    Build();
    ASSERT_TRUE(Gather(C));
    // Exactly full is still allowed; the failure has to begin one triangle later.
    EXPECT_EQ(work.fanEdges.Count(), kMaxFanRealEdges);
    ClassifyFan(model, work);
    ASSERT_TRUE(CloseBoundary(work));

    AddTriangle(model, s, C, A, B);
    // Build runs again so that the new triangle is among the centre's corners. The gather then
    // needs two edges more than the limit.
    Build();
    // Cleared first, so the code and the detail below belong to the refused gather.
    InitEngineState(gEngineState);
    EXPECT_FALSE(Gather(C));
    EXPECT_EQ(gEngineState.code, kMsgNoMemPushBack);
    EXPECT_STREQ(gEngineState.detail, "fan edges");
}

}  // namespace
}  // namespace mevix::test
