// mevix_reduce_bench: how our reduction compares with meshoptimizer's
// simplifier on one generated mesh, in process and as whole runs from file
// to file.
//
// In process: for each share of triangles to remove, every method runs in a
// forked child (peak_memory.h): its time and peak resident memory cover the
// method's own work from the shared input to its native result (an index
// buffer, or a reduced model level). The result is turned into a mesh only
// after the peak was read, then measured against the input by surface
// sampling (mesh_error.h). Errors are relative to the input's box diagonal;
// memory is the step's peak above what was resident before it, per input
// triangle.
// The whole interactive run (every level recorded) is timed too, with our
// scoring on two threads and on one.
//
// Whole process: the mesh is written once as a Wavefront file, and each
// program reduces it by 90 % from file to file as a child process: mevix-cli
// reduce, and a peer program (peer_reduce.cpp) that parses with
// tinyobjloader, simplifies with meshoptimizer and writes with stdio. The
// children are started by a launcher forked while the bench is still small,
// so that none is charged the bench's memory. Each child's wall time covers
// its start to its reaping, its processor time and peak resident memory are
// the kernel's record of it (wait4), and the triangles in the file it wrote
// are counted so that a broken run shows.
//
// Every timed figure has its processor time (all threads, user and system)
// beside its wall time: the two differ by what ran on the second thread.
#include <fcntl.h>
#include <meshoptimizer.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "bench/mesh_error.h"
#include "bench/peak_memory.h"
#include "engine/io/parser_context.h"
#include "engine/memory/messages.h"
#include "engine/model/model.h"
#include "engine/reduce/reduce.h"
#include "tests/support/mesh_files.h"
#include "tests/support/mesh_gen.h"
#include "tests/support/mesh_quality.h"
#include "tests/support/model_mesh.h"

extern char** environ;

namespace mevix::bench {
namespace {

using test::CompactMesh;

// One method's run at one share.
struct MethodRun {
    bool available = false;  // false: the method cannot run here; `note` says why
    std::string note;
    Mesh reduced;
    double seconds = 0;      // wall time
    double cpuSeconds = 0;   // processor time, every thread of the step
    uint64_t peakBytes = 0;  // above the resident size before the step
};

// ---- moving a mesh through the pipe ------------------------------------

void AppendBytes(std::string& out, const void* p, size_t n) {
    out.append(static_cast<const char*>(p), n);
}

void SerializeMesh(const Mesh& m, std::string& out) {
    uint64_t counts[2] = {m.positions.size(), m.indices.size()};
    AppendBytes(out, counts, sizeof counts);
    AppendBytes(out, m.positions.data(), m.positions.size() * sizeof(float));
    AppendBytes(out, m.indices.data(), m.indices.size() * sizeof(uint32_t));
}

bool DeserializeMesh(const std::string& in, Mesh& m) {
    uint64_t counts[2];
    if (in.size() < sizeof counts) return false;
    std::memcpy(counts, in.data(), sizeof counts);
    uint64_t need = sizeof counts + counts[0] * sizeof(float) + counts[1] * sizeof(uint32_t);
    if (in.size() != need) return false;
    m.positions.resize(counts[0]);
    m.indices.resize(counts[1]);
    const char* p = in.data() + sizeof counts;
    std::memcpy(m.positions.data(), p, counts[0] * sizeof(float));
    std::memcpy(m.indices.data(), p + counts[0] * sizeof(float), counts[1] * sizeof(uint32_t));
    return true;
}

// Runs `step` measured in a child, then `collect` (unmeasured, still in the
// child) to turn the step's native result into a mesh for the error.
MethodRun MeasureMethod(const std::function<bool()>& step,
                        const std::function<void(Mesh&)>& collect) {
    MethodRun run;
    MeasuredStep m = RunMeasured(step, [&collect](std::string& out) {
        Mesh reduced;
        collect(reduced);
        SerializeMesh(reduced, out);
    });
    run.available = true;
    if (!m.ran) {
        run.note = m.failure;
        return run;
    }
    if (!m.ok) {
        run.note = "the method failed";
        return run;
    }
    if (!DeserializeMesh(m.payload, run.reduced)) {
        run.note = "the result could not be read back";
        return run;
    }
    run.seconds = m.seconds;
    run.cpuSeconds = m.cpuSeconds;
    run.peakBytes = m.StepPeakBytes();
    return run;
}

// Triangles left when `removeShare` of n are removed.
size_t TrianglesToKeep(size_t n, double removeShare) {
    return static_cast<size_t>(std::llround(static_cast<double>(n) * (1 - removeShare)));
}

// ---- the methods --------------------------------------------------------

MethodRun RunMeshopt(const Mesh& input, double removeShare) {
    std::vector<uint32_t> destination;
    size_t kept = 0;
    return MeasureMethod(
        [&] {
            destination.resize(input.indices.size());
            // An error bound of 1 (the whole extent) leaves the triangle
            // target as the only limit, as for our reduction.
            kept = meshopt_simplify(destination.data(), input.indices.data(), input.indices.size(),
                                    input.positions.data(), input.VertexCount(), 3 * sizeof(float),
                                    3 * TrianglesToKeep(input.TriangleCount(), removeShare), 1.0f,
                                    0, nullptr);
            return true;
        },
        [&](Mesh& out) {
            out.positions = input.positions;
            out.indices.assign(destination.begin(), destination.begin() + kept);
            CompactMesh(out);
        });
}

// ===========================================================================
// Our reduction: the mesh is loaded into a model and reduced by the share
// (0.5 = half the triangles removed), the way batch mode runs it; ratio 1.0
// is the interactive run that goes as far as it can and records every level.
// Loading into the model is part of the measured step, as meshoptimizer's
// own set-up is part of its call.

// Whether ribs re-created after a flip may flip again (the default; turned
// off by --freeze-recreated), to compare both choices of the Advanced method.
bool gFlipRecreated = true;
// Whether our run may score on a second thread (off with --one-thread).
bool gTwoThreads = true;

// One run of ours on a model of its own, set up as every row runs it.
struct OurRun {
    TagPool pool;
    Model model{pool};
    ParserContext ctx{pool};
    LevelTable levels;
    Quantizer frame{};
    ReductionSettings settings = ReductionSettingsFrom(gEngineState);
    MeshInput in;

