/*
 * Counts the triangles of a mesh that have no area and the edges where the surface folds back
 * sharply. Vertices at equal positions first get a shared id, then one pass over the faces stores
 * unit normals and records directed edges keyed by those ids. Sorting the edges lets a binary
 * search find the reverse of an edge, and so the neighbouring face whose normal is compared.
 */
#include "tests/support/mesh_quality.h"

#include <algorithm>
#include <array>
#include <cmath>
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

// Indices must be below the vertex count and coordinates must not be NaN, which would break the
// ordering the sort relies on.
MeshFaults CountMeshFaults(const Mesh& mesh, double foldDegrees) {
    MeshFaults out;
    // Vertices welded by position, so that a mesh with split corners (seams)
    // is judged by its surface: sorted by position, equal runs share an id.
    const size_t vertices = mesh.VertexCount();
    std::vector<uint32_t> order(vertices);
    for (size_t v = 0; v < vertices; ++v) order[v] = static_cast<uint32_t>(v);
    auto position = [&](uint32_t v) {
        const float* p = &mesh.positions[3ull * v];
        return std::make_tuple(p[0], p[1], p[2]);
    };
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return position(a) < position(b); });
    std::vector<uint32_t> weld(vertices);
    uint32_t id = 0;
    for (size_t i = 0; i < vertices; ++i) {
        // Equality is exact, with no tolerance: sorted positions A, A, B get ids 0, 0, 1.
        if (i > 0 && position(order[i]) != position(order[i - 1])) ++id;
        weld[order[i]] = id;
    }

    const size_t faces = mesh.TriangleCount();
    std::vector<Vec> normal(faces);
    std::vector<bool> hasNormal(faces, false);
    // Directed edges (from, to) with the face that holds each, sorted.
    struct Edge {
        uint64_t key;
        uint32_t face;
        bool operator<(const Edge& o) const { return key < o.key; }
    };
    std::vector<Edge> edges;
    edges.reserve(3 * faces);
    for (size_t f = 0; f < faces; ++f) {
        const uint32_t* idx = &mesh.indices[3 * f];
        const Vec n = FaceCross(Corner(mesh, idx[0]), Corner(mesh, idx[1]), Corner(mesh, idx[2]));
        const double length = Length(n);
        // Written as a negation so that a NaN length also counts as zero area.
        if (!(length > 0)) {
            ++out.zeroAreaFaces;
        } else {
            normal[f] = {n[0] / length, n[1] / length, n[2] / length};
            hasNormal[f] = true;
        }
        for (int c = 0; c < 3; ++c) {
            // An edge from id 2 to id 5 gets the key 2 << 32 | 5, its reverse 5 << 32 | 2.
            const uint64_t from = weld[idx[c]], to = weld[idx[(c + 1) % 3]];
            edges.push_back({from << 32 | to, static_cast<uint32_t>(f)});
        }
    }
    std::sort(edges.begin(), edges.end());
    // The faces holding an edge one way: [first, last) of its run.
    auto run = [&](uint64_t key, size_t& first, size_t& last) {
        first = std::lower_bound(edges.begin(), edges.end(), Edge{key, 0}) - edges.begin();
        last = first;
        while (last < edges.size() && edges[last].key == key) ++last;
    };

    // Cosine falls as the angle grows: for 120 degrees the limit is -0.5, and normals further
    // apart give a smaller dot product.
    const double limit = std::cos(foldDegrees * std::numbers::pi / 180.0);
    for (size_t i = 0; i < edges.size();) {
        size_t j = i + 1;
        while (j < edges.size() && edges[j].key == edges[i].key) ++j;
        const uint64_t from = edges[i].key >> 32, to = edges[i].key & 0xFFFFFFFFu;
        // Taking only from < to visits a shared edge once and skips edges collapsed by welding.
        // Borders and edges with several faces in one direction are not judged.
        if (from < to && j - i == 1) {
            size_t first, last;
            run(to << 32 | from, first, last);
            if (last - first == 1) {
                const uint32_t a = edges[i].face, b = edges[first].face;
                // A face without area keeps a zero normal, whose dot product of 0 would pass for a
                // fold under a positive limit.
                if (hasNormal[a] && hasNormal[b]) {
                    const double dot = normal[a][0] * normal[b][0] + normal[a][1] * normal[b][1] +
                                       normal[a][2] * normal[b][2];
                    if (dot < limit) ++out.foldedEdges;
                }
            }
        }
        i = j;
    }
    return out;
}

}  // namespace mevix::test
