// Running an import program in a process of its own: see run_import.h.
#include "engine/io/import/run_import.h"

#include "engine/io/common/file_access.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace mevix {

namespace {

bool Executable(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

double Now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void Put(char* why, size_t size, const char* text) {
    if (size == 0) return;
    std::snprintf(why, size, "%s", text);
}

// The last non-empty line of what the program wrote on its error stream,
// without a trailing full stop (the caller's message adds one).
std::string LastLine(const std::string& text) {
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r' || text[end - 1] == ' '))
        --end;
    size_t begin = text.rfind('\n', end == 0 ? 0 : end - 1);
    begin = begin == std::string::npos ? 0 : begin + 1;
    std::string line = text.substr(begin, end - begin);
    while (!line.empty() && line.back() == '.') line.pop_back();
    return line;
}

}  // namespace

std::string ImportFailureReason(const char* program, const char* in, const std::string& errors) {
    // The program's own line starts with its name; a library or a sanitizer
    // may write more after it, so that line is looked for from the end and
    // only without it does the last line say why.
    const char* base = std::strrchr(program, '/');
    const std::string own = std::string(base ? base + 1 : program) + ": ";
    std::string line;
    for (size_t end = errors.size(); end > 0;) {
        const size_t begin = errors.rfind('\n', end - 1);
        const size_t from = begin == std::string::npos ? 0 : begin + 1;
        if (errors.compare(from, own.size(), own) == 0) {
            line = LastLine(errors.substr(from, end - from));
            break;
        }
        if (begin == std::string::npos) break;
        end = begin;
    }
    if (line.empty()) line = LastLine(errors);
    for (const std::string& prefix : {own, std::string(in) + ": "})
        if (line.compare(0, prefix.size(), prefix) == 0) line.erase(0, prefix.size());
    return line;
}

std::vector<std::string> ImportNotes(const char* program, const std::string& errors) {
    const char* base = std::strrchr(program, '/');
    const std::string mark = std::string(base ? base + 1 : program) + ": warning: ";
    std::vector<std::string> notes;
    for (size_t from = 0; from < errors.size();) {
        size_t end = errors.find('\n', from);
        if (end == std::string::npos) end = errors.size();
        if (errors.compare(from, mark.size(), mark) == 0) {
            std::string note = errors.substr(from + mark.size(), end - from - mark.size());
            while (!note.empty() && (note.back() == '\r' || note.back() == ' ')) note.pop_back();
            if (!note.empty()) notes.push_back(std::move(note));
        }
        from = end + 1;
    }
    return notes;
}

int ImportTimeLimitSeconds() {
    const char* text = std::getenv("MEVIX_IMPORT_TIME_LIMIT");
    const int seconds = text ? std::atoi(text) : 0;
    return seconds > 0 ? seconds : 300;
}

namespace {

constexpr uint64_t kMiB = uint64_t(1) << 20;
constexpr uint64_t kGiB = uint64_t(1) << 30;
constexpr uint64_t kLowestMemoryLimit = 64 * kMiB;
// Far above any machine, and low enough that the arithmetic cannot wrap.
constexpr uint64_t kHighestMemoryLimit = uint64_t(1) << 50;

}  // namespace

bool ImportMemoryLimitFor(const char* option, uint64_t physicalBytes, uint64_t* bytes,
                          std::string* why) {
    *bytes = 4 * kGiB;
    if (physicalBytes > 0) *bytes = std::min(*bytes, physicalBytes / 4 * 3);
    if (!option || !*option) return true;
    const auto refuse = [&](const char* reason) {
        *why = std::string("MEVIX_IMPORT_MEMORY_LIMIT=") + option + " " + reason;
        return false;
    };
    uint64_t value = 0;
    const char* p = option;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + uint64_t(*p - '0');
        if (value > kHighestMemoryLimit) return refuse("is more than any machine has");
    }
    if (p == option) return refuse("is not a size such as 512M or 16G");
    const std::string unit(p);
    uint64_t scale = 0;
    if (unit.empty() || unit == "M" || unit == "m" || unit == "MiB")
        scale = kMiB;
    else if (unit == "G" || unit == "g" || unit == "GiB")
        scale = kGiB;
    else
        return refuse("is not a size such as 512M or 16G");
    if (value > kHighestMemoryLimit / scale) return refuse("is more than any machine has");
    if (value * scale < kLowestMemoryLimit) return refuse("is below the least of 64M");
    *bytes = value * scale;
    return true;
}

