// The sweep of a VRML Extrusion: see extrusion.h.
//
// At each spine point the cross-section is scaled, turned by the point's
// orientation and placed in the spine-aligned cross-section plane (SCP):
//   Y  along the spine: next point minus previous point (at an open end,
//      the end segment; at the ends of a closed spine, which starts and
//      ends at the same point, the segment after the start minus the one
//      before the end);
//   Z  the normal of the spine's bend: (next - this) x (previous - this),
//      the same end rules; where the spine is straight there is no bend and
//      the last known Z holds on (the first known one before it), and a Z
//      that turns against the one before is turned back, so the section
//      does not flip over at an inflection;
//   X  = Y x Z.
// A spine that is straight everywhere has no Z at all; its plane is the
// rotation that takes the +Y axis to the spine's direction.
#include "plugins/vrml_import/extrusion.h"

#include <Inventor/SbTesselator.h>
#include <Inventor/VRMLnodes/SoVRMLExtrusion.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace mevix {

namespace {

SbVec3f SpinePoint(const ExtrusionFields& f, uint32_t i) {
    return f.spine[i];
}

struct Frame {
    SbVec3f x, y, z;
};

// The spine's direction at point i, unnormalised; zero where the points
// around it coincide.
SbVec3f SpineY(const ExtrusionFields& f, uint32_t i, bool closed) {
    const uint32_t n = f.spineCount;
    if (closed && (i == 0 || i == n - 1)) return SpinePoint(f, 1) - SpinePoint(f, n - 2);
    if (i == 0) return SpinePoint(f, 1) - SpinePoint(f, 0);
    if (i == n - 1) return SpinePoint(f, n - 1) - SpinePoint(f, n - 2);
    return SpinePoint(f, i + 1) - SpinePoint(f, i - 1);
}

// The bend's normal at point i, zero where the spine is straight there (or
// at an open end, which takes its neighbour's).
SbVec3f SpineZ(const ExtrusionFields& f, uint32_t i, bool closed) {
    const uint32_t n = f.spineCount;
    if (closed && (i == 0 || i == n - 1)) {
        if (n < 3) return SbVec3f(0, 0, 0);
        const SbVec3f p = SpinePoint(f, 0);
        return (SpinePoint(f, 1) - p).cross(SpinePoint(f, n - 2) - p);
    }
    if (i == 0 || i == n - 1) return SbVec3f(0, 0, 0);
    const SbVec3f p = SpinePoint(f, i);
    return (SpinePoint(f, i + 1) - p).cross(SpinePoint(f, i - 1) - p);
}

// The planes of all spine points.
std::vector<Frame> SpineFrames(const ExtrusionFields& f, bool closed) {
    const uint32_t n = f.spineCount;
    std::vector<Frame> frames(n);
    for (uint32_t i = 0; i < n; ++i) {
        frames[i].y = SpineY(f, i, closed);
        frames[i].z = SpineZ(f, i, closed);
    }
    // An open end takes the bend of the point next to it.
    if (!closed && n > 2) {
        frames[0].z = frames[1].z;
        frames[n - 1].z = frames[n - 2].z;
    }
    // Points where the spine doubles back on itself have no direction of
    // their own either: the last known one holds on, the first known one
    // before it.
    uint32_t firstY = 0;
    while (firstY < n && frames[firstY].y.sqrLength() == 0) ++firstY;
    if (firstY == n) {
        // Every spine point in the same place: the section lies flat, as on
        // a spine along +Y.
        for (Frame& frame : frames) frame = {SbVec3f(1, 0, 0), SbVec3f(0, 1, 0), SbVec3f(0, 0, 1)};
        return frames;
    }
    for (uint32_t i = 0; i < n; ++i) {
        if (frames[i].y.sqrLength() == 0) frames[i].y = frames[i < firstY ? firstY : i - 1].y;
        frames[i].y.normalize();
    }
    uint32_t firstZ = 0;
    while (firstZ < n && frames[firstZ].z.sqrLength() == 0) ++firstZ;
    if (firstZ == n) {
        // A straight spine: the rotation that takes +Y to its direction.
        const SbRotation turn(SbVec3f(0, 1, 0), frames[firstY].y);
        Frame straight;
        turn.multVec(SbVec3f(1, 0, 0), straight.x);
        turn.multVec(SbVec3f(0, 1, 0), straight.y);
        turn.multVec(SbVec3f(0, 0, 1), straight.z);
        for (Frame& frame : frames) frame = straight;
        return frames;
    }
    for (uint32_t i = 0; i < n; ++i) {
        if (frames[i].z.sqrLength() == 0) frames[i].z = frames[i < firstZ ? firstZ : i - 1].z;
        frames[i].z.normalize();
        if (i > 0 && frames[i].z.dot(frames[i - 1].z) < 0) frames[i].z.negate();
        frames[i].x = frames[i].y.cross(frames[i].z);
        frames[i].x.normalize();
    }
    return frames;
}

// A running length along a polyline, as fractions of its whole length:
// the texture coordinate along the section and along the spine.
template <typename Vec>
std::vector<float> LengthFractions(const Vec* points, uint32_t count) {
    std::vector<float> at(count, 0.0f);
    double total = 0;
    for (uint32_t i = 1; i < count; ++i) {
        total += (points[i] - points[i - 1]).length();
        at[i] = float(total);
    }
    for (float& t : at) t = total > 0 ? float(t / total) : 0.0f;
    return at;
}

struct CapTessellation {
    const std::vector<ExtrusionCorner>* corners;
    const ExtrusionTriangle* triangle;
};

void OnCapTriangle(void* a, void* b, void* c, void* data) {
    const CapTessellation& cap = *static_cast<CapTessellation*>(data);
    const auto corner = [&cap](void* v) -> const ExtrusionCorner& {
        return (*cap.corners)[reinterpret_cast<uintptr_t>(v) - 1];
    };
    (*cap.triangle)(corner(a), corner(b), corner(c));
}

}  // namespace

