/*
 * Writes a mesh's vertices and then its triangles to disk as OBJ, VRML or binary PLY text and
 * bytes. Each writer stands alone, overwrites an existing file and takes the indices as they are,
 * without checking their range.
 */
#include "tests/support/mesh_files.h"

#include <bit>
#include <cstdio>
#include <cstring>

namespace mevix::test {

bool WriteObjFile(const std::string& path, const Mesh& m) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    for (size_t v = 0; v < m.VertexCount(); ++v)
        std::fprintf(f, "v %.9g %.9g %.9g\n", m.positions[3 * v], m.positions[3 * v + 1],
                     m.positions[3 * v + 2]);
    // OBJ counts vertices from 1, so triangle 0, 1, 2 is written as 1 2 3.
    for (size_t t = 0; t < m.TriangleCount(); ++t)
        std::fprintf(f, "f %u %u %u\n", m.indices[3 * t] + 1, m.indices[3 * t + 1] + 1,
                     m.indices[3 * t + 2] + 1);
    // Closing writes out what is still buffered, so a full disk may show only here.
    return std::fclose(f) == 0;
}

bool WriteWrlFile(const std::string& path, const Mesh& m, const char* name, float creaseAngle) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    std::fprintf(f,
                 "#VRML V2.0 utf8\nDEF %s Shape {\n geometry IndexedFaceSet {\n"
                 "  creaseAngle %.9g\n  coord Coordinate { point [\n",
                 name, creaseAngle);
    for (size_t v = 0; v < m.VertexCount(); ++v)
        std::fprintf(f, "%.9g %.9g %.9g,\n", m.positions[3 * v], m.positions[3 * v + 1],
                     m.positions[3 * v + 2]);
    std::fputs("  ] }\n  coordIndex [\n", f);
    // Indices count from 0 here, and -1 ends each face.
    for (size_t t = 0; t < m.TriangleCount(); ++t)
        std::fprintf(f, "%u %u %u -1,\n", m.indices[3 * t], m.indices[3 * t + 1],
                     m.indices[3 * t + 2]);
    std::fputs("  ]\n }\n}\n", f);
    return std::fclose(f) == 0;
}

bool WritePlyFile(const std::string& path, const Mesh& m) {
    static_assert(std::endian::native == std::endian::little, "PLY written in host order");
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f,
                 "ply\nformat binary_little_endian 1.0\nelement vertex %zu\n"
                 "property float x\nproperty float y\nproperty float z\nelement face %zu\n"
                 "property list uchar int vertex_indices\nend_header\n",
                 m.VertexCount(), m.TriangleCount());
    // Floats go out exactly as they lie in memory, which is why the host must be little-endian.
    std::fwrite(m.positions.data(), sizeof(float), m.positions.size(), f);
    for (size_t t = 0; t < m.TriangleCount(); ++t) {
        // One count byte, 3, and three 4-byte indices make 13 bytes with no padding, as the header
        // declares.
        unsigned char face[13] = {3};
        std::memcpy(face + 1, &m.indices[3 * t], 12);
        std::fwrite(face, 1, sizeof face, f);
    }
    return std::fclose(f) == 0;
}

}  // namespace mevix::test
