/*
 * Feeds 2D outlines, laid into 3D planes, through a tessellation context and checks the corner
 * indices it returns against plain geometry. The fixture resets the global engine state and
 * reserves the context's arrays; its Tessellate then runs one face in the required order: reset,
 * add points, tessellate. The result stays in ctx, where the Expect helpers read it back as
 * triangles and compare it with the exact 2D outline. Failures have two channels, ctx.tessError
 * for a refused polygon and gEngineState for array and reservation errors, and the tests check
 * that the two stay apart. The later tests fill the arrays to their limits and reuse one context
 * across faces.
 */
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "engine/memory/messages.h"
#include "engine/tess/tess_context.h"

namespace mevix::test {
namespace {

using P2 = std::array<double, 2>;
using V3 = std::array<double, 3>;

// A plane to lay a 2D outline into: corner (u, v) goes to o + s*(u*a + v*b).
struct Embedding {
    const char* name;
    V3 o, a, b;
    double s;
};

// In each plane a and b are perpendicular unit vectors, so an outline keeps its shape. The last
// scale still fits a float: the largest outline coordinate below is 5, and 5 * 3e37 = 1.5e38 is
// under the float maximum of about 3.4e38. A larger outline could overflow to infinity and be
// refused.
const Embedding kEmbeddings[] = {
    {"xy plane", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1},
    {"zx plane, offset", {5, -2, 7}, {0, 0, 1}, {1, 0, 0}, 1},
    {"tilted plane", {-3, 4, 1}, {0.6, 0.8, 0}, {-0.48, 0.36, 0.8}, 1},
    {"huge finite coordinates", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 3e37},
};

// The origin is scaled along with the offsets. In the tilted plane the corner (2, 0) becomes (-3 +
// 1.2, 4 + 1.6, 1) = (-1.8, 5.6, 1).
V3 Place(const Embedding& e, P2 p) {
    V3 r;
    for (int k = 0; k < 3; ++k) r[k] = e.s * (e.o[k] + p[0] * e.a[k] + p[1] * e.b[k]);
    return r;
}

// Twice the signed area of triangle abc, positive when it turns counterclockwise: (0,0), (2,0),
// (0,2) gives 4, and swapping the last two gives -4.
double Orient(P2 a, P2 b, P2 c) {
    return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

// Even-odd containment, the same rule as the tessellator's odd winding.
bool InsideOdd(const std::vector<P2>& poly, P2 q) {
    bool in = false;
    // j trails i by one and starts at the last corner, so the closing edge is tested too.
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const P2 &a = poly[i], &b = poly[j];
        // The half-open comparison counts a corner at the height of q for one side only, so a ray
        // through it does not toggle twice. It also skips horizontal edges, which keeps the
        // division below away from zero.
        if ((a[1] > q[1]) != (b[1] > q[1]) &&
            q[0] < (b[0] - a[0]) * (q[1] - a[1]) / (b[1] - a[1]) + a[0])
            in = !in;
    }
    return in;
}

class TessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The engine state is global and would carry an error over from an earlier test. It is
        // cleared before reserving, because a failed reservation records its error there.
        InitEngineState(gEngineState);
        ASSERT_TRUE(ReserveTessellator(ctx));
    }

    // One face as the Wavefront reader hands it over.
    bool Tessellate(const std::vector<V3>& corners) {
        // Without the reset the new corners would join those of the previous face, and old
        // triangles would remain in cornerIndices.
        ResetTessellator(ctx);
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value. Coordinates narrow to float here, so the tessellator sees rounded
        // corners while the geometric checks use the doubles.
        for (const V3& c : corners)
            EXPECT_TRUE(AddTessPoint(ctx, static_cast<float>(c[0]), static_cast<float>(c[1]),
                                     static_cast<float>(c[2])));
        return TessellatePolygon(ctx);
    }

    std::vector<std::array<uint32_t, 3>> Triangles() const {
        std::vector<std::array<uint32_t, 3>> t;
        // Written as i + 2 < Count() because Count() - 2 would wrap around on an empty array. A
        // trailing incomplete triple is dropped here; the check for a multiple of three is in
        // ExpectOnlyInputCorners.
        for (uint32_t i = 0; i + 2 < ctx.cornerIndices.Count(); i += 3)
            t.push_back({ctx.cornerIndices[i], ctx.cornerIndices[i + 1], ctx.cornerIndices[i + 2]});
        return t;
    }

