// The GL context the view draws with: a compatibility profile (the frame is
// drawn with the fixed-function pipeline) of version 2.1 or later, 24-bit
// colour, a depth buffer of 24 bits, double buffered.
#pragma once

#include <QSurfaceFormat>

namespace mevix {

inline QSurfaceFormat ViewSurfaceFormat() {
    QSurfaceFormat f;
    f.setRenderableType(QSurfaceFormat::OpenGL);
    f.setProfile(QSurfaceFormat::CompatibilityProfile);
    f.setVersion(2, 1);
    f.setRedBufferSize(8);
    f.setGreenBufferSize(8);
    f.setBlueBufferSize(8);
    f.setDepthBufferSize(24);
    f.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    return f;
}

}  // namespace mevix
