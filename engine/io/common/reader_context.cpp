/*
 * Builds, empties and closes the shared context, with every array on the constructor's pool.
 * ResetReaderContext releases the arrays through ClearReaderArrays before it zeroes the sizes and
 * quantization frame.
 */
#include "engine/io/common/reader_context.h"

#include <unistd.h>

namespace mevix {

ReaderContext::ReaderContext(TagPool& pool)
    : fd(-1),
      fileSize(0),
      buffer(pool),
      bytesRead(0),
      cornerScratch(pool),
      buffer2(pool),
      names(pool),
      indexLists(pool),
      keys(pool),
      centre{0, 0, 0},
      scale(0) {}

ReaderContext::~ReaderContext() {
    // Descriptor 0 is valid, so only a negative fd means none.
    if (fd >= 0) close(fd);
}

void ClearReaderArrays(ReaderContext& ctx) {
    ctx.buffer.Clear();
    ctx.cornerScratch.Clear();
    ctx.buffer2.Clear();
    ctx.names.Clear();
    ctx.indexLists.Clear();
    ctx.keys.Clear();
}

// fd is not touched: whoever closes the file must also set it to -1, or the destructor closes that
// number again.
void ResetReaderContext(ReaderContext& ctx) {
    ClearReaderArrays(ctx);
    ctx.fileSize = 0;
    ctx.bytesRead = 0;
    ctx.centre[0] = ctx.centre[1] = ctx.centre[2] = 0;
    ctx.scale = 0;
}

}  // namespace mevix
