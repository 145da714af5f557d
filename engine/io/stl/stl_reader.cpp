// The binary STL reader.
//
// STL gives nothing but triangles, so the model is one group, one shape and
// one default material, named by the header's first word. The corners are
// the only geometry taken: corner normals come from the post-load pipeline,
// and the facet normal only tells which way a triangle faces. Writers
// disagree about winding, so a triangle wound against its facet normal is
// turned around by swapping corners 0 and 2.
//
// Text STL files ("solid ...") are not read: their bytes 80 to 83 are text
// and give a count far larger than the file, which the length test refuses.
// Every size is reckoned in 64 bits, so no count, however large, wraps
// around and lets a record be read past the end of the buffer.
#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/io/common/little_endian.h"
#include "engine/io/model_files.h"
#include "engine/io/stl/stl_format.h"
#include "engine/memory/messages.h"

namespace mevix {

namespace {

// The one material every STL model gets: a warm brown, fairly shiny.
Material StlMaterial() {
    Material mat = NewMaterial();
    mat.ambient[0] = 0.0370369367f;
    mat.ambient[1] = 0.0231480859f;
    mat.diffuse[0] = 0.625f;
    mat.diffuse[1] = 0.390625f;
    mat.specular[0] = mat.specular[1] = mat.specular[2] = 0.625f;
    mat.shininess = 0.882812977f;
    return mat;
}

// The header's first word: up to the first zero byte, tab, line feed or
// blank. A header that begins with a blank names nothing.
uint32_t FirstWordLength(const uint8_t* header) {
    uint32_t n = 0;
    while (n < kStlHeaderBytes) {
        uint8_t c = header[n];
        if (c == 0 || c == '\t' || c == '\n' || c == ' ') break;
        ++n;
    }
    return n;
}

// A point of the file (a corner or a facet normal) in model axes.
void LoadPoint(const uint8_t* p, double out[3]) {
    const double f[3] = {LoadF32(p), LoadF32(p + 4), LoadF32(p + 8)};
    StlToModelAxes(f, out);
}

// The bounding box of every corner, in model axes. A coordinate that is not
// a finite number says nothing about where the model is and is left out, so
// that one bad value does not squash the whole model to a point (an
// infinite box would quantize every corner to the same place).
void WidenBox(const uint8_t* records, uint32_t n, EngineState& s) {
    for (int a = 0; a < 3; ++a) {
        s.boxMin[a] = DBL_MAX;
        s.boxMax[a] = -DBL_MAX;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* r = records + i * kStlRecordBytes + kStlCornersAt;
        for (int c = 0; c < 3; ++c) {
            double v[3];
            LoadPoint(r + 12 * c, v);
            for (int a = 0; a < 3; ++a) {
                if (!std::isfinite(v[a])) continue;
                const double x = v[a] + 0.0;  // -0 counts as 0
                if (x < s.boxMin[a]) s.boxMin[a] = x;
                if (x > s.boxMax[a]) s.boxMax[a] = x;
            }
        }
    }
    // An axis that received no value is flat at 0.
    for (int a = 0; a < 3; ++a)
        if (s.boxMin[a] > s.boxMax[a]) s.boxMin[a] = s.boxMax[a] = 0;
}

// The unit normal of the quantized triangle, (p1 - p0) x (p2 - p1); false
// when the triangle has no direction to give.
bool UnitNormal(const int16_t pos[9], double n[3]) {
    double p[9];
    for (int i = 0; i < 9; ++i) p[i] = CornerCoord(pos[i]);
    const double ax = p[3] - p[0], ay = p[4] - p[1], az = p[5] - p[2];
    const double bx = p[6] - p[3], by = p[7] - p[4], bz = p[8] - p[5];
    n[0] = ay * bz - az * by;
    n[1] = az * bx - ax * bz;
    n[2] = ax * by - ay * bx;
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(length > 0)) return false;
    for (int a = 0; a < 3; ++a) n[a] /= length;
    return true;
}

// The facet normal points against the winding when some component differs
// by more than 1 from the winding's unit normal: the two are then more than
// about 60 degrees apart. A zero or unreadable facet normal never does.
bool WoundAgainst(const int16_t pos[9], const double facet[3]) {
    double n[3];
    if (!UnitNormal(pos, n)) return false;
    for (int a = 0; a < 3; ++a)
        if (std::fabs(n[a] - facet[a]) > 1) return true;
    return false;
}

// A list that cannot take one more record (the block lists leave the
// message to their callers).
bool Exhausted(MemTag tag) {
    return SetError(TagName(tag), kMsgNoMemPushBack);
}

constexpr char kTextReason[] = "a text STL file; Mevix reads binary STL files only";

// A text STL file begins with "solid" and holds printable text; a binary one
// may begin with "solid" too (some writers put it in the header), so the
// text is looked for past the header's first word.
bool LooksLikeText(const uint8_t* data, uint64_t size) {
    if (size < 6 || std::memcmp(data, "solid", 5) != 0) return false;
    const uint64_t look = size < 512 ? size : 512;
    bool facet = false;
    for (uint64_t i = 0; i < look; ++i) {
        const uint8_t c = data[i];
        if (c == 0 || (c < 32 && c != '\n' && c != '\r' && c != '\t') || c > 126) return false;
        if (i + 5 <= look && std::memcmp(data + i, "facet", 5) == 0) facet = true;
    }
    return facet || look == size;
}

bool AddStlGroupShapeMaterial(Model& m, const uint8_t* header, uint32_t n) {
    NameHandle name =
        StoreString(m, reinterpret_cast<const char*>(header), FirstWordLength(header));
    if (name == 0) return SetError(TagName(kTagModelNames), kMsgNoMemPushStr);
    Group g = NewGroup();
    g.shape = 0;
    g.name = name;
    if (!AppendGroup(m, g)) return Exhausted(kTagModelGroups);
    // The table holds one entry per group, so the group can be found by name.
    if (!m.groupTable.PushBack(GroupTableEntry{0, name})) return false;

    Shape shape = NewShape();
    shape.creaseAngle = kAutoSmoothAngle;
    shape.trianglesAtLoad = shape.trianglesAlive = static_cast<int32_t>(n);
    shape.start = shape.firstTriangle = 0;
    shape.material = 0;
    shape.group = 0;
    if (!AppendShape(m, shape)) return Exhausted(kTagModelShapes);
    if (!AppendMaterial(m, StlMaterial())) return Exhausted(kTagModelMaterials);
    return true;
}

// A coordinate that is not a finite number was left out of the box; the
// corner goes to the box's face on its side (an infinity) or to its centre
// (not a number), so that no corner lies outside the box.
double InBox(const EngineState& s, const Quantizer& q, int axis, double v) {
    if (std::isfinite(v)) return v;
    if (std::isnan(v)) return q.centre[axis];
    return v > 0 ? s.boxMax[axis] : s.boxMin[axis];
}

bool AddStlTriangles(Model& m, const EngineState& s, const Quantizer& q, const uint8_t* records,
                     uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* r = records + static_cast<uint64_t>(i) * kStlRecordBytes;
        Triangle t{};
        t.birth = kStampLoaded;
        t.death = kStampNever;
        t.SetShape(0);
        t.point[0] = t.point[1] = t.point[2] = -1;
        for (int c = 0; c < 3; ++c) {
            double v[3];
            LoadPoint(r + kStlCornersAt + 12 * c, v);
            for (int a = 0; a < 3; ++a) t.pos[3 * c + a] = Quantize(q, a, InBox(s, q, a, v[a]));
        }
        double facet[3];
        LoadPoint(r + kStlNormalAt, facet);
        if (WoundAgainst(t.pos, facet))
            for (int a = 0; a < 3; ++a) std::swap(t.pos[a], t.pos[6 + a]);
        if (!AppendTriangle(m, t)) return Exhausted(kTagModelTriangles);
    }
    return true;
}

}  // namespace

