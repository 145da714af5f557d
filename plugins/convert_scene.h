// The import programs' one step: read a foreign file into a scene, write it
// as a native file, and say why not on stderr in the programs' form,
// "program: IN: reason", which the caller picks out of the error stream.
// What the user should know about a file converted all the same follows a
// success as "program: warning: note" lines.
#pragma once

#include <cstdio>
#include <string>

#include "engine/io/common/file_access.h"
#include "engine/io/import/scene_file.h"
#include "engine/memory/messages.h"
#include "engine/model/model.h"

namespace mevix {

// readScene(in, scene, why) reads the file, or says why not.
template <typename ReadScene>
bool ConvertToNative(const char* program, ReadScene readScene, const char* in, const char* out) {
    // Replacing the input with its conversion would lose the original, as
    // mevix-cli refuses to do too.
    if (SameFileOnDisk(in, out)) {
        std::fprintf(stderr, "%s: cannot write %s: it is the file being read\n", program, out);
        return false;
    }
    Scene scene;
    std::string why;
    if (!readScene(in, scene, why)) {
        std::fprintf(stderr, "%s: %s: %s\n", program, in, why.c_str());
        return false;
    }
    if (!WriteSceneFile(scene, out)) {
        // What the reader gave may be at fault (a position that is no
        // number): that is the input's damage, named as a read problem.
        if (gEngineState.code == kMsgCannotImport)
            std::fprintf(stderr, "%s: %s: %s\n", program, in, gEngineState.detail);
        else
            std::fprintf(stderr, "%s: cannot write %s: %s\n", program, out, gEngineState.detail);
        return false;
    }
    // The caller passes these on to the user when the conversion succeeds.
    for (const std::string& note : scene.notes)
        std::fprintf(stderr, "%s: warning: %s\n", program, note.c_str());
    return true;
}

}  // namespace mevix
