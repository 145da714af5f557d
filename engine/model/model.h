// engine/model: the in-memory model alone (records, stamps, names, points
// and the group tree), depending on engine/memory only. Formats are in
// engine/io, and the work of the operations on a model lives with them.
//
// The one in-memory scene the engine works on.
//
// Positions are signed 16-bit integers measured from the centre of the
// bounding box in units of (largest half-extent / 32767). Records are never
// deleted: each triangle and point carries birth and death stamps, and the
// model at stamp s is the records with birth <= s < death.
#pragma once

#include <cstdint>
#include <mutex>

#include "engine/memory/block_list.h"
#include "engine/memory/tagged_array.h"
#include "engine/model/records.h"

namespace mevix {

struct EngineState;

// Every array of a model owns its memory tag in the model's pool, and a pool
// gives each tag to one array at a time: a second model needs a pool of its
// own (the process's one model has TheTagPool()).
class Model {
public:
    explicit Model(TagPool& pool);
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    TagPool& pool;

    double extent[3];  // see ComputeModelExtent

    // Per-triangle attributes: colours then texture coordinates; the element
    // size is the attribute record size.
    TaggedArray<uint8_t, kTagTriangleAttributes> attributes;

    BlockList<char, kTagModelNames> names;
    BlockList<Line, kTagModelLines> lines;
    BlockList<Triangle, kTagModelTriangles> triangles;
    BlockList<Point, kTagModelPoints> points;
    BlockList<CornerRef, kTagPointCorners> pointCorners;
    BlockList<uint32_t, kTagShapeTriangles> shapeTriangles;  // per-shape runs for one level
    BlockList<Material, kTagModelMaterials> materials;
    BlockList<Shape, kTagModelShapes> shapes;
    BlockList<Group, kTagModelGroups> groups;

    TaggedArray<GroupTableEntry, kTagGroupTable> groupTable;
    TaggedArray<uint32_t, kTagGroupStack> groupStack;
    TaggedArray<BufferRange, kTagEmbeddedBuffers> buffers;

    uint32_t attributeFlags;  // kAttrTexCoords, kAttrColors
    uint32_t attributeSize;   // 0, 12, 24 or 36
    uint32_t trianglesTotal;
    uint32_t pointsTotal;
    uint32_t trianglesAtStart;  // alive at the original level
    uint32_t pointsAtStart;
    uint32_t trianglesAlive;
    uint32_t pointsAlive;
    uint32_t currentStamp;
    // The level the per-shape list and the shapes' alive counts were made
    // for (ListShapeTriangles): the level shown.
    uint32_t listedStamp;

    // Held by a reduction run across each step and its progress callback;
    // whoever shows a level while a run goes on takes it too.
    std::mutex levelLock;
};

// The one model of the process.
Model& TheModel();

// Clears extent, attribute pointers and counters.
void ResetModel(Model& m);

// After a load: the totals from the record counts, and the triangles and
// points alive at the original level as the starting and the live counts.
void SetLoadedCounters(Model& m);

// Copies bytes and a terminating zero into the names list, never across a
// block boundary. Returns 0 for a string that cannot fit in one block.
NameHandle StoreString(Model& m, const char* bytes, uint32_t length);
const char* NameOf(const Model& m, NameHandle h);
// The longest string StoreString accepts.
inline constexpr uint32_t kMaxStoredString = ElementsPerBlock(1) - 1;

bool AppendMaterial(Model& m, const Material& v);
bool AppendShape(Model& m, const Shape& v);
bool AppendGroup(Model& m, const Group& v);
bool AppendLine(Model& m, const Line& v);
// Applies the degenerate checks, then appends.
bool AppendTriangle(Model& m, const Triangle& v);
void CheckDegenerate(Triangle& t);

// Reserves the attribute region for n triangles (kMsgNoMemAttributes on failure).
bool ReserveAttributes(Model& m, uint32_t triangleCount);
bool AppendTriangleAttributes(Model& m, const void* record);
// Corner colour (r, g, b) or black; corner texture coordinates or (0, 0).
void ColorOf(const Model& m, uint32_t triangle, int corner, uint8_t rgb[3]);
void TexCoordsOf(const Model& m, uint32_t triangle, int corner, float st[2]);

// Shape and material records as the readers create them.
Shape NewShape();
Material NewMaterial();
Group NewGroup();

// Real-number views of quantized values.
inline double CornerCoord(int16_t q) {
    return q / 100.0;
}
inline double NormalComponent(int16_t n) {
    return n / 32767.0;
}

// Quantization against a bounding box.
struct Quantizer {
    double centre[3];
    double scale;  // largest half-extent
};
Quantizer MakeQuantizer(const double boxMin[3], const double boxMax[3]);
int16_t Quantize(const Quantizer& q, int axis, double c);
double Dequantize(const Quantizer& q, int axis, int16_t v);

// Extent from the bounding box: per axis floor(d / a * 32767 + 0.5) / 100.
void ComputeModelExtent(Model& m, const EngineState& s);

// Group table.
void SortGroupTable(Model& m);
int32_t FindGroup(const Model& m, const char* name);

// Derives points from corners with identical positions (kMsgBuildPointsIndex).
bool BuildPoints(Model& m, TaggedArray<uint32_t, kTagIndexScratch>& scratch);
// Stores each point's index in the triangle corners of its run, checking every
// corner ref (kMsgBuildPointsIndex for one out of range).
bool AssignPointCorners(Model& m);
// Parents, descendant counts and first descendants from depths (kMsgBuildHierarchy).
bool BuildGroupsHierarchy(Model& m);

// Rebuilds the per-shape triangle list and alive counts for one level, and
// records the level in listedStamp.
bool ListShapeTriangles(Model& m, uint32_t stamp);
// Points alive at the stamp that are a corner of a live triangle of the shape
// (or, with shape -1, of any shape carrying bit 5 for marker 1, bit 4 for 0).
uint32_t CountShapePoints(Model& m, int32_t shape, int marker, uint32_t stamp);

}  // namespace mevix
