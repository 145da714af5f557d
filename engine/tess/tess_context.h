// engine/tess: polygon tessellation through libGLU, for the Wavefront reader.
//
// Polygon tessellation: splits one closed contour of 3D points into
// independent triangles, given back as triples of corner numbers (the 0-based
// position of a corner in the contour as the client added it).
//
// The work is done by libGLU's sweep-line tessellator with fixed settings:
// odd winding rule, a computed plane per polygon, an edge-flag callback so
// that only independent triangles come out, and a combine callback that never
// supplies a vertex. Coincident corners are therefore merged onto one of the
// original corners, and a contour whose edges cross is refused as a whole.
// libGLU allocates its own working records, so the context needs only two
// tagged arrays: the contour and the result.
//
// Use per polygon: ResetTessellator, AddTessPoint for each corner (or append
// corner numbers directly), TessellatePolygon, then read cornerIndices.
#pragma once

#include <cstdint>

#include "engine/memory/messages.h"
#include "engine/memory/tagged_array.h"

class GLUtesselator;

namespace mevix {

// One contour corner as the client gave it.
struct TessPoint {
    float x, y, z;
};
static_assert(sizeof(TessPoint) == 12);

// The largest contour accepted: what one 128 KB granule of points holds.
inline constexpr uint32_t kTessMaxPoints = kGranule / sizeof(TessPoint);  // 10922
// Room for the corner numbers of one polygon: one granule of 32-bit numbers.
inline constexpr uint32_t kTessMaxCornerIndices = kGranule / sizeof(uint32_t);  // 32768

// Values of tessError. A GLU error e is stored as e - 100151, so the six
// tessellator errors map onto 0..5 and tessError + 28 is the matching message.
inline constexpr int32_t kTessNoError = -1;
inline constexpr int32_t kTessMissingBeginPolygon = 0;
inline constexpr int32_t kTessMissingBeginContour = 1;
inline constexpr int32_t kTessMissingEndPolygon = 2;
inline constexpr int32_t kTessMissingEndContour = 3;
inline constexpr int32_t kTessCoordTooLarge = 4;
inline constexpr int32_t kTessEdgesIntersect = 5;
inline constexpr int32_t kTessOutOfMemory = 751;  // GLU_OUT_OF_MEMORY, no message

class TessContext {
public:
    // Binds the arrays to their tags in the pool and creates the tessellator
    // with its callbacks. Nothing is reserved yet (see ReserveTessellator).
    explicit TessContext(TagPool& pool = TheTagPool());
    ~TessContext();
    TessContext(const TessContext&) = delete;
    TessContext& operator=(const TessContext&) = delete;

    TaggedArray<TessPoint, kTagTessPoints> points;
    TaggedArray<uint32_t, kTagTessCorners> cornerIndices;  // three per triangle
    GLUtesselator* tessellator;                       // null when libGLU could not create one
    int32_t tessError;                                // kTessNoError or the last GLU error - 100151
};

// The one tessellation context of the process (loading thread only).
TessContext& TheTessContext();

// Reserves the corner indices (32768) and then the points (10922); kMsgNoMemReserve
// with the tag's name at the first failure, also when already reserved.
bool ReserveTessellator(TessContext& ctx);

// Gives back the committed memory of both arrays (the reservations stay),
// empties them and clears tessError. Called before every face.
void ResetTessellator(TessContext& ctx);

// Appends one contour corner; kMsgNoMemPushBack naming kTagTessPoints beyond 10922.
bool AddTessPoint(TessContext& ctx, float x, float y, float z);

// Tessellates the points as one contour and appends three corner numbers per
// triangle to cornerIndices (possibly none). True when tessError is still
// kTessNoError; only ResetTessellator clears it. A refused polygon appends
// nothing and leaves the pending engine error untouched: a face the reader
// drops is not a failure of the load.
bool TessellatePolygon(TessContext& ctx);

// The message matching a tessError value (28 to 33), or kMsgNoError for
// kTessNoError and for errors without a message.
MessageId TessErrorMessage(int32_t tessError);

}  // namespace mevix
