// A batch: every model file of one folder reduced by one share and written
// into another folder, one file after another through the window's own
// load, reduction and display. This is the batch's state and its counting;
// the window runs each step (start a file, save its result) and asks this
// what comes next, so a test drives a batch without a window.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace mevix {

// Joining before each file's reduction.
enum BatchJoining : int { kBatchNoJoin = 0, kBatchJoinSimilar = 1, kBatchJoinAdjoining = 2 };

class BatchRun {
public:
    // Lists the input folder's model files. False when the folder cannot be
    // read or holds none; then nothing runs and NoFilesText says so.
    bool Begin(const std::string& inputFolder, const std::string& outputFolder, uint32_t percent,
               BatchJoining joining);

    bool running = false;
    bool stopped = false;
    bool nextFilePending = false;
    bool savePending = false;

    std::vector<std::string> files;  // names in the input folder, in their order
    uint32_t index = 0;              // the file being worked on, from 0
    uint32_t reduced = 0;
    std::string inputFolder, outputFolder;
    uint32_t percent = 50;  // the share to remove
    BatchJoining joining = kBatchNoJoin;
    // The files skipped so far with why, in their order.
    std::vector<std::pair<std::string, std::string>> skips;
    // What the user should know about files saved all the same (a picture
    // that could not go along), with their file, in their order.
    std::vector<std::pair<std::string, std::string>> notes;

    // The target ratio of each reduction: the share over 100.
    float Ratio() const { return static_cast<float>(percent) / 100.0f; }
    bool HasFile() const { return index < files.size(); }
    const std::string& CurrentName() const { return files[index]; }
    std::string CurrentPath() const;
    std::string OutputPath() const;
    // The last part of the input folder, shown in the title.
    std::string InputName() const;

    // The current file is done: counted as reduced or skipped (with why),
    // and the index moves on.
    void CountReduced();
    void CountSkipped(const std::string& why);
    // A note about the current file, for the summary.
    void Note(const std::string& text);
    // Stop: the current file is neither saved nor counted.
    void Stop();
    // Ends the batch (after the summary).
    void End();

    // "<document> - <file number>(<count>)  <input folder name>", the title's
    // part after the document while a batch runs.
    std::string TitleSuffix() const;
    // The summary: the input folder, the counts, the closing line (stopped
    // or completed), then the skipped files with why, then the notes.
    std::string Summary() const;
    // The input folder and that it holds no model files, with the extensions
    // looked for.
    std::string NoFilesText() const;
};

}  // namespace mevix
