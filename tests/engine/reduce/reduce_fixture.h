// A model made ready for a reduction the way the loader leaves it: points
// built, per-shape lists at stamp 0 and the counters set.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "engine/memory/messages.h"
#include "engine/reduce/reduce.h"
#include "tests/engine/mesh_builders.h"

namespace mevix::test {

class ReduceTest : public ModelTest {
public:
    // The run the steps of a test belong to, made on first use with the Fast
    // method; a test changes Run().work.settings for another.
    ReductionRun& Run() {
        if (!run_) {
            ReductionSettings fast;
            fast.method = kMethodFast;
            run_.emplace(pool, fast);
        }
        return *run_;
    }
    FanWork& Work() { return Run().work; }

    void Finish() {
        ASSERT_TRUE(BuildPoints(model, scratch));
        ASSERT_TRUE(ListShapeTriangles(model, kStampLoaded));
        SetLoadedCounters(model);
        ASSERT_TRUE(ReserveReductionArrays(model, Run()));
    }

    // Prepares a single step at the first removal stamp.
    void StartSteps() { model.currentStamp = kStampFirstRemoval; }

    uint32_t LiveCount(uint32_t stamp) {
        uint32_t n = 0;
        model.triangles.ForEach([&](uint32_t, const Triangle& t) { n += t.AliveAt(stamp); });
        return n;
    }
    std::vector<uint32_t> LiveSet(uint32_t stamp) {
        std::vector<uint32_t> out;
        model.triangles.ForEach([&](uint32_t i, const Triangle& t) {
            if (t.AliveAt(stamp)) out.push_back(i);
        });
        return out;
    }

    // Every edge of the live triangles, by corner positions, used by exactly
    // two triangles, once in each direction.
    bool ClosedAt(uint32_t stamp) {
        std::map<std::pair<std::array<int16_t, 3>, std::array<int16_t, 3>>, int> directed;
        model.triangles.ForEach([&](uint32_t, const Triangle& t) {
            if (!t.AliveAt(stamp)) return;
            for (int i = 0; i < 3; ++i) {
                int j = (i + 1) % 3;
                std::array<int16_t, 3> a{t.pos[3 * i], t.pos[3 * i + 1], t.pos[3 * i + 2]};
                std::array<int16_t, 3> b{t.pos[3 * j], t.pos[3 * j + 1], t.pos[3 * j + 2]};
                ++directed[{a, b}];
            }
        });
        for (const auto& [edge, count] : directed) {
            if (count != 1) return false;
            auto back = directed.find({edge.second, edge.first});
            if (back == directed.end() || back->second != 1) return false;
        }
        return true;
    }

    // A sphere with radial bumps; equal positions get equal bumps, so shared
    // corners stay shared.
    void AppendNoisySphere(uint32_t shape, double radius, int subdivisions) {
        uint32_t first = model.triangles.Count();
        AppendIcosphere(model, shape, radius, subdivisions);
        for (uint32_t i = first; i < model.triangles.Count(); ++i) {
            Triangle& t = model.triangles[i];
            for (int c = 0; c < 3; ++c) {
                int16_t* p = &t.pos[3 * c];
                auto u = [](int16_t v) { return static_cast<uint32_t>(static_cast<int32_t>(v)); };
                uint32_t h = u(p[0]) * 73856093u ^ u(p[1]) * 19349663u ^ u(p[2]) * 83492791u;
                double f = 1.0 + 0.08 * ((h % 1000) / 1000.0 - 0.5);
                for (int a = 0; a < 3; ++a) p[a] = static_cast<int16_t>(std::lround(p[a] * f));
            }
        }
    }

    // A w x h grid of quads with the quads in [hx0, hx1) x [hy0, hy1) left out.
    void AppendGridWithHole(uint32_t shape, int w, int h, int hx0, int hx1, int hy0, int hy1,
                            int step = 100) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (x >= hx0 && x < hx1 && y >= hy0 && y < hy1) continue;
                // A bumpy height per grid vertex, so neighbouring quads agree.
                auto v = [&](int vx, int vy) {
                    return Pos{static_cast<int16_t>(vx * step - w * step / 2),
                               static_cast<int16_t>(vy * step - h * step / 2),
                               static_cast<int16_t>(((vx * 7 + vy * 13) % 5) * 10)};
                };
                AddTriangle(model, shape, v(x, y), v(x + 1, y), v(x + 1, y + 1));
                AddTriangle(model, shape, v(x, y), v(x + 1, y + 1), v(x, y + 1));
            }
    }

private:
    std::optional<ReductionRun> run_;
};

}  // namespace mevix::test
