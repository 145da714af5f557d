// Generated indexed triangle meshes for the tests and the benchmarks.
//
// Every generator is deterministic: the same arguments give the same mesh,
// bit for bit. Closed surfaces are wound counter-clockwise seen from outside
// and share every edge between exactly two triangles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mevix::test {

struct Mesh {
    std::vector<float> positions;   // x y z per vertex
    std::vector<uint32_t> indices;  // three per triangle

    size_t VertexCount() const { return positions.size() / 3; }
    size_t TriangleCount() const { return indices.size() / 3; }
};

// Bounding box of all vertices; zeros for a mesh without vertices.
void MeshBox(const Mesh& mesh, double boxMin[3], double boxMax[3]);
// Length of the bounding box diagonal.
double MeshDiagonal(const Mesh& mesh);
// Drops the vertices no triangle uses, keeping the order of the others.
void CompactMesh(Mesh& mesh);

// w x h unit quads in the z = 0 plane, two triangles each, facing +z. With a
// non-zero amplitude z follows a smooth height field of that amplitude.
Mesh MakeGrid(uint32_t w, uint32_t h, float amplitude = 0);

// The grid without the quads whose corner (x, y) lies in [x0, x1) x [y0, y1):
// a surface with an inner border. Vertices inside the hole are dropped.
Mesh MakeGridWithHole(uint32_t w, uint32_t h, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1);

// An icosahedron subdivided `level` times onto the sphere of the radius:
// 20 * 4^level triangles, 10 * 4^level + 2 vertices (level 7: 327,680).
Mesh MakeIcosphere(uint32_t level, float radius = 1);

// The icosphere with every vertex moved along its radius by a uniform random
// share in [-amplitude, amplitude] of the radius, drawn from the seed.
Mesh MakeNoisySphere(uint32_t level, float amplitude, uint64_t seed, float radius = 1);

// A latitude-longitude sphere closed by one vertex at each pole: slices >= 3
// columns, stacks >= 2 bands, 2 * slices * (stacks - 1) triangles.
Mesh MakeUvSphere(uint32_t slices, uint32_t stacks, float radius = 1);

// A ring torus of `rings` segments around its axis and `sides` around the
// tube (both >= 3): 2 * rings * sides triangles. A non-zero bump amplitude
// swells and narrows the tube radius by up to that share in a pattern of
// 12 x 6 bumps, so the surface has features to keep.
Mesh MakeTorus(uint32_t rings, uint32_t sides, float major = 1, float minor = 0.3f,
               float bumps = 0);

// Closed bodies with sharp creases between flat and curved faces, as CAD
// parts have them, every face meshed in cells about `cell` wide (the bodies
// are a few units across):
// a block 4 x 2 x 1 with a half-round groove of radius 0.6 along its top,
// whose end caps meet the groove along a concave half circle;
Mesh MakeGroovedBlock(double cell);
// the grooved block as CAD programs tessellate it: flat faces triangulated
// between their boundary vertices only (long thin triangles fanning out
// from the bottom corners of the end caps), the groove a strip of
// `arcSegments` quads across the block;
Mesh MakeCadGroovedBlock(uint32_t arcSegments);
// the jug's body without its handle as CAD programs tessellate it: its discs
// fanned out from one rim point, its wall `along` rows of `around` quads;
Mesh MakeCadJug(uint32_t around, uint32_t along);
// the block with its top right edge rounded (radius 0.8), the rounding
// meeting the end caps along a quarter circle;
Mesh MakeFilletBlock(double cell);
// a jug: a body of revolution 2 high with flat bottom and top discs and a
// bulging wall, and a tube handle standing out of the wall (a torus of its
// own, partly inside the body).
Mesh MakeJug(double cell);

// Segment counts for a torus of about n triangles (rings = 2 * sides).
void TorusSegmentsFor(uint64_t triangles, uint32_t* rings, uint32_t* sides);
// Slice and stack counts for a UV sphere of about n triangles (slices = 2 * stacks).
void UvSphereSegmentsFor(uint64_t triangles, uint32_t* slices, uint32_t* stacks);

}  // namespace mevix::test
