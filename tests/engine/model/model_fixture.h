// A model on a pool of its own, so that tests never share state.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>

#include "engine/memory/messages.h"
#include "engine/model/model.h"

namespace mevix::test {

using Pos = std::array<int16_t, 3>;

inline Triangle MakeTriangle(uint32_t shape, Pos a, Pos b, Pos c) {
    Triangle t{};
    t.death = kStampNever;
    t.SetShape(shape);
    t.point[0] = t.point[1] = t.point[2] = -1;
    const Pos* corners[3] = {&a, &b, &c};
    for (int k = 0; k < 3; ++k)
        for (int a2 = 0; a2 < 3; ++a2) t.pos[3 * k + a2] = (*corners[k])[a2];
    return t;
}

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override { InitEngineState(gEngineState); }

    // Appends n shapes, each with its own material.
    void AddShapes(uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) {
            Shape s = NewShape();
            s.material = static_cast<int32_t>(model.shapes.Count());
            ASSERT_TRUE(AppendShape(model, s));
            ASSERT_TRUE(AppendMaterial(model, NewMaterial()));
        }
    }
    void Add(uint32_t shape, Pos a, Pos b, Pos c) {
        ASSERT_TRUE(AppendTriangle(model, MakeTriangle(shape, a, b, c)));
    }
    // A grid of w x h quads (2 triangles each) in the z = 0 plane.
    void AddGrid(uint32_t shape, int w, int h, int step = 10) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int16_t x0 = static_cast<int16_t>(x * step), x1 = static_cast<int16_t>((x + 1) * step);
                int16_t y0 = static_cast<int16_t>(y * step), y1 = static_cast<int16_t>((y + 1) * step);
                Add(shape, {x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0});
                Add(shape, {x0, y0, 0}, {x1, y1, 0}, {x0, y1, 0});
            }
    }

    TagPool pool;
    Model model{pool};
    TaggedArray<uint32_t, kTagIndexScratch> scratch{pool};
};

}  // namespace mevix::test
