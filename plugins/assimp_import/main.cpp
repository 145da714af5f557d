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
// after $MEVIX_IMPORT_TIME_LIMIT seconds (300 by default). A check of the
// parser's own that fails (it aborts) is reported as a damaged file.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/io/run_import.h"
#include "engine/memory/messages.h"
#include "engine/version.h"
#include "plugins/assimp_import/assimp_scene.h"
#include "plugins/convert_scene.h"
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

// Some damaged files make a parser loop while it allocates. The program
// may use 1 GiB and 256 bytes per byte of the file (a parse takes far less)
// but never more than three quarters of the machine's memory, so such a
// file ends in a refusal within seconds instead of taking the machine's
// memory until the time limit. Not under AddressSanitizer, whose shadow
// memory the limit would count.
void LimitMemory(const char* in) {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    struct stat st;
    const uint64_t fileBytes = stat(in, &st) == 0 ? uint64_t(st.st_size) : 0;
    uint64_t limit = (uint64_t(1) << 30) + std::min<uint64_t>(fileBytes, uint64_t(1) << 32) * 256;
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        limit = std::min(limit, uint64_t(pages) * uint64_t(pageSize) / 4 * 3);
    struct rlimit cap = {limit, limit};
    setrlimit(RLIMIT_DATA, &cap);
#else
    (void)in;
#endif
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
    LimitMemory(command.in);
    return Convert(command) ? 0 : 1;
}
