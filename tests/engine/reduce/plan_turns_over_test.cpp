// No level of a run may turn a face over: every recorded level of both
// methods is checked for folded edges and faces without area on surfaces
// with borders, bumps, noise and seams, all of which lacked them at load.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/reduce/reduce_fixture.h"
#include "tests/support/mesh_gen.h"
#include "tests/support/mesh_quality.h"

namespace mevix::test {
namespace {

class FoldTest : public ReduceTest {
public:
    using ReduceTest::model;

    // Appends the mesh scaled into the quantized range; shapeOf picks each
    // triangle's shape, texOf (when given) its corners' texture coordinates.
    void AppendMesh(const Mesh& mesh, const std::function<uint32_t(size_t)>& shapeOf,
                    const std::function<std::array<float, 6>(size_t)>& texOf = nullptr) {
        double lo[3], hi[3];
        MeshBox(mesh, lo, hi);
        double extent = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
        auto q = [&](uint32_t v) {
            Pos p;
            for (int a = 0; a < 3; ++a)
                p[a] = static_cast<int16_t>(std::lround(
                    (mesh.positions[3 * v + a] - (lo[a] + hi[a]) / 2) * 60000.0 / extent));
            return p;
        };
        if (texOf) EnableTexCoords(model, static_cast<uint32_t>(mesh.TriangleCount()));
        for (size_t f = 0; f < mesh.TriangleCount(); ++f) {
            const uint32_t* i = &mesh.indices[3 * f];
            AddTriangle(model, shapeOf(f), q(i[0]), q(i[1]), q(i[2]));
            if (texOf) AppendTexCoords(model, texOf(f));
        }
    }

    // The live triangles at the stamp, as a mesh of quantized positions.
    Mesh LevelMesh(uint32_t stamp) {
        Mesh out;
        model.triangles.ForEach([&](uint32_t, const Triangle& t) {
            if (!t.AliveAt(stamp)) return;
            for (int c = 0; c < 3; ++c) {
                out.indices.push_back(static_cast<uint32_t>(out.positions.size() / 3));
                for (int a = 0; a < 3; ++a) out.positions.push_back(t.pos[3 * c + a]);
            }
        });
        return out;
    }

    struct Levels {
        LevelTable table;
        uint32_t last = 0;
        Model* model;
        static bool Build(void*, double) { return true; }
        static bool Reduce(void* ctx, double fraction, uint32_t stamp) {
            auto* l = static_cast<Levels*>(ctx);
            RecordRunLevel(l->table, l->last, *l->model, fraction, stamp);
            return true;
        }
    };

    // Runs the model to its end and checks every recorded level against the
    // input; the name and method go into the failure messages.
    void ExpectNoNewFaults(const char* name, ReductionMethod method) {
        Finish();
        Run().work.settings.method = method;
        const MeshFaults input = CountMeshFaults(LevelMesh(kStampLoaded));
        Levels levels;
        levels.model = &model;
        ClearLevelTable(levels.table);
        ASSERT_TRUE(ReduceModel(model, Run(), 1.0f, {&levels, &Levels::Build, &Levels::Reduce}));
        ASSERT_GE(levels.table.highest, 90) << name;
        for (int p = 1; p <= levels.table.highest; ++p) {
            const LevelEntry* e = FindLevel(levels.table, static_cast<uint32_t>(p));
            ASSERT_NE(e, nullptr);
            const MeshFaults f = CountMeshFaults(LevelMesh(e->stamp));
            EXPECT_LE(f.foldedEdges, input.foldedEdges)
                << name << ", method " << method << ", " << p << " % removed";
            EXPECT_LE(f.zeroAreaFaces, input.zeroAreaFaces)
                << name << ", method " << method << ", " << p << " % removed";
        }
    }
};

// Plans read from the fan alone, with no rim edge listed (so only the
// planned triangles themselves and their inner edges are judged): one
// quantization step is 0.01 in fan coordinates.
TEST_F(FoldTest, PlansWithoutAreaOrFoldedInsideAreRefused) {
    struct Case {
        const char* name;
        std::vector<FanCoord> corners;
        std::vector<std::array<uint16_t, 3>> triangles;
        bool refused;
    };
    const Case cases[] = {
        {"a plain triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, false},
        {"corners on one line", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 2}}, true},
        {"two corners at one position", {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}}, {{0, 1, 2}}, true},
        {"three corners at one position", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, {{0, 1, 2}}, true},
        {"thinner than a step", {{0, 0, 0}, {2, 0, 0}, {1, 0.005, 0}}, {{0, 1, 2}}, true},
        {"a step high", {{0, 0, 0}, {2, 0, 0}, {1, 0.02, 0}}, {{0, 1, 2}}, false},
        // Two triangles over the edge 0-2, the second bent up or folded back.
        {"a bent pair",
         {{0, 0, 0}, {1, -1, 0}, {1, 1, 0}, {2, 0, 1}},
         {{0, 1, 2}, {0, 2, 3}},
         false},
        {"a folded pair",
         {{0, 0, 0}, {1, -1, 0}, {1, 1, 0}, {0.2, 0, 0.01}},
         {{0, 1, 2}, {0, 2, 3}},
         true},
    };
    for (const Case& c : cases) {
        FanWork& w = Work();
        w.fanCoords.Clear();
        w.fanNeighbours.Clear();
        w.planned.Clear();
        ASSERT_TRUE(w.fanCoords.Reserve(8) || w.fanCoords.items);
        ASSERT_TRUE(w.fanNeighbours.Reserve(8) || w.fanNeighbours.items);
        ASSERT_TRUE(w.planned.Reserve(8) || w.planned.items);
        for (const FanCoord& p : c.corners) ASSERT_TRUE(w.fanCoords.PushBack(p));
        ASSERT_TRUE(w.fanCoords.PushBack(FanCoord{0, 0, -1}));  // the removed point
        ASSERT_TRUE(w.fanNeighbours.Resize(static_cast<uint32_t>(c.corners.size())));
        for (FanNeighbour& nb : w.fanNeighbours) nb.SetCounts(0, 0);
        for (const auto& t : c.triangles) {
            NewTriangle n{};
            n.shapeOverride = -1;
            for (int i = 0; i < 3; ++i) n.corners[i] = t[i];
            ASSERT_TRUE(w.planned.PushBack(n));
        }
        EXPECT_EQ(PlanTurnsOver(w), c.refused) << c.name;
    }
}

