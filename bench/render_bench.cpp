// Building the view's vertices for a generated model of about a million
// triangles, beside the memory-bandwidth floor: a plain loop that copies the
// same corner data (positions and normals of the listed triangles) into one
// freshly allocated array of the same 24-byte vertices. And showing the
// level at 50 % after a whole run, as moving the ratio does.
//
//   mevix_render_bench [triangles] [runs]
//
// No GL context: the build is RebuildRenderBuffers without the upload,
// which copies the arrays into the driver once. Times are the median of the
// runs; the peak is the resident growth of one build in a child process
// (bench/peak_memory.h), per input triangle.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/peak_memory.h"
#include "engine/document/mesh.h"
#include "engine/io/parser_context.h"
#include "engine/memory/messages.h"
#include "engine/model/model.h"
#include "render/render_gl.h"
#include "tests/support/mesh_gen.h"

namespace {

using namespace mevix;
using test::Mesh;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The floor: the listed triangles' corners, converted as the view converts
// them, into one new array.
double CopyFloor(const Model& m) {
    const uint32_t n = m.shapeTriangles.Count();
    const auto t0 = Clock::now();
    std::unique_ptr<VertexNV[]> out(new VertexNV[3 * size_t(n)]);
    VertexNV* v = out.get();
    for (uint32_t i = 0; i < n; ++i) {
        const Triangle& t = m.triangles[m.shapeTriangles[i]];
        for (int c = 0; c < 3; ++c, ++v)
            for (int a = 0; a < 3; ++a) {
                v->position[a] = float(t.pos[3 * c + a]);
                v->normal[a] = float(t.normal[3 * c + a]) * (1.0f / 32767.0f);
            }
    }
    const auto t1 = Clock::now();
    // Keep the copy from being optimised away.
    volatile float sink = out[3 * size_t(n) / 2].normal[1];
    (void)sink;
    return Seconds(t0, t1);
}

// For scale: the same number of bytes copied by memcpy from one array into
// a fresh one, page faults of the new array included.
double PlainCopy(const std::vector<VertexNV>& from) {
    const auto t0 = Clock::now();
    std::unique_ptr<VertexNV[]> out(new VertexNV[from.size()]);
    std::memcpy(out.get(), from.data(), from.size() * sizeof(VertexNV));
    const auto t1 = Clock::now();
    volatile float sink = out[from.size() / 2].normal[1];
    (void)sink;
    return Seconds(t0, t1);
}

uint32_t VerticesBuilt(const RenderState& r) {
    uint32_t n = 0;
    for (const RenderShape& s : r.shapes) n += uint32_t(s.endVertex - s.firstVertex);
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    const uint64_t wanted = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    uint32_t rings, sides;
    test::TorusSegmentsFor(wanted, &rings, &sides);
    const Mesh mesh = test::MakeTorus(rings, sides, 1, 0.3f, 0.05f);

    Model& m = TheModel();
    ParserContext ctx(m.pool);
    RenderState r(m.pool);
    MeshInput in;
    in.positions = mesh.positions.data();
    in.vertexCount = uint32_t(mesh.VertexCount());
    in.indices = mesh.indices.data();
    in.triangleCount = uint32_t(mesh.TriangleCount());
    if (!LoadMesh(ctx, m, in, nullptr) || !ReserveRenderArrays(m, r)) {
        std::fprintf(stderr, "setup failed: %s\n", FormatError(gEngineState));
        return 1;
    }
    const uint32_t t0 = m.trianglesAtStart;
    std::printf("torus, %u triangles, %d runs, median times\n\n", t0, runs);

    std::vector<double> build, floor, plain;
    const std::vector<VertexNV> source(3 * size_t(t0), VertexNV{{1, 2, 3}, {0, 0, 1}});
    for (int i = 0; i < runs; ++i) {
        plain.push_back(PlainCopy(source));
        floor.push_back(CopyFloor(m));
        const auto a = Clock::now();
        if (!RebuildRenderBuffers(m, r)) return 1;
        build.push_back(Seconds(a, Clock::now()));
    }
    if (VerticesBuilt(r) != 3 * t0) {
        std::fprintf(stderr, "built %u vertices for %u triangles\n", VerticesBuilt(r), t0);
        return 1;
    }
    ReleaseRenderBuffers(r);
    const bench::MeasuredStep peak =
        bench::RunMeasured([&] { return RebuildRenderBuffers(m, r); }, [](std::string&) {});

    const auto ra = Clock::now();
    if (!ReduceRecordingLevels(m, r, ReductionSettings{}, 1.0f)) return 1;
    const double whole = Seconds(ra, Clock::now());
    std::vector<double> show;
    for (int i = 0; i < runs; ++i) {
        if (!ShowLevelAt(m, r, 0, false)) return 1;
        const auto a = Clock::now();
        if (!ShowLevelAt(m, r, 50, false)) return 1;
        show.push_back(Seconds(a, Clock::now()));
    }
    const uint32_t half = VerticesBuilt(r) / 3;

    const double b = Median(build), f = Median(floor);
    std::printf("| step | ms | bytes per input triangle |\n|---|---|---|\n");
    std::printf("| memcpy of as many bytes into a new array | %.1f | 72 |\n", 1e3 * Median(plain));
    std::printf("| copy floor (one array, 24 B a vertex) | %.1f | 72 |\n", 1e3 * f);
    std::printf("| build of every level-0 vertex | %.1f | %.1f |\n", 1e3 * b,
                double(peak.StepPeakBytes()) / t0);
    std::printf("| show 50 %% (%u triangles) after the whole run (%.2f s) | %.1f | |\n", half,
                whole, 1e3 * Median(show));
    std::printf("\nbuild / floor: %.2f (bar 3)\n", b / f);
    return 0;
}
