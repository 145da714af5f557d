// Building a model from a generated 1,000,000-triangle grid: appending the
// triangles (with the degenerate checks), the point build and the per-shape
// list at stamp 0. Reports model bytes per triangle (blocks mapped by the
// model's lists) beside the time.
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/memory/messages.h"
#include "engine/model/model.h"

namespace mevix {
namespace {

constexpr int kQuadsX = 1000;
constexpr int kQuadsY = 500;  // 2 * 1000 * 500 = 1,000,000 triangles

uint64_t ListBytes(const BlockListHeader& l) {
    return l.blockCount ? (static_cast<uint64_t>(l.blockCount) + kBlockTableGranules) * kGranule : 0;
}

void BM_PointBuildGrid(benchmark::State& state) {
    TagPool pool;
    Model m(pool);
    TaggedArray<uint32_t, kTagIndexScratch> scratch(pool);
    double boxMin[3] = {0, 0, -1}, boxMax[3] = {kQuadsX, kQuadsY, 1};
    Quantizer q = MakeQuantizer(boxMin, boxMax);
    uint64_t modelBytes = 0, triangles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        pool.Empty();
        ResetModel(m);
        state.ResumeTiming();

        Shape s = NewShape();
        s.material = 0;
        AppendShape(m, s);
        AppendMaterial(m, NewMaterial());
        auto z = [](int x, int y) { return 0.25 * std::sin(x * 0.05) * std::cos(y * 0.07); };
        auto corner = [&](Triangle& t, int k, int x, int y) {
            t.pos[3 * k + 0] = Quantize(q, 0, x);
            t.pos[3 * k + 1] = Quantize(q, 1, y);
            t.pos[3 * k + 2] = Quantize(q, 2, z(x, y));
        };
        for (int y = 0; y < kQuadsY; ++y)
            for (int x = 0; x < kQuadsX; ++x) {
                Triangle a{}, b{};
                a.death = b.death = kStampNever;
                corner(a, 0, x, y), corner(a, 1, x + 1, y), corner(a, 2, x + 1, y + 1);
                corner(b, 0, x, y), corner(b, 1, x + 1, y + 1), corner(b, 2, x, y + 1);
                AppendTriangle(m, a);
                AppendTriangle(m, b);
            }
        if (!BuildPoints(m, scratch) || !ListShapeTriangles(m, kStampLoaded)) {
            state.SkipWithError(FormatError(gEngineState));
            return;
        }
        triangles = m.triangles.Count();
        modelBytes = ListBytes(m.triangles) + ListBytes(m.points) + ListBytes(m.pointCorners) +
                     ListBytes(m.shapeTriangles) + ListBytes(m.shapes) + ListBytes(m.materials);
        benchmark::DoNotOptimize(m.points.Count());
    }
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["points"] = static_cast<double>(m.points.Count());
    state.counters["model_bytes_per_tri"] = static_cast<double>(modelBytes) / triangles;
    // The sort's two buffers of 12-byte corner items, released after the build.
    state.counters["peak_scratch_bytes_per_tri"] = 3.0 * 12 * 2;
}
BENCHMARK(BM_PointBuildGrid)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace mevix
