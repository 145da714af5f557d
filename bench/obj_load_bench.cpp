// Loading generated Wavefront files through the document's whole envelope
// (rewrite, passes, faces, group tree, model, points, post-load pipeline),
// beside tinyobjloader's parse of the same file in the same run.
//
//   mevix_obj_bench [runs] [folder]
//
// Three files:
//   sphere      a smooth icosphere of 1,310,720 triangles with positions
//               only, no normals and no smoothing groups: the post-load
//               pipeline works out every normal and every group;
//   sphere+vn   the same sphere with a unit normal per vertex and one
//               smoothing group (`s 1`): the normals come from the file and
//               the pipeline derives the groups from them;
//   grid        a wavy grid of about 1,000,000 triangles with texture
//               coordinates and normals in four groups of two materials.
//
// Every load and every parse runs in a forked child (bench/peak_memory.h),
// so each starts from the same memory and its peak is its own. Per file the
// best wall time of the runs is kept for both, with that run's processor
// time (all threads); the ratio is ours over theirs, wall and processor.
// The peak is the largest resident growth of our load over the runs, per
// triangle. A further child reads the file alone and then runs the post-load
// pipeline, to show the pipeline's share of the load.
#include <tiny_obj_loader.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/peak_memory.h"
#include "engine/document/document_host.h"
#include "engine/io/common/file_access.h"
#include "engine/io/file_type.h"
#include "engine/io/parser_context.h"
#include "engine/io/wavefront/wavefront_files.h"
#include "engine/memory/messages.h"
#include "engine/model/model.h"
#include "tests/support/mesh_gen.h"

namespace {

using namespace mevix;
using bench::MeasuredStep;
using bench::RunMeasured;

// A wavy grid of n x n quads, each split into two triangles with positions,
// texture coordinates and normals, in four groups of two materials with
// smoothing groups: 2 n^2 triangles.
void WriteGrid(const std::string& obj, const std::string& mtl, int n) {
    FILE* f = std::fopen(obj.c_str(), "w");
    if (!f) std::exit(1);
    std::fprintf(f, "mtllib bench.mtl\n");
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) {
            double z = 0.25 * std::sin(x * 0.05) * std::cos(y * 0.07);
            std::fprintf(f, "v %.6f %.6f %.6f\n", x * 0.01, y * 0.01, z);
            std::fprintf(f, "vt %.6f %.6f\n", x / double(n), y / double(n));
            double nx = -0.25 * 0.05 * std::cos(x * 0.05) * std::cos(y * 0.07);
            double ny = 0.25 * 0.07 * std::sin(x * 0.05) * std::sin(y * 0.07);
            double len = std::sqrt(nx * nx + ny * ny + 1);
            std::fprintf(f, "vn %.6f %.6f %.6f\n", nx / len, ny / len, 1 / len);
        }
    const char* groups[] = {"g hull boat\nusemtl wood\ns 1\n", "g deck boat\nusemtl paint\ns 2\n",
                            "g mast\nusemtl wood\ns 3\n", "g sail\nusemtl paint\ns off\n"};
    for (int y = 0; y < n; ++y) {
        if (y % (n / 4) == 0 && y / (n / 4) < 4) std::fputs(groups[y / (n / 4)], f);
        for (int x = 0; x < n; ++x) {
            int a = y * (n + 1) + x + 1, b = a + 1, c = a + n + 2, d = a + n + 1;
            std::fprintf(f, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, c, c, c);
            std::fprintf(f, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, c, c, c, d, d, d);
        }
    }
    std::fclose(f);
    f = std::fopen(mtl.c_str(), "w");
    if (!f) std::exit(1);
    std::fputs("newmtl wood\nKd 0.6 0.4 0.2\nnewmtl paint\nKd 0.9 0.9 0.9\nd 0.9\n", f);
    std::fclose(f);
}

// The sphere as positions and faces; with `normals`, a unit normal per
// vertex (the sphere's own, its position over the radius) named by every
// face corner, and all faces in smoothing group 1.
void WriteSphere(const std::string& obj, const test::Mesh& sphere, bool normals) {
    FILE* f = std::fopen(obj.c_str(), "w");
    if (!f) std::exit(1);
    const std::vector<float>& p = sphere.positions;
    for (size_t v = 0; v < sphere.VertexCount(); ++v)
        std::fprintf(f, "v %.6f %.6f %.6f\n", p[3 * v], p[3 * v + 1], p[3 * v + 2]);
    if (normals) {
        for (size_t v = 0; v < sphere.VertexCount(); ++v) {
            double x = p[3 * v], y = p[3 * v + 1], z = p[3 * v + 2];
            double len = std::sqrt(x * x + y * y + z * z);
            std::fprintf(f, "vn %.6f %.6f %.6f\n", x / len, y / len, z / len);
        }
        std::fputs("s 1\n", f);
    }
    const std::vector<uint32_t>& ix = sphere.indices;
    for (size_t t = 0; t < sphere.TriangleCount(); ++t) {
        uint32_t a = ix[3 * t] + 1, b = ix[3 * t + 1] + 1, c = ix[3 * t + 2] + 1;
        if (normals)
            std::fprintf(f, "f %u//%u %u//%u %u//%u\n", a, a, b, b, c, c);
        else
            std::fprintf(f, "f %u %u %u\n", a, b, c);
    }
    std::fclose(f);
}

