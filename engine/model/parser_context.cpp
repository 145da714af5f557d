/*
 * Sets up, resets and tears down a file reader's working state; a reset leaves fd as it is.
 */
#include "engine/model/parser_context.h"

#include <unistd.h>

namespace mevix {

ParserContext::ParserContext(TagPool& pool)
    : fd(-1),
      fileSize(0),
      buffer(pool),
      bytesRead(0),
      cornerScratch(pool),
      native{},
      centre{0, 0, 0},
      scale(0) {
    native.currentShape = -1;
}

ParserContext::~ParserContext() {
    // Descriptor 0 is valid, so only a negative value means none.
    if (fd >= 0) close(fd);
}

void ResetParserContext(ParserContext& ctx) {
    ctx.buffer.Clear();
    ctx.cornerScratch.Clear();
    ctx.fileSize = 0;
    ctx.bytesRead = 0;
    ctx.native = NativeReaderState{};
    // Must follow the assignment above, which overwrites all of native.
    ctx.native.currentShape = -1;
    ctx.centre[0] = ctx.centre[1] = ctx.centre[2] = 0;
    ctx.scale = 0;
}

}  // namespace mevix
