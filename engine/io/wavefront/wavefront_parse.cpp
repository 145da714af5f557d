// The counting and main passes of the Wavefront reader over the rewritten
// text.
//
// Both passes walk the text with the same statement readers, so that what
// the main pass stores always fits what the counting pass reserved. A
// statement starts a line (after blanks); anything after what a statement
// reads on its line is passed over, and so is any line that is no statement
// the reader knows.
//
// Every `v`, `vt` and `vn` statement is an element, also when some of its
// numbers cannot be read (those are 0): faces refer to elements by their
// place in the file, and dropping one would shift every later reference.
//
// The box comment of our writer adds its two corners to the positions after
// every statement was read: no face can refer to them, and the bounding box
// takes them in.
//
// Face references are checked against the elements read before the face. A
// face whose position reference is absent or outside them is dropped; a
// texture or normal reference outside them counts as absent. So no later
// step ever looks up an element that was not read.
#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/io/common/scan_number.h"
#include "engine/io/wavefront/wavefront.h"
#include "engine/memory/messages.h"

namespace mevix {

namespace {

// Smoothing groups live in triangle flag bits 4 and up.
constexpr uint32_t kMaxSmoothingGroup = 0x0FFFFFFFu;

float ToFloat(double v) {
    return static_cast<float>(
        std::clamp(v, static_cast<double>(-FLT_MAX), static_cast<double>(FLT_MAX)));
}

// Up to n numbers of the statement; those that cannot be read are 0.
const char* ReadFloats(const char* p, const char* end, float* out, int n) {
    for (int i = 0; i < n; ++i) {
        double v = 0;
        const char* next;
        if (ScanNumber(p, end, &v, &next)) {
            out[i] = ToFloat(v);
        } else {
            out[i] = 0;
        }
        p = next;
    }
    return p;
}

inline bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// One index of a face reference: a number read like any other (fraction
// dropped), so "1.0" is 1 and "0x10" is 16. Most indices are plain digit
// runs, which are read here directly; anything else goes to the scanner.
bool ScanIndex(const char* p, const char* end, int64_t* value, const char** next) {
    const char* q = SkipBlanks(p, end);
    bool negative = q < end && *q == '-';
    const char* d = q + negative;
    const char* e = d;
    while (e < end && IsDigit(*e) && e - d < 18) ++e;
    if (e > d && (e == end || *e == ' ' || *e == '\t' || *e == '\n' || *e == '/')) {
        int64_t v = 0;
        for (const char* c = d; c < e; ++c) v = v * 10 + (*c - '0');
        *value = negative ? -v : v;
        *next = e;
        return true;
    }
    double v;
    if (!ScanNumber(p, end, &v, next)) return false;
    v = std::trunc(v);
    *value = static_cast<int64_t>(std::clamp(v, -4e18, 4e18));
    return true;
}

// One vertex reference: position, position/texture, position/texture/normal
// or position//normal. False when it cannot be read, also when the part
// after a slash cannot (the face ends before this reference).
struct RawRef {
    int64_t position, texture, normal;
};

bool ReadRef(const char* p, const char* end, RawRef* ref, const char** next) {
    ref->texture = ref->normal = 0;
    if (!ScanIndex(p, end, &ref->position, next)) return false;
    p = *next;
    if (p < end && *p == '/') {
        ++p;
        if (p < end && *p == '/') {
            if (!ScanIndex(p + 1, end, &ref->normal, next)) return false;
            return true;
        }
        if (!ScanIndex(p, end, &ref->texture, next)) return false;
        p = *next;
        if (p < end && *p == '/') {
            if (!ScanIndex(p + 1, end, &ref->normal, next)) return false;
        }
    }
    return true;
}

// A 1-based index among `count` elements read so far: positive counts from
// the first, negative back from the newest; 0 when absent or outside.
int32_t Resolve(int64_t raw, uint32_t count) {
    int64_t i = raw < 0 ? static_cast<int64_t>(count) + 1 + raw : raw;
    return i >= 1 && i <= static_cast<int64_t>(count) ? static_cast<int32_t>(i) : 0;
}

// The rest of a line without surrounding blanks and control characters.
void RestOfLine(const char* p, const char* lineEnd, const char** begin, const char** end) {
    while (p < lineEnd && static_cast<unsigned char>(*p) <= ' ') ++p;
    const char* e = lineEnd;
    while (e > p && static_cast<unsigned char>(e[-1]) <= ' ') --e;
    *begin = p;
    *end = e;
}

// The name words of a rewritten group statement; `visit` gets each.
template <typename Visit>
uint32_t ForEachName(const char* p, const char* lineEnd, Visit visit) {
    uint32_t n = 0;
    for (;;) {
        p = SkipBlanks(p, lineEnd);
        if (p >= lineEnd) break;
        const char* e = p;
        while (e < lineEnd && *e != ' ' && *e != '\t') ++e;
        if (!visit(p, e)) return n;
        ++n;
        p = e;
    }
    return n;
}

NameHandle Store(Model& m, const char* begin, const char* end) {
    uint32_t length = static_cast<uint32_t>(std::min<int64_t>(end - begin, kMaxStoredString));
    NameHandle h = StoreString(m, begin, length);
    if (h == 0) SetError(TagName(kTagModelNames), kMsgNoMemPushStr);
    return h;
}

// Reserves an array for n elements (nothing when n is 0).
template <typename Array>
bool ReserveFor(Array& a, uint32_t n) {
    return a.Reserve(n);
}

uint32_t Saturate(uint64_t n) {
    return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(n);
}

// The six numbers of a box comment into corners lo and hi; false when one
// cannot be read or is not finite, and the comment is then passed over.
bool ReadBox(const char* p, const char* end, float lo[3], float hi[3]) {
    double v[6];
    for (double& x : v) {
        const char* next;
        if (!ScanNumber(p, end, &x, &next) || !std::isfinite(x)) return false;
        p = next;
    }
    for (int a = 0; a < 3; ++a) {
        lo[a] = ToFloat(v[a]);
        hi[a] = ToFloat(v[a + 3]);
    }
    return true;
}

// Whether n numbers follow p on the line.
bool HasNumbers(const char* p, const char* end, int n) {
    for (int i = 0; i < n; ++i) {
        double v;
        if (!ScanNumber(p, end, &v, &p)) return false;
    }
    return true;
}

}  // namespace

bool StatementReadsWhole(const char* s, const char* lineEnd) {
    if (IsStatement(s, lineEnd, "v", 1)) return HasNumbers(s + 1, lineEnd, 3);
    if (IsStatement(s, lineEnd, "vn", 2)) return HasNumbers(s + 2, lineEnd, 3);
    if (IsStatement(s, lineEnd, "vt", 2)) return HasNumbers(s + 2, lineEnd, 1);
    if (!IsStatement(s, lineEnd, "f", 1)) return true;
    // The references as ReadStatements takes them: the face ends at the
    // first that cannot be read, so text left after them was not read. The
    // references of one face all have the same parts, so a last one with
    // fewer than the first ("3/3" after "1/1/1") lost its end.
    uint32_t n = 0;
    RawRef ref, first{};
    bool same = true;
    const char* q = s + 1;
    while (ReadRef(q, lineEnd, &ref, &q)) {
        if (n++ == 0) first = ref;
        same =
            (ref.texture != 0) == (first.texture != 0) && (ref.normal != 0) == (first.normal != 0);
    }
    return n >= 3 && same && SkipBlanks(q, lineEnd) == lineEnd;
}

bool CountStatements(ParserContext& ctx, const char* text, const char* end) {
    WavefrontReaderState& st = ctx.obj;
    uint64_t positions = 0, normals = 0, texCoords = 0, faceVertices = 0, faces = 0;
    uint64_t estimate = 0, polygonBound = 0, blocks = 0, names = 0, uses = 0;
    bool box = false;
    const char* p = text;
    while (p < end) {
        const char* lineEnd = LineEndOf(p, end);
        const char* s = SkipBlanks(p, lineEnd);
        switch (s < lineEnd ? *s : '\0') {
            case 'v':
                if (IsStatement(s, lineEnd, "v", 1))
                    ++positions;
                else if (IsStatement(s, lineEnd, "vn", 2))
                    ++normals;
                else if (IsStatement(s, lineEnd, "vt", 2))
                    ++texCoords;
                break;
            case 'f':
                if (IsStatement(s, lineEnd, "f", 1)) {
                    uint64_t n = 0;
                    RawRef ref;
                    const char* q = s + 1;
                    while (ReadRef(q, lineEnd, &ref, &q)) ++n;
                    faceVertices += n;
                    estimate += n >= 3 ? n - 2 : 1;
                    // The tessellator may give a polygon more triangles than
                    // n - 2 when its outline touches itself; no triangulation
                    // of n corners has more than 2n.
                    polygonBound += n > 4 ? 2 * n : (n >= 3 ? n - 2 : 1);
                    ++faces;
                }
                break;
            case 'g':
                if (IsStatement(s, lineEnd, "g", 1)) {
                    ++blocks;
                    uint32_t k =
                        ForEachName(s + 1, lineEnd, [](const char*, const char*) { return true; });
                    names += k ? k : 1;
                }
                break;
            case 'u':
                if (IsStatement(s, lineEnd, "usemtl", 6)) ++uses;
                break;
            case '#':
                box = box || IsBoxComment(s, lineEnd);
                break;
            default:
                break;
        }
        p = lineEnd < end ? lineEnd + 1 : end;
    }
    st.positions = Saturate(positions);
    st.normals = Saturate(normals);
    st.texCoords = Saturate(texCoords);
    st.faceVertices = Saturate(faceVertices);
    st.faces = Saturate(faces);
    st.triangleEstimate = Saturate(estimate);
    st.blocks = Saturate(blocks);
    st.names = Saturate(names);
    st.materialUses = Saturate(uses);

    EngineState& s = gEngineState;
    s.objCounts1[0] = st.positions;
    s.objCounts1[1] = st.normals;
    s.objCounts1[2] = st.texCoords;
    s.headTriangles = st.triangleEstimate;
    s.objCounts2[0] = st.faceVertices;
    s.objCounts2[1] = st.faces;
    s.objCounts2[2] = st.blocks;
    s.objCounts2[3] = st.materialUses;

    return ReserveFor(ctx.objPositions, Saturate(positions + (box ? 2 : 0))) &&
           ReserveFor(ctx.objTexCoords, st.texCoords) && ReserveFor(ctx.objNormals, st.normals) &&
           ReserveFor(ctx.objFaceVertices, st.faceVertices) &&
           ReserveFor(ctx.objFaceTriangles, Saturate(polygonBound)) &&
           ReserveFor(ctx.objFaces, st.faces) && ReserveFor(ctx.objBlockNames, st.names) &&
           ReserveFor(ctx.objUniqueNames, st.names) && ReserveFor(ctx.objBlocks, st.blocks) &&
           ReserveFor(ctx.objMaterialUses, st.materialUses);
}

namespace {

// The main pass's readers of each statement, with what the pass carries from
// line to line: the smoothing group and the union of the box comments' boxes.
// Each reads the statement starting at s and ending at lineEnd; false when an
// array could not grow.
class StatementReader {
public:
    StatementReader(ParserContext& ctx, Model& m) : ctx_(ctx), m_(m), st_(ctx.obj) {}

