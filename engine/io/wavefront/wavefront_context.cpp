/*
 * Builds the reader's context on one tag pool and, before a load, clears its arrays, then its
 * counts, then the shared context.
 */
#include "engine/io/wavefront/wavefront_context.h"

#include "engine/io/common/file_access.h"

namespace mevix {

// The ReaderContext initializer runs only when this class is the most derived, since the base is
// virtual.
WavefrontContext::WavefrontContext(TagPool& pool)
    : ReaderContext(pool),
      objPositions(pool),
      objNormals(pool),
      objTexCoords(pool),
      objFaceVertices(pool),
      objFaces(pool),
      objFaceTriangles(pool),
      objBlocks(pool),
      objBlockNames(pool),
      objMaterialUses(pool),
      objLibrary(pool),
      objNodes(pool),
      objChildren(pool),
      objHierarchy(pool),
      obj{},
      tess(nullptr) {}

void ClearWavefrontArrays(WavefrontContext& ctx) {
    ctx.objPositions.Clear();
    ctx.objNormals.Clear();
    ctx.objTexCoords.Clear();
    ctx.objFaceVertices.Clear();
    ctx.objFaces.Clear();
    ctx.objFaceTriangles.Clear();
    ctx.objBlocks.Clear();
    ctx.objBlockNames.Clear();
    ctx.objMaterialUses.Clear();
    ctx.objLibrary.Clear();
    ctx.objNodes.Clear();
    ctx.objChildren.Clear();
    ctx.objHierarchy.Clear();
}

void ResetWavefrontState(WavefrontContext& ctx) {
    ClearWavefrontArrays(ctx);
    // This also empties libraryName, so ReadMaterialLibrary finds no library named; tess is kept.
    ctx.obj = WavefrontReaderState{};
}

void ResetForRead(WavefrontContext& ctx, Model& m) {
    ResetWavefrontState(ctx);
    // The cast selects the shared overload; without it this function would call itself endlessly.
    ResetForRead(static_cast<ReaderContext&>(ctx), m);
}

}  // namespace mevix
