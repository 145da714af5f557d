// Records of a vertex fan: the live triangles around one point at one stamp,
// seen as the rim edges between its neighbour points.
//
// A neighbour is addressed by its local id, its position in ascending order of
// global point index (0, 1, 2, ...). Every fan triangle (centre, A, B) gives two
// directed rim edges, A -> B listed by A and B -> A listed by B, which are each
// other's twins. Virtual edges are added to close an open border or to split a
// fan along a seam before its hole is filled.
#pragma once

#include <cstdint>

namespace mevix {

// FanEdge kinds.
inline constexpr uint32_t kEdgeReal = 1u << 0;       // comes from a fan triangle
inline constexpr uint32_t kEdgeBoundary = 1u << 1;   // virtual edge closing an open border
inline constexpr uint32_t kEdgeSeamChord = 1u << 2;  // virtual chord between two seams
inline constexpr uint32_t kEdgeVisited = 1u << 3;    // ring walk of the hole filling
inline constexpr uint32_t kEdgeSide = 1u << 4;       // side marker of a split fan

inline constexpr uint16_t kNoLocalId = 0xFFFF;
inline constexpr uint16_t kNoSlot = 0xFFFF;
inline constexpr uint32_t kNoFanTriangle = 0xFFFFFFFFu;

// One directed rim edge, owned by its from-id neighbour.
struct FanEdge {
    uint32_t kind;
    uint16_t twin;      // the edge running the other way along the same rim edge
    uint16_t fromId;    // local id of the neighbour that lists this edge
    uint16_t toId;      // local id of the other rim end
    uint16_t slot;      // real edges: place of the triangle among the fan triangles
    uint32_t point;     // global index of the from-id neighbour
    uint32_t triangle;  // the fan triangle it comes from (real edges only)
    uint8_t color[4];   // r g b of that triangle's corner at from-id, then 0
    float st[2];        // texture coordinates of that corner
};
static_assert(sizeof(FanEdge) == 32);

// Edge indices a neighbour can list. A neighbour with more real edges than
// this is shared by more than two fan triangles, so its fan is non-manifold
// anyway; its list and counts are capped here.
inline constexpr uint32_t kFanListSize = 30;

struct FanNeighbour {
    uint32_t header;               // bits 0-4 real count, bits 5-9 listed count
    uint16_t edges[kFanListSize];  // FanEdge indices, real ones first

    uint32_t RealCount() const { return header & 0x1Fu; }
    uint32_t ListedCount() const { return (header >> 5) & 0x1Fu; }
    void SetCounts(uint32_t real, uint32_t listed) {
        header = (real & 0x1Fu) | ((listed & 0x1Fu) << 5);
    }
};
static_assert(sizeof(FanNeighbour) == 64);

// FanSummary flags.
inline constexpr uint32_t kFanManifold = 1u << 0;
inline constexpr uint32_t kFanClosed = 1u << 1;
inline constexpr uint32_t kFanSplit = 1u << 2;      // a seam chord was added
inline constexpr uint32_t kFanSplitDone = 1u << 4;  // split triangulation done

struct FanSummary {
    uint32_t flags;
    uint32_t materialSeams;
    uint32_t materialSeamIds[2];  // local ids of the first two, kNoLocalId if none
    uint32_t textureSeams;
    uint32_t textureSeamIds[2];
};

// A neighbour's (or the centre's) position in the engine's geometry unit.
struct FanCoord {
    double x, y, z;
};
static_assert(sizeof(FanCoord) == 24);

// The fan's own values; its arrays are those of a FanArrays.
struct VertexFan {
    uint32_t centre;  // global point index
    FanSummary summary;
};

// The most edges a fan may hold: edge indices and twins are 16-bit. A gather
// keeps room for the two virtual edge pairs that may follow.
inline constexpr uint32_t kMaxFanEdges = 65536;
inline constexpr uint32_t kMaxFanRealEdges = kMaxFanEdges - 4;

}  // namespace mevix
