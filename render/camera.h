// render: the OpenGL view's state and drawing. This header is the view's
// camera: the arithmetic of mouse drags, angles and the viewing frustum, kept
// apart from any GL context so it can be checked on its own.
//
// The model is drawn 100000 units in front of the eye, turned about a centre
// inside its quantized box (its coordinates lie within +-32767, so no point
// is further than 56756 from it), so every orientation stays between the
// near (40000) and far (160000) planes. Yaw turns it about the vertical
// axis, pitch about the screen's horizontal axis; a drag in progress is
// held apart (the *Drag members) and added in when a button is pressed or
// released, so a drag can be followed frame by frame without losing where
// it started.
#pragma once

#include <cstdint>

namespace mevix {

// Where the points a fit was made for lie, seen from the eye: the box of
// their directions x / -z and y / -z in eye coordinates. Directions do not
// depend on the frustum, so the box still frames them after a resize.
struct ViewBox {
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    bool empty = true;
};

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
    // The point the model turns about, in drawn coordinates (quantized, the
    // axes mode applied): the middle of the points last fitted.
    double centre[3] = {0, 0, 0};
    // The last fit's view of its points, and whether the camera still shows
    // them as fitted (no drag or wheel since): a resize then fits again.
    ViewBox fit;
    bool fitted = false;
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
// "Zoom in screen": no button held, and the zoom and pan that put the fit
// box in the middle of the client area, filling kFitFill of it across its
// width or height, whichever is tighter; the angles stay. Without a fit box
// or a client area: zoom 1 and no pan.
void FitCamera(ViewCamera& c);
inline constexpr double kFitFill = 0.9;
inline constexpr double kMinFitZoom = 1e-4;

// A fit in two passes over the same points (drawn coordinates): their box
// gives the centre; then, with the camera turned as it is about that
// centre, their directions from the eye give the fit box.
struct PointBox {
    double min[3] = {0, 0, 0}, max[3] = {0, 0, 0};
    bool empty = true;
};
void WidenBox(PointBox& b, const double p[3]);
// The eye coordinates of drawn points for one orientation: turned by the
// frame's yaw and pitch about the centre, which lies kEyeDistance ahead on
// -z. Made once for many points.
struct EyeTransform {
    double turn[3][3];
    double centre[3];
};
EyeTransform EyeTransformOf(const ViewCamera& c);
void EyePoint(const EyeTransform& t, const double p[3], double eye[3]);
void WidenView(ViewBox& v, const EyeTransform& t, const double p[3]);

// A client area of w x h pixels; a camera still fitted is fitted again.
void ResizeCamera(ViewCamera& c, int32_t w, int32_t h);

// The wheel: the zoom divided by kWheelStep for every step forward (a notch
// is one step; a fine wheel gives parts of one) and multiplied for every
// step back, keeping what is under the cursor where it is ((x, y) in the
// client area's pixels, (0, 0) its top left corner). Without a client area
// the zoom changes about the middle.
void WheelZoom(ViewCamera& c, double steps, double x, double y);
inline constexpr double kWheelStep = 1.25;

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
// its own size, so a pan drag follows the cursor exactly. Seen as
// directions from the eye, the window spans a x zoom across (a the width
// over the height) and zoom down, centred on a x zoom x pan and zoom x pan.
struct Frustum {
    double left, right, bottom, top, zNear, zFar;
};
Frustum FrameFrustum(const ViewCamera& c);

// The axis pitch turns about, (cos y, 0, sin y) for the frame's yaw y in
// degrees: after the yaw, that is the screen's horizontal axis.
void PitchAxis(double yawDegrees, double axis[3]);

}  // namespace mevix
