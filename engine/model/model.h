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
#include "engine/optimise/join_records.h"
#include "engine/reduce/candidate_heap.h"
#include "engine/fan/fan_records.h"
#include "engine/reduce/fan_work.h"
#include "engine/reduce/reduce_records.h"

namespace mevix {

struct EngineState;

class Model {
public:
    explicit Model(TagPool& pool = TheTagPool());
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    TagPool& pool;

    double extent[3];  // see ComputeModelExtent

    // Per-triangle attributes: colours then texture coordinates; the element
    // size is the attribute record size.
    TaggedArray<uint8_t, ZMAIN_ATRNS> attributes;

    BlockList<char, ZMAIN_NAMES> names;
    BlockList<Line, ZMAIN_LINES> lines;
    BlockList<Triangle, ZMAIN_TRNS> triangles;
    BlockList<Point, ZMAIN_PNTS> points;
    BlockList<CornerRef, ZMAIN_PTRNS> pointCorners;
    BlockList<uint32_t, ZMAIN_STRNS> shapeTriangles;  // per-shape runs for one level
    BlockList<Material, ZMAIN_MATS> materials;
    BlockList<Shape, ZMAIN_SHAPES> shapes;
    BlockList<Group, ZMAIN_GROUPS> groups;

    TaggedArray<GroupTableEntry, ZMAIN_GTBL> groupTable;
    TaggedArray<uint32_t, ZMAIN_GRPHIER> groupStack;
    TaggedArray<BufferRange, ZMAIN_BUFS> buffers;

    // Work array of the duplicate-triangle removal after a native load.
    TaggedArray<DuplicateEntry, MO_TRNS> duplicateWork;

    uint32_t attributeFlags;  // kAttrTexCoords, kAttrColors
    uint32_t attributeSize;   // 0, 12, 24 or 36
    uint32_t trianglesTotal;
    uint32_t pointsTotal;
    uint32_t trianglesAtStart;  // alive at the original level
    uint32_t pointsAtStart;
    uint32_t trianglesAlive;
    uint32_t pointsAlive;
    uint32_t currentStamp;
    double costExponent;  // used by the reduction cost

    // Shape joins: shapes by material (kept from matching until a join),
    // pairs of touching shapes, and the shapes met at one point.
    TaggedArray<MaterialShape, MOJ_MSHPS> materialShapes;
    TaggedArray<ShapePair, MOJ_PSHPS> shapePairs;
    TaggedArray<PointShape, MOJ_FSHPS> pointShapes;

    // Normals work arrays of the smoothing groups (engine/optimise/normals.h).
    TaggedArray<uint32_t, MFN_SGRPS> smoothStack;    // triangles still to expand
    TaggedArray<uint8_t, MFN_SANGLES> smoothAngles;  // crease byte per smoothing group

    // The work arrays of scoring, removing and giving normals to one point,
    // for the thread that reduces the model.
    FanWork work;
    // Whether ribs re-created after a flip may flip again. They may: on the
    // reduce bench this gives lower surface errors than freezing them.
    bool recreatedRibsFlip;
    // Whether a run may score on a second thread beside its own (it does
    // when the machine has more than one hardware thread). The result is
    // the same either way.
    bool scoreOnTwoThreads;

    // The removal step and the run.
    TaggedArray<uint32_t, ZMAIN_PPNTS> affectedPoints;
    TaggedArray<NewCorner, ZMAIN_PNTRNS> newCorners;
    CandidateHeap candidates;

    // Held by a reduction run across each step and its progress callback;
    // whoever shows a level while a run goes on takes it too.
    std::mutex levelLock;
};

// The one model of the process.
Model& TheModel();

// Clears extent, attribute pointers and counters; cost exponent 0.35.
void ResetModel(Model& m);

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

// Reserves the attribute region for n triangles (message 42 on failure).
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

// Derives points from corners with identical positions (message 43).
bool BuildPoints(Model& m, TaggedArray<uint32_t, ZPARSER_STRNS>& scratch);
// Stores each point's index in the triangle corners of its run, checking every
// corner ref (message 43 for one out of range).
bool AssignPointCorners(Model& m);
// Parents, descendant counts and first descendants from depths (message 48).
bool BuildGroupsHierarchy(Model& m);

// Rebuilds the per-shape triangle list and alive counts for one level.
bool ListShapeTriangles(Model& m, uint32_t stamp);
// Points alive at the stamp that are a corner of a live triangle of the shape
// (or, with shape -1, of any shape carrying bit 5 for marker 1, bit 4 for 0).
uint32_t CountShapePoints(Model& m, int32_t shape, int marker, uint32_t stamp);

}  // namespace mevix