    bool Line(const char* s, const char* lineEnd) {
        switch (s < lineEnd ? *s : '\0') {
            case 'v':
                return Element(s, lineEnd);
            case 'f':
                return !IsStatement(s, lineEnd, "f", 1) || Face(s, lineEnd);
            case 'g':
                return !IsStatement(s, lineEnd, "g", 1) || Group(s, lineEnd);
            case 'm':
                if (IsStatement(s, lineEnd, "mtllib", 6)) Library(s, lineEnd);
                return true;
            case 's':
                if (IsStatement(s, lineEnd, "s", 1)) Smoothing(s, lineEnd);
                return true;
            case 'u':
                return !IsStatement(s, lineEnd, "usemtl", 6) || MaterialUse(s, lineEnd);
            case '#':
                BoxComment(s, lineEnd);
                return true;
            default:
                return true;
        }
    }

    // The box comments' corners follow every position of the file.
    bool Finish() {
        return !box_ || (ctx_.objPositions.PushBack(ObjVec3{boxLo_[0], boxLo_[1], boxLo_[2]}) &&
                         ctx_.objPositions.PushBack(ObjVec3{boxHi_[0], boxHi_[1], boxHi_[2]}));
    }

private:
    // A `v`, `vn` or `vt` element.
    bool Element(const char* s, const char* lineEnd) {
        float v[3];
        if (IsStatement(s, lineEnd, "v", 1)) {
            ReadFloats(s + 1, lineEnd, v, 3);
            return ctx_.objPositions.PushBack(ObjVec3{v[0], v[1], v[2]});
        }
        if (IsStatement(s, lineEnd, "vn", 2)) {
            ReadFloats(s + 2, lineEnd, v, 3);
            return ctx_.objNormals.PushBack(ObjVec3{v[0], v[1], v[2]});
        }
        if (IsStatement(s, lineEnd, "vt", 2)) {
            ReadFloats(s + 2, lineEnd, v, 2);
            return ctx_.objTexCoords.PushBack(ObjTexCoord{v[0], v[1]});
        }
        return true;
    }

