// The start shared by the readers that take the whole file in one gulp (STL,
// VRML, 3DS): the envelope's reset, lookup, pool emptying, opening and view
// reset, then one read of every byte into the file buffer.
#include "engine/io/common/file_access.h"
#include "engine/io/common/read_observer.h"
#include "engine/io/common/reader_context.h"
#include "engine/memory/messages.h"
#include "engine/model/model.h"

namespace mevix {

bool BeginWholeFileRead(ReaderContext& ctx, Model& m, ReadObserver& observer, const char* path) {
    ResetForRead(ctx, m);
    if (!LookUpModelFile(ctx, path)) return false;
    if (!EmptyModelPool(m)) return false;
    if (!OpenModelFile(ctx, path)) return false;
    observer.resetViewState();
    return true;
}

bool ReadWholeModelFile(ReaderContext& ctx) {
    // One element of the whole size (one byte more, so that an empty file
    // still gets a buffer and is refused for being empty, not for memory).
    // A tag's region stays under 4 GB; a larger file cannot be held.
    const uint64_t size = ctx.fileSize;
    const uint64_t limit = static_cast<uint64_t>(kMaxGranules) * kGranule;
    if (size + 1 >= limit || !ctx.buffer.Reserve(1, static_cast<uint32_t>(size + 1)) ||
        !ctx.buffer.Resize(1)) {
        CloseModelFile(ctx);
        ctx.buffer.Clear();
        return SetError(nullptr, kMsgNoMemFile);
    }
    ctx.bytesRead = ReadModelBytes(ctx, ctx.buffer.Data(), size);
    CloseModelFile(ctx);
    if (ctx.bytesRead == 0) {
        ctx.buffer.Clear();
        return SetError(ctx.fileSize == 0 ? "the file is empty" : "nothing could be read from it",
                        kMsgCannotImport);
    }
    return true;
}

}  // namespace mevix
