// A reduced level is shaded as its model was loaded: the corners of its new
// point versions keep creases where the model had them, smooth where it was
// smooth and flat where it was flat, whatever crease angle its shape holds.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include "engine/document/mesh.h"
#include "engine/io/parser_context.h"
#include "engine/memory/messages.h"
#include "engine/optimise/point_threads.h"
#include "engine/reduce/level_table.h"
#include "tests/engine/io/load_fixture.h"
#include "tests/support/mesh_gen.h"
#include "tests/support/model_mesh.h"

namespace mevix::test {
namespace {

// A cube of side 2 around the origin, each side cut into n x n squares.
Mesh SubdividedCube(int n) {
    Mesh m;
    // Side s: a fixed axis, its sign, and the two axes that span it, ordered
    // so that the side faces outwards.
    const int axes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
    for (int s = 0; s < 6; ++s) {
        const int fixed = axes[s][0], u = axes[s][1], v = axes[s][2];
        const float sign = s % 2 ? -1.0f : 1.0f;
        // (u, v, fixed) is right-handed for even sides; odd ones mirror it.
        const uint32_t base = uint32_t(m.VertexCount());
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                float p[3];
                p[fixed] = sign;
                p[u] = -1 + 2.0f * float(i) / float(n);
                p[v] = -1 + 2.0f * float(j) / float(n);
                m.positions.insert(m.positions.end(), p, p + 3);
            }
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const uint32_t a = base + uint32_t(j * (n + 1) + i), b = a + 1,
                               c = a + uint32_t(n + 2), d = a + uint32_t(n + 1);
                if (sign > 0)
                    m.indices.insert(m.indices.end(), {a, b, c, a, c, d});
                else
                    m.indices.insert(m.indices.end(), {a, c, b, a, d, c});
            }
    }
    return m;
}

struct V3 {
    double x, y, z;
};
double DotOf(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V3 Unit(V3 a) {
    const double l = std::sqrt(DotOf(a, a));
    return V3{a.x / l, a.y / l, a.z / l};
}
V3 At(const std::vector<float>& f, size_t i) {
    return V3{f[3 * i], f[3 * i + 1], f[3 * i + 2]};
}
V3 FaceOf(const MeshOutput& out, size_t t) {
    const V3 a = At(out.positions, out.indices[3 * t]),
             b = At(out.positions, out.indices[3 * t + 1]),
             c = At(out.positions, out.indices[3 * t + 2]);
    const V3 e{b.x - a.x, b.y - a.y, b.z - a.z}, g{c.x - a.x, c.y - a.y, c.z - a.z};
    return Unit(V3{e.y * g.z - e.z * g.y, e.z * g.x - e.x * g.z, e.x * g.y - e.y * g.x});
}

// Per corner, the normal the file gives: the face's own (flat) or the
// direction from the centre (a smooth sphere).
std::vector<float> GivenNormals(const Mesh& mesh, bool flat) {
    std::vector<float> n;
    for (size_t t = 0; t < mesh.TriangleCount(); ++t) {
        const V3 a = At(mesh.positions, mesh.indices[3 * t]),
                 b = At(mesh.positions, mesh.indices[3 * t + 1]),
                 c = At(mesh.positions, mesh.indices[3 * t + 2]);
        const V3 e{b.x - a.x, b.y - a.y, b.z - a.z}, g{c.x - a.x, c.y - a.y, c.z - a.z};
        const V3 face =
            Unit(V3{e.y * g.z - e.z * g.y, e.z * g.x - e.x * g.z, e.x * g.y - e.y * g.x});
        for (int k = 0; k < 3; ++k) {
            const V3 r = flat ? face : Unit(At(mesh.positions, mesh.indices[3 * t + k]));
            n.insert(n.end(), {float(r.x), float(r.y), float(r.z)});
        }
    }
    return n;
}

enum class Look { kFlat, kSmooth };

struct Case {
    const char* name;
    Mesh mesh;
    bool normalsGiven;  // else made at load from the crease angle
    bool flatGiven;     // the given normals are the faces' own
    float crease;       // the shape's crease angle
    Look look;          // every corner its face's normal, or one normal per point
};

TEST(LevelShadingTest, ReducedLevelsKeepTheLoadedShading) {
    const Case cases[] = {
        // Right-angled edges, normals made at the auto-smooth angle.
        {"subdivided box, auto-smoothed", SubdividedCube(8), false, false, kAutoSmoothAngle,
         Look::kFlat},
        // Flat sides given by the file; the shape's angle would smooth the
        // edges, the file's shading does not.
        {"subdivided box, sides given flat", SubdividedCube(8), true, true, 2.0f, Look::kFlat},
        // A faceted sphere: every triangle its own normal.
        {"faceted sphere", MakeIcosphere(3), true, true, 1.0f, Look::kFlat},
        // A smooth sphere whose shape's angle would shade it faceted.
        {"smooth sphere", MakeIcosphere(3), true, false, 0.0f, Look::kSmooth},
    };
    for (uint32_t threads : {1u, 2u}) {
        SetThreadShare(threads);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << threads << " threads");
            const std::vector<float> given = GivenNormals(c.mesh, c.flatGiven);
            MeshInput in = InputOf(c.mesh);
            in.creaseAngle = c.crease;
            if (c.normalsGiven) in.cornerNormals = given.data();
            TagPool pool;
            Model model(pool);
            ParserContext ctx(pool);
            LevelTable levels;
            Quantizer frame;
            ASSERT_TRUE(ReduceMesh(ctx, model, in, {}, 0.8f, levels, &frame))
                << FormatError(gEngineState);
            MeshOutput out;
            ASSERT_TRUE(ExtractLevel(model, frame, model.currentStamp, out, true));
            const size_t triangles = out.indices.size() / 3;
            ASSERT_LE(triangles, c.mesh.TriangleCount() / 4);
            ASSERT_GT(triangles, 0u);

            // The worst corner: the smallest cosine between a corner's
            // normal and its face's (flat), or between two normals at one
            // point (smooth).
            double worst = 1;
            std::map<uint32_t, V3> atPoint;
            for (size_t t = 0; t < triangles; ++t) {
                const V3 face = FaceOf(out, t);
                for (int k = 0; k < 3; ++k) {
                    const V3 n = Unit(At(out.cornerNormals, 3 * t + size_t(k)));
                    if (c.look == Look::kFlat) {
                        worst = std::min(worst, DotOf(n, face));
                    } else {
                        auto [it, fresh] = atPoint.emplace(out.indices[3 * t + size_t(k)], n);
                        if (!fresh) worst = std::min(worst, DotOf(n, it->second));
                        // Smooth along the surface, not just equal.
                        worst = std::min(
                            worst,
                            DotOf(n, Unit(At(out.positions, out.indices[3 * t + size_t(k)]))) +
                                0.05);
                    }
                }
            }
            EXPECT_GT(worst, 0.999) << triangles << " triangles";
        }
    }
    SetThreadShare(0);
}

}  // namespace
}  // namespace mevix::test
