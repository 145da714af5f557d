/*
 * Builds and clears the combined context by passing each call on to its bases' own functions.
 */
#include "engine/io/parser_context.h"

#include "engine/io/common/file_access.h"

namespace mevix {

ParserContext::ParserContext(TagPool& pool)
    : ReaderContext(pool), NativeContext(pool), WavefrontContext(pool) {}

void ClearParserArrays(ParserContext& ctx) {
    ClearReaderArrays(ctx);
    ClearWavefrontArrays(ctx);
}

void ResetParserContext(ParserContext& ctx) {
    ResetReaderContext(ctx);
    ResetNativeState(ctx);
    ResetWavefrontState(ctx);
}

void ResetForRead(ParserContext& ctx, Model& m) {
    ResetNativeState(ctx);
    ResetWavefrontState(ctx);
    // The cast picks the ReaderContext overload; without it this function would call itself
    // endlessly.
    ResetForRead(static_cast<ReaderContext&>(ctx), m);
}

}  // namespace mevix
