// Face triangulation of the Wavefront reader: every face becomes face
// triangles, block by block, so that each block's triangles form one run.
//
// Triangles and quadrilaterals are split directly, a quadrilateral along the
// diagonal from its first corner to its third (also when it is concave
// there: such a quad comes out folded, as it would from any reader that
// splits quads this way). Larger polygons go through the tessellator, which
// handles concave outlines and refuses outlines whose edges cross; a refused
// face is dropped without a message.
#include <cassert>

#include "engine/io/wavefront/wavefront.h"
#include "engine/memory/messages.h"
#include "engine/tess/tess_context.h"

namespace mevix {

namespace {

// Appends one triangle of the face; false when the array is full, which the
// bound reserved by the counting pass rules out.
bool Emit(WavefrontContext& ctx, const ObjFace& f, uint32_t a, uint32_t b, uint32_t c) {
    assert(a < f.vertexCount && b < f.vertexCount && c < f.vertexCount);
    return ctx.objFaceTriangles.PushBack(ObjFaceTriangle{
        {f.firstVertex + a, f.firstVertex + b, f.firstVertex + c}, f.smoothingGroup});
}

}  // namespace

bool TriangulateFaces(WavefrontContext& ctx, TessContext& tess) {
    for (ObjBlock& block : ctx.objBlocks) {
        block.firstTriangle = ctx.objFaceTriangles.Count();
        block.triangleCount = 0;
        for (uint32_t fi = block.firstFace; fi < block.firstFace + block.faceCount; ++fi) {
            const ObjFace& f = ctx.objFaces[fi];
            const uint32_t n = f.vertexCount;
            if (n == 3) {
                if (!Emit(ctx, f, 0, 1, 2)) return false;
            } else if (n == 4) {
                if (!Emit(ctx, f, 0, 1, 2) || !Emit(ctx, f, 2, 3, 0)) return false;
            } else if (n > 4) {
                ResetTessellator(tess);
                for (uint32_t k = 0; k < n; ++k) {
                    // Checked by the main pass: every position of a face was read.
                    const ObjFaceVertex& v = ctx.objFaceVertices[f.firstVertex + k];
                    const ObjVec3& p = ctx.objPositions[static_cast<uint32_t>(v.position - 1)];
                    if (!AddTessPoint(tess, p.x, p.y, p.z)) return false;
                }
                if (!TessellatePolygon(tess)) continue;
                const uint32_t* corner = tess.cornerIndices.Data();
                const uint32_t count = tess.cornerIndices.Count() / 3 * 3;
                for (uint32_t i = 0; i < count; i += 3) {
                    // The tessellator only hands back corners it was given.
                    if (corner[i] >= n || corner[i + 1] >= n || corner[i + 2] >= n) continue;
                    if (!Emit(ctx, f, corner[i], corner[i + 1], corner[i + 2])) return false;
                }
            }
        }
        block.triangleCount = ctx.objFaceTriangles.Count() - block.firstTriangle;
    }
    return true;
}

}  // namespace mevix
