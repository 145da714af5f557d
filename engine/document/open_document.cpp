// Opening and saving the document: the part of loading and saving that talks
// to the main frame, its message boxes and the view.
#include <cstring>

#include "engine/document/document_host.h"
#include "engine/io/common/kept_triangles.h"
#include "engine/io/parser_context.h"
#include "engine/io/save_model.h"
#include "engine/io/saved_pictures.h"
#include "engine/memory/messages.h"
#include "engine/model/model.h"

namespace mevix {

namespace {

// The file name of a path without its folder and without its extension.
void TitleFromPath(const char* path, char* out, size_t outSize) {
    const char* name = std::strrchr(path, '/');
    name = name ? name + 1 : path;
    const char* dot = std::strrchr(name, '.');
    size_t n = dot ? static_cast<size_t>(dot - name) : std::strlen(name);
    if (n >= outSize) n = outSize - 1;
    std::memcpy(out, name, n);
    out[n] = '\0';
}

bool KeepSelected(void* user, uint32_t shape) {
    return static_cast<DocumentHost*>(user)->shapeSelected(shape);
}

// The longest import message: the path plus the formatted engine message.
constexpr int kImportMessageSize = 4096 + kMessageTextSize + 64;

}  // namespace

bool OpenDocument(DocumentHost& host, ParserContext& ctx, Model& m, const char* path) {
    if (!host.openEnabled()) return false;
    if (!host.prepareNewDocument()) return false;

    char title[512];
    TitleFromPath(path, title, sizeof title);
    host.setDocumentTitle(title);

    // The open reports only what it finds itself: a message left pending by
    // an earlier operation (a record skipped in a previous file, say) must not
    // be shown as the reason this file failed.
    SetError(nullptr, kMsgNoError);

    bool lineCounted = false;
    bool ok = ReadModelFile(ctx, m, host, path, &lineCounted);
    host.updateViews();
    if (!host.enterLoaded()) ok = false;

    bool batch = host.batchRunning();
    if (!ok && !batch) {
        host.resetToEmpty();
        char text[kImportMessageSize];
        ComposeImportError(gEngineState, path, lineCounted, text, sizeof text);
        host.showError(TextOf(kMsgProductName), text);
        gEngineState.code = kMsgNoError;
    }
    host.setDocumentPath(path);
    return ok || batch;
}

bool SaveDocument(DocumentHost& host, ParserContext& ctx, const Model& m, const char* path) {
    host.rememberModelPath();
    ShapeFilter filter{nullptr, nullptr};
    if (gEngineState.commandFlags & kCommandFlagSaveSelected) filter = {KeepSelected, &host};
    return SaveModelFile(ctx, m, gEngineState, path, host.shownStamp(), filter,
                         PictureSource{host.modelFolder(), &host});
}

}  // namespace mevix
