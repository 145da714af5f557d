// The model's fixed-width records. Sizes are fixed on purpose: the block
// lists are laid out from them, and a record that grows by accident costs
// every model its share of memory.
#pragma once

#include <cstdint>

namespace mevix {

// Stamps: a record is alive at s when birth <= s < death. Every stamp of the
// engine, the window and the tools is one of these or counts on from
// kStampFirstRemoval.
inline constexpr uint32_t kStampNever = 4294967295u;  // a death that never comes
inline constexpr uint32_t kStampLoaded = 0;           // the model as read
// The model as a reduction starts from: read and optimised.
inline constexpr uint32_t kStampOriginal = 1000000000u;
// A run's first removal happens at this stamp and its deaths fall at the
// next, so this stamp shows the model before any removal; each removal
// moves the stamp on by one.
inline constexpr uint32_t kStampFirstRemoval = 2000000000u;

// A string in the names list, as its index there plus one; 0 means none.
using NameHandle = uint32_t;

// Triangle flags.
inline constexpr uint32_t kTriCoincident = 1u << 0;  // two corners share a position
inline constexpr uint32_t kTriTiny = 1u << 1;        // face normal below 1e-6
inline constexpr int kTriSmoothShift = 4;            // smoothing group, bits 4 and up

struct Triangle {
    uint32_t birth;
    uint32_t death;
    uint32_t flags;
    uint32_t shapeAndByte;  // bits 8-31 shape index, bits 0-7 a flag byte
    int32_t point[3];       // filled by the point build
    int16_t pos[9];         // x y z of corners 0, 1, 2, quantized
    int16_t normal[9];      // x y z per corner, times 32767; 0 when none

    uint32_t Shape() const { return shapeAndByte >> 8; }
    uint8_t Byte() const { return static_cast<uint8_t>(shapeAndByte & 0xFFu); }
    void SetShape(uint32_t s) { shapeAndByte = (s << 8) | (shapeAndByte & 0xFFu); }
    bool AliveAt(uint32_t s) const { return birth <= s && s < death; }
};
static_assert(sizeof(Triangle) == 64);

// Three 16-bit values (a quantized position, a corner normal) as one key
// whose unsigned order is the first value, then the second, then the third,
// each in signed order: equal triples have equal keys, so sorting the keys
// welds them.
inline constexpr uint64_t TripleKey(const int16_t* v) {
    auto bias = [](int16_t x) { return static_cast<uint64_t>(static_cast<int32_t>(x) + 32768); };
    return bias(v[0]) << 32 | bias(v[1]) << 16 | bias(v[2]);
}
// The triple back from its key.
inline constexpr int16_t TripleKeyValue(uint64_t key, int i) {
    return static_cast<int16_t>(static_cast<int32_t>((key >> (16 * (2 - i))) & 0xFFFFu) - 32768);
}

// Corner reference: bits 0-29 triangle, bits 30-31 corner 0..2.
using CornerRef = uint32_t;
inline constexpr CornerRef MakeCornerRef(uint32_t triangle, uint32_t corner) {
    return triangle | (corner << 30);
}
inline constexpr uint32_t CornerTriangle(CornerRef r) {
    return r & 0x3FFFFFFFu;
}
inline constexpr uint32_t CornerNumber(CornerRef r) {
    return r >> 30;
}

// Point flags: bit 1 set when built, bits 2-17 the corner count.
inline constexpr uint32_t kPointBuilt = 1u << 1;
inline constexpr int kPointCornerShift = 2;
inline constexpr uint32_t kPointCornerMask = 0xFFFFu << kPointCornerShift;

struct Point {
    uint32_t birth;
    uint32_t death;
    uint32_t flags;        // bits 2-17 corner count; others per owner
    uint32_t firstCorner;  // into the point corners list

