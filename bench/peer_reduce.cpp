// mevix_peer_reduce: the straightforward way to reduce a Wavefront file with
// the libraries at hand, as the reduce bench's peer for a whole run from file
// to file.
//
//   mevix_peer_reduce IN.obj OUT.obj REMOVE_PERCENT
//
// tinyobjloader parses IN (triangulated), meshoptimizer's simplifier keeps
// (100 - REMOVE_PERCENT) % of the triangles with the same call and error
// bound as the bench's in-process row, the vertices no kept triangle uses are
// dropped, and OUT gets `v` and `f` lines written with plain stdio.
#include <meshoptimizer.h>
#include <tiny_obj_loader.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "mevix_peer_reduce: %s%s%s\n", what, detail.empty() ? "" : ": ",
                 detail.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "Usage: mevix_peer_reduce IN.obj OUT.obj REMOVE_PERCENT\n");
        return 2;
    }
    char* end = nullptr;
    errno = 0;
    const double percent = std::strtod(argv[3], &end);
    if (errno || end == argv[3] || *end || !(percent >= 0 && percent <= 100)) {
        std::fprintf(stderr, "mevix_peer_reduce: REMOVE_PERCENT is 0 to 100, not '%s'\n", argv[3]);
        return 2;
    }

    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn, err;
    if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, argv[1], nullptr, true))
        return Fail("cannot read the input", err);

    // The simplifier takes float positions and 32-bit indices; the loader may
    // keep its numbers in double precision.
    std::vector<float> positions(attrib.vertices.begin(), attrib.vertices.end());
    const size_t vertexCount = positions.size() / 3;
    std::vector<uint32_t> indices;
    for (const tinyobj::shape_t& shape : shapes)
        for (const tinyobj::index_t& index : shape.mesh.indices) {
            if (index.vertex_index < 0 || static_cast<size_t>(index.vertex_index) >= vertexCount)
                return Fail("a face names a vertex the file does not have", argv[1]);
            indices.push_back(static_cast<uint32_t>(index.vertex_index));
        }
    if (indices.empty()) return Fail("the input has no triangle", argv[1]);

    const size_t triangles = indices.size() / 3;
    const size_t keep =
        static_cast<size_t>(std::llround(static_cast<double>(triangles) * (1 - percent / 100)));
    std::vector<uint32_t> kept(indices.size());
    // An error bound of 1 (the whole extent) leaves the triangle target as
    // the only limit.
    kept.resize(meshopt_simplify(kept.data(), indices.data(), indices.size(), positions.data(),
                                 vertexCount, 3 * sizeof(float), 3 * keep, 1.0f, 0, nullptr));

    // Only the vertices the kept triangles use are written.
    std::vector<float> used(positions.size());
    used.resize(3 * meshopt_optimizeVertexFetch(used.data(), kept.data(), kept.size(),
                                                positions.data(), vertexCount, 3 * sizeof(float)));

    std::FILE* f = std::fopen(argv[2], "w");
    if (!f) return Fail("cannot write the output", argv[2]);
    for (size_t v = 0; v < used.size(); v += 3)
        std::fprintf(f, "v %.9g %.9g %.9g\n", used[v], used[v + 1], used[v + 2]);
    for (size_t t = 0; t < kept.size(); t += 3)
        std::fprintf(f, "f %u %u %u\n", kept[t] + 1, kept[t + 1] + 1, kept[t + 2] + 1);
    if (std::fclose(f) != 0) return Fail("cannot write the output", argv[2]);
    return 0;
}
