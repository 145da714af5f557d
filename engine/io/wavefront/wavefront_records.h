// The records of the Wavefront reader's parser arrays. Their sizes are those
// of the memory tags they are bound to.
#pragma once

#include <cstdint>

#include "engine/io/common/table_records.h"
#include "engine/model/records.h"

namespace mevix {

// One vertex position, normal or texture coordinate as read.
struct ObjVec3 {
    float x, y, z;
};
static_assert(sizeof(ObjVec3) == 12);

struct ObjTexCoord {
    float s, t;
};
static_assert(sizeof(ObjTexCoord) == 8);

// One vertex reference of a face: 1-based indices into positions, texture
// coordinates and normals, already resolved against the elements read before
// the face; 0 means absent.
struct ObjFaceVertex {
    int32_t position;
    int32_t texture;
    int32_t normal;
};
static_assert(sizeof(ObjFaceVertex) == 12);

struct ObjFace {
    uint32_t vertexCount;
    uint32_t firstVertex;  // into the face vertices
    uint32_t smoothingGroup;
};
static_assert(sizeof(ObjFace) == 12);

// One triangle of a face, as three face-vertex indices.
struct ObjFaceTriangle {
    uint32_t vertex[3];
    uint32_t smoothingGroup;
};
static_assert(sizeof(ObjFaceTriangle) == 16);

// Block flags.
inline constexpr uint32_t kBlockTexCoords = 1u << 0;  // its (last) face has texture coordinates
inline constexpr uint32_t kBlockNormals = 1u << 1;    // its (last) face has normals
inline constexpr uint32_t kBlockCollected = 1u << 2;  // belongs to a collector
inline constexpr uint32_t kBlockMoved = 1u << 3;      // moved from a leaf to a collector

// One group statement of the rewritten text with the faces that follow it.
struct ObjBlock {
    uint32_t flags;
    int32_t owner;            // node whose shape takes the block's triangles
    int32_t materialUse;      // the last usemtl before its faces, -1 for none
    int32_t libraryMaterial;  // -1 for none
    uint32_t nameCount;
    uint32_t firstName;  // into the block names
    uint32_t faceCount;
    uint32_t firstFace;
    uint32_t triangleCount;
    uint32_t firstTriangle;  // into the face triangles
};
static_assert(sizeof(ObjBlock) == 40);

// A block name, and a unique name. The value is a block index, a triangle
// total or a node index, depending on the step (-1: no node).
using ObjName = NamedValue;

struct ObjMaterialUse {
    int32_t libraryMaterial;  // -1 until resolved, and when no material has the name
    NameHandle name;
};
static_assert(sizeof(ObjMaterialUse) == 8);

// One newmtl of the material library.
struct ObjLibraryMaterial {
    float ambient[3];
    float diffuse[3];
    float specular[3];
    float dissolve;
    float shininess;
    NameHandle name;
    NameHandle texture;  // 0 for none
};
static_assert(sizeof(ObjLibraryMaterial) == 52);

// Node flags.
inline constexpr uint32_t kNodeTexCoords = 1u << 0;
inline constexpr uint32_t kNodeNormals = 1u << 1;
inline constexpr uint32_t kNodeCollector = 1u << 2;

// One distinct group name with triangles: a node of the group tree.
struct ObjGroupNode {
    uint32_t flags;
    int32_t position;  // depth-first position, -1 until placed
    int32_t shape;     // shape number of a leaf, -1 otherwise
    int32_t firstBlock;
    int32_t subtreeSize;
    int32_t libraryMaterial;
    NameHandle name;
    int32_t parent;
    int32_t depth;  // 1 for a node without parent
    int32_t triangleTotal;
    int32_t blockCount;
    int32_t blockListStart;  // into the block lists
    int32_t childCount;
    int32_t childrenStart;  // into the children
};
static_assert(sizeof(ObjGroupNode) == 56);

// Sort keys of the children, the node order and the hierarchy: (first block,
// node) or (depth-first position, node).
using ObjNodeKey = IndexKey;

// An entry of a node's block list taken out by the leaf ownership step. The
// block index stays readable below the mark.
inline constexpr uint32_t kBlockEntryRemoved = 1u << 31;

}  // namespace mevix
