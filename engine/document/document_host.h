// engine/document: opening a model file as the document (the load envelope
// around the readers of engine/io and the post-load pipeline) and saving it,
// with what that needs from the program around the engine: the main frame's
// state, its message boxes and the view. The desktop program and mevix-cli
// each implement DocumentHost.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/io/common/read_observer.h"
#include "engine/io/parser_context.h"
#include "engine/model/model.h"
#include "engine/optimise/normals.h"

namespace mevix {

class DocumentHost : public ReadObserver {
public:
    virtual ~DocumentHost() = default;

    // --- Main frame ---
    // Open is disabled while a reduction or a batch step runs.
    virtual bool openEnabled() = 0;
    // The framework's preparation of the document for a new file.
    virtual bool prepareNewDocument() = 0;
    // The file name without its extension.
    virtual void setDocumentTitle(const char* title) = 0;
    // Makes this the frame's current document and lets all views update.
    virtual void updateViews() = 0;
    virtual bool enterLoaded() = 0;
    virtual void resetToEmpty() = 0;
    virtual void setDocumentPath(const char* path) = 0;
    virtual bool batchRunning() = 0;
    // A modal message box over the main window with the error icon; the
    // main window is repainted after it closes.
    virtual void showError(const char* caption, const char* text) = 0;

    // --- View ---
    // resetViewState (from ReadObserver) comes before parsing; this after
    // every load, successful or not: the model was replaced.
    virtual void modelReplaced() = 0;

    // --- Saving ---
    // Remembers the path of the opened model in the settings ("Processes",
    // "pathName") for the VRML import program.
    virtual void rememberModelPath() = 0;
    // The stamp of the level shown.
    virtual uint32_t shownStamp() = 0;
    // Whether the shape is selected (used by Save Selected).
    virtual bool shapeSelected(uint32_t shape) = 0;

    // The folder, absolute, of the file the model was last read from ("" before
    // a read, or after one from memory): a save finds the pictures the model
    // names relatively there, as the view does.
    const char* modelFolder() const { return modelFolder_; }
    // Remembers the folder of the file at path (ReadModelFile does).
    void rememberModelFolder(const char* path);

    // The files a read opened besides the model file, kept from the start of
    // one read (ReadModelFile forgets those of the last) for the saves of
    // its model, which never replace them.
    void readAlongside(const char* path) override;
    bool wasReadAlongside(const char* path) const override;
    void forgetReadAlongside() { alongside_.clear(); }

private:
    char modelFolder_[4096 + 32] = {};
    std::vector<std::string> alongside_;
};

// A host without a window: Open always enabled, no batch, every shape
// selected, the level at `stamp` saved, messages dropped unless showError is
// overridden. mevix-cli, the fuzz targets and the benches use it.
class HeadlessHost : public DocumentHost {
public:
    bool openEnabled() override { return true; }
    bool prepareNewDocument() override { return true; }
    void setDocumentTitle(const char*) override {}
    void updateViews() override {}
    bool enterLoaded() override { return true; }
    void resetToEmpty() override {}
    void setDocumentPath(const char*) override {}
    bool batchRunning() override { return false; }
    void showError(const char*, const char*) override {}
    void resetViewState() override {}
    void modelReplaced() override {}
    void rememberModelPath() override {}
    uint32_t shownStamp() override { return stamp; }
    bool shapeSelected(uint32_t) override { return true; }

    uint32_t stamp = 0;
};

// Sets the file type from the path's extension and reads the file with its
// reader, then runs the post-load pipeline. On success the parser arrays are
// released and the model's counters are set; on any failure the model is
// emptied (a pending error says why). The host's view is told in every case
// that the model was replaced. *lineCounted tells whether the failure, if
// any, happened in a phase that counts lines.
bool ReadModelFile(ParserContext& ctx, Model& m, DocumentHost& host, const char* path,
                   bool* lineCounted);

// The same over the bytes of a whole file of the given FileType in memory,
// for code that holds the file already and for fuzzing the parse without
// files; a Wavefront file's library comes as bytes too (null for none). The
// native and Wavefront formats have such readers; another type fails with
// a reason and an empty model.
bool ReadModelBuffer(ParserContext& ctx, Model& m, DocumentHost& host, uint32_t type,
                     const uint8_t* bytes, uint64_t size, bool* lineCounted,
                     const uint8_t* library = nullptr, uint64_t librarySize = 0);

// Post-load pipeline: model extent, ListShapeTriangles at stamp 0, then the
// optimisation steps. Wavefront files carry smoothing groups, so their
// missing normals are refined from them (kNormalsRefine); the other
// formats recalculate them from crease angles (kNormalsRecalculate).
bool RunPostLoadPipeline(Model& m, NormalMode missingNormals);
// Normals for the corners the file left without one, material matching and
// smoothing groups.
bool RunPostLoadOptimisation(Model& m, NormalMode missingNormals);

// Opens a model file as the document: picks the reader by extension, reads,
// enters the Loaded phase, and on failure shows "Cannot import ..." and
// leaves an empty model. Returns true when the model was read (or a batch
// runs, which counts its failed files itself).
bool OpenDocument(DocumentHost& host, ParserContext& ctx, Model& m, const char* path);

// Saves the model at the level shown in the format of the path's extension,
// only the selected shapes while a Save Selected command is in progress.
// The pictures it names go along (see SaveModelFile); the host hears of
// those that cannot.
// False with a pending error (see ComposeExportError) on failure.
bool SaveDocument(DocumentHost& host, ParserContext& ctx, const Model& m, const char* path);

}  // namespace mevix
