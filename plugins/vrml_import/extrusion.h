// The surface of a VRML Extrusion: a 2D cross-section swept along a 3D spine,
// scaled and turned at each spine point, with optional caps at both ends.
//
// Coin3D can make the same triangles, but it also builds smoothed normals
// for them through a point tree whose cost grows faster than the surface
// (a 3,000 by 3,000 extrusion spends minutes there); the document smooths
// by the crease angle itself, so the sweep here makes positions and texture
// coordinates only, in the order and with the diagonals Coin uses.
#pragma once

#include <Inventor/SbRotation.h>
#include <Inventor/SbVec2f.h>
#include <Inventor/SbVec3f.h>

#include <cstdint>
#include <functional>

class SoVRMLExtrusion;

namespace mevix {

struct ExtrusionCorner {
    float position[3];  // in the node's own coordinates
    float texCoord[2];
};

struct ExtrusionFields {
    const SbVec2f* crossSection;  // x and z in the section's plane
    uint32_t crossSectionCount;
    const SbVec3f* spine;
    uint32_t spineCount;
    const SbVec2f* scale;  // per spine point; fewer: the last one holds on
    uint32_t scaleCount;
    const SbRotation* orientation;  // as scale
    uint32_t orientationCount;
    bool beginCap;
    bool endCap;
    bool convex;  // the section as the file declares it: caps are then fans
};

// The fields of a node, pointing into it.
ExtrusionFields ExtrusionFieldsOf(const SoVRMLExtrusion& node);

using ExtrusionTriangle =
    std::function<void(const ExtrusionCorner&, const ExtrusionCorner&, const ExtrusionCorner&)>;

// Every triangle of the extrusion, its corners in counter-clockwise order
// seen from the outside when the section runs clockwise seen from the
// spine's start (the orientation a ccw TRUE node declares): the sides spine
// segment by segment, then the begin cap, then the end cap. A spine that
// closes on itself (a ring) has no caps. Nothing is made from fewer than 2
// spine points or 2 section points.
void SweepExtrusion(const ExtrusionFields& fields, const ExtrusionTriangle& triangle);

}  // namespace mevix