bool ImportMemoryLimit(uint64_t* bytes, std::string* why) {
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    const uint64_t physical = pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : 0;
    return ImportMemoryLimitFor(std::getenv("MEVIX_IMPORT_MEMORY_LIMIT"), physical, bytes, why);
}

std::string ImportMemoryLimitText(uint64_t bytes) {
    // In GiB to a tenth, rounded down so as never to promise more than the
    // limit; below 1 GiB in whole MiB.
    char size[64];
    const unsigned long long tenths = bytes * 10 / kGiB;
    if (bytes % kGiB == 0)
        std::snprintf(size, sizeof size, "%llu GiB", (unsigned long long)(bytes / kGiB));
    else if (bytes >= kGiB)
        std::snprintf(size, sizeof size, "%llu.%llu GiB", tenths / 10, tenths % 10);
    else
        std::snprintf(size, sizeof size, "%llu MiB", (unsigned long long)(bytes / kMiB));
    return std::string("more memory than the import limit of ") + size +
           " (raise it with MEVIX_IMPORT_MEMORY_LIMIT)";
}

bool FindImportProgram(const char* name, char* out, size_t size) {
    std::string first;
    auto tryIn = [&](const std::string& folder) {
        std::string path = folder + "/" + name;
        if (first.empty()) first = path;
        if (!Executable(path)) return false;
        std::snprintf(out, size, "%s", path.c_str());
        return true;
    };
    if (const char* dir = std::getenv("MEVIX_PLUGINS_DIR"); dir && *dir) {
        if (tryIn(dir)) return true;
    } else {
        char self[4096];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n > 0) {
            self[n] = '\0';
            std::string bin(self);
            bin.erase(bin.rfind('/') == std::string::npos ? 0 : bin.rfind('/'));
            for (const char* sub : {"/plugins", "/../plugins", "/../libexec/mevix"})
                if (tryIn(bin + sub)) return true;
        }
    }
    std::snprintf(out, size, "%s", first.empty() ? name : first.c_str());
    return false;
}

bool RunImportProgram(const char* program, const char* in, const char* out, const ImportRun& run,
                      char* why, size_t whySize) {
    if (!Executable(program)) {
        std::string text = std::string("the import program ") + program + " is missing";
        Put(why, whySize, text.c_str());
        return false;
    }
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        Put(why, whySize, std::strerror(errno));
        return false;
    }
    // The arguments are made before the fork: the child of a process with
    // other threads may only make async-signal-safe calls until it execs.
    char* argv[6] = {const_cast<char*>(program)};
    int given = 1;
    if (!run.pictures) argv[given++] = const_cast<char*>("--no-pictures");
    if (run.temporaryFolder) argv[given++] = const_cast<char*>("--temporary-folder");
    argv[given++] = const_cast<char*>(in);
    argv[given++] = const_cast<char*>(out);
    argv[given] = nullptr;
    constexpr char kCannotStart[] = "the import program cannot start\n";
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // The program ends with the thread that started it (this one waits
        // for it below): a caller that is killed leaves no import running,
        // and the program, told by SIGTERM, removes its temporary folder.
        // The parent may have died before the request was made.
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) _exit(127);
        const int nothing = open("/dev/null", O_RDWR);
        if (nothing < 0 || dup2(nothing, 0) < 0 || dup2(nothing, 1) < 0 || dup2(pipeFds[1], 2) < 0)
            _exit(127);
        execve(program, argv, environ);
        ssize_t ignored = write(2, kCannotStart, sizeof kCannotStart - 1);
        (void)ignored;
        _exit(127);
    }
    const int forkError = errno;
    close(pipeFds[1]);
    if (pid < 0) {
        close(pipeFds[0]);
        std::string text =
            std::string("the import program cannot start: ") + std::strerror(forkError);
        Put(why, whySize, text.c_str());
        return false;
    }

    // Read the error stream while waiting, so a talkative program never
    // blocks on a full pipe; keep only its tail.
    std::string errors;
    const double deadline = Now() + (run.timeoutSeconds > 0 ? run.timeoutSeconds : 1e9);
    const char* stopped = nullptr;
    int status = 0;
    bool open = true;
    for (;;) {
        if (open) {
            pollfd p{pipeFds[0], POLLIN, 0};
            if (poll(&p, 1, 50) > 0) {
                char buf[4096];
                const ssize_t n = read(pipeFds[0], buf, sizeof buf);
                if (n > 0) {
                    errors.append(buf, size_t(n));
                    if (errors.size() > 65536) errors.erase(0, errors.size() - 16384);
                } else if (n == 0 || errno != EINTR) {
                    open = false;
                }
            }
        } else {
            usleep(20000);
        }
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) {
            stopped = "the import program was lost";
            break;
        }
        if (run.cancelled && run.cancelled(run.user))
            stopped = "cancelled";
        else if (Now() > deadline)
            stopped = "late";
        if (stopped) {
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
    }
    close(pipeFds[0]);

    // A program past its time is stopped by its own alarm, or by this
    // caller's deadline when that comes first or the alarm went unheeded;
    // either way the user hears how long it was given, not a signal's name.
    const int limit = ImportTimeLimitSeconds();
    auto tookTooLong = [&](int seconds) {
        const std::string text =
            "the import program took longer than " + std::to_string(seconds) + " s";
        Put(why, whySize, text.c_str());
        unlink(out);
        return false;
    };
    if (stopped && std::strcmp(stopped, "late") == 0)
        return tookTooLong(run.timeoutSeconds > 0 ? std::min(run.timeoutSeconds, limit) : limit);
    if (stopped) {
        Put(why, whySize, stopped);
        unlink(out);
        return false;
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) return tookTooLong(limit);
    if (WIFSIGNALED(status)) {
        std::string text = std::string("the import program stopped on signal ") +
                           std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) +
                           ")";
        Put(why, whySize, text.c_str());
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string line = ImportFailureReason(program, in, errors);
        if (line.empty())
            line = "the import program failed with status " + std::to_string(WEXITSTATUS(status));
        Put(why, whySize, line.c_str());
        return false;
    }
    struct stat st;
    if (stat(out, &st) != 0) {
        Put(why, whySize, "the import program wrote no model");
        return false;
    }
    if (run.notes)
        for (const std::string& note : ImportNotes(program, errors)) run.notes->warn(note.c_str());
    return true;
}

