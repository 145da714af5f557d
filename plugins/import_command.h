// What the import programs share around their one step: their command line
// and what they do when they are stopped.
#pragma once

namespace mevix {

// The command line `program [--no-pictures] [--temporary-folder] IN OUT`.
//   --no-pictures       the caller only looks at the model: pictures the file
//                       carries inside it are not stored in the user's cache;
//   --temporary-folder  OUT's folder was made for this run alone and goes
//                       when the program is stopped (see RemoveFolderOnStop).
struct ImportCommand {
    bool pictures = true;
    bool temporaryFolder = false;
    const char* in = nullptr;
    const char* out = nullptr;
};

// False for a command line that is not of that form (a usage error).
bool ParseImportCommand(int argc, char** argv, ImportCommand& command);

// When out's folder is a temporary one, a stop (SIGTERM, as the caller's
// death delivers it, SIGINT, SIGHUP) removes that folder with the files in
// it before the program ends on the signal: nobody else would, as the
// caller that made it is gone or giving up. Call once, before the read.
void RemoveFolderOnStop(const char* out);

}  // namespace mevix