ExtrusionFields ExtrusionFieldsOf(const SoVRMLExtrusion& e) {
    const auto count = [](const SoMField& field) { return uint32_t(std::max(field.getNum(), 0)); };
    return {e.crossSection.getValues(0), count(e.crossSection),
            e.spine.getValues(0),        count(e.spine),
            e.scale.getValues(0),        count(e.scale),
            e.orientation.getValues(0),  count(e.orientation),
            e.beginCap.getValue() != 0,  e.endCap.getValue() != 0,
            e.convex.getValue() != 0};
}

void SweepExtrusion(const ExtrusionFields& f, const ExtrusionTriangle& triangle) {
    const uint32_t spines = f.spineCount, sections = f.crossSectionCount;
    if (spines < 2 || sections < 2) return;
    const bool closedSpine = f.spine[0] == f.spine[spines - 1];
    const std::vector<Frame> frames = SpineFrames(f, closedSpine);
    const std::vector<float> along = LengthFractions(f.crossSection, sections);
    const std::vector<float> up = LengthFractions(f.spine, spines);

    // The section at spine point i, placed.
    std::vector<ExtrusionCorner> rows[2];
    const auto place = [&](uint32_t i, std::vector<ExtrusionCorner>& row) {
        row.resize(sections);
        const SbVec2f s = f.scaleCount ? f.scale[std::min(i, f.scaleCount - 1)] : SbVec2f(1, 1);
        const SbRotation turn = f.orientationCount
                                    ? f.orientation[std::min(i, f.orientationCount - 1)]
                                    : SbRotation::identity();
        const Frame& frame = frames[i];
        const SbVec3f at = SpinePoint(f, i);
        for (uint32_t j = 0; j < sections; ++j) {
            SbVec3f local(f.crossSection[j][0] * s[0], 0, f.crossSection[j][1] * s[1]);
            turn.multVec(local, local);
            const SbVec3f p = at + frame.x * local[0] + frame.y * local[1] + frame.z * local[2];
            row[j] = {{p[0], p[1], p[2]}, {along[j], up[i]}};
        }
    };
    place(0, rows[0]);
    for (uint32_t i = 0; i + 1 < spines; ++i) {
        std::vector<ExtrusionCorner>& low = rows[i & 1];
        std::vector<ExtrusionCorner>& high = rows[(i + 1) & 1];
        place(i + 1, high);
        for (uint32_t j = 0; j + 1 < sections; ++j) {
            triangle(low[j], low[j + 1], high[j + 1]);
            triangle(low[j], high[j + 1], high[j]);
        }
    }

    // The caps: the section at each end, without its last point when it
    // closes on its first. Texture coordinates come from the section's
    // bounding square: its longer side spans 0 to 1.
    const bool closedSection = f.crossSection[0] == f.crossSection[sections - 1];
    const uint32_t capPoints = closedSection ? sections - 1 : sections;
    if (closedSpine || capPoints < 3 || (!f.beginCap && !f.endCap)) return;
    float low[2] = {f.crossSection[0][0], f.crossSection[0][1]}, high[2] = {low[0], low[1]};
    for (uint32_t j = 1; j < sections; ++j)
        for (int k = 0; k < 2; ++k) {
            low[k] = std::min(low[k], f.crossSection[j][k]);
            high[k] = std::max(high[k], f.crossSection[j][k]);
        }
    const float side = std::max(high[0] - low[0], high[1] - low[1]);
    for (const bool begin : {true, false}) {
        if (!(begin ? f.beginCap : f.endCap)) continue;
        std::vector<ExtrusionCorner> corners;
        place(begin ? 0 : spines - 1, corners);
        corners.resize(capPoints);
        for (uint32_t j = 0; j < capPoints; ++j)
            for (int k = 0; k < 2; ++k)
                corners[j].texCoord[k] = side > 0 ? (f.crossSection[j][k] - low[k]) / side : 0.0f;
        // The begin cap faces back along the spine: its corners run the
        // other way round. A section declared convex is a fan, as the file
        // asks (even one that crosses itself), from its last point: the
        // first again when it closes.
        if (f.convex) {
            const uint32_t apex = closedSection ? 0 : capPoints - 1;
            const auto around = [&](uint32_t k) -> const ExtrusionCorner& {
                return corners[(apex + 1 + k) % capPoints];
            };
            for (uint32_t k = 0; k + 2 < capPoints; ++k) {
                if (begin)
                    triangle(corners[apex], around(k + 1), around(k));
                else
                    triangle(corners[apex], around(k), around(k + 1));
            }
            continue;
        }
        // Any other is tessellated.
        CapTessellation cap{&corners, &triangle};
        SbTesselator tessellator(OnCapTriangle, &cap);
        tessellator.beginPolygon();
        for (uint32_t k = 0; k < capPoints; ++k) {
            const uint32_t j = begin ? capPoints - 1 - k : k;
            const float* p = corners[j].position;
            tessellator.addVertex(SbVec3f(p[0], p[1], p[2]),
                                  reinterpret_cast<void*>(uintptr_t(j) + 1));
        }
        tessellator.endPolygon();
    }
}

}  // namespace mevix