    // Every triangle names three different corners of the contour.
    void ExpectOnlyInputCorners(uint32_t n) {
        ASSERT_EQ(ctx.cornerIndices.Count() % 3, 0u);
        for (const auto& t : Triangles()) {
            for (uint32_t c : t) EXPECT_LT(c, n);
            EXPECT_TRUE(t[0] != t[1] && t[1] != t[2] && t[0] != t[2])
                << t[0] << " " << t[1] << " " << t[2];
        }
    }

    // Every triangle turns like the contour (or has no area: the
    // tessellator may emit a flat triangle along collinear corners), and the
    // areas add up to the polygon's. The outline is the exact 2D figure the
    // corners were laid out from, so the test is free of rounding.
    void ExpectOrientationAndArea(const std::vector<P2>& poly) {
        // Sums the signed triangles between the origin and successive edges. The L hexagon gives
        // (0 + 2 + 1 + 1 + 2 + 0) / 2 = 3, and its clockwise twin -3.
        double area = 0;
        for (size_t i = 0; i < poly.size(); ++i)
            area += Orient({0, 0}, poly[i], poly[(i + 1) % poly.size()]) / 2;
        const double sign = area < 0 ? -1 : 1;
        double sum = 0;
        for (const auto& t : Triangles()) {
            // Corner numbers index the outline directly, which works because corners are added in
            // outline order.
            double a = Orient(poly[t[0]], poly[t[1]], poly[t[2]]) / 2;
            EXPECT_GE(a * sign, 0) << t[0] << " " << t[1] << " " << t[2];
            sum += a;
        }
        // The tolerance is relative, so the same check serves a small square and the star with
        // radii up to 1000.
        EXPECT_NEAR(sum, area, std::fabs(area) * 1e-9);
    }

    // Samples the outline's box: a point inside the polygon lies strictly
    // inside exactly one triangle, a point outside in none. This catches
    // missing pieces, overlaps and triangles that leave the polygon.
    void ExpectCoversOnce(const std::vector<P2>& poly) {
        P2 lo = poly[0], hi = poly[0];
        for (const P2& p : poly)
            for (int k = 0; k < 2; ++k) {
                lo[k] = std::min(lo[k], p[k]);
                hi[k] = std::max(hi[k], p[k]);
            }
        // The grid has 41 * 41 = 1681 samples and reaches 0.1 past the box on each side. For a
        // side from 0 to 2 the first sample lies near -0.072, so the area just outside the outline
        // is tested as well.
        const int steps = 41;
        int inside = 0;
        for (int i = 0; i < steps; ++i)
            for (int j = 0; j < steps; ++j) {
                // Irrational offsets keep samples off the edges.
                P2 q{
                    lo[0] - 0.1 + (hi[0] - lo[0] + 0.2) * (i + 0.5 + 0.01 * std::sqrt(2.0)) / steps,
                    lo[1] - 0.1 +
                        (hi[1] - lo[1] + 0.2) * (j + 0.5 + 0.01 * std::sqrt(3.0)) / steps};
                int covering = 0;
                for (const auto& t : Triangles()) {
                    double d0 = Orient(poly[t[0]], poly[t[1]], q);
                    double d1 = Orient(poly[t[1]], poly[t[2]], q);
                    double d2 = Orient(poly[t[2]], poly[t[0]], q);
                    // Either turning direction counts, as orientation is checked separately. A
                    // point on an edge yields a zero and counts for no triangle, which is why the
                    // samples must avoid edges.
                    if ((d0 > 0 && d1 > 0 && d2 > 0) || (d0 < 0 && d1 < 0 && d2 < 0)) ++covering;
                }
                bool in = InsideOdd(poly, q);
                inside += in;
                ASSERT_EQ(covering, in ? 1 : 0) << "sample " << q[0] << ", " << q[1];
            }
        // Guards against a vacuous pass: if no sample fell inside, the loop could succeed with no
        // triangles at all.
        EXPECT_GT(inside, 0);
    }

