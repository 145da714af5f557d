// The reader context a document holds: the shared file context with the
// state of every reader that keeps any, so that one object serves a load
// of any format and the save after it.
#pragma once

#include "engine/io/native/native_context.h"
#include "engine/io/wavefront/wavefront_context.h"
#include "engine/model/model.h"

namespace mevix {

class ParserContext final : public NativeContext, public WavefrontContext {
public:
    explicit ParserContext(TagPool& pool = TheTagPool());
};

// Releases every parser array and clears every reader's state (the file must
// be closed already).
void ResetParserContext(ParserContext& ctx);
// Releases every parser array.
void ClearParserArrays(ParserContext& ctx);
// ResetForRead (file_access.h) with every reader's state.
void ResetForRead(ParserContext& ctx, Model& m);

}  // namespace mevix