    explicit OurRun(const Mesh& input, bool twoThreads = gTwoThreads) : in(test::InputOf(input)) {
        settings.recreatedRibsFlip = gFlipRecreated;
        settings.scoringHelpers = twoThreads ? ReductionSettings::kHelpersPerMachine : 0;
        // Only positions are measured, and meshoptimizer gives no normals:
        // the load's normals (the same levels either way) are left out.
        in.loadNormals = false;
    }
    bool Reduce(double ratio) {
        return ReduceMesh(ctx, model, in, settings, static_cast<float>(ratio), levels, &frame);
    }
    // The level at the stamp as a mesh.
    bool Level(uint32_t stamp, Mesh& out) const {
        MeshOutput level;
        if (!ExtractLevel(model, frame, stamp, level)) return false;
        out.positions = std::move(level.positions);
        out.indices = std::move(level.indices);
        return true;
    }
};

MethodRun RunOursWithRatio(const Mesh& input, double ratio, double levelShare,
                           bool twoThreads = gTwoThreads) {
    OurRun ours(input, twoThreads);
    return MeasureMethod(
        [&] { return ours.Reduce(ratio); },
        [&](Mesh& out) {
            const LevelEntry* e =
                FindLevel(ours.levels, static_cast<uint32_t>(levelShare * 100 + 0.5));
            ours.Level(e && ratio >= 1.0 ? e->stamp : ours.model.currentStamp, out);
        });
}

MethodRun RunOurs(const Mesh& input, double removeShare) {
    return RunOursWithRatio(input, removeShare, removeShare);
}

// The whole interactive run: every level recorded; the result kept for the
// error is the level at 90 %.
MethodRun RunOursWhole(const Mesh& input, double) {
    return RunOursWithRatio(input, 1.0, 0.9);
}

// The same on one thread whatever --one-thread says: one processor's bar
// and two processors' bar from the same bench run.
MethodRun RunOursWholeOneThread(const Mesh& input, double) {
    return RunOursWithRatio(input, 1.0, 0.9, false);
}

// ---- the program --------------------------------------------------------

struct Options {
    uint64_t triangles = 1000000;
    uint64_t samples = 200000;
    std::string shape = "torus";
    bool fast = false;
    uint64_t repeat = 3;
    bool inProcess = true;     // off with --process-only
    bool wholeProcess = true;  // off with --no-process
};

void PrintUsage(std::FILE* out) {
    std::fprintf(out,
                 "Usage: mevix_reduce_bench [--triangles N] [--samples N] [--shape NAME]\n"
                 "                          [--fast] [--repeat N] [--no-process | --process-only]\n"
                 "\n"
                 "Reduces a generated mesh by 50 %% and 90 %% with meshoptimizer and with\n"
                 "our reduction, and prints time, surface error and peak memory. Then\n"
                 "writes the mesh as a Wavefront file and times whole runs reducing it by\n"
                 "90 %% from file to file: mevix-cli beside mevix_peer_reduce\n"
                 "(tinyobjloader and meshoptimizer). Processor time is printed beside\n"
                 "every wall time.\n"
                 "\n"
                 "  --triangles N  size of the generated mesh (default 1000000)\n"
                 "  --samples N    surface samples per direction for the error (default 200000)\n"
                 "  --shape NAME   torus (with bumps, default), sphere (latitude-longitude),\n"
                 "                 icosphere, noisy (icosphere with 1 %% radial noise),\n"
                 "                 grid (height field), and bodies with sharp creases\n"
                 "                 between flat and curved faces: groove (a block with a\n"
                 "                 round groove), fillet (a block with a rounded edge),\n"
                 "                 jug (a body of revolution with a handle); cadgroove\n"
                 "                 and cadjug: the groove and the jug's body tessellated\n"
                 "                 as CAD programs do (flat faces between their boundary\n"
                 "                 vertices only)\n"
                 "  --fast         our Fast method instead of the Advanced one (mevix-cli:\n"
                 "                 --method fast)\n"
                 "  --repeat N     time every step N times and keep the median run (default 3)\n"
                 "  --freeze-recreated  ribs re-created after a flip never flip again (in\n"
                 "                 process only)\n"
                 "  --one-thread   our run scores on its own thread only (in process only;\n"
                 "                 the whole run of all levels is timed on one thread\n"
                 "                 either way)\n"
                 "  --no-process   skip the whole runs from file to file\n"
                 "  --process-only only the whole runs from file to file\n");
}

bool ParseCount(const char* s, uint64_t* out) {
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(s, &end, 10);
    if (errno || end == s || *end || v == 0) return false;
    *out = v;
    return true;
}

bool ParseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        bool hasValue = i + 1 < argc;
        if (std::strcmp(a, "--triangles") == 0 && hasValue) {
            if (!ParseCount(argv[++i], &o.triangles)) return false;
        } else if (std::strcmp(a, "--samples") == 0 && hasValue) {
            if (!ParseCount(argv[++i], &o.samples)) return false;
        } else if (std::strcmp(a, "--shape") == 0 && hasValue) {
            o.shape = argv[++i];
        } else if (std::strcmp(a, "--repeat") == 0 && hasValue) {
            if (!ParseCount(argv[++i], &o.repeat)) return false;
        } else if (std::strcmp(a, "--fast") == 0) {
            o.fast = true;
        } else if (std::strcmp(a, "--freeze-recreated") == 0) {
            gFlipRecreated = false;
        } else if (std::strcmp(a, "--one-thread") == 0) {
            gTwoThreads = false;
        } else if (std::strcmp(a, "--no-process") == 0) {
            o.wholeProcess = false;
        } else if (std::strcmp(a, "--process-only") == 0) {
            o.inProcess = false;
        } else {
            return false;
        }
    }
    // Both would leave nothing to run.
    return o.inProcess || o.wholeProcess;
}

