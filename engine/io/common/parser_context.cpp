/*
 * Sets up, empties and closes the state a model read works in. Every array is built on the one
 * pool given to the constructor; ResetParserContext releases them through ClearParserArrays, then
 * clears the sizes, both reader states and the quantization frame. A reset leaves fd and tess as
 * they were.
 */
#include "engine/io/common/parser_context.h"

#include <unistd.h>

namespace mevix {

ParserContext::ParserContext(TagPool& pool)
    : fd(-1),
      fileSize(0),
      buffer(pool),
      bytesRead(0),
      cornerScratch(pool),
      buffer2(pool),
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
      objUniqueNames(pool),
      objNodes(pool),
      objBlockLists(pool),
      objChildren(pool),
      objNodeOrder(pool),
      objHierarchy(pool),
      native{},
      obj{},
      centre{0, 0, 0},
      scale(0),
      tess(nullptr) {
    // native{} has just zeroed this, and 0 would pass for a shape's index; -1 means none.
    native.currentShape = -1;
}

ParserContext::~ParserContext() {
    if (fd >= 0) close(fd);
}

// Leaves the counts in native and obj alone, so they still describe the old file until
// ResetParserContext clears them.
void ClearParserArrays(ParserContext& ctx) {
    ctx.buffer.Clear();
    ctx.cornerScratch.Clear();
    // Wavefront reader.
    ctx.buffer2.Clear();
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
    ctx.objUniqueNames.Clear();
    ctx.objNodes.Clear();
    ctx.objBlockLists.Clear();
    ctx.objChildren.Clear();
    ctx.objNodeOrder.Clear();
    ctx.objHierarchy.Clear();
}

void ResetParserContext(ParserContext& ctx) {
    ClearParserArrays(ctx);
    ctx.fileSize = 0;
    ctx.bytesRead = 0;
    ctx.native = NativeReaderState{};
    // Has to follow the zeroing above, which would overwrite the -1.
    ctx.native.currentShape = -1;
    ctx.obj = WavefrontReaderState{};
    ctx.centre[0] = ctx.centre[1] = ctx.centre[2] = 0;
    ctx.scale = 0;
}

}  // namespace mevix
