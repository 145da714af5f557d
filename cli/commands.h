// The steps mevix-cli commands are made of: load a model as the desktop
// program would open it, save it as it would save it, report on it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/document/document_host.h"

namespace mevix::cli {

// The document host of a program without a window: failures go to stderr as
// the text the desktop program shows in its message box. A batch names each
// failed file itself, so with keepReason set a failure prints nothing and
// leaves only its reason ("File not found", not "Cannot import x.obj: File
// not found.") in `reason`.
class CliHost : public HeadlessHost {
public:
    void showError(const char* caption, const char* text) override;
    // A note about a file read or written all the same: one line on stderr.
    void warn(const char* text) override;
    bool wantsPictures() const override { return pictures; }

    bool keepReason = false;
    // Set by the commands that save the model: only they need the
    // pictures a model file carries inside it.
    bool pictures = false;
    std::string reason;
};

// Opens the model file into the process's model as the document opens it
// (a VRML file through its import program). A file that gives no triangle
// fails too ("no triangles found"): there is nothing to reduce or convert.
// On failure the import message has been printed to stderr.
bool LoadModel(CliHost& host, const char* path);
// Whether the model could be saved at path (format, folder, not the input
// file); on failure the export message has been printed to stderr.
bool CheckTarget(CliHost& host, const char* path, const char* input);
// Saves the process's model in the format of the path's extension. On
// failure the export message has been printed to stderr.
bool SaveModel(CliHost& host, const char* path);
// One "key: value" line per figure of the loaded model.
void PrintInfo(std::FILE* out);

}  // namespace mevix::cli