    // Must be declared before ctx, which is constructed from it; members are destroyed in reverse
    // order, so the pool also outlives the context.
    TagPool pool;
    TessContext ctx{pool};
};

// ---------------------------------------------------------------------------
// Polygons the tessellator accepts, each laid into several planes.

struct Accepted {
    const char* name;
    std::vector<P2> outline;
    // A simple outline of n corners gives n - 2 triangles. Merged or touching corners lower that:
    // the square with a repeated corner has 5 corners but 4 distinct ones, hence 2, and the two
    // lobes are one triangle each.
    uint32_t triangles;
};

const Accepted kAccepted[] = {
    {"convex pentagon", {{0, 0}, {2, 0}, {3, 2}, {1, 3}, {-1, 2}}, 3},
    {"L hexagon", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 4},
    {"L hexagon, clockwise", {{0, 0}, {0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}}, 4},
    {"comb with two notches",
     {{0, 0},
      {5, 0},
      {5, 3},
      {4, 3},
      {4, 1},
      {3, 1},
      {3, 3},
      {2, 3},
      {2, 1},
      {1, 1},
      {1, 3},
      {0, 3}},
     10},
    {"square with corners on its edges",
     {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}},
     6},
    // Coincident corners are merged onto one of the originals.
    {"square with a repeated corner", {{0, 0}, {2, 0}, {2, 0}, {2, 2}, {0, 2}}, 2},
    {"repeated first and last corner", {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}}, 2},
    {"two lobes touching at a corner", {{0, 0}, {2, 0}, {1, 1}, {2, 2}, {0, 2}, {1, 1}}, 2},
};

// GoogleTest finds this by argument-dependent lookup when it prints the parameter; otherwise it
// would dump the raw bytes of the struct.
void PrintTo(const Accepted& c, std::ostream* os) {
    *os << c.name;
}

// WithParamInterface adds just the parameter. TestWithParam would bring in a second Test base
// beside the one in TessTest.
class AcceptedPolygon : public TessTest, public ::testing::WithParamInterface<Accepted> {};

TEST_P(AcceptedPolygon, TrianglesCoverTheOutlineOnceWithInputCornersAndItsOrientation) {
    const Accepted& c = GetParam();
    for (const Embedding& e : kEmbeddings) {
        SCOPED_TRACE(e.name);
        std::vector<V3> corners;
        for (P2 p : c.outline) corners.push_back(Place(e, p));
        ASSERT_TRUE(Tessellate(corners));
        EXPECT_EQ(ctx.tessError, kTessNoError);
        EXPECT_EQ(ctx.cornerIndices.Count(), 3 * c.triangles);
        ExpectOnlyInputCorners(static_cast<uint32_t>(c.outline.size()));
        ExpectOrientationAndArea(c.outline);
        ExpectCoversOnce(c.outline);
        EXPECT_EQ(gEngineState.code, kMsgNoError);
    }
}

// Test names may hold only letters, digits and underscores, and must be unique, so two case names
// may not differ in punctuation alone: "L hexagon, clockwise" becomes L_hexagon__clockwise. The
// cast is needed because isalnum is undefined for negative char values.
INSTANTIATE_TEST_SUITE_P(Tess, AcceptedPolygon, ::testing::ValuesIn(kAccepted),
                         [](const auto& info) {
                             std::string s = info.param.name;
                             for (char& ch : s)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return s;
                         });

// Contours without area give no triangles and no error.
TEST_F(TessTest, ContoursWithoutAreaGiveNoTriangles) {
    const std::vector<V3> cases[] = {
        {},
        {{0, 0, 0}, {1, 0, 0}},
        {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}},
        {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}},
    };
    for (const auto& corners : cases) {
        SCOPED_TRACE(corners.size());
        // Success does not imply triangles: a caller has to look at the count as well.
        EXPECT_TRUE(Tessellate(corners));
        EXPECT_EQ(ctx.cornerIndices.Count(), 0u);
    }
}

// ---------------------------------------------------------------------------
// Polygons the tessellator refuses: nothing is appended, tessError names the
// cause, its message is the matching one, and no engine error is left pending.

const float kInf = std::numeric_limits<float>::infinity();
// Comparisons with NaN are false, so a plain "larger than the limit" test would let it through;
// the NaN case below covers this.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

