// A batch driven through the window's own load, reduction and save, one file
// after another. The driver decides each step and keeps the count (in a
// BatchRun); the window carries the steps out through BatchHost. There is no
// loop of its own: each step is started by a queued call when the one before
// has ended (the file loaded, its reduction ended, its result written), so
// the window stays responsive and the single-file machinery does the work. A
// test drives a batch with a host of its own, without a window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/core/batch_run.h"
#include "engine/memory/messages.h"

namespace mevix {

// The steps a test may act at: a file's reduction started, a file's result
// written (before the next file begins).
enum class BatchStep { kReductionStarted, kResultWritten };

class BatchHost {
public:
    virtual ~BatchHost() = default;
    // Calls f once control is back in the event loop.
    virtual void later(std::function<void()> f) = 0;
    // The batch's state changed: the commands follow it.
    virtual void commandsChanged() = 0;
    // The title follows the file and the run.
    virtual void titleChanged() = 0;
    // A file is about to be read: name is the title it is shown under, path
    // where it is.
    virtual void beginFile(const std::string& name, const std::string& path) = 0;
    // Reads a file the engine reads itself; done on return (the driver then
    // looks at loadedTriangles).
    virtual void openFile(const std::string& path) = 0;
    // Hands a file to the import program; the driver hears fileLoaded when
    // the converted file was opened, or importFailed.
    virtual void importFile(const std::string& path) = 0;
    // The model's triangles after the read: 0 when the file gave none.
    virtual uint32_t loadedTriangles() = 0;
    virtual void join(bool adjoining) = 0;
    virtual void startReduction() = 0;
    // Shows the level at which `percent` of the triangles are gone and gives
    // its stamp (the stamp of the original model when none was reached).
    virtual uint32_t showShare(uint32_t percent) = 0;
    // Writes the level shown to path; the notes of a file saved all the
    // same (a picture left behind) go to notes.
    virtual bool saveShown(const std::string& path, std::vector<std::string>& notes) = 0;
    // A message the user closes (no files, the summary).
    virtual void inform(const std::string& text) = 0;
    virtual void stepped(BatchStep step) { (void)step; }
};

class BatchDriver {
public:
    explicit BatchDriver(BatchHost& host) : host_(host) {}
    BatchDriver(const BatchDriver&) = delete;
    BatchDriver& operator=(const BatchDriver&) = delete;

    const BatchRun& run() const { return run_; }
    bool running() const { return run_.running; }
    bool stopped() const { return run_.stopped; }

    // Lists the input folder's model files and starts with the first; false
    // (after telling the user) when there are none.
    bool start(const std::string& input, const std::string& output, uint32_t percent,
               BatchJoining joining);
    // The current file was read (opened, or converted and opened).
    void fileLoaded();
    // The import program could not convert the current file.
    void importFailed(const std::string& reason) { skip(reason); }
    // The current file's reduction ended; a failure with a message skips it.
    void reductionEnded(bool ok, const std::string& message);
    // Stop: the current file is neither saved nor counted, and the summary
    // follows once its reduction has ended.
    void stop();

private:
    void scheduleIdle();
    void idle();
    bool startFile();
    void skip(const std::string& why);
    // Skips with the pending error's reason: the summary names the file.
    void skipPending(MessageId wrapper);
    void saveStep();
    void next();
    void summary();

    BatchHost& host_;
    BatchRun run_;
};

}  // namespace mevix
