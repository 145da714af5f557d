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
    kTagImagePixels,  // 10
    kTagObjFaceVertices,
    kTagObjFaceTriangles,
    kTagObjFaces,
    kTagObjBlockNames,
    kTagObjUniqueNames,
    kTagObjBlocks,
    kTagObjBlockLists,
    kTagObjMaterialUses,
    kTagObjPositions,
    kTagObjPackedPositions,  // 20
    kTagObjNormals,
    kTagObjPackedNormals,
    kTagObjTexCoords,
    kTagObjColours,
    kTagObjGroupEnds,
    kTagIndexScratch,
    kTagObjGroupChildren,
    kTagObjGroupOrder,
    kTagObjGroupHierarchy,
    kTagObjGroupNodes,  // 30
    kTagObjLibraryMaterials,
    kTagTreeItemShapes,
    kTagModelLines,
    kTagModelTriangles,
    kTagModelPoints,
    kTagModelMaterials,
    kTagModelShapes,
    kTagModelGroups,
    kTagGroupTable,
    kTagGroupStack,  // 40
    kTagModelNames,
    kTagTriangleAttributes,
    kTagShapeTriangles,
    kTagPointCorners,
    kTagRemovalCandidates,
    kTagAffectedPoints,
    kTagFanPoints,
    kTagFanTriangles,
    kTagFanCoords,
    kTagHoleRing,  // 50
    kTagEarHeap,
    kTagPlannedTriangles,
    kTagNewCorners,
    kTagEmbeddedBuffers,
    kTagDuplicateTriangles,
    kTagJoinMaterialShapes,
    kTagJoinShapePairs,
    kTagJoinPointShapes,
    kTagRibs,
    kTagRibEnds,  // 60
    kTagRibHeap,
    kTagFanEdges,
    kTagFanNeighbours,
    kTagNormalGroup,
    kTagNormalStack,
    kTagNormalsScratch,
    kTagCreaseTable,
    kTagTessCorners,
    kTagTessPoints,
    kTagTessDictionary,  // 70
    kTagTessDictionaryNodes,
    kTagTessVertices,
    kTagTessFaces,
    kTagTessEdgePairs,
    kTagTessMeshes,
    kTagTessQueueKeys,
    kTagTessQueueOrder,
    kTagTessQueueNodes,
    kTagTessQueueHandles,
    kTagTessActiveRegions,  // 80
};

inline constexpr uint32_t kTagCount = 81;
inline constexpr uint32_t kGranule = 131072;
// Reservations must stay below this many granules (under 4 GB per tag).
inline constexpr uint32_t kMaxGranules = 32768;

// What the tag's array holds, in words, as messages name it; "" for a tag
// beyond the last.
const char* TagName(uint32_t tag);

}  // namespace mevix
