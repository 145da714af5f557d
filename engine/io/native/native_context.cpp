/*
 * Sets the native reader's starting state, at construction and before a read.
 */
#include "engine/io/native/native_context.h"

#include "engine/io/common/file_access.h"

namespace mevix {

NativeContext::NativeContext(TagPool& pool) : ReaderContext(pool), native{} {
    native.currentShape = -1;
}

void ResetNativeState(NativeContext& ctx) {
    ctx.native = NativeReaderState{};
    ctx.native.currentShape = -1;
}

void ResetForRead(NativeContext& ctx, Model& m) {
    ResetNativeState(ctx);
    // Without the cast, this overload would call itself endlessly.
    ResetForRead(static_cast<ReaderContext&>(ctx), m);
}

}  // namespace mevix
