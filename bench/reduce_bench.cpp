// mevix_reduce_bench: how our reduction compares with meshoptimizer's
// simplifier on one generated mesh.
//
// For each share of triangles to remove, every method runs in a forked child
// (peak_memory.h): its time and peak resident memory cover the method's own
// work from the shared input to its native result (an index buffer, or a
// reduced model level). The result is turned into a mesh only after the peak
// was read, then measured against the input by surface sampling
// (mesh_error.h). Errors are relative to the input's box diagonal; memory is
// the step's peak above what was resident before it, per input triangle.
#include <meshoptimizer.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/mesh_error.h"
#include "bench/peak_memory.h"
#include "engine/memory/messages.h"
#include "engine/model/model.h"
#include "engine/reduce/reduce.h"
#include "tests/support/mesh_gen.h"
#include "tests/support/mesh_quality.h"
#include "tests/support/model_mesh.h"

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

    explicit OurRun(const Mesh& input) : in(test::InputOf(input)) {
        settings.recreatedRibsFlip = gFlipRecreated;
        settings.scoreOnTwoThreads = gTwoThreads;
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

MethodRun RunOursWithRatio(const Mesh& input, double ratio, double levelShare) {
    OurRun ours(input);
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

// ---- the program --------------------------------------------------------

struct Options {
    uint64_t triangles = 1000000;
    uint64_t samples = 200000;
    std::string shape = "torus";
    bool fast = false;
    uint64_t repeat = 3;
};

void PrintUsage(std::FILE* out) {
    std::fprintf(out,
                 "Usage: mevix_reduce_bench [--triangles N] [--samples N] [--shape NAME]\n"
                 "\n"
                 "Reduces a generated mesh by 50 %% and 90 %% with meshoptimizer and with\n"
                 "our reduction, and prints time, surface error and peak memory.\n"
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
                 "  --fast         our Fast method instead of the Advanced one\n"
                 "  --repeat N     time every step N times and keep the median run (default 3)\n"
                 "  --freeze-recreated  ribs re-created after a flip never flip again\n"
                 "  --one-thread   our run scores on its own thread only\n");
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
        } else {
            return false;
        }
    }
    return true;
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

int Run(const Options& o) {
    gEngineState.reductionMethod = o.fast ? kMethodFast : kMethodAdvanced;
    Mesh input;
    std::string label;
    if (!MakeBenchMesh(o, input, label)) {
        std::fprintf(stderr, "mevix_reduce_bench: unknown shape '%s'\n", o.shape.c_str());
        return 2;
    }
    const size_t inputTriangles = input.TriangleCount();
    std::printf("Input: %s: %s triangles, %s vertices\n", label.c_str(),
                Grouped(inputTriangles).c_str(), Grouped(input.VertexCount()).c_str());

    auto t0 = std::chrono::steady_clock::now();
    MeshErrorMeter meter(input, o.samples);
    auto t1 = std::chrono::steady_clock::now();
    if (!meter.Valid()) {
        std::fprintf(stderr, "mevix_reduce_bench: the input has no surface\n");
        return 1;
    }
    std::printf(
        "Error: %s area samples per direction plus every vertex, relative to the box "
        "diagonal %.4g (input tree and samples: %.2f s)\n",
        Grouped(o.samples).c_str(), MeshDiagonal(input),
        std::chrono::duration<double>(t1 - t0).count());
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

    // The whole run of all levels, judged against meshoptimizer's 90 % run.
    Row whole{0.9, "ours, all levels", MedianRun(RunOursWhole, input, 1.0, o.repeat)};
    if (whole.run.available && whole.run.note.empty())
        whole.measured = meter.Measure(whole.run.reduced, whole.error);
    rows.push_back(std::move(whole));

    std::printf("%-8s %-14s %12s %9s %9s %11s %11s %11s %9s\n", "removed", "method", "triangles",
                "time s", "cpu s", "Hausdorff", "RMS", "peak B/tri", "peak MB");
    for (const Row& r : rows) {
        if (!r.run.available) continue;
        if (!r.measured) {
            std::printf("%7.0f%% %-14s %s\n", r.share * 100, r.method, r.run.note.c_str());
            continue;
        }
        std::printf("%7.0f%% %-14s %12s %9.3f %9.3f %11.3e %11.3e %11.1f %9.1f\n", r.share * 100,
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
    const Row* all = Find(rows, 0.9, "ours, all levels");
    const Row* theirs90 = Find(rows, 0.9, "meshoptimizer");
    std::printf("\nall levels / meshoptimizer 90 %%: time %s, cpu %s, peak %s\n",
                Ratio(all, theirs90, seconds).c_str(), Ratio(all, theirs90, cpu).c_str(),
                Ratio(all, theirs90, peak).c_str());
    std::fflush(stdout);
    if (!PrintQuality(input, meter)) failed = true;
    return failed ? 1 : 0;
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
    return mevix::bench::Run(options);
}
