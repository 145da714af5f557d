// Peak resident memory of one measured step.
//
// The step runs in a forked child, so whatever it allocates, maps or leaves
// behind dies with the child and cannot blur the figures of the next step.
// The child gives its free heap back to the system, resets its resident
// high-water mark to the current resident size (clear_refs 5), reads that as
// the baseline, runs and times the step, and reads the high-water mark
// (VmHWM) again. Peak minus baseline is what the step itself needed on top of
// what already existed (the input, the program). Only then does the child
// serialise the step's result into the pipe, so that copy is never counted.
//
// The kernel's own record of the child's peak (ru_maxrss from wait4) is kept
// as a cross-check: it covers the whole life of the child, so it is at least
// the peak the child read itself.
#pragma once

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace mevix::bench {

struct MeasuredStep {
    bool ran = false;               // the child reported back
    bool ok = false;                // what the step returned
    double seconds = 0;             // wall time of the step alone
    double cpuSeconds = 0;          // processor time of the step, all its threads
    uint64_t baselineBytes = 0;     // resident when the step began
    uint64_t peakBytes = 0;         // resident high-water mark at its end
    uint64_t childMaxRssBytes = 0;  // the kernel's record for the whole child
    std::string payload;            // what the step's reporter wrote
    std::string failure;            // why nothing came back

    // What the step needed beyond what was resident before it.
    uint64_t StepPeakBytes() const {
        return peakBytes > baselineBytes ? peakBytes - baselineBytes : 0;
    }
};

namespace peak_detail {

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"), 0 when absent.
inline uint64_t StatusBytes(const char* field) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    size_t len = std::strlen(field);
    uint64_t kb = 0;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, field, len) == 0 && line[len] == ':') {
            kb = std::strtoull(line + len + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(f);
    return kb * 1024;
}

// Makes the high-water mark equal to the current resident size. Fork already
// starts the child's mark at its resident size, so failing here (an old
// kernel, a restricted /proc) only loses precision, not the measurement.
inline void ResetHighWaterMark() {
    int fd = ::open("/proc/self/clear_refs", O_WRONLY);
    if (fd < 0) return;
    ssize_t written = ::write(fd, "5", 1);
    (void)written;
    ::close(fd);
}

inline bool WriteAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Processor time of the whole process so far (user and system, every thread).
inline double ProcessCpuSeconds() {
    struct rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    auto sec = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return sec(u.ru_utime) + sec(u.ru_stime);
}

struct Header {
    uint8_t ok;
    double seconds;
    double cpuSeconds;
    uint64_t baselineBytes;
    uint64_t peakBytes;
    uint64_t payloadSize;
};

}  // namespace peak_detail

// Runs step() in a forked child and, after its peak has been read, report()
// to hand its result back as bytes. Call it from a single-threaded program.
inline MeasuredStep RunMeasured(const std::function<bool()>& step,
                                const std::function<void(std::string&)>& report) {
    using namespace peak_detail;
    MeasuredStep result;
    int fds[2];
    if (::pipe(fds) != 0) {
        result.failure = "pipe failed";
        return result;
    }
    std::fflush(nullptr);  // buffered output must not be written twice
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        result.failure = "fork failed";
        return result;
    }
    if (pid == 0) {
        ::close(fds[0]);
        malloc_trim(0);
        ResetHighWaterMark();
        Header h{};
        h.baselineBytes = StatusBytes("VmRSS");
        const double c0 = ProcessCpuSeconds();
        auto t0 = std::chrono::steady_clock::now();
        h.ok = step() ? 1 : 0;
        auto t1 = std::chrono::steady_clock::now();
        h.cpuSeconds = ProcessCpuSeconds() - c0;
        h.peakBytes = StatusBytes("VmHWM");
        h.seconds = std::chrono::duration<double>(t1 - t0).count();
        std::string payload;
        report(payload);
        h.payloadSize = payload.size();
        bool sent =
            WriteAll(fds[1], &h, sizeof h) && WriteAll(fds[1], payload.data(), payload.size());
        ::close(fds[1]);
        std::fflush(nullptr);
        ::_exit(sent ? 0 : 1);
    }

    ::close(fds[1]);
    std::string bytes;
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    struct rusage usage {};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.childMaxRssBytes = static_cast<uint64_t>(usage.ru_maxrss) * 1024;  // kilobytes on Linux

    Header h{};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || bytes.size() < sizeof h) {
        result.failure = WIFSIGNALED(status) ? "the step was killed by a signal"
                                             : "the step did not report back";
        return result;
    }
    std::memcpy(&h, bytes.data(), sizeof h);
    if (bytes.size() - sizeof h != h.payloadSize) {
        result.failure = "the step's report was cut short";
        return result;
    }
    result.ran = true;
    result.ok = h.ok != 0;
    result.seconds = h.seconds;
    result.cpuSeconds = h.cpuSeconds;
    result.baselineBytes = h.baselineBytes;
    result.peakBytes = h.peakBytes;
    result.payload.assign(bytes, sizeof h, std::string::npos);
    return result;
}

}  // namespace mevix::bench