struct Refused {
    const char* name;
    std::vector<V3> corners;
    int32_t tessError;
    const char* message;
};

// In the bow-tie the edges (0,0)-(10,10) and (10,0)-(0,10) cross at (5,5), which is not an input
// corner, so no triangulation over the given corners covers the shape.
const Refused kRefused[] = {
    {"bow-tie pentagon",
     {{0, 0, 0}, {10, 10, 0}, {10, 5, 0}, {10, 0, 0}, {0, 10, 0}},
     kTessEdgesIntersect,
     "Polygon tesselation: two edges are found to intersect"},
    {"pentagram",
     {{0, 10, 0}, {5.9, -8.1, 0}, {-9.5, 3.1, 0}, {9.5, 3.1, 0}, {-5.9, -8.1, 0}},
     kTessEdgesIntersect,
     "Polygon tesselation: two edges are found to intersect"},
    {"infinite coordinate",
     {{0, 0, 0}, {2, 0, 0}, {kInf, 2, 0}, {1, 3, 0}, {-1, 2, 0}},
     kTessCoordTooLarge,
     "Polygon tesselation: too large coordinate is detected"},
    {"negative infinite coordinate",
     {{0, 0, 0}, {2, 0, 0}, {3, 2, 0}, {1, 3, -kInf}, {-1, 2, 0}},
     kTessCoordTooLarge,
     "Polygon tesselation: too large coordinate is detected"},
    // libGLU itself would crash on a NaN.
    {"NaN coordinate",
     {{0, 0, 0}, {2, kNaN, 0}, {3, 2, 0}, {1, 3, 0}, {-1, 2, 0}},
     kTessCoordTooLarge,
     "Polygon tesselation: too large coordinate is detected"},
};

void PrintTo(const Refused& c, std::ostream* os) {
    *os << c.name;
}

class RefusedPolygon : public TessTest, public ::testing::WithParamInterface<Refused> {};

TEST_P(RefusedPolygon, LeavesNoTrianglesAndReportsTheCause) {
    const Refused& c = GetParam();
    // Infinite and NaN coordinates pass AddTessPoint, as Tessellate expects, and are detected only
    // when the polygon is tessellated.
    EXPECT_FALSE(Tessellate(c.corners));
    EXPECT_EQ(ctx.tessError, c.tessError);
    EXPECT_EQ(ctx.cornerIndices.Count(), 0u);
    EXPECT_STREQ(TextOf(TessErrorMessage(ctx.tessError)), c.message);
    EXPECT_EQ(gEngineState.code, kMsgNoError);

    // The context is clean for the next face after the usual reset.
    ASSERT_TRUE(Tessellate({{0, 0, 0}, {2, 0, 0}, {3, 2, 0}, {1, 3, 0}, {-1, 2, 0}}));
    EXPECT_EQ(ctx.cornerIndices.Count(), 9u);
    ExpectOnlyInputCorners(5);
}

INSTANTIATE_TEST_SUITE_P(Tess, RefusedPolygon, ::testing::ValuesIn(kRefused), [](const auto& info) {
    std::string s = info.param.name;
    for (char& ch : s)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return s;
});

TEST(TessErrors, OnlyTheSixTessellatorErrorsHaveMessages) {
    // Messages must stay in the same order as the error codes, offset by kMsgTessBeginPolygon. A
    // code inserted on one side alone breaks this mapping.
    for (int32_t e = kTessMissingBeginPolygon; e <= kTessEdgesIntersect; ++e)
        EXPECT_EQ(TessErrorMessage(e), kMsgTessBeginPolygon + e);
    EXPECT_EQ(TessErrorMessage(kTessNoError), kMsgNoError);
    EXPECT_EQ(TessErrorMessage(kTessOutOfMemory), kMsgNoError);
    EXPECT_EQ(TessErrorMessage(6), kMsgNoError);
}

// ---------------------------------------------------------------------------
// Limits and the per-face life of the arrays.

