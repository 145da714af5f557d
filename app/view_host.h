// What the desktop program's view does around a load: the render state is
// reset before the file is parsed (its textures and buffers belong to the
// model being replaced) and the next full rebuild reserves the arrays for
// the new one. Used by the window and by the snapshot mode alike.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/document/document_host.h"
#include "engine/io/parser_context.h"
#include "render/render_state.h"

class QWidget;

namespace mevix {

class ViewHost : public HeadlessHost {
public:
    using ErrorSink = std::function<void(const char* caption, const char* text)>;
    ViewHost(RenderState& render, ErrorSink errors) : render_(render), errors_(std::move(errors)) {}

    void resetViewState() override;
    // The import program comes from the installation's plugins folder. With
    // a window to show it over, a dialog with Cancel appears when the import
    // takes more than a moment; the window keeps painting meanwhile.
    bool importToNative(const char* program, const char* in, const char* out, char* why,
                        size_t whySize) override;
    void showImportsOver(QWidget* window) { window_ = window; }
    // A batch counts the files that fail itself: no message box then.
    void watchBatch(const bool* running) { batchRunning_ = running; }
    bool batchRunning() override { return batchRunning_ && *batchRunning_; }
    void modelReplaced() override { render_.reservePending = true; }
    void showError(const char* caption, const char* text) override {
        if (errors_) errors_(caption, text);
    }
    // Notes of the load or save under way, kept until the window takes them
    // to show in its status bar.
    void warn(const char* text) override { warnings_.emplace_back(text); }
    std::vector<std::string> takeWarnings() { return std::exchange(warnings_, {}); }
    // Save Selected writes the shapes shown: those marked visible.
    void selectFrom(const Model* model) { model_ = model; }
    bool shapeSelected(uint32_t shape) override {
        return !model_ || (shape < model_->shapes.Count() &&
                           (model_->shapes[shape].flags & kShapeVisible) != 0);
    }

private:
    RenderState& render_;
    ErrorSink errors_;
    const Model* model_ = nullptr;
    QWidget* window_ = nullptr;
    const bool* batchRunning_ = nullptr;
    std::vector<std::string> warnings_;
};

// Opens the model file into the model as the document, with the render
// state reset first and the model's folder remembered for its textures. The
// GL context, when there is one, must be current. False after the error was
// shown through the host.
bool OpenInView(ViewHost& host, ParserContext& ctx, Model& m, RenderState& r, const char* path);

}  // namespace mevix
