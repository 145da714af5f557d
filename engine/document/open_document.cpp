// Opening and saving the document: the part of loading and saving that
// reports to the host, its message boxes and the view.
#include "engine/document/document_host.h"
#include "engine/io/model_files.h"
#include "engine/memory/messages.h"

namespace mevix {

namespace {

bool KeepSelected(void* user, uint32_t shape) {
    return static_cast<DocumentHost*>(user)->shapeSelected(shape);
}

// The longest import message: the path plus the formatted engine message.
constexpr int kImportMessageSize = 4096 + kMessageTextSize + 64;

}  // namespace

bool OpenDocument(DocumentHost& host, ParserContext& ctx, Model& m, const char* path) {
    // The open reports only what it finds itself: a message left pending by
    // an earlier operation (a record skipped in a previous file, say) must not
    // be shown as the reason this file failed.
    SetError(nullptr, kMsgNoError);

    bool lineCounted = false;
    const bool ok = ReadModelFile(ctx, m, host, path, &lineCounted);
    const bool batch = host.batchRunning();
    if (!ok && !batch) {
        char text[kImportMessageSize];
        ComposeImportError(gEngineState, path, lineCounted, text, sizeof text);
        host.showError(TextOf(kMsgProductName), text);
        gEngineState.code = kMsgNoError;
    }
    return ok || batch;
}

bool SaveDocument(DocumentHost& host, ParserContext& ctx, const Model& m, const char* path) {
    ShapeFilter filter{nullptr, nullptr};
    if (gEngineState.commandFlags & kCommandFlagSaveSelected) filter = {KeepSelected, &host};
    return SaveModelFile(ctx, m, gEngineState, path, host.shownStamp(), filter,
                         PictureSource{host.modelFolder(), &host});
}

}  // namespace mevix