bool BuildStlModel(ParserContext& ctx, Model& m, const uint8_t* data, uint64_t size) {
    // Too short for the head, or for the records the count asks for: not a
    // binary STL file this reader can take, and the user hears which.
    if (size < kStlHeadBytes) {
        if (LooksLikeText(data, size)) return SetError(kTextReason, kMsgCannotImport);
        return SetError("not a binary STL file (shorter than the 84-byte head)", kMsgCannotImport);
    }
    const uint32_t n = LoadU32(data + kStlHeaderBytes);
    EngineState& s = gEngineState;
    s.headTriangles = n;
    s.headShapes = 1;
    s.headGroups = 1;
    if ((size - kStlHeadBytes) / kStlRecordBytes < n) {
        if (LooksLikeText(data, size)) return SetError(kTextReason, kMsgCannotImport);
        char reason[kDetailSize];
        std::snprintf(reason, sizeof reason,
                      "not a binary STL file, or a cut one (its head announces %u triangles, "
                      "the file holds %llu)",
                      n, static_cast<unsigned long long>((size - kStlHeadBytes) / kStlRecordBytes));
        return SetError(reason, kMsgCannotImport);
    }
    const uint8_t* records = data + kStlHeadBytes;

    WidenBox(records, n, s);
    // The arrays a native file with one group would get.
    if (!m.groupTable.Reserve(2) || !m.groupStack.Reserve(2)) return false;
    if (!AddStlGroupShapeMaterial(m, data, n)) return false;

    const Quantizer q = MakeQuantizer(s.boxMin, s.boxMax);
    for (int a = 0; a < 3; ++a) ctx.centre[a] = q.centre[a];
    ctx.scale = q.scale;
    if (!AddStlTriangles(m, s, q, records, n)) return false;
    assert(m.triangles.Count() == n);
    return true;
}

bool ReadStlFile(ParserContext& ctx, Model& m, ReadObserver& observer, const char* path) {
    if (!BeginWholeFileRead(ctx, m, observer, path)) return false;
    if (ctx.fileSize == 0) {
        CloseModelFile(ctx);
        return true;  // an empty file is an empty model
    }
    if (!ReadWholeModelFile(ctx)) return false;
    const bool built = BuildStlModel(ctx, m, ctx.buffer.Data(), ctx.bytesRead);
    ctx.buffer.Clear();
    return built && BuildPoints(m, ctx.cornerScratch);
}

}  // namespace mevix
