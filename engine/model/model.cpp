/*
 * Sets up and resets the model's lists and counters, and provides the steps that fill and read
 * them. Coordinates are quantized against a box, names become handles into one character list, and
 * triangles are checked for degeneracy as they are appended. Attribute records are found by
 * triangle index, so they must be appended in triangle order. Group lookup by name is a binary
 * search that relies on the group table being sorted first.
 */
#include "engine/model/model.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/memory/messages.h"

namespace mevix {

// The lists all bind their tags in the same pool, so a second live model needs a pool of its own.
Model::Model(TagPool& p)
    : pool(p),
      extent{0, 0, 0},
      attributes(p),
      names(p),
      lines(p),
      triangles(p),
      points(p),
      pointCorners(p),
      shapeTriangles(p),
      materials(p),
      shapes(p),
      groups(p),
      groupTable(p),
      groupStack(p),
      buffers(p),
      attributeFlags(0),
      attributeSize(0),
      trianglesTotal(0),
      pointsTotal(0),
      trianglesAtStart(0),
      pointsAtStart(0),
      trianglesAlive(0),
      pointsAlive(0),
      currentStamp(0),
      listedStamp(0) {}

Model& TheModel() {
    static Model model(TheTagPool());
    return model;
}

// Clears the scalar fields alone; the lists keep their elements until the pool is emptied.
void ResetModel(Model& m) {
    m.extent[0] = m.extent[1] = m.extent[2] = 0;
    m.attributeFlags = 0;
    m.attributeSize = 0;
    m.trianglesTotal = m.pointsTotal = 0;
    m.trianglesAtStart = m.pointsAtStart = 0;
    m.trianglesAlive = m.pointsAlive = 0;
    m.currentStamp = 0;
    m.listedStamp = 0;
}

void SetLoadedCounters(Model& m) {
    uint32_t triangles = 0, points = 0;
    m.triangles.ForEach(
        [&triangles](uint32_t, const Triangle& t) { triangles += t.AliveAt(kStampOriginal); });
    m.points.ForEach([&points](uint32_t, const Point& p) { points += p.AliveAt(kStampOriginal); });
    // Totals include dead elements, while the start and alive counts take those alive at
    // kStampOriginal.
    m.trianglesTotal = m.triangles.Count();
    m.pointsTotal = m.points.Count();
    m.trianglesAtStart = m.trianglesAlive = triangles;
    m.pointsAtStart = m.pointsAlive = points;
}

// Returns the string's index plus one, leaving 0 to mean failure or no name. A string and its
// terminator stay within one block so that NameOf can return a plain pointer. With count 100, room
// 5 and length 5, six bytes are needed: five zeros raise count to 105, the string starts a new
// block at index 105, and the handle is 106.
NameHandle StoreString(Model& m, const char* bytes, uint32_t length) {
    if (length > kMaxStoredString) return 0;
    auto& names = m.names;
    uint32_t room = names.cursor ? static_cast<uint32_t>(names.linkSlot - names.cursor) : 0;
    if (room <= length) {
        // Pad the rest of the block so the string starts a fresh one.
        if (room) {
            std::memset(names.cursor, 0, room);
            names.cursor += room;
            // Padding is counted too, or later indexes would no longer match positions in the
            // blocks.
            names.count += room;
        }
        if (!ListAppendBlock(names)) return 0;
    }
    uint32_t index = names.count;
    std::memcpy(names.cursor, bytes, length);
    names.cursor[length] = '\0';
    names.cursor += length + 1;
    names.count += length + 1;
    return index + 1;
}

const char* NameOf(const Model& m, NameHandle h) {
    if (h == 0 || h > m.names.count) return nullptr;
    return &m.names[h - 1];
}

bool AppendMaterial(Model& m, const Material& v) {
    return m.materials.PushBack(v);
}
bool AppendShape(Model& m, const Shape& v) {
    return m.shapes.PushBack(v);
}
bool AppendGroup(Model& m, const Group& v) {
    return m.groups.PushBack(v);
}
bool AppendLine(Model& m, const Line& v) {
    return m.lines.PushBack(v);
}

// Two equal corners set death to 0 and skip the area test. Distinct corners on one line give a
// zero normal and are flagged kTriTiny, with death untouched.
void CheckDegenerate(Triangle& t) {
    const int16_t* p = t.pos;
    if ((p[0] == p[3] && p[1] == p[4] && p[2] == p[5]) ||
        (p[3] == p[6] && p[4] == p[7] && p[5] == p[8]) ||
        (p[0] == p[6] && p[1] == p[7] && p[2] == p[8])) {
        t.flags |= kTriCoincident;
        t.death = 0;
        return;
    }
    double x0 = CornerCoord(p[0]), y0 = CornerCoord(p[1]), z0 = CornerCoord(p[2]);
    double x1 = CornerCoord(p[3]), y1 = CornerCoord(p[4]), z1 = CornerCoord(p[5]);
    double x2 = CornerCoord(p[6]), y2 = CornerCoord(p[7]), z2 = CornerCoord(p[8]);
    // Cross product of edges 0-1 and 1-2, whose length is twice the area; the squared limit 1e-12
    // means a length of 1e-6.
    double nx = (z2 - z1) * (y1 - y0) - (y2 - y1) * (z1 - z0);
    double ny = (x2 - x1) * (z1 - z0) - (z2 - z1) * (x1 - x0);
    double nz = (y2 - y1) * (x1 - x0) - (x2 - x1) * (y1 - y0);
    if (nx * nx + ny * ny + nz * nz < 1e-12) t.flags |= kTriTiny;
}

bool AppendTriangle(Model& m, const Triangle& v) {
    Triangle t = v;
    CheckDegenerate(t);
    return m.triangles.PushBack(t);
}

// Needs attributeSize set beforehand, and must precede the first appended record, because the
// reservation fixes the record size.
bool ReserveAttributes(Model& m, uint32_t triangleCount) {
    if (m.attributeSize == 0 || triangleCount == 0) return true;
    // A reduction appends a record for every triangle it creates; a whole run
    // creates about twice the loaded count. Address space is cheap, so room
    // for eight times the count is reserved where it fits.
    uint64_t limit = static_cast<uint64_t>(kMaxGranules - 1) * kGranule / m.attributeSize;
    uint64_t want = std::min<uint64_t>(8ull * triangleCount, limit);
    // For 1000 triangles 8000 records are wanted; a limit of 5000 gives 5000, but a limit of 600
    // still asks for 1000, as fewer could not hold the load.
    if (want < triangleCount) want = triangleCount;
    if (want > 0xFFFFFFFFu || !m.attributes.Reserve(static_cast<uint32_t>(want), m.attributeSize))
        return SetError(nullptr, kMsgNoMemAttributes);
    return true;
}

bool AppendTriangleAttributes(Model& m, const void* record) {
    return m.attributes.PushBackRaw(record);
}

void ColorOf(const Model& m, uint32_t triangle, int corner, uint8_t rgb[3]) {
    if (!(m.attributeFlags & kAttrColors) || triangle >= m.attributes.count) {
        rgb[0] = rgb[1] = rgb[2] = 0;
        return;
    }
    // Colours lead the record, four bytes per corner, of which three are copied; corner 2 starts
    // at byte 8.
    const uint8_t* rec = m.attributes.items + static_cast<uint64_t>(triangle) * m.attributeSize;
    std::memcpy(rgb, rec + corner * 4, 3);
}

void TexCoordsOf(const Model& m, uint32_t triangle, int corner, float st[2]) {
    if (!(m.attributeFlags & kAttrTexCoords) || triangle >= m.attributes.count) {
        st[0] = st[1] = 0;
        return;
    }
    const uint8_t* rec = m.attributes.items + static_cast<uint64_t>(triangle) * m.attributeSize;
    // Three colour entries take 12 bytes, so corner 1's coordinates start at byte 20 with colours
    // and at 8 without.
    uint32_t offset = (m.attributeFlags & kAttrColors) ? 12 : 0;
    std::memcpy(st, rec + offset + corner * 8, 8);
}

// Index fields start at -1 because 0 is a valid index.
Shape NewShape() {
    Shape s{};
    s.flags = kShapeVisible;
    s.material = -1;
    s.joinTarget = -1;
    s.group = -1;
    return s;
}

Material NewMaterial() {
    Material mat{};
    mat.flags = kMatRepeatS | kMatRepeatT;
    return mat;
}

// Shape -1 makes the group an inner node in BuildGroupsHierarchy, which rejects depth 0 while a
// node is open; hence depth 1.
Group NewGroup() {
    Group g{};
    g.flags = kGroupVisible;
    g.depth = 1;
    g.parent = -1;
    g.shape = -1;
    return g;
}

Quantizer MakeQuantizer(const double boxMin[3], const double boxMax[3]) {
    Quantizer q{};
    for (int a = 0; a < 3; ++a) {
        q.centre[a] = (boxMin[a] + boxMax[a]) / 2;
        // One scale, the largest half side, serves all axes and keeps proportions: sides 10, 4 and
        // 2 give 5.
        q.scale = std::max(q.scale, std::fabs(boxMax[a] - boxMin[a]) / 2);
    }
    return q;
}

// With scale 5 and centre 2, coordinate 4 becomes 13106.8, stored as 13107. A box of zero size
// maps everything to 0 and avoids the division.
int16_t Quantize(const Quantizer& q, int axis, double c) {
    if (q.scale == 0) return 0;
    double v = (c - q.centre[axis]) * (32767.0 / q.scale);
    // Rounding may not push a face of the box past the range.
    if (std::isnan(v)) return 0;
    // NaN has to be gone by now, since clamp passes it through and lround has no defined result
    // for it.
    v = std::clamp(v, -32767.0, 32767.0);
    return static_cast<int16_t>(std::lround(v));
}

double Dequantize(const Quantizer& q, int axis, int16_t v) {
    return q.centre[axis] + v * q.scale / 32767.0;
}

// Sides are taken relative to the longest, which becomes 327.67; sides 10, 4 and 2 give about
// 327.67, 131.07 and 65.53.
void ComputeModelExtent(Model& m, const EngineState& s) {
    double d[3], a = 0;
    for (int i = 0; i < 3; ++i) {
        d[i] = s.boxMax[i] - s.boxMin[i];
        a = std::max(a, d[i]);
    }
    for (int i = 0; i < 3; ++i) m.extent[i] = a > 0 ? std::floor(d[i] / a * 32767 + 0.5) / 100 : 0;
}

namespace {
const char* NameOrEmpty(const Model& m, NameHandle h) {
    const char* s = NameOf(m, h);
    return s ? s : "";
}
}  // namespace

// Run this after filling or renaming entries and before FindGroup, which depends on the same
// strcmp order. Entries with equal names end up in no particular order.
void SortGroupTable(Model& m) {
    std::sort(m.groupTable.begin(), m.groupTable.end(),
              [&m](const GroupTableEntry& a, const GroupTableEntry& b) {
                  return std::strcmp(NameOrEmpty(m, a.name), NameOrEmpty(m, b.name)) < 0;
              });
}

int32_t FindGroup(const Model& m, const char* name) {
    const GroupTableEntry* first = m.groupTable.begin();
    const GroupTableEntry* last = m.groupTable.end();
    const GroupTableEntry* it =
        std::lower_bound(first, last, name, [&m](const GroupTableEntry& e, const char* key) {
            return std::strcmp(NameOrEmpty(m, e.name), key) < 0;
        });
    // lower_bound stops at the first name not below the key, so searching "b" among "a" and "c"
    // lands on "c" and must give -1.
    if (it != last && std::strcmp(NameOrEmpty(m, it->name), name) == 0)
        return static_cast<int32_t>(it->group);
    return -1;
}

}  // namespace mevix
