#include "bench/mesh_error.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mevix::bench {
namespace {

using test::MakeGrid;
using test::MakeGridWithHole;
using test::MakeIcosphere;

Mesh Scaled(Mesh m, float s) {
    for (float& c : m.positions) c *= s;
    return m;
}

TEST(MeshErrorTest, KnownDistancesAreFound) {
    // One vertex of a flat 8 x 8 grid raised by h: the raised vertex is h
    // from the flat grid, and every point of the flat grid is nearer than h
    // to the raised one's slopes.
    const float h = 0.75f;
    Mesh bumped = MakeGrid(8, 8);
    bumped.positions[3 * (4 * 9 + 4) + 2] = h;
    // A 4 x 4 hole in the middle: the hole's centre lies 2 units from the
    // nearest kept surface, while every kept point lies on the full grid.
    Mesh holed = MakeGridWithHole(8, 8, 2, 2, 6, 6);

    struct Case {
        const char* name;
        Mesh input, other;
        double forwardMax, backwardMax;  // absolute; -1: only below the other
        double tolerance;
    };
    const Case cases[] = {
        {"same mesh", MakeIcosphere(3), MakeIcosphere(3), 0, 0, 1e-6},
        {"raised vertex", MakeGrid(8, 8), bumped, -1, h, 1e-6},
        {"hole", MakeGrid(8, 8), holed, 2, 0, 1e-6},
        {"hole, other way round", holed, MakeGrid(8, 8), 0, 2, 1e-6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshError e{};
        ASSERT_TRUE(MeasureMeshError(c.input, c.other, 20000, e));
        double diag = test::MeshDiagonal(c.input);
        EXPECT_DOUBLE_EQ(e.diagonal, diag);
        if (c.forwardMax >= 0) {
            EXPECT_NEAR(e.forwardMax * diag, c.forwardMax, c.tolerance);
        } else {
            EXPECT_GT(e.forwardMax, 0);
            EXPECT_LT(e.forwardMax, e.backwardMax);
        }
        EXPECT_NEAR(e.backwardMax * diag, c.backwardMax, c.tolerance);
        EXPECT_DOUBLE_EQ(e.hausdorff, std::max(e.forwardMax, e.backwardMax));
        EXPECT_LE(e.rms, e.hausdorff);
        EXPECT_LE(e.forwardRms, e.forwardMax);
        EXPECT_LE(e.backwardRms, e.backwardMax);
        if (c.backwardMax == 0 && c.forwardMax == 0) {
            EXPECT_LT(e.rms, 1e-9);
        } else {
            EXPECT_GT(e.rms, 0);
        }
    }
}

TEST(MeshErrorTest, ScaledSphereIsOnePercentOfTheRadiusAway) {
    Mesh sphere = MakeIcosphere(4);
    Mesh bigger = Scaled(sphere, 1.01f);
    const double diag = test::MeshDiagonal(sphere);
    MeshErrorMeter meter(sphere, 50000);
    ASSERT_TRUE(meter.Valid());
    MeshError e{};
    ASSERT_TRUE(meter.Measure(bigger, e));
    // Corresponding faces are parallel, 0.01 times their distance from the
    // centre apart; the vertices, at the full radius, are farthest.
    const double expected = 0.01 / diag;
    EXPECT_NEAR(e.hausdorff, expected, expected * 0.01);
    EXPECT_GT(e.rms, expected * 0.97);
    EXPECT_LE(e.rms, e.hausdorff);

    // The same question asked again gives the same figures.
    MeshError again{};
    ASSERT_TRUE(meter.Measure(bigger, again));
    EXPECT_EQ(again.hausdorff, e.hausdorff);
    EXPECT_EQ(again.rms, e.rms);
}

TEST(MeshErrorTest, SurfacesWithoutAreaCannotBeMeasured) {
    Mesh flat = MakeGrid(2, 2);
    Mesh degenerate;
    degenerate.positions = {0, 0, 0, 1, 0, 0, 2, 0, 0};  // collinear
    degenerate.indices = {0, 1, 2};
    MeshError e{};
    EXPECT_FALSE(MeasureMeshError(flat, degenerate, 100, e));
    EXPECT_FALSE(MeasureMeshError(flat, Mesh{}, 100, e));
    MeshErrorMeter empty(Mesh{}, 100);
    EXPECT_FALSE(empty.Valid());
    EXPECT_FALSE(empty.Measure(flat, e));
}

}  // namespace
}  // namespace mevix::bench
