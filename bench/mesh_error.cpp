#include "bench/mesh_error.h"

#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace mevix::bench {

namespace {

using Kernel = CGAL::Epick;
using Point3 = Kernel::Point_3;
using Triangle3 = Kernel::Triangle_3;
using TriangleIt = std::vector<Triangle3>::const_iterator;
using Primitive = CGAL::AABB_triangle_primitive<Kernel, TriangleIt>;
using Tree = CGAL::AABB_tree<CGAL::AABB_traits<Kernel, Primitive>>;

// splitmix64 as a stream: portable, so the samples do not depend on the
// standard library's distributions.
struct Rng {
    uint64_t state;
    double Next() {
        uint64_t x = (state += 0x9E3779B97F4A7C15ull);
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
        x ^= x >> 31;
        return static_cast<double>(x >> 11) * 0x1.0p-53;
    }
};

// One surface ready to be sampled and to answer distance queries. Triangles
// of zero area carry no surface: they are left out of both.
struct Surface {
    std::vector<Triangle3> triangles;
    std::vector<double> areaBefore;  // running area up to each triangle
    double area = 0;
    std::vector<Point3> vertices;  // vertices of the kept triangles
    Tree tree;

    explicit Surface(const Mesh& mesh) {
        const size_t n = mesh.TriangleCount();
        triangles.reserve(n);
        areaBefore.reserve(n);
        std::vector<char> used(mesh.VertexCount(), 0);
        auto at = [&mesh](uint32_t v) {
            const float* p = &mesh.positions[3ull * v];
            return Point3(p[0], p[1], p[2]);
        };
        for (size_t t = 0; t < n; ++t) {
            const uint32_t* idx = &mesh.indices[3 * t];
            Triangle3 tri(at(idx[0]), at(idx[1]), at(idx[2]));
            if (tri.is_degenerate()) continue;
            areaBefore.push_back(area);
            area += std::sqrt(tri.squared_area());
            triangles.push_back(tri);
            for (int c = 0; c < 3; ++c) used[idx[c]] = 1;
        }
        for (size_t v = 0; v < used.size(); ++v)
            if (used[v]) vertices.push_back(at(static_cast<uint32_t>(v)));
        if (triangles.empty()) return;
        tree.insert(triangles.cbegin(), triangles.cend());
        tree.build();
        tree.accelerate_distance_queries();
    }

    bool Empty() const { return triangles.empty(); }

    // count points, area-weighted: sample k lies at the running area
    // (k + u) / count of the total, so every triangle gets its share within
    // one sample, and uniformly inside its triangle.
    std::vector<Point3> Sample(size_t count, uint64_t seed) const {
        std::vector<Point3> out;
        if (Empty()) return out;
        out.reserve(count);
        Rng rng{seed};
        size_t t = 0;
        for (size_t k = 0; k < count; ++k) {
            double at = (k + rng.Next()) * area / count;
            while (t + 1 < triangles.size() && areaBefore[t + 1] <= at) ++t;
            // Square root of the first draw makes the density uniform over
            // the triangle rather than over the distance from corner a.
            double s = std::sqrt(rng.Next()), r = rng.Next();
            const Triangle3& tri = triangles[t];
            double wa = 1 - s, wb = s * (1 - r), wc = s * r;
            const Point3 &a = tri[0], &b = tri[1], &c = tri[2];
            out.emplace_back(wa * a.x() + wb * b.x() + wc * c.x(),
                             wa * a.y() + wb * b.y() + wc * c.y(),
                             wa * a.z() + wb * b.z() + wc * c.z());
        }
        return out;
    }
};

struct OneSided {
    double max = 0;
    double rms = 0;
};

// Distances from the samples and vertices of one surface to another.
OneSided Distances(const std::vector<Point3>& samples, const std::vector<Point3>& vertices,
                   const Surface& to) {
    OneSided r;
    double sum = 0;
    for (const Point3& p : samples) {
        double d2 = to.tree.squared_distance(p);
        sum += d2;
        r.max = std::max(r.max, d2);
    }
    for (const Point3& p : vertices) r.max = std::max(r.max, to.tree.squared_distance(p));
    r.max = std::sqrt(r.max);
    r.rms = samples.empty() ? 0 : std::sqrt(sum / samples.size());
    return r;
}

}  // namespace

struct MeshErrorMeter::Impl {
    Surface input;
    double diagonal;
    size_t samples;
    uint64_t seed;
    std::vector<Point3> inputSamples;

    Impl(const Mesh& mesh, size_t count, uint64_t s)
        : input(mesh), diagonal(MeshDiagonal(mesh)), samples(count), seed(s) {
        inputSamples = input.Sample(count, seed);
    }
};

MeshErrorMeter::MeshErrorMeter(const Mesh& input, size_t samplesPerDirection, uint64_t seed)
    : impl_(std::make_unique<Impl>(input, samplesPerDirection, seed)) {}

MeshErrorMeter::~MeshErrorMeter() = default;

bool MeshErrorMeter::Valid() const {
    return !impl_->input.Empty() && impl_->diagonal > 0;
}

bool MeshErrorMeter::Measure(const Mesh& other, MeshError& out) const {
    if (!Valid()) return false;
    Surface to(other);
    if (to.Empty()) return false;
    // The other surface draws from its own stream, so its samples are not the
    // input's samples in disguise when both meshes share triangles.
    std::vector<Point3> otherSamples = to.Sample(impl_->samples, impl_->seed + 1);

    OneSided fwd = Distances(impl_->inputSamples, impl_->input.vertices, to);
    OneSided bwd = Distances(otherSamples, to.vertices, impl_->input);
    const double d = impl_->diagonal;
    out.forwardMax = fwd.max / d;
    out.forwardRms = fwd.rms / d;
    out.backwardMax = bwd.max / d;
    out.backwardRms = bwd.rms / d;
    out.hausdorff = std::max(out.forwardMax, out.backwardMax);
    // Both directions hold the same number of area samples.
    out.rms = std::sqrt((fwd.rms * fwd.rms + bwd.rms * bwd.rms) / 2) / d;
    out.diagonal = d;
    return true;
}

bool MeasureMeshError(const Mesh& input, const Mesh& other, size_t samplesPerDirection,
                      MeshError& out, uint64_t seed) {
    MeshErrorMeter meter(input, samplesPerDirection, seed);
    return meter.Measure(other, out);
}

}  // namespace mevix::bench