// The mesh of the chosen shape closest to the requested size.
bool MakeBenchMesh(const Options& o, Mesh& mesh, std::string& label) {
    const uint64_t n = o.triangles;
    auto icosphereLevel = [n] {
        uint32_t level = 0;
        // 20 * 4^level triangles: take the level nearest on a log scale.
        while (level < 10 && 20.0 * std::pow(4.0, level + 0.5) < static_cast<double>(n)) ++level;
        return level;
    };
    if (o.shape == "torus") {
        uint32_t rings, sides;
        test::TorusSegmentsFor(n, &rings, &sides);
        mesh = test::MakeTorus(rings, sides, 1.0f, 0.3f, 0.15f);
        label = "torus with bumps, " + std::to_string(rings) + " x " + std::to_string(sides);
    } else if (o.shape == "sphere") {
        uint32_t slices, stacks;
        test::UvSphereSegmentsFor(n, &slices, &stacks);
        mesh = test::MakeUvSphere(slices, stacks);
        label =
            "latitude-longitude sphere, " + std::to_string(slices) + " x " + std::to_string(stacks);
    } else if (o.shape == "icosphere" || o.shape == "noisy") {
        uint32_t level = icosphereLevel();
        bool noisy = o.shape == "noisy";
        mesh = noisy ? test::MakeNoisySphere(level, 0.01f, 1) : test::MakeIcosphere(level);
        label = std::string(noisy ? "noisy icosphere" : "icosphere") + ", level " +
                std::to_string(level);
    } else if (o.shape == "groove" || o.shape == "fillet" || o.shape == "jug") {
        // Cells chosen for about n triangles: each body's area over the
        // area of two triangles per cell.
        const double area = o.shape == "jug" ? 27.0 : 28.0;
        const double cell = std::sqrt(2 * area / static_cast<double>(n));
        mesh = o.shape == "groove"   ? test::MakeGroovedBlock(cell)
               : o.shape == "fillet" ? test::MakeFilletBlock(cell)
                                     : test::MakeJug(cell);
        label = o.shape == "groove"   ? "block with a groove"
                : o.shape == "fillet" ? "block with a rounded edge"
                                      : "jug with a handle";
    } else if (o.shape == "cadgroove") {
        // Two triangles per arc segment on the groove, two on each cap.
        const uint32_t segments = static_cast<uint32_t>(std::max<uint64_t>(2, n / 4));
        mesh = test::MakeCadGroovedBlock(segments);
        label = "block with a groove, tessellated as CAD programs do";
    } else if (o.shape == "cadjug") {
        // 2 * around * along on the wall; around = 4 * along.
        const uint32_t along = std::max<uint32_t>(
            1, static_cast<uint32_t>(std::lround(std::sqrt(static_cast<double>(n) / 8))));
        mesh = test::MakeCadJug(4 * along, along);
        label = "jug body, tessellated as CAD programs do";
    } else if (o.shape == "grid") {
        uint32_t h = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(std::sqrt(n / 4.0))));
        mesh = test::MakeGrid(2 * h, h, 4.0f);
        label = "height-field grid, " + std::to_string(2 * h) + " x " + std::to_string(h);
    } else {
        return false;
    }
    return true;
}

