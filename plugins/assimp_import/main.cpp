// mevix-import: converts a model file of another tool (PLY, glTF, FBX,
// COLLADA, OFF, 3DS) into a native .mevix file.
//
//   mevix-import [--no-pictures] [--temporary-folder] IN OUT.mevix
//                               converts IN into OUT; the options as
//                               import_command.h tells
//
// The parsers are third-party code that meets files from everywhere; they
// run here, in a process of their own, so that one that crashes or hangs on
// a malformed file takes nothing of the caller's with it. Failures end with
// one line on stderr ("mevix-import: IN: reason") and exit status 1; usage
// errors with status 2. The result is written under a temporary name and
// renamed, so a failure leaves no partial file. The program ends itself
// after $MEVIX_IMPORT_TIME_LIMIT seconds (300 by default) and is held to
// the import memory limit ($MEVIX_IMPORT_MEMORY_LIMIT). A check of the
// parser's own that fails (it aborts) is reported as a damaged file.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/io/import/run_import.h"
#include "engine/memory/messages.h"
#include "engine/version.h"
#include "plugins/assimp_import/assimp_scene.h"
#include "plugins/convert_scene.h"
#include "plugins/memory_cap.h"
#include "plugins/import_command.h"

namespace {

// What is said when the parser stops the process at one of its own checks
// (assimp's assertions abort): the file is damaged, not the caller.
char gAbortLine[4200];
size_t gAbortLength = 0;

void OnAbort(int) {
    ssize_t ignored = write(STDERR_FILENO, gAbortLine, gAbortLength);
    (void)ignored;
    _exit(1);
}

void SayDamagedOnAbort(const char* in) {
    const int n = std::snprintf(gAbortLine, sizeof gAbortLine,
                                "mevix-import: %s: the file is damaged (the reader stopped at a "
                                "failed check)\n",
                                in);
    gAbortLength = n > 0 ? std::min(size_t(n), sizeof gAbortLine - 1) : 0;
    struct sigaction action = {};
    action.sa_handler = OnAbort;
    sigaction(SIGABRT, &action, nullptr);
}

constexpr char kUsage[] =
    "usage: mevix-import [--no-pictures] [--temporary-folder] IN OUT.mevix\n"
    "Converts a model file into a Mevix model file. IN may be PLY (.ply), glTF\n"
    "(.gltf, .glb), FBX (.fbx), COLLADA (.dae), OFF (.off) or 3DS (.3ds).\n"
    "  --no-pictures       do not store the pictures IN holds in the user's cache\n"
    "  --temporary-folder  OUT's folder is the caller's temporary one: removed\n"
    "                      when the program is stopped\n";

bool Convert(const mevix::ImportCommand& c) {
    return mevix::ConvertToNative(
        "mevix-import",
        [&c](const char* in, mevix::Scene& scene, std::string& why) {
            return mevix::ReadAssimpScene(in, scene, why, c.pictures);
        },
        c.in, c.out);
}

}  // namespace

int main(int argc, char** argv) {
    alarm(static_cast<unsigned>(mevix::ImportTimeLimitSeconds()));

    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("mevix-import %s\n", MEVIX_VERSION_NUMBER);
        return 0;
    }
    mevix::ImportCommand command;
    if (!mevix::ParseImportCommand(argc, argv, command)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (command.temporaryFolder) mevix::RemoveFolderOnStop(command.out);
    SayDamagedOnAbort(command.in);
    // Some damaged files make a parser loop while it allocates: they end in
    // a refusal within seconds instead of taking the machine's memory until
    // the time limit.
    uint64_t memoryLimit = 0;
    if (!mevix::CapImportMemory("mevix-import", command.in, &memoryLimit)) return 1;
    return Convert(command) ? 0 : 1;
}