    bool Face(const char* s, const char* lineEnd) {
        const uint32_t first = ctx_.objFaceVertices.Count();
        const uint32_t nPos = ctx_.objPositions.Count();
        const uint32_t nTex = ctx_.objTexCoords.Count();
        const uint32_t nNor = ctx_.objNormals.Count();
        bool valid = true;
        uint32_t flags = 0;
        RawRef ref;
        const char* q = s + 1;
        while (ReadRef(q, lineEnd, &ref, &q)) {
            ObjFaceVertex fv{Resolve(ref.position, nPos), Resolve(ref.texture, nTex),
                             Resolve(ref.normal, nNor)};
            valid = valid && fv.position != 0;
            if (fv.texture) flags |= kBlockTexCoords;
            if (fv.normal) flags |= kBlockNormals;
            if (!ctx_.objFaceVertices.PushBack(fv)) return false;
        }
        const uint32_t n = ctx_.objFaceVertices.Count() - first;
        // A face of two references is a line, not a face; one that names a
        // position not read is dropped. Their references stay behind unused.
        if (n == 2 || !valid) return true;
        if (!ctx_.objFaces.PushBack(ObjFace{n, first, smoothing_})) return false;
        if (flags & kBlockTexCoords) st_.anyTexCoords = true;
        if (!ctx_.objBlocks.Empty()) {
            ObjBlock& b = ctx_.objBlocks[ctx_.objBlocks.Count() - 1];
            ++b.faceCount;
            b.flags = (b.flags & ~(kBlockTexCoords | kBlockNormals)) | flags;
            b.materialUse = static_cast<int32_t>(ctx_.objMaterialUses.Count()) - 1;
        }
        return true;
    }