    uint32_t CornerCount() const { return (flags & kPointCornerMask) >> kPointCornerShift; }
    void SetCornerCount(uint32_t n) {
        flags = (flags & ~kPointCornerMask) | ((n << kPointCornerShift) & kPointCornerMask);
    }
    bool AliveAt(uint32_t s) const { return birth <= s && s < death; }
};
static_assert(sizeof(Point) == 16);

struct Line {
    int16_t pos[6];       // x y z of end 0, then end 1
    uint8_t color[2][4];  // r g b a per end, a always 255
};
static_assert(sizeof(Line) == 20);

// Material flags.
inline constexpr uint32_t kMatHasTexCoords = 1u << 0;
inline constexpr uint32_t kMatHasColors = 1u << 1;
inline constexpr uint32_t kMatWavefrontNormals = 1u << 2;
inline constexpr uint32_t kMatRepeatS = 1u << 3;
inline constexpr uint32_t kMatRepeatT = 1u << 4;
// The picture's name was written by an import program of ours, not taken
// from the user's file: a picture it took out of the model file lies in the
// user's cache, outside the model's folder, and is read where the name says.
// Never read from a file.
inline constexpr uint32_t kMatOwnPicture = 1u << 5;

struct Material {
    float ambientWeight;
    float shininess;
    float transparency;
    float ambient[3];
    float diffuse[3];
    float specular[3];
    float emissive[3];
    uint32_t flags;
    NameHandle texture;
    NameHandle libraryName;
};
static_assert(sizeof(Material) == 72);

// Shape flags.
inline constexpr uint32_t kShapeFileNormals = 1u << 0;
inline constexpr uint32_t kShapeColors = 1u << 2;
inline constexpr uint32_t kShapeVisible = 1u << 4;
inline constexpr uint32_t kShapeCounted = 1u << 5;
inline constexpr uint32_t kShapeJoinedAway = 1u << 6;
// The file gave the shape's triangles neither normals nor smoothing groups:
// their normals were made at load from the shape's crease angle, and a new
// angle may make them again.
inline constexpr uint32_t kShapeCreaseNormals = 1u << 7;

// The crease angle of a shape whose file gives no normals, as 3D programs
// auto-smooth: faces meeting at up to 40 degrees are shaded smoothly
// together (a scan's gentle curvature), steeper edges stay sharp (a CAD
// part's right angles).
inline constexpr float kAutoSmoothAngle = 0.6981317f;  // 40 degrees in radians

struct Shape {
    uint32_t flags;
    float creaseAngle;  // radians
    int32_t trianglesAtLoad;
    int32_t trianglesAlive;
    int32_t start;  // first triangle as read; later its run in the per-shape list
    int32_t material;
    int32_t firstTriangle;  // second copy of the start
    float fixation;         // 0..1, share protected from reduction
    int32_t joinTarget;
    int32_t group;
};
static_assert(sizeof(Shape) == 40);

// Group flags: bits 0-1 visibility mark, bit 2 removed from the tree.
inline constexpr uint32_t kGroupVisible = 1u;
inline constexpr uint32_t kGroupRemoved = 1u << 2;  // stands for a joined-away shape

struct Group {
    uint32_t flags;
    uint32_t depth;  // 1 for a top-level node
    int32_t parent;
    int32_t descendantCount;
    int32_t firstDescendant;
    int32_t shape;  // -1 for an inner node
    uint32_t treeItem;
    NameHandle name;
};
static_assert(sizeof(Group) == 32);

struct GroupTableEntry {
    uint32_t group;
    NameHandle name;
};
static_assert(sizeof(GroupTableEntry) == 8);

// A buffer embedded in a model file, copied into the names list.
struct BufferRange {
    NameHandle start;
    NameHandle end;
};
static_assert(sizeof(BufferRange) == 8);

// A triangle over the same three points as an earlier one (found after
// loading a native file) is given this flag and death stamp 0, so that it is
// never alive.
inline constexpr uint32_t kTriDuplicate = 1u << 3;

// Attribute flags of the model.
inline constexpr uint32_t kAttrTexCoords = 0x3u;
inline constexpr uint32_t kAttrColors = 1u << 2;

}  // namespace mevix
