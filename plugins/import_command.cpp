#include "plugins/import_command.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace mevix {

bool ParseImportCommand(int argc, char** argv, ImportCommand& command) {
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        if (std::strcmp(argv[i], "--no-pictures") == 0)
            command.pictures = false;
        else if (std::strcmp(argv[i], "--temporary-folder") == 0)
            command.temporaryFolder = true;
        else
            return false;
    }
    if (argc - i != 2 || argv[i][0] == '\0' || argv[i + 1][0] == '\0') return false;
    command.in = argv[i];
    command.out = argv[i + 1];
    return true;
}

namespace {

// The folder a stop removes. A signal handler can reach nothing else; it is
// set once, before any handler that reads it is installed.
char gStopFolder[4096];

// The directory entries as the kernel gives them (getdents64), read with
// calls that are safe in a signal handler, unlike readdir.
struct KernelEntry {
    unsigned long long inode;
    long long offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};

void OnStop(int signal) {
    const int dir = open(gStopFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir >= 0) {
        alignas(8) static char buffer[8192];
        for (;;) {
            const long n = syscall(SYS_getdents64, dir, buffer, sizeof buffer);
            if (n <= 0) break;
            for (long at = 0; at < n;) {
                const auto* e = reinterpret_cast<const KernelEntry*>(buffer + at);
                const char* name = buffer + at + offsetof(KernelEntry, name);
                if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
                    unlinkat(dir, name, 0);
                at += e->length;
            }
        }
        close(dir);
        rmdir(gStopFolder);
    }
    // Ends as the signal would have ended it, so the caller (if any) hears
    // how.
    ::signal(signal, SIG_DFL);
    raise(signal);
}

}  // namespace

void RemoveFolderOnStop(const char* out) {
    // Only a folder an import was given by its caller (import-...) is ever
    // emptied: a wrong option must not cost the user a folder of their own.
    const char* slash = std::strrchr(out, '/');
    if (!slash || slash == out) return;
    const int length = int(slash - out);
    const char* name = out;
    for (const char* c = out; c < slash; ++c)
        if (*c == '/') name = c + 1;
    if (std::strncmp(name, "import-", 7) != 0) return;
    const int n = std::snprintf(gStopFolder, sizeof gStopFolder, "%.*s", length, out);
    if (n <= 0 || size_t(n) >= sizeof gStopFolder) return;
    struct sigaction action = {};
    action.sa_handler = OnStop;
    sigfillset(&action.sa_mask);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &action, nullptr);
}

}  // namespace mevix
