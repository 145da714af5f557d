// Memory tags: every bulk array of the engine is bound to one of these. An
// array's element size is its record's (sizeof), or for an array of bytes the
// size its owner gives when it reserves.
#pragma once

#include <cstdint>

namespace mevix {

enum MemTag : uint32_t {
    kTagDrawnShapes = 0,
    kTagNormalVertices,
    kTagColourNormalVertices,
    kTagTexturedNormalVertices,
    kTagTexturedColourNormalVertices,
    kTagTextureNames,
    kTagImageNames,
    kTagTextureObjects,
    kTagFileBytes,
    kTagSecondBytes,
    kTagImagePixels,
    kTagObjFaceVertices,
    kTagObjFaceTriangles,
    kTagObjFaces,
    kTagObjBlockNames,
    kTagObjUniqueNames,
    kTagObjBlocks,
    kTagObjBlockLists,
    kTagObjMaterialUses,
    kTagObjPositions,
    kTagObjNormals,
    kTagObjTexCoords,
    kTagIndexScratch,
    kTagObjGroupChildren,
    kTagObjGroupOrder,
    kTagObjGroupHierarchy,
    kTagObjGroupNodes,
    kTagObjLibraryMaterials,
    kTagModelLines,
    kTagModelTriangles,
    kTagModelPoints,
    kTagModelMaterials,
    kTagModelShapes,
    kTagModelGroups,
    kTagGroupTable,
    kTagGroupStack,
    kTagModelNames,
    kTagTriangleAttributes,
    kTagShapeTriangles,
    kTagPointCorners,
    kTagRemovalCandidates,
    kTagAffectedPoints,
    kTagFanPoints,
    kTagFanTriangles,
    kTagFanCoords,
    kTagHoleRing,
    kTagEarHeap,
    kTagPlannedTriangles,
    kTagNewCorners,
    kTagEmbeddedBuffers,
    kTagDuplicateTriangles,
    kTagJoinMaterialShapes,
    kTagJoinShapePairs,
    kTagJoinPointShapes,
    kTagRibs,
    kTagRibEnds,
    kTagRibHeap,
    kTagFanEdges,
    kTagFanNeighbours,
    kTagNormalGroup,
    kTagNormalStack,
    kTagNormalsScratch,
    kTagCreaseTable,
    kTagTessCorners,
    kTagTessPoints,
};

// One past the last tag.
inline constexpr uint32_t kTagCount = kTagTessPoints + 1;
inline constexpr uint32_t kGranule = 131072;
// Reservations must stay below this many granules (under 4 GB per tag).
inline constexpr uint32_t kMaxGranules = 32768;

// What the tag's array holds, in words, as messages name it; "" for a tag
// beyond the last.
const char* TagName(uint32_t tag);

}  // namespace mevix