long FileBytes(const std::string& path) {
    return static_cast<long>(std::ifstream(path, std::ios::binary | std::ios::ate).tellg());
}

// Counts the step reports back: triangles and points of the loaded model.
struct Counts {
    uint32_t triangles = 0;
    uint32_t points = 0;
};

void ReportCounts(std::string& out, const Counts& c) {
    out.assign(reinterpret_cast<const char*>(&c), sizeof c);
}

Counts CountsOf(const MeasuredStep& s) {
    Counts c;
    if (s.payload.size() == sizeof c) std::memcpy(&c, s.payload.data(), sizeof c);
    return c;
}

// The whole load, as opening the file in the program does.
MeasuredStep MeasureLoad(const std::string& obj) {
    Counts counts;
    return RunMeasured(
        [&] {
            InitEngineState(gEngineState);
            ParserContext ctx(TheTagPool());
            HeadlessHost host;
            bool lineCounted;
            Model& m = TheModel();
            if (!ReadModelFile(ctx, m, host, obj.c_str(), &lineCounted)) {
                std::fprintf(stderr, "load failed: %s\n", FormatError(gEngineState));
                return false;
            }
            counts = Counts{m.trianglesAtStart, m.pointsAtStart};
            return true;
        },
        [&](std::string& out) { ReportCounts(out, counts); });
}

// The reader alone, then the post-load pipeline alone, in one child: the
// pipeline's seconds and the resident high-water mark the reader left come
// back as the payload.
struct Share {
    double pipelineSeconds = 0;
    uint64_t readerPeakBytes = 0;
};

MeasuredStep MeasurePipelineShare(const std::string& obj, Share& share) {
    Share got;
    MeasuredStep s = RunMeasured(
        [&] {
            InitEngineState(gEngineState);
            ParserContext ctx(TheTagPool());
            HeadlessHost host;
            bool lineCounted;
            Model& m = TheModel();
            SetFileType(gEngineState, FileTypeFromPath(obj.c_str()));
            if (!ReadWavefrontFile(ctx, m, host, obj.c_str(), &lineCounted)) return false;
            CloseModelFile(ctx);
            got.readerPeakBytes = bench::peak_detail::StatusBytes("VmHWM");
            auto t0 = std::chrono::steady_clock::now();
            bool ok = RunPostLoadPipeline(m, kNormalsRefine);
            got.pipelineSeconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            return ok;
        },
        [&](std::string& out) { out.assign(reinterpret_cast<const char*>(&got), sizeof got); });
    share = Share{};
    if (s.payload.size() == sizeof got) std::memcpy(&share, s.payload.data(), sizeof got);
    if (share.readerPeakBytes > s.baselineBytes)
        share.readerPeakBytes -= s.baselineBytes;
    else
        share.readerPeakBytes = 0;
    return s;
}

// tinyobjloader's parse with the settings a viewer would use (triangulated).
bool TheirParse(const std::string& obj, const std::string& dir, Counts& counts) {
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn, err;
    bool ok = tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, obj.c_str(),
                               (dir + "/").c_str(), true);
    if (!ok) std::fprintf(stderr, "tinyobjloader failed: %s\n", err.c_str());
    size_t faces = 0;
    for (const auto& sh : shapes) faces += sh.mesh.num_face_vertices.size();
    counts.triangles = static_cast<uint32_t>(faces);
    counts.points = static_cast<uint32_t>(attrib.vertices.size() / 3);
    return ok;
}

MeasuredStep MeasureParse(const std::string& obj, const std::string& dir) {
    Counts counts;
    return RunMeasured([&] { return TheirParse(obj, dir, counts); },
                       [&](std::string& out) { ReportCounts(out, counts); });
}

// The parse in this process, where the heap of earlier runs is at hand: it
// may come out faster than in a fresh child, and then this time counts.
MeasuredStep MeasureParseHere(const std::string& obj, const std::string& dir) {
    MeasuredStep s;
    Counts counts;
    const double c0 = bench::peak_detail::ProcessCpuSeconds();
    auto t0 = std::chrono::steady_clock::now();
    s.ok = TheirParse(obj, dir, counts);
    s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    s.cpuSeconds = bench::peak_detail::ProcessCpuSeconds() - c0;
    s.ran = true;
    ReportCounts(s.payload, counts);
    return s;
}

