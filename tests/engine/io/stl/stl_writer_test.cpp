// The STL writer: what it writes reads back into the same triangles within
// one quantization step, at any stamp and for any selection of shapes, with
// the axes turned back and facet normals that agree with the winding.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/io/common/kept_triangles.h"
#include "engine/io/save_model.h"
#include "engine/io/stl/stl_files.h"
#include "tests/engine/io/load_fixture.h"
#include "tests/engine/io/stl/stl_file.h"
#include "tests/engine/model/model_fixture.h"

namespace mevix::test {
namespace {

using RealTriangle = std::array<double, 9>;  // x y z of corners 0, 1, 2

// The corners of the live triangles of the kept shapes at the stamp, in
// triangle order, as real coordinates in model axes.
std::vector<RealTriangle> RealTriangles(const Model& m, const EngineState& s, uint32_t stamp,
                                        const std::set<uint32_t>* only = nullptr) {
    const Quantizer q = MakeQuantizer(s.boxMin, s.boxMax);
    std::vector<RealTriangle> out;
    for (uint32_t i = 0; i < m.triangles.Count(); ++i) {
        const Triangle& t = m.triangles[i];
        if (!t.AliveAt(stamp) || (only && !only->count(t.Shape()))) continue;
        RealTriangle r;
        for (int k = 0; k < 9; ++k) r[k] = Dequantize(q, k % 3, t.pos[k]);
        out.push_back(r);
    }
    return out;
}

// Every corner within one quantization step of the original's.
void ExpectWithinOneStep(const std::vector<RealTriangle>& read,
                         const std::vector<RealTriangle>& written, const EngineState& s,
                         const std::string& what) {
    const double step = MakeQuantizer(s.boxMin, s.boxMax).scale / 32767;
    ASSERT_EQ(read.size(), written.size()) << what;
    for (size_t i = 0; i < read.size(); ++i)
        for (int k = 0; k < 9; ++k)
            EXPECT_NEAR(read[i][k], written[i][k], step) << what << ", triangle " << i << "." << k;
}

using Copy = ModelCopy;

class StlWriterTest : public LoadTest {
protected:
    bool Write(const std::string& path, uint32_t stamp, ShapeFilter filter = {nullptr, nullptr}) {
        return WriteStlFile(ctx, model, state, path.c_str(), stamp, filter);
    }

    // Three shapes as a reduction leaves them: some triangles of shape 0 die
    // at r1 or r2 and replacements born there are appended after every
    // other triangle; shape 2 has no group. The box is not centred on 0.
    void BuildReduced() {
        InitEngineState(state);
        const double lo[3] = {-1, -2, -3}, hi[3] = {4, 5, 6.5};
        for (int a = 0; a < 3; ++a) {
            state.boxMin[a] = lo[a];
            state.boxMax[a] = hi[a];
        }
        const char* groupNames[] = {"hull", "deck"};
        for (int32_t g = 0; g < 2; ++g) {
            Group gr = NewGroup();
            gr.shape = g;
            gr.name =
                StoreString(model, groupNames[g], static_cast<uint32_t>(strlen(groupNames[g])));
            ASSERT_TRUE(AppendGroup(model, gr));
        }
        for (int32_t i = 0; i < 3; ++i) {
            Shape sh = NewShape();
            sh.material = i;
            sh.group = i < 2 ? i : -1;
            ASSERT_TRUE(AppendShape(model, sh));
            ASSERT_TRUE(AppendMaterial(model, NewMaterial()));
        }
        // Corners reach the box's faces (+-32767 on the longest axis) and
        // face every way.
        auto add = [&](uint32_t shape, int k, uint32_t birth, uint32_t death) {
            auto v = [k](int base) { return static_cast<int16_t>(base + 997 * k); };
            Triangle t = k % 2
                             ? MakeTriangle(shape, {v(-20000), -32767, v(100)},
                                            {v(3000), v(-5000), 32767}, {v(-9000), v(7000), v(-1)})
                             : MakeTriangle(shape, {32767, v(-100), v(2500)},
                                            {v(-7000), v(4000), v(-9000)}, {v(5), -32767, v(40)});
            t.birth = birth;
            t.death = death;
            ASSERT_TRUE(AppendTriangle(model, t));
        };
        add(0, 0, 0, kStampNever);
        add(0, 1, 0, r1);  // removed at r1
        add(1, 2, 0, kStampNever);
        add(0, 3, 0, r2);  // removed at r2
        add(2, 4, 0, kStampNever);
        add(0, 5, 0, r1);
        add(0, 6, r1, kStampNever);  // replacements
        add(0, 7, r1, r2);
        add(1, 8, r2, kStampNever);
        // Never alive, never written.
        ASSERT_TRUE(AppendTriangle(model, MakeTriangle(1, {5, 5, 5}, {5, 5, 5}, {6, 6, 6})));
        ASSERT_EQ(model.triangles[9].death, 0u);
    }

