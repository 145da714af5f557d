#include "cli/batch_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "cli/commands.h"
#include "engine/document/batch_files.h"
#include "engine/io/file_type.h"
#include "engine/memory/messages.h"
#include "engine/model/model.h"
#include "engine/optimise/point_threads.h"
#include "engine/reduce/reduce.h"

namespace mevix::cli {

namespace {

FileOutcome Skipped(std::string reason) {
    return FileOutcome{false, 0, std::move(reason)};
}

// Makes the folder and the folders above it that are missing.
bool MakeFolders(const std::string& path) {
    struct stat st;
    for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        const std::string part = path.substr(0, at);
        // A folder that is there already may refuse a new one for another
        // reason first (a read-only file system, say).
        if (!part.empty() && part.back() != '/' && mkdir(part.c_str(), 0777) != 0 &&
            errno != EEXIST) {
            // The reason is mkdir's (a folder above that may not be written,
            // say), not that of the look that follows, which finds nothing.
            const int error = errno;
            if (!(stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
                errno = error;
                return false;
            }
        }
        if (at == std::string::npos) break;
    }
    if (stat(path.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

// --- One file in a process of its own ---------------------------------------

// Writes all of text, the pipe taking it in pieces.
bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// What a child sends its parent, a line each: "P<percent>" while the run
// goes, then "R<percent>" (reduced; the share its result removed) or
// "S<reason>" (skipped).
void SendProgress(void* user, RunPhase phase, uint32_t percent) {
    if (phase != RunPhase::kReduce) return;
    char line[16];
    const int n = std::snprintf(line, sizeof line, "P%u\n", percent);
    WriteAll(*static_cast<int*>(user), std::string(line, static_cast<size_t>(n)));
}

[[noreturn]] void RunChild(int fd, size_t file, bool sendProgress, const FileWork& work) {
    RunProgress progress;
    if (sendProgress) progress = RunProgress{&SendProgress, &fd};
    const FileOutcome outcome = work(file, progress);
    std::string line =
        outcome.reduced ? "R" + std::to_string(outcome.removed) : "S" + outcome.reason;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    WriteAll(fd, line + "\n");
    // The parent's buffers and exit handlers are the parent's: nothing of
    // them may run twice.
    _exit(0);
}

struct Child {
    pid_t pid;
    int fd;
    size_t file;
    std::string received;  // what came through the pipe, up to its last full line
    bool told = false;     // the outcome came
    FileOutcome outcome;
};

// Takes the full lines that came from the child.
void TakeLines(Child& c, BatchReport& report) {
    size_t begin = 0;
    for (size_t end; (end = c.received.find('\n', begin)) != std::string::npos; begin = end + 1) {
        const std::string line = c.received.substr(begin, end - begin);
        if (line.empty()) continue;
        if (line[0] == 'P') {
            report.Progress(c.file,
                            static_cast<uint32_t>(std::strtoul(line.c_str() + 1, nullptr, 10)));
        } else {
            c.told = true;
            if (line[0] == 'R')
                c.outcome =
                    FileOutcome{true, uint32_t(std::strtoul(line.c_str() + 1, nullptr, 10)), ""};
            else
                c.outcome = Skipped(line.substr(1));
        }
    }
    c.received.erase(0, begin);
}

// The child has closed its pipe: waits for it and says how its file ended.
FileOutcome EndChild(Child& c) {
    close(c.fd);
    int status = 0;
    while (waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        return Skipped("the reduction stopped on signal " + std::to_string(sig) + " (" +
                       strsignal(sig) + ")");
    }
    if (!c.told || WEXITSTATUS(status) != 0)
        return Skipped("the reduction ended without a result (exit status " +
                       std::to_string(WEXITSTATUS(status)) + ")");
    return c.outcome;
}

}  // namespace

// --- Options ----------------------------------------------------------------

bool ParseJobs(const char* text, unsigned* out) {
    if (*text < '0' || *text > '9') return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long v = std::strtoul(text, &end, 10);
    if (*end || errno != 0 || v < 1 || v > 1u << 16) return false;
    *out = static_cast<unsigned>(v);
    return true;
}

unsigned DefaultJobs() {
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
}

bool SameFolder(const char* a, const char* b) {
    struct stat sa, sb;
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && S_ISDIR(sa.st_mode) &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// --- One file ---------------------------------------------------------------

FileOutcome ReduceBatchFile(const std::string& in, const std::string& out, const std::string& name,
                            const std::string& result, const BatchOptions& o,
                            const RunProgress& progress) {
    CliHost host;
    host.keepReason = true;
    host.pictures = true;
    // The file's path in either folder is made alike.
    const std::string source = BatchOutputPath(in, name);
    const std::string target = BatchOutputPath(out, result);
    // The target is checked before the file is read, as reduce checks it: a
    // result that cannot be written is known before the run, not after it.
    // A name the batch lists but no reader takes (spot.Obj: the letter case
    // of the first formats' extensions is exact) fails as a read, which is
    // what it is; the read says so at once, before any work.
    if (FileTypeFromPath(source.c_str()) == kFileUnknown && !LoadModel(host, source.c_str()))
        return Skipped("cannot be read: " + host.reason);
    if (!CheckTarget(host, target.c_str(), source.c_str()))
        return Skipped("cannot be written: " + host.reason);
    if (!LoadModel(host, source.c_str())) return Skipped(host.reason);
    LevelTable table;
    std::string why;
    // The ratio as reduce works it out from a whole share, so that both
    // reach the same level for it.
    if (!JoinAndReduce(o.reduce, static_cast<float>(o.share) / 100.0f, table, progress, &why))
        return Skipped(why);
    const LevelEntry& level = LevelForShare(table, o.share);
    if (level.triangles >= TheModel().trianglesAtStart)
        return Skipped("no triangle could be removed");
    host.stamp = level.stamp;
    if (!SaveModel(host, target.c_str())) return Skipped("cannot be written: " + host.reason);
    return FileOutcome{true, RemovedPercent(TheModel().trianglesAtStart, level.triangles), ""};
}

// --- The report -------------------------------------------------------------

BatchReport::BatchReport(const std::vector<std::string>& names, bool showProgress, std::FILE* out)
    : names_(names),
      showProgress_(showProgress),
      out_(out),
      percent_(names.size(), -1),
      started_(names.size(), false),
      ended_(names.size(), false),
      outcomes_(names.size()) {}

void BatchReport::Draw(size_t file) {
    std::fprintf(out_, "\r[%zu/%zu] %s", file + 1, names_.size(), names_[file].c_str());
    if (percent_[file] >= 0) std::fprintf(out_, " %d%%", percent_[file]);
    // The rest of a longer line drawn before.
    std::fputs("\033[K", out_);
    std::fflush(out_);
}

void BatchReport::Start(size_t file) {
    started_[file] = true;
    // Files that run beside the first one unreported wait for their line.
    if (showProgress_ && file == next_) Draw(file);
}

void BatchReport::Progress(size_t file, uint32_t percent) {
    if (percent_[file] == static_cast<int>(percent)) return;
    percent_[file] = static_cast<int>(percent);
    if (showProgress_ && file == next_) Draw(file);
}

void BatchReport::Finish(size_t file, const FileOutcome& outcome) {
    ended_[file] = true;
    outcomes_[file] = outcome;
    // A result shows what its level removed; the run may have gone further.
    if (outcome.reduced) percent_[file] = static_cast<int>(outcome.removed);
    for (; next_ < names_.size() && ended_[next_]; ++next_) {
        if (showProgress_) {
            Draw(next_);
            std::fputc('\n', out_);
        }
        if (outcomes_[next_].reduced) {
            ++reduced;
        } else {
            ++skipped;
            std::fprintf(out_, "%s: %s\n", names_[next_].c_str(), outcomes_[next_].reason.c_str());
        }
    }
    if (showProgress_ && next_ < names_.size() && started_[next_]) Draw(next_);
    std::fflush(out_);
}

// --- Running the files --------------------------------------------------------

namespace {

struct ReportedFile {
    BatchReport* report;
    size_t file;
};

void ShowInReport(void* user, RunPhase phase, uint32_t percent) {
    auto* r = static_cast<ReportedFile*>(user);
    if (phase == RunPhase::kReduce) r->report->Progress(r->file, percent);
}

}  // namespace

void RunFilesHere(size_t count, const FileWork& work, BatchReport& report) {
    for (size_t file = 0; file < count; ++file) {
        ReportedFile reported{&report, file};
        RunProgress progress;
        if (report.ShowsProgress()) progress = RunProgress{&ShowInReport, &reported};
        report.Start(file);
        report.Finish(file, work(file, progress));
    }
}

void RunFilesInProcesses(size_t count, unsigned jobs, const FileWork& work, BatchReport& report) {
    std::vector<Child> running;
    size_t next = 0;
    while (next < count || !running.empty()) {
        while (running.size() < jobs && next < count) {
            // Output still buffered would be written again by the child.
            std::fflush(nullptr);
            const pid_t batch = getpid();
            int fds[2];
            pid_t pid = -1;
            int error = 0;
            if (pipe2(fds, O_CLOEXEC) != 0) {
                error = errno;
            } else if ((pid = fork()) < 0) {
                error = errno;
                close(fds[0]);
                close(fds[1]);
            }
            if (pid < 0) {
                // Out of processes or descriptors: a file waits for one that
                // runs to end, or is skipped when none runs.
                if (!running.empty()) break;
                report.Finish(next++, Skipped(std::string("cannot start a process: ") +
                                              std::strerror(error)));
                continue;
            }
            if (pid == 0) {
                // A child ends with the batch (this thread waits for it), and
                // with it the import it may be running; the batch may have
                // ended before the request was made.
                if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != batch) _exit(1);
                close(fds[0]);
                for (const Child& c : running) close(c.fd);
                RunChild(fds[1], next, report.ShowsProgress(), work);
            }
            close(fds[1]);
            running.push_back(Child{pid, fds[0], next, "", false, FileOutcome{}});
            report.Start(next++);
        }
        if (running.empty()) continue;

        std::vector<pollfd> polled;
        for (const Child& c : running) polled.push_back(pollfd{c.fd, POLLIN, 0});
        if (poll(polled.data(), polled.size(), -1) < 0) {
            // Interrupted, or short of memory for a moment: again.
            if (errno != EINTR) usleep(10 * 1000);
            continue;
        }
        for (size_t k = polled.size(); k-- > 0;) {
            if (polled[k].revents == 0) continue;
            Child& c = running[k];
            char buffer[4096];
            const ssize_t n = read(c.fd, buffer, sizeof buffer);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n > 0) {
                c.received.append(buffer, static_cast<size_t>(n));
                TakeLines(c, report);
                continue;
            }
            const FileOutcome outcome = EndChild(c);
            const size_t file = c.file;
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(k));
            report.Finish(file, outcome);
        }
    }
}

// --- The command ------------------------------------------------------------

int RunBatch(const char* in, const char* out, const BatchOptions& o) {
    std::vector<std::string> names;
    if (!ListBatchFiles(in, names)) {
        std::fprintf(stderr, "mevix-cli: cannot read the folder %s: %s\n", in,
                     std::strerror(errno));
        return 1;
    }
    if (names.empty()) {
        std::fprintf(stderr, "%s\n%s\n", in, BatchNoFilesLine().c_str());
        return 1;
    }
    // Made only once there is something to put in it.
    if (!MakeFolders(out)) {
        std::fprintf(stderr, "mevix-cli: cannot make the folder %s: %s\n", out,
                     std::strerror(errno));
        return 1;
    }

    // Files reduced side by side share the hardware threads: each job's
    // loads and runs keep to its share (the children inherit it), so the
    // jobs do not crowd each other out of the cores.
    if (o.jobs > 1) SetThreadShare(std::max(1u, std::thread::hardware_concurrency() / o.jobs));
    const std::string input = in, output = out;
    const FileWork work = [&](size_t file, const RunProgress& progress) {
        return ReduceBatchFile(input, output, names[file], BatchResultName(names, file), o,
                               progress);
    };
    BatchReport report(names, !o.reduce.quiet && isatty(STDERR_FILENO), stderr);
    // One job runs here; more run each file in a child of this process,
    // which has loaded no model for them to inherit.
    if (o.jobs <= 1)
        RunFilesHere(names.size(), work, report);
    else
        RunFilesInProcesses(names.size(), o.jobs, work, report);

    std::printf("%s\n%zu %s\n%zu %s\n%s\n", in, report.reduced,
                CountedTextOf(kMsgBatchReduced, report.reduced), report.skipped,
                CountedTextOf(kMsgBatchSkipped, report.skipped),
                BatchClosingLine(report.reduced, report.skipped, false).c_str());
    return report.skipped == 0 ? 0 : 1;
}

}  // namespace mevix::cli