struct Figures {
    MeasuredStep load, parse;  // the best run of each, by wall time
    uint64_t loadPeak = 0;     // the largest growth of a load over the runs
    uint64_t readerPeak = 0;   // the largest growth of the reader alone
    double pipeline = 1e30;    // the best pipeline alone
    bool ok = true;
};

void Keep(MeasuredStep& best, const MeasuredStep& s) {
    if (!best.ran || s.seconds < best.seconds) best = s;
}

Figures Measure(const std::string& obj, const std::string& dir, int runs) {
    Figures f;
    for (int r = 0; r < runs && f.ok; ++r) {
        MeasuredStep load = MeasureLoad(obj);
        MeasuredStep parse = MeasureParse(obj, dir);
        MeasuredStep parseHere = MeasureParseHere(obj, dir);
        Share pipeline;
        MeasuredStep share = MeasurePipelineShare(obj, pipeline);
        f.ok =
            load.ran && load.ok && parse.ran && parse.ok && parseHere.ok && share.ran && share.ok;
        if (!f.ok) {
            std::fprintf(stderr, "%s: %s%s%s\n", obj.c_str(), load.failure.c_str(),
                         parse.failure.c_str(), share.failure.c_str());
            break;
        }
        Keep(f.load, load);
        Keep(f.parse, parse);
        Keep(f.parse, parseHere);
        f.loadPeak = std::max(f.loadPeak, load.StepPeakBytes());
        f.readerPeak = std::max(f.readerPeak, pipeline.readerPeakBytes);
        f.pipeline = std::min(f.pipeline, pipeline.pipelineSeconds);
    }
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::string dir =
        argc > 2 ? argv[2] : (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    const std::string sphereObj = dir + "/mevix-bench-sphere.obj";
    const std::string normalsObj = dir + "/mevix-bench-sphere-vn.obj";
    const std::string gridObj = dir + "/mevix-bench.obj", gridMtl = dir + "/bench.mtl";
    {
        const test::Mesh sphere = test::MakeIcosphere(8);
        WriteSphere(sphereObj, sphere, false);
        WriteSphere(normalsObj, sphere, true);
    }
    WriteGrid(gridObj, gridMtl, 707);  // 2 * 707^2 = 999,698 triangles

    struct Case {
        const char* name;
        const std::string& obj;
        bool barred;  // held to the bars below
    };
    const Case cases[] = {
        {"sphere", sphereObj, true}, {"sphere+vn", normalsObj, true}, {"grid", gridObj, false}};
    // The bars: our whole load within this many times the parse, and its
    // resident growth within this many bytes per triangle.
    const double kRatioBar = 2.5, kPeakBar = 200;

    std::printf("best of %d runs by wall time; cpu is processor time over all threads\n", runs);
    bool allOk = true, withinBars = true;
    for (const Case& c : cases) {
        Figures f = Measure(c.obj, dir, runs);
        if (!f.ok) {
            allOk = false;
            continue;
        }
        const Counts ours = CountsOf(f.load), theirs = CountsOf(f.parse);
        const double ratio = f.load.seconds / f.parse.seconds;
        const double cpuRatio = f.load.cpuSeconds / f.parse.cpuSeconds;
        auto perTriangle = [&](uint64_t bytes) {
            return ours.triangles ? static_cast<double>(bytes) / ours.triangles : 0.0;
        };
        std::printf("\n%s: %ld bytes, %u triangles, %u points\n", c.name, FileBytes(c.obj),
                    ours.triangles, ours.points);
        std::printf(
            "  mevix load     %7.3f s wall %7.3f s cpu   peak %.1f B/tri (reader alone %.1f)\n",
            f.load.seconds, f.load.cpuSeconds, perTriangle(f.loadPeak), perTriangle(f.readerPeak));
        std::printf("  tinyobjloader  %7.3f s wall %7.3f s cpu   %u triangles%s\n", f.parse.seconds,
                    f.parse.cpuSeconds, theirs.triangles,
                    ours.triangles == theirs.triangles ? "" : " (counts differ)");
        std::printf("  ratio          %7.2f wall   %7.2f cpu%s\n", ratio, cpuRatio,
                    c.barred ? "     (bars: at most 2.5, under 200 B/tri)" : "");
        std::printf("  of the load, the post-load pipeline alone: %.3f s\n", f.pipeline);
        if (c.barred && (ratio > kRatioBar || perTriangle(f.loadPeak) >= kPeakBar))
            withinBars = false;
    }
    std::printf("\nbars for sphere and sphere+vn: ratio at most %.1f, peak under %.0f B/tri: %s\n",
                kRatioBar, kPeakBar, withinBars ? "met" : "NOT met");
    for (const std::string* p : {&sphereObj, &normalsObj, &gridObj, &gridMtl}) unlink(p->c_str());
    return allOk ? 0 : 1;
}
