// Where a drawn point lands in the window, worked out as the GL pipeline
// does from the calls the frame makes (glFrustum, glTranslated, glRotated
// with the matrices the GL specification gives for them), apart from the
// camera's own arithmetic so that it can check it.
#pragma once

#include <cmath>
#include <numbers>

#include "render/camera.h"

namespace mevix::test {

struct Mat4 {
    double m[4][4] = {};
    static Mat4 Identity() {
        Mat4 r;
        for (int i = 0; i < 4; ++i) r.m[i][i] = 1;
        return r;
    }
    Mat4 operator*(const Mat4& b) const {
        Mat4 r;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                for (int k = 0; k < 4; ++k) r.m[i][j] += m[i][k] * b.m[k][j];
        return r;
    }
};

inline Mat4 Translate(double x, double y, double z) {
    Mat4 r = Mat4::Identity();
    r.m[0][3] = x, r.m[1][3] = y, r.m[2][3] = z;
    return r;
}

inline Mat4 Rotate(double degrees, double x, double y, double z) {
    const double len = std::sqrt(x * x + y * y + z * z);
    x /= len, y /= len, z /= len;
    const double a = degrees * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
    Mat4 r = Mat4::Identity();
    const double rows[3][3] = {
        {x * x * (1 - c) + c, x * y * (1 - c) - z * s, x * z * (1 - c) + y * s},
        {y * x * (1 - c) + z * s, y * y * (1 - c) + c, y * z * (1 - c) - x * s},
        {x * z * (1 - c) - y * s, y * z * (1 - c) + x * s, z * z * (1 - c) + c}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = rows[i][j];
    return r;
}

inline Mat4 FrustumMatrix(const Frustum& f) {
    Mat4 r;
    r.m[0][0] = 2 * f.zNear / (f.right - f.left);
    r.m[0][2] = (f.right + f.left) / (f.right - f.left);
    r.m[1][1] = 2 * f.zNear / (f.top - f.bottom);
    r.m[1][2] = (f.top + f.bottom) / (f.top - f.bottom);
    r.m[2][2] = -(f.zFar + f.zNear) / (f.zFar - f.zNear);
    r.m[2][3] = -2 * f.zFar * f.zNear / (f.zFar - f.zNear);
    r.m[3][2] = -1;
    return r;
}

// The point in normalized device coordinates (-1..1 across the window, y
// up; z -1..1 between the planes).
struct Ndc {
    double x, y, z;
};

inline Ndc Project(const ViewCamera& c, const double p[3]) {
    const double yaw = FrameYaw(c), pitch = FramePitch(c);
    const double yr = yaw * std::numbers::pi / 180;
    const Mat4 all = FrustumMatrix(FrameFrustum(c)) * Translate(0, 0, -kEyeDistance) *
                     Rotate(yaw, 0, 1, 0) * Rotate(pitch, std::cos(yr), 0, std::sin(yr)) *
                     Translate(-c.centre[0], -c.centre[1], -c.centre[2]);
    double out[4];
    for (int i = 0; i < 4; ++i)
        out[i] = all.m[i][0] * p[0] + all.m[i][1] * p[1] + all.m[i][2] * p[2] + all.m[i][3];
    return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
}

// The same in the window's pixels, (0, 0) its top left corner.
inline void ToWindow(const ViewCamera& c, const Ndc& n, double* x, double* y) {
    *x = (n.x + 1) / 2 * c.width;
    *y = (1 - n.y) / 2 * c.height;
}

}  // namespace mevix::test
