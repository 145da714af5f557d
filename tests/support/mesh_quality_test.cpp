#include "tests/support/mesh_quality.h"

#include <gtest/gtest.h>

namespace mevix::test {
namespace {

// Two faces over the edge (1,0,0)-(0,1,0), the second with its free corner
// at `apex`, wound so that both face +z when it lies beyond the edge.
Mesh Hinge(std::array<float, 3> apex) {
    Mesh m;
    m.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, apex[0], apex[1], apex[2]};
    m.indices = {0, 1, 2, 2, 1, 3};
    return m;
}

TEST(MeshFaultsTest, CountsFoldsAndFacesWithoutArea) {
    struct Case {
        const char* name;
        Mesh mesh;
        uint32_t folded, zeroArea;
    };
    Mesh border = Hinge({1, 1, 0});
    border.indices.resize(3);  // one face: its edges are borders
    Mesh split = MakeGrid(2, 2);
    // A second copy of every vertex used by the second half of the faces:
    // a seam that welding by position must see through.
    const uint32_t n = static_cast<uint32_t>(split.VertexCount());
    split.positions.insert(split.positions.end(), split.positions.begin(), split.positions.end());
    for (size_t k = split.indices.size() / 2; k < split.indices.size(); ++k) split.indices[k] += n;
    Mesh flat = MakeGrid(3, 3);
    flat.indices.insert(flat.indices.end(), {0, 1, 1});  // two corners at one vertex
    const Case cases[] = {
        {"flat hinge", Hinge({1, 1, 0}), 0, 0},
        {"hinge bent upright", Hinge({0.5f, 0.5f, 1.2f}), 0, 0},
        // Normals about 167 and 173 degrees apart, either side of the limit.
        {"hinge bent into a sharp ridge", Hinge({0.2f, 0.2f, 0.1f}), 0, 0},
        {"hinge folded back over itself", Hinge({0.2f, 0.2f, 0.05f}), 1, 0},
        {"one face", border, 0, 0},
        {"closed sphere", MakeIcosphere(2), 0, 0},
        {"grid split along a seam", split, 0, 0},
        {"grid with a face without area", flat, 0, 1},
    };
    for (const Case& c : cases) {
        const MeshFaults f = CountMeshFaults(c.mesh);
        EXPECT_EQ(f.foldedEdges, c.folded) << c.name;
        EXPECT_EQ(f.zeroAreaFaces, c.zeroArea) << c.name;
    }
}

}  // namespace
}  // namespace mevix::test
