// The binary STL writer: the model as it is at one stamp, as a file the STL
// reader reads back into the same triangles.
//
// STL carries positions only, so that is all that is written: the live
// triangles of the kept shapes in triangle order, each corner turned back
// into real coordinates from the bounding box and into the file's axes. The
// facet normal is computed from the corners as written, so that the reader's
// winding test agrees with the winding and turns nothing around. The header
// begins with the name the reader takes as the group name.
#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/io/common/little_endian.h"
#include "engine/io/model_files.h"
#include "engine/io/common/replace_file.h"
#include "engine/io/stl/stl_format.h"
#include "engine/memory/messages.h"
#include "engine/version.h"

namespace mevix {

namespace {

constexpr double kFloatMax = FLT_MAX;

// Calls f for every triangle record in index order, block by block.
template <typename F>
void ForEachTriangle(const Model& m, F&& f) {
    const auto& list = m.triangles;
    const uint32_t perBlock = list.kPerBlock;
    const uint32_t blocks = (list.Count() + perBlock - 1) / perBlock;
    for (uint32_t b = 0; b < blocks; ++b) {
        const Triangle* p = reinterpret_cast<const Triangle*>(list.BlockAt(b));
        const uint32_t n = list.CountInBlock(b);
        for (uint32_t k = 0; k < n; ++k) f(p[k]);
    }
}

// Per shape whether the save keeps it, asked of the filter once per shape.
bool ListKeptShapes(const Model& m, ShapeFilter filter,
                    TaggedArray<uint32_t, kTagIndexScratch>& kept) {
    const uint32_t n = m.shapes.Count();
    kept.Clear();
    if (n == 0) return true;
    if (!kept.Reserve(n) || !kept.Resize(n)) return false;
    for (uint32_t s = 0; s < n; ++s) kept[s] = !filter.keep || filter.keep(filter.user, s);
    return true;
}

bool Written(const Model& m, const TaggedArray<uint32_t, kTagIndexScratch>& kept, const Triangle& t,
             uint32_t stamp) {
    const uint32_t s = t.Shape();
    return t.AliveAt(stamp) && s < m.shapes.Count() && kept[s] != 0;
}

// The name of the first kept shape's group, written so that the reader
// takes it back as the header's first word.
void WriteHeader(const Model& m, const TaggedArray<uint32_t, kTagIndexScratch>& kept,
                 uint8_t header[kStlHeaderBytes]) {
    std::memset(header, 0, kStlHeaderBytes);
    const char* name = nullptr;
    for (uint32_t s = 0; s < m.shapes.Count() && !name; ++s) {
        const Shape& shape = m.shapes[s];
        if (kept[s] && shape.group >= 0 && static_cast<uint32_t>(shape.group) < m.groups.Count())
            name = NameOf(m, m.groups[static_cast<uint32_t>(shape.group)].name);
    }
    uint64_t at = 0;
    for (const char* p = name; p && *p && at < kStlHeaderBytes; ++p) {
        char c = *p;
        header[at++] = static_cast<uint8_t>(c == ' ' || c == '\t' || c == '\n' ? '_' : c);
    }
    // After the name, a blank ends the word; an unnamed model begins with
    // the blank and reads back unnamed.
    static const char kTail[] = " binary STL written by mevix " MEVIX_VERSION_NUMBER;
    for (const char* p = kTail; *p && at < kStlHeaderBytes; ++p)
        header[at++] = static_cast<uint8_t>(*p);
}

// One record: the facet normal from the corners, the corners in file axes.
void WriteRecord(const Quantizer& q, const Triangle& t, uint8_t record[kStlRecordBytes]) {
    float corner[3][3];
    for (int c = 0; c < 3; ++c) {
        double v[3];
        for (int a = 0; a < 3; ++a) v[a] = Dequantize(q, a, t.pos[3 * c + a]);
        ModelToStlAxes(v, v);
        // A box face at the end of the float range may come back a hair
        // beyond it; it is written as the largest float, not as infinity.
        for (int a = 0; a < 3; ++a)
            corner[c][a] = static_cast<float>(std::clamp(v[a], -kFloatMax, kFloatMax));
    }
    // (p1 - p0) x (p2 - p1) of the values as written, in double.
    double e[2][3];
    for (int a = 0; a < 3; ++a) {
        e[0][a] = static_cast<double>(corner[1][a]) - corner[0][a];
        e[1][a] = static_cast<double>(corner[2][a]) - corner[1][a];
    }
    double n[3] = {e[0][1] * e[1][2] - e[0][2] * e[1][1], e[0][2] * e[1][0] - e[0][0] * e[1][2],
                   e[0][0] * e[1][1] - e[0][1] * e[1][0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // A triangle without area (or without finite corners) faces nowhere.
    for (int a = 0; a < 3; ++a) n[a] = length > 0 && std::isfinite(length) ? n[a] / length : 0;

    for (int a = 0; a < 3; ++a) StoreF32(record + kStlNormalAt + 4 * a, static_cast<float>(n[a]));
    for (int c = 0; c < 3; ++c)
        for (int a = 0; a < 3; ++a) StoreF32(record + kStlCornersAt + 12 * c + 4 * a, corner[c][a]);
    StoreU16(record + kStlRecordBytes - 2, 0);
}

}  // namespace

bool WriteStlFile(ParserContext& ctx, const Model& m, const EngineState& s, const char* path,
                  uint32_t stamp, ShapeFilter filter) {
    TaggedArray<uint32_t, kTagIndexScratch>& kept = ctx.cornerScratch;
    if (!ListKeptShapes(m, filter, kept)) {
        kept.Clear();
        return false;  // the array's own message is pending
    }
    uint32_t count = 0;
    ForEachTriangle(m, [&](const Triangle& t) { count += Written(m, kept, t, stamp); });

    ReplacingFile out;
    if (!out.Begin(path)) {
        kept.Clear();
        return SetError(std::strerror(errno), kMsgCannotExport);
    }
    uint8_t head[kStlHeadBytes];
    WriteHeader(m, kept, head);
    StoreU32(head + kStlHeaderBytes, count);
    out.Write(head, sizeof head);

    const Quantizer q = MakeQuantizer(s.boxMin, s.boxMax);
    ForEachTriangle(m, [&](const Triangle& t) {
        if (!Written(m, kept, t, stamp)) return;
        uint8_t record[kStlRecordBytes];
        WriteRecord(q, t, record);
        out.Write(record, sizeof record);
    });
    kept.Clear();
    if (!out.Commit()) return SetError(std::strerror(errno), kMsgCannotExport);
    return true;
}

}  // namespace mevix