// s from the angle around z, t from the height: a texture seam where s
// wraps, each triangle's corners taken on the side of its first one.
std::array<float, 6> WrappedCoords(const Mesh& mesh, size_t f) {
    std::array<float, 6> st{};
    double first = 0;
    for (int c = 0; c < 3; ++c) {
        const float* p = &mesh.positions[3 * mesh.indices[3 * f + c]];
        double s = std::atan2(p[1], p[0]) / (2 * std::numbers::pi) + 0.5;
        if (c == 0) first = s;
        if (s - first > 0.5) s -= 1;
        if (first - s > 0.5) s += 1;
        st[2 * c] = static_cast<float>(s);
        st[2 * c + 1] = p[2];
    }
    return st;
}

struct FoldCase {
    const char* name;
    ReductionMethod method;
    void (*build)(FoldTest&);
};

void NoisySphere(FoldTest& t) {
    const uint32_t s = AddShape(t.model);
    t.AppendMesh(MakeNoisySphere(4, 0.03f, 11), [&](size_t) { return s; });
}

// Flat, with an outer and an inner border: removing a border point closes
// its open fan across the concave corners of the hole.
void GridWithHole(FoldTest& t) {
    const uint32_t s = AddShape(t.model);
    t.AppendMesh(MakeGridWithHole(48, 48, 16, 20, 32, 28), [&](size_t) { return s; });
}

// Bumps whose flanks meet at ridges, where diagonal flips may fold.
void BumpyTorus(FoldTest& t) {
    const uint32_t s = AddShape(t.model);
    t.AppendMesh(MakeTorus(100, 50, 1, 0.3f, 0.2f), [&](size_t) { return s; });
}

void WavyGrid(FoldTest& t) {
    const uint32_t s = AddShape(t.model);
    t.AppendMesh(MakeGrid(80, 80, 3.0f), [&](size_t) { return s; });
}

// Two materials meeting along the equator, and a texture whose s wraps
// along one meridian.
void SeamedSphere(FoldTest& t) {
    const Mesh mesh = MakeNoisySphere(4, 0.02f, 5);
    const uint32_t north = AddShape(t.model, 0, "north.png");
    const uint32_t south = AddShape(t.model, 0, "south.png");
    t.AppendMesh(
        mesh,
        [&](size_t f) { return mesh.positions[3 * mesh.indices[3 * f] + 2] >= 0 ? north : south; },
        [&](size_t f) { return WrappedCoords(mesh, f); });
}

// Bodies with sharp creases between flat and curved faces.
void GroovedBlock(FoldTest& t) {
    const uint32_t s = AddShape(t.model, 1.0f);
    t.AppendMesh(MakeGroovedBlock(0.12), [&](size_t) { return s; });
}

void Jug(FoldTest& t) {
    const uint32_t s = AddShape(t.model, 1.0f);
    t.AppendMesh(MakeJug(0.12), [&](size_t) { return s; });
}

void PrintTo(const FoldCase& c, std::ostream* os) {
    *os << c.name;
}

class FoldRun : public FoldTest, public ::testing::WithParamInterface<FoldCase> {};

TEST_P(FoldRun, NoLevelTurnsAFaceOver) {
    GetParam().build(*this);
    ExpectNoNewFaults(GetParam().name, GetParam().method);
}

std::vector<FoldCase> FoldCases() {
    std::vector<FoldCase> cases;
    const std::pair<const char*, void (*)(FoldTest&)> fixtures[] = {
        {"noisy sphere", NoisySphere},
        {"grid with a hole", GridWithHole},
        {"bumpy torus", BumpyTorus},
        {"wavy grid", WavyGrid},
        {"sphere with seams", SeamedSphere},
        {"grooved block", GroovedBlock},
        {"jug", Jug},
    };
    for (const auto& [name, build] : fixtures)
        for (ReductionMethod method : {kMethodFast, kMethodAdvanced})
            cases.push_back({name, method, build});
    return cases;
}

std::string FoldCaseName(const ::testing::TestParamInfo<FoldCase>& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (c == ' ') c = '_';
    return name + (info.param.method == kMethodFast ? "_fast" : "_advanced");
}

INSTANTIATE_TEST_SUITE_P(Levels, FoldRun, ::testing::ValuesIn(FoldCases()), FoldCaseName);

}  // namespace
}  // namespace mevix::test
