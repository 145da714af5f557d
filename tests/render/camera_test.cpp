#include "render/camera.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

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

}  // namespace
}  // namespace mevix
