#include "render/camera.h"

#include <algorithm>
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
    c.fitted = !c.fit.empty;
    if (c.fit.empty || c.width <= 0 || c.height <= 0) return;
    // Seen from the eye the window spans a x zoom across and zoom down (in
    // directions x / -z, y / -z); the tighter of the two sets the zoom.
    const double a = static_cast<double>(c.width) / c.height;
    const ViewBox& v = c.fit;
    double zoom = std::max((v.maxX - v.minX) / a, v.maxY - v.minY) / kFitFill;
    // A single point, or a model seen edge on along a line, has no extent:
    // a narrow window rather than none.
    zoom = std::max(zoom, kMinFitZoom);
    c.zoom = zoom;
    c.panX = (v.minX + v.maxX) / 2 / (a * zoom);
    c.panY = (v.minY + v.maxY) / 2 / zoom;
}

void WidenBox(PointBox& b, const double p[3]) {
    for (int a = 0; a < 3; ++a) {
        if (b.empty || p[a] < b.min[a]) b.min[a] = p[a];
        if (b.empty || p[a] > b.max[a]) b.max[a] = p[a];
    }
    b.empty = false;
}

namespace {

// v turned by pitch (about the pitch axis k, counter-clockwise about it as
// glRotated turns: Rodrigues' formula), then by yaw about y.
void Turn(const double v[3], const double k[3], double cp, double sp, double cy, double sy,
          double out[3]) {
    const double kv = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
    const double kxv[3] = {k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2],
                           k[0] * v[1] - k[1] * v[0]};
    double w[3];
    for (int a = 0; a < 3; ++a) w[a] = v[a] * cp + kxv[a] * sp + k[a] * kv * (1 - cp);
    out[0] = w[0] * cy + w[2] * sy;
    out[1] = w[1];
    out[2] = -w[0] * sy + w[2] * cy;
}

}  // namespace

EyeTransform EyeTransformOf(const ViewCamera& c) {
    const double yaw = FrameYaw(c) * std::numbers::pi / 180.0;
    const double pitch = FramePitch(c) * std::numbers::pi / 180.0;
    double k[3];
    PitchAxis(FrameYaw(c), k);
    EyeTransform t{};
    // The turn is linear: its columns are the turned unit vectors.
    for (int j = 0; j < 3; ++j) {
        double e[3] = {0, 0, 0}, col[3];
        e[j] = 1;
        Turn(e, k, std::cos(pitch), std::sin(pitch), std::cos(yaw), std::sin(yaw), col);
        for (int i = 0; i < 3; ++i) t.turn[i][j] = col[i];
    }
    for (int i = 0; i < 3; ++i) t.centre[i] = c.centre[i];
    return t;
}

void EyePoint(const EyeTransform& t, const double p[3], double eye[3]) {
    const double v[3] = {p[0] - t.centre[0], p[1] - t.centre[1], p[2] - t.centre[2]};
    for (int i = 0; i < 3; ++i)
        eye[i] = t.turn[i][0] * v[0] + t.turn[i][1] * v[1] + t.turn[i][2] * v[2];
    eye[2] -= kEyeDistance;
}

void WidenView(ViewBox& v, const EyeTransform& t, const double p[3]) {
    double e[3];
    EyePoint(t, p, e);
    // Every point lies beyond the near plane (see the header), so -z > 0.
    const double x = e[0] / -e[2], y = e[1] / -e[2];
    if (v.empty || x < v.minX) v.minX = x;
    if (v.empty || x > v.maxX) v.maxX = x;
    if (v.empty || y < v.minY) v.minY = y;
    if (v.empty || y > v.maxY) v.maxY = y;
    v.empty = false;
}

void ResizeCamera(ViewCamera& c, int32_t w, int32_t h) {
    c.width = w;
    c.height = h;
    if (c.fitted) FitCamera(c);
}

void WheelZoom(ViewCamera& c, double steps, double x, double y) {
    const double f = std::pow(kWheelStep, steps);
    if (c.width <= 0 || c.height <= 0) {
        c.zoom /= f;
        c.fitted = false;
        return;
    }
    // The cursor's share of the window from its middle, up positive as in
    // the frustum. Its direction from the eye, a x zoom x (pan + u) across
    // and zoom x (pan + v) up, stays where it is when the pan grows with
    // the zoom's change: everything along that line stays under the cursor.
    const double u = x / c.width - 0.5, v = 0.5 - y / c.height;
    const double zoom = c.zoom / f;
    const double panX = c.panX + c.panXDrag, panY = c.panY + c.panYDrag;
    c.panX = (c.zoom / zoom) * (panX + u) - u - c.panXDrag;
    c.panY = (c.zoom / zoom) * (panY + v) - v - c.panYDrag;
    c.zoom = zoom;
    c.fitted = false;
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
    // The user takes the camera over: a resize no longer fits the model.
    if (c.leftDown || c.rightDown) c.fitted = false;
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