// 1234567 -> "1,234,567"
std::string Grouped(uint64_t v) {
    std::string digits = std::to_string(v), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

struct Row {
    double share;
    const char* method;
    MethodRun run;
    bool measured = false;
    MeshError error{};
};

// ours / theirs for one figure, "-" while either side has none.
std::string Ratio(const Row* ours, const Row* theirs, double (*get)(const Row&)) {
    if (!ours || !theirs || !ours->measured || !theirs->measured) return "-";
    double b = get(*theirs);
    if (b <= 0) return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", get(*ours) / b);
    return buf;
}

const Row* Find(const std::vector<Row>& rows, double share, const char* method) {
    for (const Row& r : rows)
        if (r.share == share && std::strcmp(r.method, method) == 0) return &r;
    return nullptr;
}

// Runs a method `repeat` times and keeps the run of median time: one run of
// a fraction of a second swings by a fifth with what else the machine does,
// and the comparison is of the two methods, not of the moments they ran at.
MethodRun MedianRun(MethodRun (*run)(const Mesh&, double), const Mesh& input, double share,
                    uint64_t repeat) {
    std::vector<MethodRun> runs;
    for (uint64_t i = 0; i < repeat; ++i) {
        runs.push_back(run(input, share));
        if (!runs.back().available || !runs.back().note.empty()) return std::move(runs.back());
    }
    std::sort(runs.begin(), runs.end(),
              [](const MethodRun& a, const MethodRun& b) { return a.seconds < b.seconds; });
    return std::move(runs[runs.size() / 2]);
}

// ---- quality over one whole run ----------------------------------------

// One whole run of ours, every level recorded: the errors of its levels at
// 25, 50, 75 and 90 % beside meshoptimizer's at the same triangle counts,
// and the folded edges (faces turned more than 170 degrees against each
// other) of every level, against those of the input.
bool PrintQuality(const Mesh& input, const MeshErrorMeter& meter) {
    OurRun run(input);
    if (!run.Reduce(1.0)) {
        std::printf("\nQuality: the run failed: %s\n", TextOf(gEngineState.code));
        return false;
    }
    const LevelTable& levels = run.levels;
    auto levelMesh = [&](uint32_t percent, Mesh& out) {
        const LevelEntry* e = FindLevel(levels, percent);
        return e && run.Level(e->stamp, out);
    };

    const uint32_t inputFolds = test::CountMeshFaults(input).foldedEdges;
    uint32_t withMore = 0, most = 0, mostAt = 0, counted = 0;
    for (int p = 1; p <= levels.highest; ++p) {
        Mesh level;
        if (!levelMesh(static_cast<uint32_t>(p), level)) continue;
        ++counted;
        const uint32_t folds = test::CountMeshFaults(level).foldedEdges;
        if (folds > inputFolds) ++withMore;
        if (folds > most) most = folds, mostAt = static_cast<uint32_t>(p);
    }
    std::printf("\nFolded edges: input %u; levels of ours with more: %u of %u (most: %u",
                inputFolds, withMore, counted, most);
    if (most) std::printf(" at %u %%", mostAt);
    std::printf(")\n");

    std::printf("%-8s %12s %11s %11s %9s %11s %11s %9s %9s\n", "removed", "triangles", "Hausdorff",
                "meshopt", "ratio", "RMS", "meshopt", "ratio", "mo folds");
    bool ok = true;
    for (uint32_t p : {25u, 50u, 75u, 90u}) {
        Mesh ours;
        if (!levelMesh(p, ours)) {
            std::printf("%7u%% not reached\n", p);
            continue;
        }
        Mesh theirs;
        std::vector<uint32_t> kept(input.indices.size());
        const size_t count = meshopt_simplify(
            kept.data(), input.indices.data(), input.indices.size(), input.positions.data(),
            input.VertexCount(), 3 * sizeof(float), ours.indices.size(), 1.0f, 0, nullptr);
        theirs.positions = input.positions;
        theirs.indices.assign(kept.begin(), kept.begin() + count);
        CompactMesh(theirs);
        MeshError a{}, b{};
        if (!meter.Measure(ours, a) || !meter.Measure(theirs, b)) {
            std::printf("%7u%% a result has no surface\n", p);
            ok = false;
            continue;
        }
        std::printf("%7u%% %12s %11.3e %11.3e %9.3f %11.3e %11.3e %9.3f %9u\n", p,
                    Grouped(ours.TriangleCount()).c_str(), a.hausdorff, b.hausdorff,
                    b.hausdorff > 0 ? a.hausdorff / b.hausdorff : 0.0, a.rms, b.rms,
                    b.rms > 0 ? a.rms / b.rms : 0.0, test::CountMeshFaults(theirs).foldedEdges);
    }
    return ok;
}

// ---- whole runs from file to file --------------------------------------

constexpr int kProcessRemovePercent = 90;

// One child's run.
struct ProcessRun {
    double seconds = 0;      // wall, from its start to its reaping
    double cpuSeconds = 0;   // user and system time, every thread
    uint64_t peakBytes = 0;  // peak resident size over its whole life
    uint64_t triangles = 0;  // in the file it wrote
};

// A folder of the bench's own for the files, removed with everything in it.
// Memory-backed where there is one, so the disk's speed stays out of it.
struct ScratchFolder {
    std::string path;
    ScratchFolder() {
        const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/mevix-reduce-bench-XXXXXX";
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
};

// Triangles in the faces of a Wavefront file, a face of n corners being
// n - 2 of them; 0 when the file cannot be read.
uint64_t ObjTriangles(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return 0;
    uint64_t triangles = 0;
    char* line = nullptr;
    size_t capacity = 0;
    while (::getline(&line, &capacity, f) > 0) {
        if (line[0] != 'f' || !std::isspace(static_cast<unsigned char>(line[1]))) continue;
        uint64_t corners = 0;
        for (const char* p = line + 1; *p;) {
            while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
            if (!*p) break;
            ++corners;
            while (*p && !std::isspace(static_cast<unsigned char>(*p))) ++p;
        }
        if (corners >= 3) triangles += corners - 2;
    }
    std::free(line);
    std::fclose(f);
    return triangles;
}

// The end of a child's messages, to show with its failure.
std::string LogTail(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return "";
    std::string text;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
    if (text.size() > 2000) text.erase(0, text.size() - 2000);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    return text;
}

// ---- starting the programs -----------------------------------------------
//
// A program's peak resident size as the kernel records it (ru_maxrss) takes
// in the memory of the process that started it: started from the bench
// after the in-process rows, a child would be charged the bench's own
// hundreds of megabytes. So the programs are started by a launcher forked
// as the bench begins, while it is still small; its own peak, the floor
// under every child's figure, is printed beside them. The launcher times
// each child from before its start to after its reaping.

// What the launcher reports for one program.
struct LaunchReply {
    int32_t startError = 0;  // posix_spawn's error, 0 when the program started
    int32_t waitError = 0;   // wait4's error, 0 when it was reaped
    int32_t status = 0;      // as wait4 gives it
    double seconds = 0;
    double cpuSeconds = 0;
    uint64_t peakBytes = 0;
    uint64_t launcherPeakBytes = 0;
};

// Both ends of the launcher's socket send without SIGPIPE: when one side is
// gone, the other is told so by an error and can say so.
bool SendAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size) {
        ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool ReadAll(int fd, void* data, size_t size) {
    char* p = static_cast<char*>(data);
    while (size) {
        ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Strings over the socket: their count, then each one's length and bytes.
bool WriteStrings(int fd, const std::vector<std::string>& strings) {
    std::string bytes;
    const uint32_t count = static_cast<uint32_t>(strings.size());
    AppendBytes(bytes, &count, sizeof count);
    for (const std::string& s : strings) {
        const uint32_t length = static_cast<uint32_t>(s.size());
        AppendBytes(bytes, &length, sizeof length);
        bytes += s;
    }
    return SendAll(fd, bytes.data(), bytes.size());
}

bool ReadStrings(int fd, std::vector<std::string>& strings) {
    uint32_t count = 0;
    if (!ReadAll(fd, &count, sizeof count)) return false;
    strings.assign(count, std::string());
    for (std::string& s : strings) {
        uint32_t length = 0;
        if (!ReadAll(fd, &length, sizeof length)) return false;
        s.resize(length);
        if (length && !ReadAll(fd, s.data(), length)) return false;
    }
    return true;
}

class Launcher {
public:
    Launcher() = default;
    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;
    ~Launcher() {
        if (pid_ <= 0) return;
        ::close(socket_);  // the launcher ends when its requests do
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }

    // Forks the launcher. Call while the bench is small and single-threaded.
    bool Start() {
        // Close-on-exec, so the programs started do not hold it open.
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
        std::fflush(nullptr);  // buffered output must not be written twice
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ends[0]);
            Serve(ends[1]);
        }
        ::close(ends[1]);
        if (pid_ < 0) {
            ::close(ends[0]);
            return false;
        }
        socket_ = ends[0];
        return true;
    }

    // Runs args[0] with its output thrown away and its messages into `log`.
    // False, with `why`, when it cannot start or ends other than with
    // status 0.
    bool Run(const std::vector<std::string>& args, const std::string& log, ProcessRun& run,
             std::string& why) {
        std::vector<std::string> request = args;
        request.push_back(log);
        LaunchReply r;
        if (pid_ <= 0 || !WriteStrings(socket_, request) || !ReadAll(socket_, &r, sizeof r)) {
            why = "the launcher is gone";
            return false;
        }
        launcherPeakBytes_ = r.launcherPeakBytes;
        if (r.startError) {
            why = "cannot start " + args[0] + ": " + std::strerror(r.startError);
            return false;
        }
        if (r.waitError) {
            why = "lost track of " + args[0] + ": " + std::strerror(r.waitError);
            return false;
        }
        if (!WIFEXITED(r.status) || WEXITSTATUS(r.status) != 0) {
            why = WIFSIGNALED(r.status) ? "killed by signal " + std::to_string(WTERMSIG(r.status))
                                        : "exit status " + std::to_string(WEXITSTATUS(r.status));
            const std::string tail = LogTail(log);
            if (!tail.empty()) why += "; it said:\n" + tail;
            return false;
        }
        run.seconds = r.seconds;
        run.cpuSeconds = r.cpuSeconds;
        run.peakBytes = r.peakBytes;
        return true;
    }

    // The launcher's own peak resident size at its last report.
    uint64_t LauncherPeakBytes() const { return launcherPeakBytes_; }

private:
    [[noreturn]] static void Serve(int socket) {
        std::vector<std::string> request;
        while (ReadStrings(socket, request) && request.size() >= 2) {
            const std::string log = request.back();
            request.pop_back();
            std::vector<char*> argv;
            for (std::string& a : request) argv.push_back(a.data());
            argv.push_back(nullptr);
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
            LaunchReply r;
            struct rusage usage {};
            const auto t0 = std::chrono::steady_clock::now();
            pid_t pid = -1;
            r.startError = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
            if (r.startError == 0) {
                int status = 0;
                while (::wait4(pid, &status, 0, &usage) < 0) {
                    if (errno == EINTR) continue;
                    r.waitError = errno;
                    break;
                }
                r.status = status;
            }
            const auto t1 = std::chrono::steady_clock::now();
            posix_spawn_file_actions_destroy(&actions);
            auto sec = [](const timeval& t) {
                return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
            };
            r.seconds = std::chrono::duration<double>(t1 - t0).count();
            r.cpuSeconds = sec(usage.ru_utime) + sec(usage.ru_stime);
            r.peakBytes = static_cast<uint64_t>(usage.ru_maxrss) * 1024;  // kilobytes on Linux
            r.launcherPeakBytes = peak_detail::StatusBytes("VmHWM");
            if (!SendAll(socket, &r, sizeof r)) break;
        }
        ::_exit(0);
    }

    pid_t pid_ = -1;
    int socket_ = -1;  // the bench's end
    uint64_t launcherPeakBytes_ = 0;
};

// A program reducing the input file into `output`.
struct Contender {
    const char* name;
    std::vector<std::string> args;
    std::string output;
    std::string log;
};

// The contender's run of median wall time over `repeat`, each checked for a
// file with triangles in it. False, with `why`, at the first failure.
bool MedianProcessRun(Launcher& launcher, const Contender& c, uint64_t repeat, ProcessRun& median,
                      std::string& why) {
    std::vector<ProcessRun> runs;
    for (uint64_t i = 0; i < repeat; ++i) {
        // A file left by the run before must not pass for this run's.
        std::remove(c.output.c_str());
        ProcessRun run;
        if (!launcher.Run(c.args, c.log, run, why)) return false;
        struct stat st {};
        if (::stat(c.output.c_str(), &st) != 0 || st.st_size == 0) {
            why = "wrote no file at " + c.output;
            return false;
        }
        run.triangles = ObjTriangles(c.output);
        if (run.triangles == 0) {
            why = "wrote no triangle to " + c.output;
            return false;
        }
        runs.push_back(run);
    }
    std::sort(runs.begin(), runs.end(),
              [](const ProcessRun& a, const ProcessRun& b) { return a.seconds < b.seconds; });
    median = runs[runs.size() / 2];
    return true;
}

double CpuSecondsNow() {
    return peak_detail::ProcessCpuSeconds();
}

// Writes the input once and reduces it by 90 % with mevix-cli and with the
// peer program. False when a program fails or the file cannot be written.
bool RunWholeProcess(const Options& o, const Mesh& input, Launcher& launcher) {
    const size_t inputTriangles = input.TriangleCount();
    ScratchFolder folder;
    if (folder.path.empty()) {
        std::fprintf(stderr, "mevix_reduce_bench: cannot make a scratch folder: %s\n",
                     std::strerror(errno));
        return false;
    }
    const std::string in = folder.path + "/input.obj";
    const double c0 = CpuSecondsNow();
    const auto t0 = std::chrono::steady_clock::now();
    if (!test::WriteObjFile(in, input)) {
        std::fprintf(stderr, "mevix_reduce_bench: cannot write %s\n", in.c_str());
        return false;
    }
    const auto t1 = std::chrono::steady_clock::now();
    const double c1 = CpuSecondsNow();
    std::error_code sizeError;
    const uintmax_t inBytes = std::filesystem::file_size(in, sizeError);

    const std::string percent = std::to_string(kProcessRemovePercent);
    std::vector<Contender> contenders;
    contenders.push_back({"ours",
                          {MEVIX_CLI_PATH, "reduce", in, folder.path + "/ours.obj", "--remove",
                           percent, "--method", o.fast ? "fast" : "advanced", "--quiet"},
                          folder.path + "/ours.obj",
                          folder.path + "/ours.log"});
#ifdef MEVIX_PEER_PATH
    contenders.push_back({"peer",
                          {MEVIX_PEER_PATH, in, folder.path + "/peer.obj", percent},
                          folder.path + "/peer.obj",
                          folder.path + "/peer.log"});
#endif

    std::printf(
        "\nWhole process: %s triangles from a Wavefront file (%.1f MB, written in %.2f s wall, "
        "%.2f s cpu) reduced by %d %% into another, each program a child process; the median "
        "by wall time of %llu runs\n",
        Grouped(inputTriangles).c_str(), static_cast<double>(inBytes) / 1048576.0,
        std::chrono::duration<double>(t1 - t0).count(), c1 - c0, kProcessRemovePercent,
        static_cast<unsigned long long>(o.repeat));
    std::printf("  ours: mevix-cli reduce --remove %d --method %s --quiet\n", kProcessRemovePercent,
                o.fast ? "fast" : "advanced");
#ifdef MEVIX_PEER_PATH
    std::printf(
        "  peer: mevix_peer_reduce: tinyobjloader parse, meshopt_simplify (error bound 1), "
        "unused vertices dropped, stdio write\n");
#else
    std::printf("  peer: not built here (tinyobjloader was not found)\n");
#endif
    std::printf(
        "  wall: start to reaping; cpu: user + system, all threads; peak: the child's "
        "peak resident size (ru_maxrss), per input triangle\n");
    std::printf("%-8s %12s %9s %9s %9s %11s\n", "method", "triangles", "wall s", "cpu s", "peak MB",
                "peak B/tri");
    std::fflush(stdout);

    std::vector<ProcessRun> medians;
    for (const Contender& c : contenders) {
        ProcessRun run;
        std::string why;
        if (!MedianProcessRun(launcher, c, o.repeat, run, why)) {
            std::printf("%-8s failed\n", c.name);
            std::fflush(stdout);
            std::fprintf(stderr, "mevix_reduce_bench: %s (%s) failed: %s\n", c.name,
                         c.args[0].c_str(), why.c_str());
            return false;
        }
        std::printf("%-8s %12s %9.3f %9.3f %9.1f %11.1f\n", c.name, Grouped(run.triangles).c_str(),
                    run.seconds, run.cpuSeconds, static_cast<double>(run.peakBytes) / 1048576.0,
                    static_cast<double>(run.peakBytes) / static_cast<double>(inputTriangles));
        std::fflush(stdout);
        medians.push_back(run);
    }
    std::printf("(no peak reads below the %.1f MB of the launcher the children start from)\n",
                static_cast<double>(launcher.LauncherPeakBytes()) / 1048576.0);
    if (medians.size() == 2) {
        const ProcessRun &ours = medians[0], &peer = medians[1];
        auto ratio = [](double a, double b) {
            char buf[32];
            if (b <= 0) return std::string("-");
            std::snprintf(buf, sizeof buf, "%.3f", a / b);
            return std::string(buf);
        };
        std::printf("whole process ours / peer: wall %s, cpu %s, peak %s\n",
                    ratio(ours.seconds, peer.seconds).c_str(),
                    ratio(ours.cpuSeconds, peer.cpuSeconds).c_str(),
                    ratio(static_cast<double>(ours.peakBytes), static_cast<double>(peer.peakBytes))
                        .c_str());
    }
    return true;
}

// ---- in process ---------------------------------------------------------

// The in-process rows and the quality of one whole run; false when a result
// could not be measured.
bool RunInProcess(const Options& o, const Mesh& input) {
    const size_t inputTriangles = input.TriangleCount();
    const double c0 = CpuSecondsNow();
    auto t0 = std::chrono::steady_clock::now();
    MeshErrorMeter meter(input, o.samples);
    auto t1 = std::chrono::steady_clock::now();
    const double c1 = CpuSecondsNow();
    if (!meter.Valid()) {
        std::fprintf(stderr, "mevix_reduce_bench: the input has no surface\n");
        return false;
    }
    std::printf(
        "Error: %s area samples per direction plus every vertex, relative to the box "
        "diagonal %.4g (input tree and samples: %.2f s wall, %.2f s cpu)\n",
        Grouped(o.samples).c_str(), MeshDiagonal(input),
        std::chrono::duration<double>(t1 - t0).count(), c1 - c0);
    std::printf("Memory: peak resident bytes of the step above its start, per input triangle\n");
    std::printf("Time: the median of %llu runs of each step\n\n",
                static_cast<unsigned long long>(o.repeat));
    std::fflush(stdout);

    const double shares[] = {0.5, 0.9};
    struct Method {
        const char* name;
        MethodRun (*run)(const Mesh&, double);
    };
    const Method methods[] = {{"meshoptimizer", RunMeshopt}, {"ours", RunOurs}};

    std::vector<Row> rows;
    bool failed = false;
    for (double share : shares)
        for (const Method& m : methods) {
            Row row{share, m.name, MedianRun(m.run, input, share, o.repeat)};
            if (row.run.available && row.run.note.empty()) {
                row.measured = meter.Measure(row.run.reduced, row.error);
                if (!row.measured) row.run.note = "the result has no surface";
            }
            if (row.run.available && !row.measured) failed = true;
            rows.push_back(std::move(row));
        }

    // The whole run of all levels, judged against meshoptimizer's 90 % run,
    // as set (two threads unless --one-thread) and on one thread; with
    // --one-thread both would be the same run.
    const char* const kAll = "ours, all levels";
    const char* const kAllOneThread = "ours, all levels, one thread";
    auto addWhole = [&](const char* name, MethodRun (*run)(const Mesh&, double)) {
        Row whole{0.9, name, MedianRun(run, input, 1.0, o.repeat)};
        if (whole.run.available && whole.run.note.empty())
            whole.measured = meter.Measure(whole.run.reduced, whole.error);
        rows.push_back(std::move(whole));
    };
    addWhole(kAll, RunOursWhole);
    if (gTwoThreads) addWhole(kAllOneThread, RunOursWholeOneThread);

    std::printf("%-8s %-28s %12s %9s %9s %11s %11s %11s %9s\n", "removed", "method", "triangles",
                "time s", "cpu s", "Hausdorff", "RMS", "peak B/tri", "peak MB");
    for (const Row& r : rows) {
        if (!r.run.available) continue;
        if (!r.measured) {
            std::printf("%7.0f%% %-28s %s\n", r.share * 100, r.method, r.run.note.c_str());
            continue;
        }
        std::printf("%7.0f%% %-28s %12s %9.3f %9.3f %11.3e %11.3e %11.1f %9.1f\n", r.share * 100,
                    r.method, Grouped(r.run.reduced.TriangleCount()).c_str(), r.run.seconds,
                    r.run.cpuSeconds, r.error.hausdorff, r.error.rms,
                    static_cast<double>(r.run.peakBytes) / inputTriangles,
                    r.run.peakBytes / 1048576.0);
    }
    for (const Method& m : methods) {
        const Row* r = Find(rows, shares[0], m.name);
        if (r && !r->run.available) std::printf("%s: %s\n", m.name, r->run.note.c_str());
    }

    std::printf("\nours / meshoptimizer\n");
    std::printf("%-8s %9s %9s %11s %11s %11s\n", "removed", "time", "cpu", "Hausdorff", "RMS",
                "peak B/tri");
    auto seconds = [](const Row& r) { return r.run.seconds; };
    auto cpu = [](const Row& r) { return r.run.cpuSeconds; };
    auto hausdorff = [](const Row& r) { return r.error.hausdorff; };
    auto rms = [](const Row& r) { return r.error.rms; };
    auto peak = [](const Row& r) { return static_cast<double>(r.run.peakBytes); };
    for (double share : shares) {
        const Row* ours = Find(rows, share, "ours");
        const Row* theirs = Find(rows, share, "meshoptimizer");
        std::printf("%7.0f%% %9s %9s %11s %11s %11s\n", share * 100,
                    Ratio(ours, theirs, seconds).c_str(), Ratio(ours, theirs, cpu).c_str(),
                    Ratio(ours, theirs, hausdorff).c_str(), Ratio(ours, theirs, rms).c_str(),
                    Ratio(ours, theirs, peak).c_str());
    }
    const Row* all = Find(rows, 0.9, kAll);
    const Row* allOneThread = gTwoThreads ? Find(rows, 0.9, kAllOneThread) : all;
    const Row* theirs90 = Find(rows, 0.9, "meshoptimizer");
    std::printf("\nall levels%s / meshoptimizer 90 %%: time %s, cpu %s, peak %s\n",
                gTwoThreads ? "" : ", one thread", Ratio(all, theirs90, seconds).c_str(),
                Ratio(all, theirs90, cpu).c_str(), Ratio(all, theirs90, peak).c_str());
    if (gTwoThreads)
        std::printf("all levels, one thread / meshoptimizer 90 %%: time %s, cpu %s, peak %s\n",
                    Ratio(allOneThread, theirs90, seconds).c_str(),
                    Ratio(allOneThread, theirs90, cpu).c_str(),
                    Ratio(allOneThread, theirs90, peak).c_str());
    std::fflush(stdout);
    if (!PrintQuality(input, meter)) failed = true;
    return !failed;
}

int Run(const Options& o, Launcher& launcher) {
    gEngineState.reductionMethod = o.fast ? kMethodFast : kMethodAdvanced;
    Mesh input;
    std::string label;
    if (!MakeBenchMesh(o, input, label)) {
        std::fprintf(stderr, "mevix_reduce_bench: unknown shape '%s'\n", o.shape.c_str());
        return 2;
    }
    std::printf("Input: %s: %s triangles, %s vertices\n", label.c_str(),
                Grouped(input.TriangleCount()).c_str(), Grouped(input.VertexCount()).c_str());
    bool ok = true;
    if (o.inProcess) ok = RunInProcess(o, input);
    if (o.wholeProcess && !RunWholeProcess(o, input, launcher)) ok = false;
    return ok ? 0 : 1;
}

}  // namespace
}  // namespace mevix::bench

int main(int argc, char** argv) {
    mevix::bench::Options options;
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        mevix::bench::PrintUsage(stdout);
        return 0;
    }
    if (!mevix::bench::ParseOptions(argc, argv, options)) {
        mevix::bench::PrintUsage(stderr);
        return 2;
    }
    // The launcher of the whole runs is forked now, before anything large
    // exists to be charged to the programs it starts.
    mevix::bench::Launcher launcher;
    if (options.wholeProcess && !launcher.Start()) {
        std::fprintf(stderr, "mevix_reduce_bench: cannot start the launcher: %s\n",
                     std::strerror(errno));
        return 1;
    }
    return mevix::bench::Run(options, launcher);
}
