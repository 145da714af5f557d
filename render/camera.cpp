#include "render/camera.h"

#include <cmath>
#include <numbers>

namespace mevix {

void ClearCamera(ViewCamera& c) {
    const int32_t width = c.width, height = c.height;
    c = ViewCamera{};
    c.width = width;
    c.height = height;
}

void StartCamera(ViewCamera& c) {
    ClearCamera(c);
    c.yaw = kStartYaw;
    c.pitch = kStartPitch;
    c.zoom = 1.0;
}

void FitCamera(ViewCamera& c) {
    c.leftDown = c.rightDown = false;
    c.zoom = 1.0;
    c.panX = c.panY = c.panXDrag = c.panYDrag = 0;
}

double RangedAngle(double degrees) {
    if (degrees >= 360.0) return degrees - 360.0;
    if (degrees < 0.0) return degrees + 360.0;
    return degrees;
}

double FrameYaw(const ViewCamera& c) {
    return RangedAngle(c.yaw + c.yawDrag);
}

double FramePitch(const ViewCamera& c) {
    return RangedAngle(c.pitch + c.pitchDrag);
}

void CommitDrag(ViewCamera& c) {
    c.yaw = FrameYaw(c);
    c.pitch = FramePitch(c);
    c.yawDrag = c.pitchDrag = 0;
    c.lastX = c.pressX;
    c.lastY = c.pressY;
    c.panX += c.panXDrag;
    c.panY += c.panYDrag;
    c.panXDrag = c.panYDrag = 0;
}

void PressButton(ViewCamera& c, MouseButton button, bool down, int32_t x, int32_t y) {
    (button == MouseButton::kLeft ? c.leftDown : c.rightDown) = down;
    c.pressX = x;
    c.pressY = y;
    CommitDrag(c);
}

void DragTo(ViewCamera& c, int32_t x, int32_t y) {
    // A window without width or height has nothing to measure a drag by.
    if (c.width <= 0 || c.height <= 0) return;
    const double dx = x - c.pressX, dy = y - c.pressY;
    const double width = c.width, height = c.height;
    if (c.leftDown && c.rightDown) {
        c.panXDrag = -dx / width;
        c.panYDrag = dy / height;
    } else if (c.leftDown) {
        // Both by the width: the same cursor distance turns as far either way.
        c.yawDrag = 360.0 * dx / width;
        c.pitchDrag = 360.0 * dy / width;
    } else if (c.rightDown) {
        const double d = 2.0 * (c.lastY - y);
        c.lastX = x;
        c.lastY = y;
        const double f = (std::abs(d) + height) / height;
        // Down (d < 0) shows more, so the model shrinks; up or still, it
        // grows or stays.
        if (d < 0)
            c.zoom *= f * f;
        else
            c.zoom /= f * f;
    }
}

Frustum FrameFrustum(const ViewCamera& c) {
    const double a = static_cast<double>(c.width) / c.height;
    // At zoom 1 the half-height at the near plane is half the near distance.
    const double h = c.zoom * kNearPlane / 2;
    const double x = c.zoom * kNearPlane * (c.panX + c.panXDrag);
    const double y = c.zoom * kNearPlane * (c.panY + c.panYDrag);
    return {a * (x - h), a * (x + h), y - h, y + h, kNearPlane, kFarPlane};
}

void PitchAxis(double yawDegrees, double axis[3]) {
    const double y = yawDegrees * std::numbers::pi / 180.0;
    axis[0] = std::cos(y);
    axis[1] = 0;
    axis[2] = std::sin(y);
}

}  // namespace mevix
