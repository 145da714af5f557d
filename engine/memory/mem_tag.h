// Memory tags: every bulk array of the engine is bound to one of these.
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

// Element size per tag; 0 for the tags whose size the caller gives when it
// reserves (raw byte buffers and the per-triangle attributes).
inline constexpr uint32_t kTagElementSize[kTagCount] = {
    120, 24, 28, 32, 36, 1,  28, 4, 0,  0,   // 0-9
    0,   12, 16, 12, 8,  8,  40, 4, 8,  12,  // 10-19
    6,   12, 6,  8,  4,  4,  4,  8, 8,  8,   // 20-29
    56,  52, 8,  20, 64, 16, 72, 56, 32, 8,  // 30-39
    4,   1,  0,  4,  4,  8,  4,  4, 4,  24,  // 40-49
    8,   8,  40, 8,  8,  16, 8,  8, 8,  28,  // 50-59
    8,   8,  32, 64, 4,  4,  4,  1, 4,  12,  // 60-69
    20,  12, 64, 28, 64, 160, 0, 0, 0,  0,   // 70-79
    28,                                      // 80
};

// The tag's upper-case name as shown in messages; "" for a tag above 80.
const char* TagName(uint32_t tag);

}  // namespace mevix
