// Running an import program: a separate process that converts one foreign
// file (VRML, and the formats of third-party parsers) into a native .mevix
// file. A parser that crashes or hangs on a malformed file takes only that
// process down; the caller reports the failure and goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mevix {

class ReadObserver;

// The time an import may take: $MEVIX_IMPORT_TIME_LIMIT seconds when set to
// a positive number, else 300. The import programs end themselves after it;
// a caller kills them a little later.
int ImportTimeLimitSeconds();

// The memory an import program may use. By default the smaller of 4 GiB
// and three quarters of the machine's memory: a damaged or hostile file is
// refused before it takes the machine, while a real model of some tens of
// millions of triangles still fits. $MEVIX_IMPORT_MEMORY_LIMIT sets another
// value for very large models: a whole number of MiB, or of GiB with "G"
// ("512M", "512", "16G"), at least 64 MiB.
//
// ImportMemoryLimitFor is the rule itself, for `option` (the variable's
// text, null or empty when unset) on a machine with `physicalBytes` of
// memory (0 when unknown). False with the reason in why when the option is
// not such a value; *bytes is then the default.
bool ImportMemoryLimitFor(const char* option, uint64_t physicalBytes, uint64_t* bytes,
                          std::string* why);
// The rule for this machine and its environment.
bool ImportMemoryLimit(uint64_t* bytes, std::string* why);
// The end of every refusal for want of memory: "more memory than the import
// limit of 4 GiB (raise it with MEVIX_IMPORT_MEMORY_LIMIT)".
std::string ImportMemoryLimitText(uint64_t bytes);

struct ImportRun {
    // The process is killed when it has not finished after this long.
    int timeoutSeconds = ImportTimeLimitSeconds() + 2;
    // Asked every few tens of milliseconds while the program runs; true ends
    // it. Null for a run that cannot be cancelled.
    bool (*cancelled)(void* user) = nullptr;
    void* user = nullptr;
    // Told, when the program succeeds, each note it wrote for the user
    // ("program: warning: note" lines); null drops them.
    ReadObserver* notes = nullptr;
    // Whether the model's embedded pictures are wanted: without them the
    // program is told not to store them in the user's cache
    // ("--no-pictures"), for a run that only looks at the model.
    bool pictures = true;
    // Whether out's folder was made for this run alone (MakeImportFolder):
    // the program is told so ("--temporary-folder") and removes it when it
    // is stopped, as it is when the caller dies.
    bool temporaryFolder = false;
};

// Finds the import program `name` where an installation keeps it: in
// $MEVIX_PLUGINS_DIR when set, else beside the running program in
// "plugins", "../plugins" or "../libexec/mevix". False when none is an
// executable file; out then holds the first place looked at.
bool FindImportProgram(const char* name, char* out, size_t size);

// A started import program: its process and the read end of its error
// stream (closed on exec in other programs), both the caller's to wait for
// and close.
struct ImportChild {
    int pid = -1;
    int errors = -1;
};

// Starts `program args...` (args ends with a null) in `folder` (null: the
// current one), its input and output on /dev/null and its error stream into
// a pipe. Every import program is started here, so each is ended (SIGTERM)
// when the thread that started it ends. False with the reason in why when
// it cannot be started; a program that cannot be run writes "the import
// program cannot start" on its error stream and exits with status 127.
bool StartImportProgram(const char* program, const char* const* args, const char* folder,
                        ImportChild* child, char* why, size_t whySize);

// Runs `program [options] in out` and waits for it. The program is ended
// (SIGTERM) when the calling thread ends, so the thread waits for it here.
// True when it exits with status 0 and out exists; otherwise false with the
// reason in why: the last line the program wrote on its standard error, or
// how it ended (killed by a signal, out of time, cancelled, not startable).
// On success the program's warning lines go to run.notes.
bool RunImportProgram(const char* program, const char* in, const char* out, const ImportRun& run,
                      char* why, size_t whySize);

// The reason an import program gave for failing: the last line of its
// error stream that starts with the program's name (else its last line),
// without the "program: file: " it starts with (the caller names the file)
// and without a final full stop. Empty when it wrote nothing.
std::string ImportFailureReason(const char* program, const char* in, const std::string& errors);

// The notes an import program that succeeded left for the user: the text
// after "program: warning: " of each such line of its error stream, in order.
std::vector<std::string> ImportNotes(const char* program, const std::string& errors);

// The user's own folder for import results: mevix-UID under $TMPDIR (or
// /tmp), made with mode 0700 when missing. A folder there that is not ours
// alone (a symbolic link, another owner, other modes) is refused: in a
// shared temporary folder anyone could have put it there first, to read or
// swap the models written into it. False with the reason in why.
bool UserImportFolder(char* out, size_t size, char* why, size_t whySize);
// A private folder for one import's result, made inside the user's import
// folder as import-PID-XXXXXX; out receives its path. The folders there of
// processes that have ended (killed before they could remove them) are
// removed first. False with the reason in why.
bool MakeImportFolder(char* out, size_t size, char* why, size_t whySize);
// Removes the folder and the files directly in it.
void RemoveImportFolder(const char* folder);

}  // namespace mevix
