#include "tests/support/mesh_quality.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <tuple>
#include <vector>

namespace mevix::test {

namespace {

using Vec = std::array<double, 3>;

Vec Corner(const Mesh& m, uint32_t index) {
    const float* p = &m.positions[3ull * index];
    return {p[0], p[1], p[2]};
}

// Twice the face's area as a vector along its normal.
Vec FaceCross(const Vec& a, const Vec& b, const Vec& c) {
    const Vec u{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const Vec v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

double Length(const Vec& v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

}  // namespace

MeshFaults CountMeshFaults(const Mesh& mesh, double foldDegrees) {
    MeshFaults out;
    // Vertices welded by position, so that a mesh with split corners (seams)
    // is judged by its surface.
    std::map<std::tuple<float, float, float>, uint32_t> ids;
    std::vector<uint32_t> weld(mesh.VertexCount());
    for (size_t v = 0; v < mesh.VertexCount(); ++v) {
        const float* p = &mesh.positions[3 * v];
        weld[v] = ids.emplace(std::make_tuple(p[0], p[1], p[2]), static_cast<uint32_t>(ids.size()))
                      .first->second;
    }

    const size_t faces = mesh.TriangleCount();
    std::vector<Vec> normal(faces);
    std::vector<bool> hasNormal(faces, false);
    // Directed edge (from, to) -> faces that hold it that way.
    std::map<std::pair<uint32_t, uint32_t>, std::vector<uint32_t>> edges;
    for (size_t f = 0; f < faces; ++f) {
        const uint32_t* idx = &mesh.indices[3 * f];
        const Vec n = FaceCross(Corner(mesh, idx[0]), Corner(mesh, idx[1]), Corner(mesh, idx[2]));
        const double length = Length(n);
        if (!(length > 0)) {
            ++out.zeroAreaFaces;
        } else {
            normal[f] = {n[0] / length, n[1] / length, n[2] / length};
            hasNormal[f] = true;
        }
        for (int c = 0; c < 3; ++c)
            edges[{weld[idx[c]], weld[idx[(c + 1) % 3]]}].push_back(static_cast<uint32_t>(f));
    }

    const double limit = std::cos(foldDegrees * std::numbers::pi / 180.0);
    for (const auto& [edge, these] : edges) {
        if (edge.first > edge.second || these.size() != 1) continue;
        const auto back = edges.find({edge.second, edge.first});
        if (back == edges.end() || back->second.size() != 1) continue;
        const uint32_t a = these[0], b = back->second[0];
        if (!hasNormal[a] || !hasNormal[b]) continue;
        const double dot =
            normal[a][0] * normal[b][0] + normal[a][1] * normal[b][1] + normal[a][2] * normal[b][2];
        if (dot < limit) ++out.foldedEdges;
    }
    return out;
}

}  // namespace mevix::test
