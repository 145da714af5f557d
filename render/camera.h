// render: the OpenGL view's state and drawing. This header is the view's
// camera: the arithmetic of mouse drags, angles and the viewing frustum, kept
// apart from any GL context so it can be checked on its own.
//
// The model is drawn 100000 units in front of the eye, turned about the
// centre of its quantized box (its coordinates lie within +-32767), so every
// orientation stays between the near (40000) and far (160000) planes. Yaw
// turns it about the vertical axis, pitch about the screen's horizontal axis;
// a drag in progress is held apart (the *Drag members) and added in when a
// button is pressed or released, so a drag can be followed frame by frame
// without losing where it started.
#pragma once

#include <cstdint>

namespace mevix {

struct ViewCamera {
    int32_t width = 0, height = 0;   // client size from the last size message
    int32_t pressX = 0, pressY = 0;  // cursor at the last button press or release
    int32_t lastX = 0, lastY = 0;    // cursor at the last zoom step
    bool leftDown = false, rightDown = false;
    double yaw = 0, pitch = 0;  // degrees
    double yawDrag = 0, pitchDrag = 0;
    double zoom = 0;            // frustum scale: larger shows more, so the model looks smaller
    double panX = 0, panY = 0;  // in window widths and heights
    double panXDrag = 0, panYDrag = 0;
};

inline constexpr double kStartYaw = 37.0;
inline constexpr double kStartPitch = 17.0;
// The eye looks down -z at the model this far away.
inline constexpr double kEyeDistance = 100000.0;
inline constexpr double kNearPlane = 40000.0;
inline constexpr double kFarPlane = 160000.0;

// What a load leaves: every member 0 but the client size, which the window
// keeps (a resize is not guaranteed to follow a load, and without the size
// the loaded model would not be drawn).
void ClearCamera(ViewCamera& c);
// The camera a model is first shown with: cleared, then yaw 37, pitch 17,
// zoom 1.
void StartCamera(ViewCamera& c);
// "Zoom in screen": no button held, zoom 1, no pan; the angles stay.
void FitCamera(ViewCamera& c);

// An angle sum brought into 0..360 once: 360 taken off when it is at least
// 360, added when it is below 0. A sum further out stays outside, which the
// rotation handles.
double RangedAngle(double degrees);
// The angles a frame is drawn with: the ranged sums of angle and drag.
double FrameYaw(const ViewCamera& c);
double FramePitch(const ViewCamera& c);

// Adds the drag in progress into the angles and the pan and starts a new
// one from the press position (each button press or release).
void CommitDrag(ViewCamera& c);
// A button pressed or released at (x, y): the button's state, the press
// position, and the drag so far committed.
enum class MouseButton { kLeft, kRight };
void PressButton(ViewCamera& c, MouseButton button, bool down, int32_t x, int32_t y);
// The cursor moved to (x, y) while a button is held: both buttons pan, the
// left alone rotates (a drag across the whole width turns the model once
// round), the right alone zooms by the vertical movement since the last
// step. Nothing happens without a client area to divide by.
void DragTo(ViewCamera& c, int32_t x, int32_t y);

// The projection of a frame, for glFrustum; only for a client area of
// non-zero width and height. The window is shifted by the pan in shares of
// its own size, so a pan drag follows the cursor exactly.
struct Frustum {
    double left, right, bottom, top, zNear, zFar;
};
Frustum FrameFrustum(const ViewCamera& c);

// The axis pitch turns about, (cos y, 0, sin y) for the frame's yaw y in
// degrees: after the yaw, that is the screen's horizontal axis.
void PitchAxis(double yawDegrees, double axis[3]);

}  // namespace mevix
