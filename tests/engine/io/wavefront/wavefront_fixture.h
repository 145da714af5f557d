// Reading Wavefront text through the whole envelope on a pool of its own,
// and looking at the model that comes out.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/io/wavefront/wavefront.h"
#include "engine/io/wavefront/wavefront_files.h"
#include "engine/optimise/join_shapes.h"
#include "engine/tess/tess_context.h"
#include "tests/engine/io/load_fixture.h"

namespace mevix::test {

class WavefrontTest : public LoadTest {
protected:
    void SetUp() override {
        LoadTest::SetUp();
        ctx.tess = &tess;
    }

    // Writes m.obj (and m.mtl when given) and reads m.obj.
    bool ReadObj(const std::string& obj, const std::string& mtl = "") {
        if (!mtl.empty()) dir.Write("m.mtl", mtl);
        return Read(dir.Write("m.obj", obj));
    }
    // The reader's own result, before the post-load pipeline turns the
    // file's smoothing groups into normals, derives groups of its own and
    // lets shapes with equal materials share one.
    bool ReadObjRaw(const std::string& obj, const std::string& mtl = "") {
        if (!mtl.empty()) dir.Write("m.mtl", mtl);
        std::string path = dir.Write("m.obj", obj);
        bool lines = false;
        return ReadWavefrontFile(ctx, model, host, path.c_str(), &lines) &&
               ListShapeTriangles(model, kStampLoaded);
    }

    // The real coordinates of a triangle corner.
    std::array<double, 3> Corner(const Model& m, uint32_t t, int c) const {
        Quantizer q = MakeQuantizer(gEngineState.boxMin, gEngineState.boxMax);
        std::array<double, 3> r;
        for (int a = 0; a < 3; ++a) r[a] = Dequantize(q, a, m.triangles[t].pos[3 * c + a]);
        return r;
    }

    // The triangles alive at load, each as the x of its corners rounded: the
    // tests give vertex k the x coordinate k, so this names the vertices.
    std::vector<std::array<int, 3>> TrianglesByX() const {
        std::vector<std::array<int, 3>> out;
        for (uint32_t t = 0; t < model.triangles.Count(); ++t) {
            if (!model.triangles[t].AliveAt(kStampLoaded)) continue;
            std::array<int, 3> tri;
            for (int c = 0; c < 3; ++c)
                tri[c] = static_cast<int>(std::lround(Corner(model, t, c)[0]));
            out.push_back(tri);
        }
        return out;
    }

    struct GroupView {
        std::string name;
        uint32_t depth;
        int32_t parent;
        int32_t shape;
        bool operator==(const GroupView&) const = default;
    };
    std::vector<GroupView> Groups() const {
        std::vector<GroupView> out;
        for (uint32_t g = 0; g < model.groups.Count(); ++g) {
            const Group& gr = model.groups[g];
            out.push_back({NameOf(model, gr.name), gr.depth, gr.parent, gr.shape});
        }
        return out;
    }

    // Live triangles per shape, in shape order.
    std::vector<int> ShapeTriangleCounts() const {
        std::vector<int> out(model.shapes.Count(), 0);
        for (uint32_t t = 0; t < model.triangles.Count(); ++t)
            if (model.triangles[t].AliveAt(kStampLoaded)) ++out[model.triangles[t].Shape()];
        return out;
    }

    // What every model read must satisfy: groups in depth-first order, shapes
    // that are leaves of their groups, each shape's triangles one run.
    void ExpectConsistent() const {
        const uint32_t groups = model.groups.Count(), shapes = model.shapes.Count();
        for (uint32_t g = 0; g < groups; ++g) {
            const Group& gr = model.groups[g];
            if (gr.parent >= 0) {
                ASSERT_LT(static_cast<uint32_t>(gr.parent), g);
                const Group& p = model.groups[static_cast<uint32_t>(gr.parent)];
                EXPECT_EQ(gr.depth, p.depth + 1);
                EXPECT_LE(g, static_cast<uint32_t>(gr.parent + p.descendantCount));
            } else {
                EXPECT_EQ(gr.depth, 1u);
            }
            EXPECT_EQ(gr.firstDescendant, static_cast<int32_t>(g) + 1);
            EXPECT_LE(g + gr.descendantCount, groups - 1);
            if (gr.shape >= 0) {
                ASSERT_LT(static_cast<uint32_t>(gr.shape), shapes);
                EXPECT_EQ(model.shapes[static_cast<uint32_t>(gr.shape)].group,
                          static_cast<int32_t>(g));
                EXPECT_EQ(gr.descendantCount, 0);
            }
        }
        // As read, each shape's triangles are one run in shape order; the
        // post-load pipeline has counted the live ones and listed them.
        uint32_t previous = 0, live = 0;
        for (uint32_t t = 0; t < model.triangles.Count(); ++t) {
            uint32_t s = model.triangles[t].Shape();
            ASSERT_LT(s, shapes);
            EXPECT_GE(s, previous) << "triangle " << t;
            previous = s;
            live += model.triangles[t].AliveAt(kStampLoaded);
        }
        uint32_t next = 0;
        for (uint32_t s = 0; s < shapes; ++s) {
            const Shape& sh = model.shapes[s];
            // Each shape's own material is at its index; after matching the
            // shape may share an earlier, equal one.
            ASSERT_GE(sh.material, 0);
            ASSERT_LE(sh.material, static_cast<int32_t>(s));
            ASSERT_LT(s, model.materials.Count());
            EXPECT_TRUE(MaterialsEqual(model, model.materials[static_cast<uint32_t>(sh.material)],
                                       model.materials[s]));
            EXPECT_EQ(sh.firstTriangle, static_cast<int32_t>(next));
            for (int32_t i = 0; i < sh.trianglesAtLoad; ++i)
                EXPECT_EQ(
                    model.triangles[model.shapeTriangles[next + static_cast<uint32_t>(i)]].Shape(),
                    s);
            next += static_cast<uint32_t>(sh.trianglesAtLoad);
        }
        EXPECT_EQ(next, live) << "every live triangle in exactly one shape";
    }

    TessContext tess{pool};
};

// The rewrite pass on its own, as text.
inline std::string Rewrite(const std::string& in) {
    std::string out(in.size() * 4 + 64, '\0');
    uint64_t n = RewriteGroups(in.data(), in.data() + in.size(), out.data(), out.size());
    out.resize(n);
    return out;
}

// Ten vertices, vertex k at x = k.
inline std::string TenVertices() {
    std::string s;
    for (int k = 1; k <= 10; ++k)
        s += "v " + std::to_string(k) + " " + std::to_string((k * k) % 7) + " " +
             std::to_string(k % 2) + "\n";
    return s;
}

}  // namespace mevix::test