    bool Group(const char* s, const char* lineEnd) {
        const uint32_t index = ctx_.objBlocks.Count();
        ObjBlock b{};
        b.owner = -1;
        b.materialUse = static_cast<int32_t>(ctx_.objMaterialUses.Count()) - 1;
        b.libraryMaterial = -1;
        b.firstName = ctx_.objBlockNames.Count();
        b.firstFace = ctx_.objFaces.Count();
        bool stored = true;
        auto add = [&](const char* a, const char* e) {
            NameHandle h = Store(m_, a, e);
            stored = h != 0 && ctx_.objBlockNames.PushBack(ObjName{static_cast<int32_t>(index), h});
            return stored;
        };
        b.nameCount = ForEachName(s + 1, lineEnd, add);
        if (!stored) return false;
        if (b.nameCount == 0) {
            if (!add(kDefaultGroup, kDefaultGroup + sizeof kDefaultGroup - 1)) return false;
            b.nameCount = 1;
        }
        return ctx_.objBlocks.PushBack(b);
    }

    void Library(const char* s, const char* lineEnd) {
        const char *a, *e;
        RestOfLine(s + 6, lineEnd, &a, &e);
        // A name with blanks may come in double quotes.
        if (e - a >= 2 && *a == '"' && e[-1] == '"') ++a, --e;
        size_t n = std::min<size_t>(static_cast<size_t>(e - a), kLibraryNameSize - 1);
        std::memcpy(st_.libraryName, a, n);
        st_.libraryName[n] = '\0';
    }

    void Smoothing(const char* s, const char* lineEnd) {
        const char* a = SkipBlanks(s + 1, lineEnd);
        double v;
        const char* next;
        if (IsStatement(a, lineEnd, "off", 3)) {
            smoothing_ = 0;
        } else if (ScanNumber(a, lineEnd, &v, &next)) {
            v = std::trunc(v);
            smoothing_ =
                v <= 0
                    ? 0u
                    : static_cast<uint32_t>(std::min(v, static_cast<double>(kMaxSmoothingGroup)));
        }
    }

    bool MaterialUse(const char* s, const char* lineEnd) {
        const char *a, *e;
        RestOfLine(s + 6, lineEnd, &a, &e);
        NameHandle h = Store(m_, a, e);
        return h != 0 && ctx_.objMaterialUses.PushBack(ObjMaterialUse{-1, h});
    }

    void BoxComment(const char* s, const char* lineEnd) {
        float lo[3], hi[3];
        if (!IsBoxComment(s, lineEnd) || !ReadBox(s + kBoxCommentLength, lineEnd, lo, hi)) return;
        for (int a = 0; a < 3; ++a) {
            boxLo_[a] = box_ ? std::min(boxLo_[a], lo[a]) : lo[a];
            boxHi_[a] = box_ ? std::max(boxHi_[a], hi[a]) : hi[a];
        }
        box_ = true;
    }

    ParserContext& ctx_;
    Model& m_;
    WavefrontReaderState& st_;
    uint32_t smoothing_ = 0;
    bool box_ = false;
    float boxLo_[3] = {}, boxHi_[3] = {};
};

}  // namespace

bool ReadStatements(ParserContext& ctx, Model& m, const char* text, const char* end) {
    StatementReader reader(ctx, m);
    const char* p = text;
    while (p < end) {
        const char* lineEnd = LineEndOf(p, end);
        if (!reader.Line(SkipBlanks(p, lineEnd), lineEnd)) return false;
        p = lineEnd < end ? lineEnd + 1 : end;
    }
    return reader.Finish();
}

}  // namespace mevix
