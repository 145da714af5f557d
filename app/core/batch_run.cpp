#include "app/core/batch_run.h"

#include <cstdio>

#include "engine/document/batch_files.h"
#include "engine/memory/messages.h"

namespace mevix {

bool BatchRun::Begin(const std::string& input, const std::string& output, uint32_t share,
                     BatchJoining join) {
    *this = BatchRun{};
    inputFolder = input;
    outputFolder = output;
    percent = share < 1 ? 1 : share > 100 ? 100 : share;
    joining = join;
    if (!ListBatchFiles(inputFolder, files) || files.empty()) {
        files.clear();
        return false;
    }
    running = true;
    nextFilePending = true;
    return true;
}

std::string BatchRun::CurrentPath() const {
    return BatchOutputPath(inputFolder, CurrentName());
}

std::string BatchRun::OutputPath() const {
    return BatchOutputPath(outputFolder, BatchResultName(files, index));
}

std::string BatchRun::InputName() const {
    std::string folder = inputFolder;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const size_t slash = folder.rfind('/');
    return slash == std::string::npos || folder.size() == 1 ? folder : folder.substr(slash + 1);
}

void BatchRun::CountReduced() {
    ++reduced;
    ++index;
}

void BatchRun::Note(const std::string& text) {
    notes.emplace_back(CurrentName(), text);
}

void BatchRun::CountSkipped(const std::string& why) {
    skips.emplace_back(CurrentName(), why);
    ++index;
}

void BatchRun::Stop() {
    running = false;
    stopped = true;
}

void BatchRun::End() {
    running = false;
    stopped = false;
    nextFilePending = false;
    savePending = false;
}

std::string BatchRun::TitleSuffix() const {
    char text[64];
    std::snprintf(text, sizeof text, "%u(%zu)  ", index + 1, files.size());
    return text + InputName();
}

std::string BatchRun::Summary() const {
    char counts[128];
    std::snprintf(counts, sizeof counts, "\n%u %s\n%u %s\n", reduced,
                  CountedTextOf(kMsgBatchReduced, reduced), index - reduced,
                  CountedTextOf(kMsgBatchSkipped, index - reduced));
    std::string text = inputFolder + counts + BatchClosingLine(reduced, index - reduced, stopped);
    // Which files were skipped and why, so that nothing is lost unseen; a
    // long list is cut.
    constexpr size_t kShown = 20;
    for (size_t i = 0; i < skips.size() && i < kShown; ++i)
        text += (i == 0 ? "\n\n" : "\n") + skips[i].first + ": " + skips[i].second;
    if (skips.size() > kShown) text += "\n(" + std::to_string(skips.size() - kShown) + " more)";
    for (size_t i = 0; i < notes.size() && i < kShown; ++i)
        text += (i == 0 ? "\n\n" : "\n") + notes[i].first + ": " + notes[i].second;
    if (notes.size() > kShown) text += "\n(" + std::to_string(notes.size() - kShown) + " more)";
    return text;
}

std::string BatchRun::NoFilesText() const {
    return inputFolder + "\n" + BatchNoFilesLine();
}

}  // namespace mevix
