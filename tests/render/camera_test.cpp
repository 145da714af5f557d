#include "render/camera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "tests/render/projection.h"

namespace mevix {
namespace {

ViewCamera Window(int32_t width, int32_t height) {
    ViewCamera c;
    c.width = width;
    c.height = height;
    StartCamera(c);
    return c;
}

TEST(CameraTest, ALoadClearsAllButTheSizeAndTheFirstShowStartsFromTheDefaults) {
    ViewCamera c = Window(640, 480);
    c.yaw = 5, c.zoom = 3, c.panX = 0.5, c.leftDown = true, c.pressX = 9;
    ClearCamera(c);
    EXPECT_EQ(c.width, 640);
    EXPECT_EQ(c.height, 480);
    EXPECT_EQ(c.yaw, 0);
    EXPECT_EQ(c.zoom, 0);
    EXPECT_EQ(c.panX, 0);
    EXPECT_FALSE(c.leftDown);
    EXPECT_EQ(c.pressX, 0);
    StartCamera(c);
    EXPECT_EQ(c.yaw, 37.0);
    EXPECT_EQ(c.pitch, 17.0);
    EXPECT_EQ(c.zoom, 1.0);
}

TEST(CameraTest, FitToWindowKeepsTheOrientation) {
    ViewCamera c = Window(640, 480);
    c.yaw = 100, c.pitch = 200, c.yawDrag = 3;
    c.zoom = 7, c.panX = 0.2, c.panY = -0.1, c.panXDrag = 0.3, c.panYDrag = 0.4;
    c.leftDown = c.rightDown = true;
    FitCamera(c);
    EXPECT_EQ(c.yaw, 100);
    EXPECT_EQ(c.pitch, 200);
    EXPECT_EQ(c.yawDrag, 3);
    EXPECT_EQ(c.zoom, 1.0);
    EXPECT_EQ(c.panX, 0);
    EXPECT_EQ(c.panY, 0);
    EXPECT_EQ(c.panXDrag, 0);
    EXPECT_EQ(c.panYDrag, 0);
    EXPECT_FALSE(c.leftDown || c.rightDown);
}

TEST(CameraTest, ZoomStepsMultiplyByTheVerticalMovementSinceTheLastStep) {
    struct Case {
        const char* name;
        std::vector<int32_t> ys;  // cursor heights of the steps, from 200
        double zoom;
    };
    // Half the window height (100 of 200) in one step: f = (2 * 100 + 200) / 200 = 2.
    const Case cases[] = {
        {"up by half the height divides by 4", {100}, 0.25},
        {"down by half the height multiplies by 4", {300}, 4.0},
        {"two steps of a quarter each multiply", {150, 100}, 1.0 / (2.25 * 2.25)},
        {"back down where it started", {100, 200}, 1.0},
        {"no movement leaves it", {200}, 1.0},
    };
    for (const Case& k : cases) {
        ViewCamera c = Window(400, 200);
        PressButton(c, MouseButton::kRight, true, 50, 200);
        for (int32_t y : k.ys) DragTo(c, 50, y);
        EXPECT_DOUBLE_EQ(c.zoom, k.zoom) << k.name;
        EXPECT_EQ(c.yawDrag, 0) << k.name;
    }
}

TEST(CameraTest, ARotationDragAcrossTwiceTheWidthIsRangedOnlyOnce) {
    ViewCamera c = Window(300, 100);
    PressButton(c, MouseButton::kLeft, true, 0, 0);
    DragTo(c, 600, 150);  // pitch is divided by the width too: 360 * 150 / 300
    EXPECT_DOUBLE_EQ(c.yawDrag, 720.0);
    EXPECT_DOUBLE_EQ(c.pitchDrag, 180.0);
    EXPECT_DOUBLE_EQ(FrameYaw(c), 37.0 + 720.0 - 360.0);
    EXPECT_DOUBLE_EQ(FramePitch(c), 197.0);
    PressButton(c, MouseButton::kLeft, false, 600, 150);
    EXPECT_DOUBLE_EQ(c.yaw, 397.0);
    EXPECT_EQ(c.yawDrag, 0);
    // Below zero: 360 added once.
    DragTo(c, 0, 150);  // no button held: nothing moves
    EXPECT_EQ(c.yawDrag, 0);
    EXPECT_DOUBLE_EQ(RangedAngle(-10.0), 350.0);
    EXPECT_DOUBLE_EQ(RangedAngle(-370.0), -10.0);
    EXPECT_DOUBLE_EQ(RangedAngle(359.5), 359.5);
}

TEST(CameraTest, ASecondButtonCommitsTheRotationAndPansFromThere) {
    ViewCamera c = Window(400, 200);
    PressButton(c, MouseButton::kLeft, true, 100, 100);
    DragTo(c, 200, 100);  // a quarter of the width: 90 degrees
    PressButton(c, MouseButton::kRight, true, 200, 100);
    EXPECT_DOUBLE_EQ(c.yaw, 37.0 + 90.0);
    EXPECT_EQ(c.yawDrag, 0);
    DragTo(c, 300, 150);
    EXPECT_DOUBLE_EQ(c.panXDrag, -0.25);
    EXPECT_DOUBLE_EQ(c.panYDrag, 0.25);
    EXPECT_DOUBLE_EQ(c.yaw, 127.0);  // panning does not turn
    // Letting the right go commits the pan; the left then rotates from here.
    PressButton(c, MouseButton::kRight, false, 300, 150);
    EXPECT_DOUBLE_EQ(c.panX, -0.25);
    EXPECT_DOUBLE_EQ(c.panY, 0.25);
    DragTo(c, 400, 150);
    EXPECT_DOUBLE_EQ(c.yawDrag, 90.0);
    EXPECT_EQ(c.panXDrag, 0);
}

TEST(CameraTest, TheFrustumFollowsZoomAndPan) {
    ViewCamera c = Window(800, 400);
    Frustum f = FrameFrustum(c);
    // Aspect 2; half-height half the near distance at zoom 1.
    EXPECT_DOUBLE_EQ(f.left, -40000);
    EXPECT_DOUBLE_EQ(f.right, 40000);
    EXPECT_DOUBLE_EQ(f.bottom, -20000);
    EXPECT_DOUBLE_EQ(f.top, 20000);
    EXPECT_DOUBLE_EQ(f.zNear, 40000);
    EXPECT_DOUBLE_EQ(f.zFar, 160000);

    // A pan drag of a quarter of the width moves the window by a quarter of
    // its own width the other way, so the picture follows the cursor.
    PressButton(c, MouseButton::kLeft, true, 400, 200);
    PressButton(c, MouseButton::kRight, true, 400, 200);
    DragTo(c, 600, 300);
    const Frustum g = FrameFrustum(c);
    EXPECT_DOUBLE_EQ(g.left - f.left, -0.25 * (f.right - f.left));
    EXPECT_DOUBLE_EQ(g.bottom - f.bottom, 0.25 * (f.top - f.bottom));

    c.zoom = 2;
    c.panX = c.panY = c.panXDrag = c.panYDrag = 0;
    f = FrameFrustum(c);
    EXPECT_DOUBLE_EQ(f.top, 40000);  // larger zoom shows more
}

TEST(CameraTest, WithoutAClientAreaADragChangesNothing) {
    for (auto [w, h] : {std::pair{0, 200}, std::pair{300, 0}}) {
        ViewCamera c = Window(w, h);
        PressButton(c, MouseButton::kLeft, true, 0, 0);
        DragTo(c, 50, 50);
        PressButton(c, MouseButton::kRight, true, 50, 50);
        DragTo(c, 80, 10);
        EXPECT_EQ(c.yawDrag, 0);
        EXPECT_EQ(c.panXDrag, 0);
        EXPECT_EQ(c.zoom, 1.0);
    }
}

TEST(CameraTest, PitchTurnsAboutTheScreensHorizontalAxis) {
    double axis[3];
    PitchAxis(0, axis);
    EXPECT_DOUBLE_EQ(axis[0], 1);
    EXPECT_DOUBLE_EQ(axis[2], 0);
    PitchAxis(90, axis);
    EXPECT_NEAR(axis[0], 0, 1e-15);
    EXPECT_DOUBLE_EQ(axis[1], 0);
    EXPECT_DOUBLE_EQ(axis[2], 1);
}

// The corners of a box from lo to hi.
std::vector<std::array<double, 3>> BoxCorners(std::array<double, 3> lo, std::array<double, 3> hi) {
    std::vector<std::array<double, 3>> corners;
    for (int k = 0; k < 8; ++k)
        corners.push_back({k & 1 ? hi[0] : lo[0], k & 2 ? hi[1] : lo[1], k & 4 ? hi[2] : lo[2]});
    return corners;
}

void Fit(ViewCamera& c, const std::vector<std::array<double, 3>>& points) {
    PointBox box;
    for (const auto& p : points) WidenBox(box, p.data());
    for (int a = 0; a < 3; ++a) c.centre[a] = (box.min[a] + box.max[a]) / 2;
    const EyeTransform t = EyeTransformOf(c);
    ViewBox view;
    for (const auto& p : points) WidenView(view, t, p.data());
    c.fit = view;
    FitCamera(c);
}

// How the points lie in the window: their extent in device coordinates.
struct Extent {
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
};
Extent ExtentOf(const ViewCamera& c, const std::vector<std::array<double, 3>>& points) {
    Extent e;
    for (const auto& p : points) {
        const test::Ndc n = test::Project(c, p.data());
        e.minX = std::min(e.minX, n.x), e.maxX = std::max(e.maxX, n.x);
        e.minY = std::min(e.minY, n.y), e.maxY = std::max(e.maxY, n.y);
    }
    return e;
}

// Every point inside the window less the margin, the points in the middle
// and filling it across the tighter direction.
void ExpectFramed(const ViewCamera& c, const std::vector<std::array<double, 3>>& points) {
    const Extent e = ExtentOf(c, points);
    const double edge = kFitFill + 1e-9;
    EXPECT_GE(e.minX, -edge);
    EXPECT_LE(e.maxX, edge);
    EXPECT_GE(e.minY, -edge);
    EXPECT_LE(e.maxY, edge);
    EXPECT_NEAR(e.minX + e.maxX, 0, 1e-9);
    EXPECT_NEAR(e.minY + e.maxY, 0, 1e-9);
    EXPECT_NEAR(std::max(e.maxX - e.minX, e.maxY - e.minY), 2 * kFitFill, 1e-9);
}

TEST(CameraTest, AFitFramesEveryPointWithAMarginInWindowsOfEveryShape) {
    const struct {
        const char* name;
        std::vector<std::array<double, 3>> points;
    } shapes[] = {
        // The largest a model can be: every corner of its quantized box.
        {"the whole box", BoxCorners({-32767, -32767, -32767}, {32767, 32767, 32767})},
        {"a long thin box", BoxCorners({-32767, -1200, -1200}, {32767, 1200, 1200})},
        // What points far from the model do to its box: the triangles
        // take up a corner of it.
        {"a small box off to one side", BoxCorners({20000, 25000, -31000}, {21000, 26500, -30000})},
    };
    const struct {
        int32_t width, height;
    } windows[] = {{800, 600}, {1600, 900}, {300, 900}, {2000, 400}};
    const struct { double yaw, pitch; } turns[] = {{kStartYaw, kStartPitch}, {0, 0}, {200, -50}};
    for (const auto& shape : shapes)
        for (const auto& w : windows)
            for (const auto& t : turns) {
                SCOPED_TRACE(testing::Message()
                             << shape.name << " in " << w.width << "x" << w.height << " turned "
                             << t.yaw << "," << t.pitch);
                ViewCamera c = Window(w.width, w.height);
                c.yaw = t.yaw, c.pitch = t.pitch;
                Fit(c, shape.points);
                EXPECT_TRUE(c.fitted);
                ExpectFramed(c, shape.points);
                // Every point between the near and far planes.
                for (const auto& p : shape.points) {
                    const double z = test::Project(c, p.data()).z;
                    EXPECT_GT(z, -1);
                    EXPECT_LT(z, 1);
                }
            }
}

TEST(CameraTest, AFittedCameraFitsAgainWhenResizedUntilTheUserMovesIt) {
    const auto points = BoxCorners({-30000, -3000, -3000}, {30000, 3000, 3000});
    ViewCamera c = Window(800, 600);
    Fit(c, points);
    ResizeCamera(c, 300, 900);
    ExpectFramed(c, points);
    ResizeCamera(c, 1600, 900);
    ExpectFramed(c, points);
    // A drag takes the camera over: a resize leaves its zoom.
    PressButton(c, MouseButton::kRight, true, 10, 10);
    DragTo(c, 10, 20);
    PressButton(c, MouseButton::kRight, false, 10, 20);
    EXPECT_FALSE(c.fitted);
    const double zoom = c.zoom;
    ResizeCamera(c, 300, 900);
    EXPECT_EQ(c.zoom, zoom);
    // Ctrl+Z fits it again.
    FitCamera(c);
    EXPECT_TRUE(c.fitted);
    ExpectFramed(c, points);
}

TEST(CameraTest, TheWheelZoomsInStepsKeepingThePointUnderTheCursor) {
    const std::array<double, 3> points[] = {
        {0, 0, 0}, {15000, -8000, 20000}, {-30000, 30000, -30000}};
    const struct {
        double steps;
        double zoom;  // after the steps from zoom 1
    } wheels[] = {{1, 1 / kWheelStep},
                  {-1, kWheelStep},
                  {3, std::pow(kWheelStep, -3)},
                  {0.5, std::pow(kWheelStep, -0.5)}};
    for (const auto& p : points)
        for (const auto& w : wheels) {
            SCOPED_TRACE(testing::Message()
                         << p[0] << "," << p[1] << "," << p[2] << " by " << w.steps);
            ViewCamera c = Window(640, 480);
            c.panX = 0.1, c.panY = -0.05;
            double x, y;
            test::ToWindow(c, test::Project(c, p.data()), &x, &y);
            WheelZoom(c, w.steps, x, y);
            EXPECT_NEAR(c.zoom, w.zoom, 1e-12);
            EXPECT_FALSE(c.fitted);
            double x2, y2;
            test::ToWindow(c, test::Project(c, p.data()), &x2, &y2);
            EXPECT_NEAR(x2, x, 1e-6);
            EXPECT_NEAR(y2, y, 1e-6);
            // As many steps back, at the same place, return where it began.
            WheelZoom(c, -w.steps, x, y);
            EXPECT_NEAR(c.zoom, 1, 1e-12);
            EXPECT_NEAR(c.panX, 0.1, 1e-12);
            EXPECT_NEAR(c.panY, -0.05, 1e-12);
        }
}

}  // namespace
}  // namespace mevix