TEST_F(TessTest, ReservingTwiceNamesTheFirstArray) {
    EXPECT_EQ(ctx.cornerIndices.reservedCapacity, kTessMaxCornerIndices);
    EXPECT_EQ(ctx.points.reservedCapacity, kTessMaxPoints);
    // SetUp has already reserved both arrays. The detail text shows that the corner indices are
    // tried before the points.
    EXPECT_FALSE(ReserveTessellator(ctx));
    EXPECT_EQ(gEngineState.code, kMsgNoMemReserve);
    EXPECT_STREQ(gEngineState.detail, "tessellated corners");
}

TEST_F(TessTest, EmptiedPoolRefusesPointsUntilReservedAgain) {
    // Emptying the pool takes the reservations away, and the reset that follows does not bring
    // them back; that takes a new ReserveTessellator.
    ASSERT_TRUE(pool.Empty());
    ResetTessellator(ctx);
    EXPECT_FALSE(AddTessPoint(ctx, 0, 0, 0));
    EXPECT_EQ(gEngineState.code, kMsgNoMemPushBack);
    EXPECT_STREQ(gEngineState.detail, "tessellator points");
    ASSERT_TRUE(ReserveTessellator(ctx));
    EXPECT_TRUE(AddTessPoint(ctx, 0, 0, 0));
}

TEST_F(TessTest, PointBeyondTheLargestPolygonIsRefused) {
    ASSERT_EQ(kTessMaxPoints, 10922u);
    for (uint32_t i = 0; i < kTessMaxPoints; ++i)
        ASSERT_TRUE(AddTessPoint(ctx, static_cast<float>(i), 0, 0));
    EXPECT_FALSE(AddTessPoint(ctx, 0, 1, 0));
    // A refused point leaves the stored ones untouched.
    EXPECT_EQ(ctx.points.Count(), kTessMaxPoints);
    EXPECT_EQ(gEngineState.code, kMsgNoMemPushBack);
    EXPECT_STREQ(gEngineState.detail, "tessellator points");
}

// The largest polygon, concave everywhere, still fits the corner indices.
TEST_F(TessTest, LargestStarPolygonGivesAllItsTriangles) {
    const uint32_t n = kTessMaxPoints;
    ResetTessellator(ctx);
    std::vector<P2> outline;
    for (uint32_t i = 0; i < n; ++i) {
        // The radii alternate between 1000 and 600, making each odd corner a notch. The corner
        // count is even, so the pattern also holds across the closing edge.
        double a = 2 * std::numbers::pi * i / n, r = (i % 2) ? 600.0 : 1000.0;
        // Rounded to float before being stored, so the area check measures exactly the figure the
        // tessellator receives.
        outline.push_back(
            {static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a))});
        ASSERT_TRUE(AddTessPoint(ctx, static_cast<float>(outline.back()[0]),
                                 static_cast<float>(outline.back()[1]), 0));
    }
    ASSERT_TRUE(TessellatePolygon(ctx));
    // With 10922 corners this is 3 * 10920 = 32760 indices.
    EXPECT_EQ(ctx.cornerIndices.Count(), 3 * (n - 2));
    ExpectOnlyInputCorners(n);
    ExpectOrientationAndArea(outline);
}

TEST_F(TessTest, DirectCornerNumbersStopAtTheArraysCapacity) {
    for (uint32_t i = 0; i < kTessMaxCornerIndices; ++i)
        ASSERT_TRUE(ctx.cornerIndices.PushBack(i % 4));
    EXPECT_FALSE(ctx.cornerIndices.PushBack(0));
    EXPECT_EQ(gEngineState.code, kMsgNoMemPushBack);
    EXPECT_STREQ(gEngineState.detail, "tessellated corners");
}

