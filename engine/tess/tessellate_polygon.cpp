#include <GL/glu.h>

#include <cassert>
#include <cmath>
#include <cstdint>

#include "engine/tess/tess_context.h"

namespace mevix {

bool TessellatePolygon(TessContext& ctx) {
    const uint32_t before = ctx.cornerIndices.Count();
    GLUtesselator* tess = ctx.tessellator;
    if (!tess) {
        ctx.tessError = kTessOutOfMemory;
        return false;
    }

    // libGLU clamps an infinite coordinate and raises GLU_TESS_COORD_TOO_LARGE,
    // but a NaN passes its range test and crashes the sweep. Refuse every
    // non-finite corner here, before the tessellator sees any of them.
    const uint32_t n = ctx.points.Count();
    for (uint32_t i = 0; i < n; ++i) {
        const TessPoint& p = ctx.points[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            ctx.tessError = kTessCoordTooLarge;
            return false;
        }
    }

    // A zero normal lets the tessellator find the plane of each polygon
    // itself and orient it so that the contour's signed
    // area is not negative; triangles then come out turning like the contour.
    gluTessNormal(tess, 0, 0, 0);
    gluTessBeginPolygon(tess, &ctx);
    gluTessBeginContour(tess);
    for (uint32_t i = 0; i < n; ++i) {
        const TessPoint& p = ctx.points[i];
        // The tessellator copies the location, so a local is enough; the
        // vertex data is the corner number itself.
        GLdouble location[3] = {p.x, p.y, p.z};
        gluTessVertex(tess, location, reinterpret_cast<void*>(static_cast<uintptr_t>(i)));
    }
    gluTessEndContour(tess);
    // The triangles arrive through the vertex callback during this call.
    gluTessEndPolygon(tess);

    if (ctx.tessError != kTessNoError) {
        // Triangles delivered before the failure (the result array filled up,
        // or libGLU ran out of memory while emitting) must not reach a client
        // that reads the array regardless.
        ctx.cornerIndices.count = before;
        return false;
    }
    assert((ctx.cornerIndices.Count() - before) % 3 == 0);
    return true;
}

}  // namespace mevix
