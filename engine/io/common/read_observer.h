// What a reader tells the program around it while it reads, and what it asks
// of it: the one interface between a reader and its host.
#pragma once

#include <cstddef>

namespace mevix {

// What a reader tells the program around it while it reads.
class ReadObserver {
public:
    virtual ~ReadObserver() = default;
    // Called before parsing once the file is known to be readable.
    virtual void resetViewState() = 0;
    // Converts a file the engine does not parse itself into a native file at
    // out, in a folder made for this import alone, with the import program
    // of that name. False with the reason in why. This one finds the
    // program beside the running one and waits for it with a time limit
    // (see run_import.h); a window lets its user cancel.
    virtual bool importToNative(const char* program, const char* in, const char* out, char* why,
                                size_t whySize);
    // Something the user should know about a file that was read or written
    // all the same (a line that could not be read, a picture left behind).
    // The window shows it in its status bar, mevix-cli on stderr; a host
    // that shows nothing drops it.
    virtual void warn(const char* text) { (void)text; }
    // A file the read opened besides the model file (a material library).
    // A save never replaces one of them, so the host keeps them for it.
    virtual void readAlongside(const char* path) { (void)path; }
    // Whether path names a file given to readAlongside since the last read
    // began (under any spelling or link).
    virtual bool wasReadAlongside(const char* path) const {
        (void)path;
        return false;
    }
    // Whether the pictures a model file carries inside it are wanted (they
    // are stored in the user's cache to be shown or saved along); a host
    // that only reports on the model leaves the cache alone.
    virtual bool wantsPictures() const { return true; }
};

}  // namespace mevix