bool UserImportFolder(char* out, size_t size, char* why, size_t whySize) {
    const char* tmp = std::getenv("TMPDIR");
    if (!tmp || !*tmp) tmp = "/tmp";
    const uid_t uid = getuid();
    const int n = std::snprintf(out, size, "%s/mevix-%u", tmp, unsigned(uid));
    if (n < 0 || size_t(n) >= size) {
        Put(why, whySize, std::strerror(ENAMETOOLONG));
        return false;
    }
    if (mkdir(out, 0700) != 0 && errno != EEXIST) {
        std::string text =
            std::string("the folder ") + out + " cannot be made: " + std::strerror(errno);
        Put(why, whySize, text.c_str());
        return false;
    }
    // The mode is checked as found, since a umask or someone else may have
    // made it.
    const char* wrong = FolderNotPrivate(out, 07777, 0700);
    if (wrong) {
        std::string text = std::string("the import folder ") + out + " is not private: " + wrong;
        Put(why, whySize, text.c_str());
        return false;
    }
    return true;
}

namespace {

// Removes the import folders of processes that have ended: what a caller
// killed while it read a result (or before its import program could clean
// up) left behind. A folder of a process that lives, or of one we may not
// signal, is left alone.
void RemoveStaleImportFolders(const char* folder) {
    DIR* d = opendir(folder);
    if (!d) return;
    std::vector<std::string> stale;
    while (dirent* e = readdir(d)) {
        unsigned long pid = 0;
        int used = 0;
        if (std::sscanf(e->d_name, "import-%lu-%n", &pid, &used) != 1 || used == 0 ||
            std::strlen(e->d_name + used) != 6 || pid == 0 || pid_t(pid) == getpid())
            continue;
        if (kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        stale.push_back(std::string(folder) + "/" + e->d_name);
    }
    closedir(d);
    for (const std::string& path : stale) {
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) RemoveImportFolder(path.c_str());
    }
}

}  // namespace

bool MakeImportFolder(char* out, size_t size, char* why, size_t whySize) {
    char folder[4096];
    if (!UserImportFolder(folder, sizeof folder, why, whySize)) return false;
    RemoveStaleImportFolders(folder);
    const int n =
        std::snprintf(out, size, "%s/import-%ld-XXXXXX", folder, static_cast<long>(getpid()));
    if (n < 0 || size_t(n) >= size) {
        Put(why, whySize, std::strerror(ENAMETOOLONG));
        return false;
    }
    if (mkdtemp(out) == nullptr) {
        Put(why, whySize, std::strerror(errno));
        return false;
    }
    return true;
}

void RemoveImportFolder(const char* folder) {
    if (DIR* d = opendir(folder)) {
        while (dirent* e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            std::string path = std::string(folder) + "/" + e->d_name;
            unlink(path.c_str());
        }
        closedir(d);
    }
    rmdir(folder);
}

}  // namespace mevix
