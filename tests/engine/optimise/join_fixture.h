// Small models for the material matching and shape join tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/memory/messages.h"
#include "engine/model/model.h"
#include "engine/optimise/join_shapes.h"
#include "tests/engine/model/model_fixture.h"

namespace mevix::test {

// One model on a pool of its own, built the way a load leaves it: every shape
// with its own material record and a group node standing for it.
struct Scene {
    TagPool pool;
    Model model{pool};
    TaggedArray<uint32_t, kTagIndexScratch> scratch{pool};

    // Appends a shape with a material of the given kind (its diffuse red), so
    // that shapes of one kind have byte-identical materials.
    void AddShape(int kind) {
        uint32_t k = model.shapes.Count();
        Shape s = NewShape();
        s.material = static_cast<int32_t>(model.materials.Count());
        s.group = static_cast<int32_t>(model.groups.Count());
        Material mat = NewMaterial();
        mat.diffuse[0] = static_cast<float>(kind);
        Group g = NewGroup();
        g.shape = static_cast<int32_t>(k);
        ASSERT_TRUE(AppendShape(model, s));
        ASSERT_TRUE(AppendMaterial(model, mat));
        ASSERT_TRUE(AppendGroup(model, g));
    }
    void Add(uint32_t shape, Pos a, Pos b, Pos c) {
        ASSERT_TRUE(AppendTriangle(model, MakeTriangle(shape, a, b, c)));
    }
    // Points and the level-0 list, as the load pipeline leaves them.
    void Build() {
        ASSERT_TRUE(BuildPoints(model, scratch));
        ASSERT_TRUE(ListShapeTriangles(model, kStampLoaded));
    }
    bool Joined(uint32_t s) { return (model.shapes[s].flags & kShapeJoinedAway) != 0; }
    std::vector<uint32_t> ShapesOfTriangles() {
        std::vector<uint32_t> out;
        for (uint32_t t = 0; t < model.triangles.Count(); ++t)
            out.push_back(model.triangles[t].Shape());
        return out;
    }

    // After a join, the level-0 list must be consistent: no triangle names a
    // missing or joined-away shape, joined-away shapes list nothing, every run
    // holds only its own shape's live triangles in ascending order, and a
    // group is hidden exactly when its shape was joined away.
    void ExpectConsistent() {
        ASSERT_TRUE(ListShapeTriangles(model, kStampLoaded));
        uint32_t shapeCount = model.shapes.Count();
        uint32_t alive = 0;
        for (uint32_t t = 0; t < model.triangles.Count(); ++t) {
            const Triangle& tri = model.triangles[t];
            ASSERT_LT(tri.Shape(), shapeCount) << "triangle " << t;
            EXPECT_FALSE(Joined(tri.Shape())) << "triangle " << t << " names an emptied shape";
            if (tri.AliveAt(kStampLoaded)) ++alive;
        }
        ASSERT_EQ(model.shapeTriangles.Count(), alive);
        int32_t start = 0;
        for (uint32_t s = 0; s < shapeCount; ++s) {
            const Shape& shape = model.shapes[s];
            EXPECT_EQ(shape.start, start);
            if (Joined(s)) {
                EXPECT_EQ(shape.trianglesAlive, 0) << "shape " << s;
            }
            uint32_t prev = 0;
            for (int32_t k = 0; k < shape.trianglesAlive; ++k) {
                uint32_t t = model.shapeTriangles[static_cast<uint32_t>(start + k)];
                EXPECT_EQ(model.triangles[t].Shape(), s);
                if (k > 0) {
                    EXPECT_LT(prev, t);
                }
                prev = t;
            }
            start += shape.trianglesAlive;
            if (shape.group >= 0) {
                bool removed =
                    model.groups[static_cast<uint32_t>(shape.group)].flags & kGroupRemoved;
                EXPECT_EQ(removed, Joined(s)) << "group of shape " << s;
            }
        }
    }
    void ExpectWorkReleased() {
        EXPECT_EQ(pool.Entry(kTagJoinMaterialShapes).base, nullptr);
        EXPECT_EQ(pool.Entry(kTagJoinShapePairs).base, nullptr);
        EXPECT_EQ(pool.Entry(kTagJoinPointShapes).base, nullptr);
    }
};

class JoinTest : public ::testing::Test {
protected:
    void SetUp() override { InitEngineState(gEngineState); }
    // A fresh scene per table row.
    static std::unique_ptr<Scene> NewScene() { return std::make_unique<Scene>(); }
};

}  // namespace mevix::test