// Triangles that no longer fit fail the polygon quietly, like an exhausted
// working pool, and keep what the client had stored before.
TEST_F(TessTest, ResultThatDoesNotFitFailsThePolygonQuietly) {
    ResetTessellator(ctx);
    // Leaves room for 6 indices, while the pentagon below needs 9. Two of its triangles would fit,
    // yet none may be kept.
    const uint32_t before = kTessMaxCornerIndices - 6;
    // The value 7 cannot be a corner of the pentagon, whose corners are 0 to 4, so an overwritten
    // entry would show.
    for (uint32_t i = 0; i < before; ++i) ASSERT_TRUE(ctx.cornerIndices.PushBack(7));
    // Points are added by hand because the fixture's Tessellate would reset the context and
    // discard the filling.
    for (auto [x, y] : {P2{0, 0}, P2{2, 0}, P2{3, 2}, P2{1, 3}, P2{-1, 2}})
        ASSERT_TRUE(AddTessPoint(ctx, static_cast<float>(x), static_cast<float>(y), 0));
    EXPECT_FALSE(TessellatePolygon(ctx));
    EXPECT_EQ(ctx.tessError, kTessOutOfMemory);
    EXPECT_EQ(TessErrorMessage(ctx.tessError), kMsgNoError);
    EXPECT_EQ(ctx.cornerIndices.Count(), before);
    EXPECT_EQ(ctx.cornerIndices[before - 1], 7u);
    // A direct PushBack past the capacity raises kMsgNoMemPushBack; the same shortage inside
    // TessellatePolygon must show in tessError alone.
    EXPECT_EQ(gEngineState.code, kMsgNoError);
}

TEST_F(TessTest, ResetGivesBackCommittedMemoryAndKeepsTheReservation) {
    // A refused face leaves both an error code and stored points behind, so the reset has
    // something to clear.
    ASSERT_FALSE(Tessellate({{0, 0, 0}, {10, 10, 0}, {10, 5, 0}, {10, 0, 0}, {0, 10, 0}}));
    const uint8_t* pointsAt = ctx.points.items;
    const uint8_t* indicesAt = ctx.cornerIndices.items;
    ResetTessellator(ctx);
    EXPECT_EQ(ctx.tessError, kTessNoError);
    // The two arrays are viewed through their common header type so that one loop can check both.
    for (const TaggedArrayHeader* h : {static_cast<const TaggedArrayHeader*>(&ctx.points),
                                       static_cast<const TaggedArrayHeader*>(&ctx.cornerIndices)}) {
        EXPECT_EQ(h->count, 0u);
        EXPECT_EQ(h->committedCapacity, 0u);
    }
    EXPECT_EQ(pool.Entry(kTagTessPoints).committedBytes, 0u);
    EXPECT_EQ(pool.Entry(kTagTessCorners).committedBytes, 0u);
    // Unchanged addresses show that the reservation was kept, not released and made anew.
    EXPECT_EQ(ctx.points.items, pointsAt);
    EXPECT_EQ(ctx.cornerIndices.items, indicesAt);
    EXPECT_EQ(ctx.points.reservedCapacity, kTessMaxPoints);
    EXPECT_EQ(ctx.cornerIndices.reservedCapacity, kTessMaxCornerIndices);
}

// One context serves every face of a file: many star-shaped polygons of
// varying size with refused ones in between, each reset before use. The
// sanitized build also checks that nothing leaks across faces.
TEST_F(TessTest, OneContextServesManyFaces) {
    // The fixed seed makes a failing face repeatable with the same standard library.
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> radius(0.3, 1.0);
    std::uniform_int_distribution<uint32_t> size(5, 64);
    uint32_t refused = 0;
    for (int face = 0; face < 2000; ++face) {
        if (face % 7 == 3) {
            ASSERT_FALSE(Tessellate({{0, 0, 0}, {10, 10, 0}, {10, 5, 0}, {10, 0, 0}, {0, 10, 0}}));
            ASSERT_EQ(ctx.tessError, kTessEdgesIntersect);
            ++refused;
            continue;
        }
        const uint32_t n = size(rng);
        std::vector<V3> corners;
        for (uint32_t i = 0; i < n; ++i) {
            double a = 2 * std::numbers::pi * i / n, r = radius(rng);
            // The angles rise in steps of at most 72 degrees around the centre, so the outline
            // never crosses itself whatever the radii, and n - 2 triangles can be expected.
            corners.push_back({r * std::cos(a), 0.5, r * std::sin(a)});
        }
        ASSERT_TRUE(Tessellate(corners)) << "face " << face;
        ASSERT_EQ(ctx.cornerIndices.Count(), 3 * (n - 2)) << "face " << face;
        ExpectOnlyInputCorners(n);
    }
    // Faces 3, 10, 17 and so on up to 1998 are refused: (1998 - 3) / 7 + 1 = 286.
    EXPECT_EQ(refused, 286u);
}

}  // namespace
}  // namespace mevix::test