    EngineState state;
    const uint32_t r1 = kStampFirstRemoval + 1, r2 = kStampFirstRemoval + 2;
};

TEST_F(StlWriterTest, ARecordIsTheTriangleInFileAxesWithItsUnitNormal) {
    BuildReduced();
    const std::string path = dir.Path("m.stl");
    ASSERT_TRUE(Write(path, kStampLoaded));
    const std::string bytes = ScratchDir::Read(path);
    const std::vector<RealTriangle> live = RealTriangles(model, state, kStampLoaded);
    ASSERT_EQ(live.size(), 6u);
    ASSERT_EQ(bytes.size(), 84u + 50u * live.size());
    EXPECT_EQ(GetU32(bytes, 80), live.size());
    EXPECT_EQ(bytes.substr(0, 5), "hull ");

    const std::vector<StlFacet> facets = StlFacets(bytes);
    for (size_t i = 0; i < live.size(); ++i) {
        const StlFacet& f = facets[i];
        // A model point (x, y, z) is the file point (x, -z, y).
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(f.corner[c][0], static_cast<float>(live[i][3 * c]));
            EXPECT_EQ(f.corner[c][1], static_cast<float>(-live[i][3 * c + 2]));
            EXPECT_EQ(f.corner[c][2], static_cast<float>(live[i][3 * c + 1]));
        }
        double e[2][3], n[3];
        for (int a = 0; a < 3; ++a) {
            e[0][a] = double{f.corner[1][a]} - f.corner[0][a];
            e[1][a] = double{f.corner[2][a]} - f.corner[0][a];
        }
        n[0] = e[0][1] * e[1][2] - e[0][2] * e[1][1];
        n[1] = e[0][2] * e[1][0] - e[0][0] * e[1][2];
        n[2] = e[0][0] * e[1][1] - e[0][1] * e[1][0];
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(f.normal[a], n[a] / length, 1e-6) << i;
        EXPECT_EQ(bytes.substr(84 + 50 * i + 48, 2), std::string(2, '\0'));
    }
}

TEST_F(StlWriterTest, EachStampWritesTheTrianglesAliveAtIt) {
    BuildReduced();
    struct Case {
        uint32_t stamp;
        size_t count;
    };
    const Case cases[] = {
        {kStampLoaded, 6}, {kStampOriginal, 6}, {r1 - 1, 6}, {r1, 6}, {r2, 5},
    };
    for (const Case& c : cases) {
        const std::string what = "stamp " + std::to_string(c.stamp);
        const std::string path = dir.Path("level.stl");
        ASSERT_TRUE(Write(path, c.stamp)) << what;
        Copy copy;
        ASSERT_TRUE(copy.Read(path)) << what;
        const std::vector<RealTriangle> written = RealTriangles(model, state, c.stamp);
        ASSERT_EQ(written.size(), c.count) << what;
        // The read-back box is that of the corners written, so a level that
        // lost the extreme corners is quantized anew; compare real positions.
        ExpectWithinOneStep(RealTriangles(copy.model, gEngineState, kStampLoaded), written, state,
                            what);
        // No triangle was turned around: the facet normals agree.
        EXPECT_EQ(copy.model.trianglesAtStart, c.count) << what;
        EXPECT_STREQ(NameOf(copy.model, copy.model.groups[0].name), "hull") << what;
        EXPECT_EQ(copy.model.shapes[0].trianglesAtLoad, static_cast<int32_t>(c.count)) << what;
    }
}

TEST_F(StlWriterTest, SaveSelectedWritesTheSelectedShapesOnly) {
    BuildReduced();
    struct Case {
        std::set<uint32_t> selected;
        uint32_t stamp;
        const char* name;  // the first selected shape's group
    };
    const Case cases[] = {
        {{1}, r2, "deck"},
        {{0, 2}, r1, "hull"},
        {{2}, kStampLoaded, ""},  // no group: the header begins with a blank
        {{}, kStampLoaded, ""},   // nothing: the head alone
    };
    for (const Case& c : cases) {
        gEngineState = state;
        gEngineState.commandFlags |= kCommandFlagSaveSelected;
        host.selected = c.selected;
        host.stamp = c.stamp;
        const std::string path = dir.Path("selected.stl");
        ASSERT_TRUE(SaveDocument(host, ctx, model, path.c_str()));
        Copy copy;
        ASSERT_TRUE(copy.Read(path));
        ExpectWithinOneStep(RealTriangles(copy.model, gEngineState, kStampLoaded),
                            RealTriangles(model, state, c.stamp, &c.selected), state, c.name);
        EXPECT_STREQ(NameOf(copy.model, copy.model.groups[0].name), c.name);
    }
    EXPECT_EQ(ScratchDir::Read(dir.Path("selected.stl")).size(), 84u);
}

TEST_F(StlWriterTest, AReadFileWritesBackIntoTheSameTriangles) {
    // Corners that are not on the quantization grid of any round box.
    std::vector<StlFacet> facets;
    for (int i = 0; i < 40; ++i) {
        float a = 0.37f * static_cast<float>(i), b = 1.3f + 0.11f * static_cast<float>(i * i % 17);
        facets.push_back({{0, 0, 0},
                          {{std::sin(a) * 3.1f, b, std::cos(a)},
                           {std::cos(b) * 2.7f, -b, 0.5f * a},
                           {a, std::sin(b), -1.25f}}});
    }
    ASSERT_TRUE(ReadText(StlFile("probe  with two blanks", facets), "probe.stl"));
    const EngineState read = gEngineState;
    const std::string path = dir.Path("again.stl");
    ASSERT_TRUE(SaveModelFile(ctx, model, read, path.c_str(), kStampLoaded, {nullptr, nullptr}));

    Copy copy;
    ASSERT_TRUE(copy.Read(path));
    ASSERT_EQ(copy.model.triangles.Count(), model.triangles.Count());
    // The box comes back within a step (the faces of the shorter axes were
    // themselves quantized), and so no corner moves by more than one step.
    const double step = MakeQuantizer(read.boxMin, read.boxMax).scale / 32767;
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(gEngineState.boxMin[a], read.boxMin[a], step);
        EXPECT_NEAR(gEngineState.boxMax[a], read.boxMax[a], step);
    }
    for (uint32_t t = 0; t < model.triangles.Count(); ++t)
        for (int k = 0; k < 9; ++k)
            EXPECT_NEAR(copy.model.triangles[t].pos[k], model.triangles[t].pos[k], 1)
                << t << "." << k;
    EXPECT_STREQ(NameOf(copy.model, copy.model.groups[0].name), "probe");
    EXPECT_EQ(copy.model.trianglesAtStart, model.trianglesAtStart);
    EXPECT_EQ(copy.model.pointsAtStart, model.pointsAtStart);
}

}  // namespace
}  // namespace mevix::test
