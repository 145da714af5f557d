// The native .mevix reader.
//
// The file is text that already speaks the engine's terms (quantized 16-bit
// positions, normals times 32767, one material per shape), so reading it is
// a walk over the bytes with a dispatch on the character at the current
// position: section words switch the section, property words are taken only
// in their section, numbers are read as the section wants them.
//
// Two passes: the head (everything up to the line holding HIERARCHY, within
// the first 128 KB) gives the counts from which the model's arrays are
// reserved at their final size; the body pass then reads groups, shapes,
// triangles, lines and buffers. A record that cannot be read or stored is
// skipped and the walk goes on; only a line end before the first section
// word stops it. Every scan is bounded by the end of the data read, so no
// file, however it is cut or filled, is read or written past its limits.
#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/io/model_files.h"
#include "engine/io/common/scan_number.h"
#include "engine/memory/messages.h"

namespace mevix {

namespace {

// Buffers of this many bytes or more are passed over, not stored.
constexpr uint32_t kMaxBufferBytes = 131068;

// --- Conversions: every value of the file lands in range -------------------

int16_t ToInt16(double v) {
    if (!(v == v)) return 0;  // NaN
    v = std::trunc(v);
    return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
}

uint8_t ToByte(double v) {
    if (!(v == v)) return 0;
    return static_cast<uint8_t>(std::clamp(std::trunc(v), 0.0, 255.0));
}

float ToFloat(double v) {
    if (!(v == v)) return 0;
    return static_cast<float>(
        std::clamp(v, static_cast<double>(-FLT_MAX), static_cast<double>(FLT_MAX)));
}

uint32_t ToCount(double v) {
    if (!(v == v) || v <= 0) return 0;
    if (v >= 4294967295.0) return 4294967295u;
    return static_cast<uint32_t>(v);
}

// --- Characters ------------------------------------------------------------

inline bool IsLetter(unsigned char c) {
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}

// Where a word (a group name, a skipped word) ends.
inline bool EndsWord(unsigned char c) {
    switch (c) {
        case ' ':
        case '\t':
        case '\r':
        case '\n':
        case '"':
        case '#':
        case '[':
        case ']':
        case '{':
        case '}':
            return true;
        default:
            return false;
    }
}

inline bool IsBlank(unsigned char c) {
    return c == ' ' || c == '\t';
}

// --- The walk --------------------------------------------------------------

// The property words of the head and of a shape, and what each sets.
enum class PropertyKind {
    kTriangles,
    kLines,
    kShapes,
    kBuffers,
    kMethod,
    kBox,
    kFormat,
    kAmbient,
    kDiffuse,
    kSpecular,
    kEmissive,
    kShininess,
    kTransparency,
    kCrease,
    kTexture
};

struct PropertyWord {
    const char* text;
    int32_t section;
    PropertyKind kind;
};

class Walk {
public:
    Walk(ParserContext& ctx, Model& m, const char* end)
        : st_(ctx.native), m_(m), s_(gEngineState), end_(end) {}

    // Walks [p, end). False only for a line end before any section word.
    bool Run(const char* p);

private:
    const char* SkipWord(const char* p) const {
        while (p < end_ && !EndsWord(static_cast<unsigned char>(*p))) ++p;
        return p;
    }
    const char* SkipBlanks(const char* p) const {
        while (p < end_ && IsBlank(static_cast<unsigned char>(*p))) ++p;
        return p;
    }
    const char* LineEnd(const char* p) const {
        if (p >= end_) return end_;
        const void* lf = std::memchr(p, '\n', static_cast<size_t>(end_ - p));
        return lf ? static_cast<const char*>(lf) : end_;
    }
    // The letters of word stand at p (nothing is required after them).
    size_t Matches(const char* p, const char* word) const {
        size_t n = std::strlen(word);
        if (static_cast<size_t>(end_ - p) < n || std::memcmp(p, word, n) != 0) return 0;
        return n;
    }
    // A property word must be followed by a blank or a line end.
    size_t MatchesProperty(const char* p, const char* word) const {
        size_t n = Matches(p, word);
        if (n == 0) return 0;
        if (p + n < end_) {
            unsigned char c = static_cast<unsigned char>(p[n]);
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return 0;
        }
        return n;
    }
    // The rest of the line after blanks, without trailing non-printing
    // characters, cut to fit out.
    const char* ReadRestOfLine(const char* p, char* out, size_t outSize) const;

    // A handler failed to store a record: the record is skipped. When the
    // container recorded a message, it gets the line, so that a load that
    // fails later can say where the file first went wrong.
    void NoteSkipped() const {
        if (st_.bodyPass && s_.code != kMsgNoError) s_.errorLine = st_.line;
    }

    const char* Section(const char* p, bool* handled);
    const char* Property(const char* p, bool* handled);
    const char* ReadProperty(PropertyKind kind, const char* p);
    const char* ReadHeadCount(PropertyKind kind, const char* p);
    const char* ReadMethod(const char* p);
    const char* ReadBox(const char* p);
    const char* ReadVertexFormat(const char* p);
    const char* ReadShapeNumber(PropertyKind kind, const char* p);
    const char* ReadColour(const char* p, float* colour) const;
    const char* ReadNumbers(const char* p, double* out, int n, bool* ok) const;

    const char* BeginShape(const char* p, size_t wordLength);
    const char* BeginTriangles(const char* p);
    const char* BeginLines(const char* p);
    const char* ReadBuffer(const char* p);
    const char* ReadGroupLine(const char* p);
    const char* ReadCorner(const char* p);
    const char* ReadLineEnd(const char* p);

    void AddTriangle();
    void ApplyVertexFormat();

    NativeReaderState& st_;
    Model& m_;
    EngineState& s_;
    const char* end_;
};

const char* Walk::ReadRestOfLine(const char* p, char* out, size_t outSize) const {
    p = SkipBlanks(p);
    const char* e = LineEnd(p);
    // The value is text: a zero byte ends it. It is cut to fit first, so that
    // no trailing blank survives the cut either.
    const void* zero = std::memchr(p, '\0', static_cast<size_t>(e - p));
    const char* last = zero ? static_cast<const char*>(zero) : e;
    if (static_cast<size_t>(last - p) >= outSize) last = p + (outSize - 1);
    while (last > p && static_cast<unsigned char>(last[-1]) <= ' ') --last;
    size_t n = static_cast<size_t>(last - p);
    std::memcpy(out, p, n);
    out[n] = '\0';
    return e;
}

// Reads up to n numbers; *ok when all were read. Stops at the first that
// cannot be read (the values before it are kept in out).
const char* Walk::ReadNumbers(const char* p, double* out, int n, bool* ok) const {
    for (int i = 0; i < n; ++i) {
        const char* next;
        if (!ScanNumber(p, end_, &out[i], &next)) {
            *ok = false;
            return next;
        }
        p = next;
    }
    *ok = true;
    return p;
}

bool Walk::Run(const char* p) {
    while (p < end_) {
        unsigned char c = static_cast<unsigned char>(*p);
        const char* next = p + 1;
        switch (c) {
            case '\n':
                if (st_.section == kSectionNone)
                    return SetError(nullptr, kMsgHeadNotFound, st_.line);
                ++st_.line;
                break;
            case '#':
                next = LineEnd(p);
                break;
            case '+':
            case '-':
            case '.':
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7':
            case '8':
            case '9':
                if (st_.section == kSectionLines)
                    next = ReadLineEnd(p);
                else if (st_.section == kSectionTriangles)
                    next = ReadCorner(p);
                break;
            case '>':
                if (st_.section == kSectionGroups) next = ReadGroupLine(p);
                break;
            default: {
                bool handled = false;
                if (c == 'B' || c == 'H' || c == 'L' || c == 'S' || c == 'T' || c == 'M' ||
                    c == 'W')
                    next = Section(p, &handled);
                else if (c != 0 && std::strchr("abcdelrstv", c))
                    next = Property(p, &handled);
                if (!handled) {
                    if (IsLetter(c) || c == '$' || c == '%' || c == '_')
                        next = SkipWord(p);
                    else
                        next = p + 1;
                }
                break;
            }
        }
        // Every step moves on, so the walk always ends.
        p = next > p ? next : p + 1;
    }
    return true;
}

const char* Walk::Section(const char* p, bool* handled) {
    size_t n;
    *handled = true;
    switch (*p) {
        case 'M':
            if ((n = Matches(p, "Mevix"))) {
                st_.section = kSectionHead;
                return p + n;
            }
            break;
        case 'W':
            if ((n = Matches(p, "Written"))) {
                st_.section = kSectionWritten;
                return p + n;
            }
            break;
        case 'H':
            if ((n = Matches(p, "HIERARCHY"))) {
                st_.section = kSectionGroups;
                double v;
                const char* next;
                if (ScanNumber(p + n, end_, &v, &next)) {
                    s_.headGroups = ToCount(v);
                    return next;
                }
                return p + n;
            }
            break;
        case 'S':
            if ((n = Matches(p, "SHAPE"))) return BeginShape(p, n);
            break;
        case 'T':
            if ((n = Matches(p, "TRIANGLE"))) return BeginTriangles(p + n);
            break;
        case 'L':
            if ((n = Matches(p, "LINE"))) return BeginLines(p + n);
            break;
        case 'B':
            if ((n = Matches(p, "BUFFER"))) return ReadBuffer(p + n);
            break;
    }
    *handled = false;
    return p + 1;
}

constexpr PropertyWord kPropertyWords[] = {
    {"triangle", kSectionHead, PropertyKind::kTriangles},
    {"line", kSectionHead, PropertyKind::kLines},
    {"shape", kSectionHead, PropertyKind::kShapes},
    {"buffer", kSectionHead, PropertyKind::kBuffers},
    {"reduction_method", kSectionHead, PropertyKind::kMethod},
    {"bound_box", kSectionHead, PropertyKind::kBox},
    {"vertex_format", kSectionHead, PropertyKind::kFormat},
    {"ambient", kSectionShape, PropertyKind::kAmbient},
    {"diffuse", kSectionShape, PropertyKind::kDiffuse},
    {"specular", kSectionShape, PropertyKind::kSpecular},
    {"emissive", kSectionShape, PropertyKind::kEmissive},
    {"shininess", kSectionShape, PropertyKind::kShininess},
    {"transparency", kSectionShape, PropertyKind::kTransparency},
    {"creaseAngle", kSectionShape, PropertyKind::kCrease},
    {"texture", kSectionShape, PropertyKind::kTexture},
};

const char* Walk::Property(const char* p, bool* handled) {
    *handled = false;
    for (const PropertyWord& w : kPropertyWords) {
        if (w.text[0] != *p || w.section != st_.section) continue;
        size_t n = MatchesProperty(p, w.text);
        if (n == 0) continue;
        *handled = true;
        return ReadProperty(w.kind, p + n);
    }
    return p + 1;
}

// The value of a property, from just after its word.
const char* Walk::ReadProperty(PropertyKind kind, const char* p) {
    switch (kind) {
        case PropertyKind::kTriangles:
        case PropertyKind::kLines:
        case PropertyKind::kShapes:
        case PropertyKind::kBuffers:
            return ReadHeadCount(kind, p);
        case PropertyKind::kMethod:
            return ReadMethod(p);
        case PropertyKind::kBox:
            return ReadBox(p);
        case PropertyKind::kFormat:
            return ReadVertexFormat(p);
        case PropertyKind::kAmbient:
            return ReadColour(p, st_.ambient);
        case PropertyKind::kDiffuse:
            return ReadColour(p, st_.diffuse);
        case PropertyKind::kSpecular:
            return ReadColour(p, st_.specular);
        case PropertyKind::kEmissive:
            return ReadColour(p, st_.emissive);
        case PropertyKind::kShininess:
        case PropertyKind::kTransparency:
        case PropertyKind::kCrease:
            return ReadShapeNumber(kind, p);
        case PropertyKind::kTexture:
            return ReadRestOfLine(p, st_.textureName, sizeof st_.textureName);
    }
    return p;
}

const char* Walk::ReadHeadCount(PropertyKind kind, const char* p) {
    double v;
    bool ok = false;
    p = ReadNumbers(p, &v, 1, &ok);
    if (!ok) return p;
    const uint32_t count = ToCount(v);
    if (kind == PropertyKind::kTriangles) s_.headTriangles = count;
    if (kind == PropertyKind::kLines) s_.headLines = count;
    if (kind == PropertyKind::kShapes) s_.headShapes = count;
    if (kind == PropertyKind::kBuffers) s_.headBuffers = count;
    return p;
}

const char* Walk::ReadMethod(const char* p) {
    double v;
    bool ok = false;
    p = ReadNumbers(p, &v, 1, &ok);
    // Only the two methods there are; anything else is ignored.
    if (ok && (ToCount(v) == kMethodFast || ToCount(v) == kMethodAdvanced)) {
        s_.reductionMethod = ToCount(v);
        s_.methodFixedByFile = 1;
    }
    return p;
}

// Six numbers, the lowest corner then the highest; each one read is kept.
const char* Walk::ReadBox(const char* p) {
    for (int i = 0; i < 6; ++i) {
        const char* next;
        double x;
        if (!ScanNumber(p, end_, &x, &next)) return next;
        p = next;
        if (i < 3)
            s_.boxMin[i] = x;
        else
            s_.boxMax[i - 3] = x;
    }
    return p;
}

const char* Walk::ReadVertexFormat(const char* p) {
    const char* e = ReadRestOfLine(p, st_.vertexFormat, sizeof st_.vertexFormat);
    // The attribute layout is fixed when the arrays are reserved after the
    // head; a format line in the body cannot change it.
    if (!st_.bodyPass) ApplyVertexFormat();
    return e;
}

const char* Walk::ReadShapeNumber(PropertyKind kind, const char* p) {
    double v;
    bool ok = false;
    p = ReadNumbers(p, &v, 1, &ok);
    if (!ok) return p;
    const float f = ToFloat(v);
    if (kind == PropertyKind::kShininess) st_.shininess = f;
    if (kind == PropertyKind::kTransparency) st_.transparency = f;
    if (kind == PropertyKind::kCrease) st_.creaseAngle = f;
    return p;
}

// A colour: each component that could be read.
const char* Walk::ReadColour(const char* p, float* colour) const {
    for (int i = 0; i < 3; ++i) {
        const char* next;
        double x;
        if (!ScanNumber(p, end_, &x, &next)) return next;
        p = next;
        colour[i] = ToFloat(x);
    }
    return p;
}

void Walk::ApplyVertexFormat() {
    m_.attributeFlags = 0;
    if (std::strstr(st_.vertexFormat, "T2")) m_.attributeFlags |= 1u;
    if (std::strstr(st_.vertexFormat, "C3")) m_.attributeFlags |= kAttrColors;
    m_.attributeSize = ((m_.attributeFlags & kAttrTexCoords) ? 24u : 0u) +
                       ((m_.attributeFlags & kAttrColors) ? 12u : 0u);
}

const char* Walk::BeginShape(const char* p, size_t wordLength) {
    st_.section = kSectionShape;
    for (int i = 0; i < 3; ++i)
        st_.ambient[i] = st_.diffuse[i] = st_.specular[i] = st_.emissive[i] = 0;
    st_.shininess = st_.transparency = st_.creaseAngle = 0;
    st_.shapeName[0] = '\0';
    p += wordLength;
    // The name follows after a blank; from SHAPEX, say, no name is read.
    if (p < end_ && IsBlank(static_cast<unsigned char>(*p)))
        return ReadRestOfLine(p, st_.shapeName, sizeof st_.shapeName);
    return p;
}

const char* Walk::BeginTriangles(const char* p) {
    st_.section = kSectionTriangles;
    double v = 0;
    const char* next;
    uint32_t count = 0;
    if (ScanNumber(p, end_, &v, &next)) count = std::min(ToCount(v), 0x7FFFFFFFu);
    p = next;
    // Format code: letter-digit pairs such as T2C3N3; a missing letter is 0.
    st_.texCount = st_.colorCount = st_.normalCount = 0;
    p = SkipBlanks(p);
    while (end_ - p >= 2 && p[1] >= '0' && p[1] <= '9') {
        int32_t digit = p[1] - '0';
        if (*p == 'T')
            st_.texCount = digit;
        else if (*p == 'C')
            st_.colorCount = digit;
        else if (*p == 'N')
            st_.normalCount = digit;
        else
            break;
        p += 2;
    }

    uint32_t shapeIndex = m_.shapes.Count();
    Shape shape = NewShape();
    if (st_.colorCount > 0) shape.flags |= kShapeColors;
    if (st_.normalCount > 0) shape.flags |= kShapeFileNormals;
    shape.creaseAngle = st_.creaseAngle;
    shape.trianglesAtLoad = shape.trianglesAlive = static_cast<int32_t>(count);
    int32_t first = static_cast<int32_t>(std::min(st_.declaredTotal, 0x7FFFFFFFu));
    shape.start = shape.firstTriangle = first;
    st_.declaredTotal =
        st_.declaredTotal > 0xFFFFFFFFu - count ? 0xFFFFFFFFu : st_.declaredTotal + count;
    // The material lands at the shape's own index unless an earlier material
    // could not be stored; the shape points at wherever it really is.
    shape.material = static_cast<int32_t>(m_.materials.Count());

    if (!st_.groupTableSorted) {
        SortGroupTable(m_);
        st_.groupTableSorted = true;
    }
    int32_t group = FindGroup(m_, st_.shapeName);
    if (group >= 0 && static_cast<uint32_t>(group) < m_.groups.Count()) shape.group = group;

    Material mat = NewMaterial();
    if (st_.texCount > 0) mat.flags |= kMatHasTexCoords;
    if (st_.colorCount > 0) mat.flags |= kMatHasColors;
    std::memcpy(mat.ambient, st_.ambient, sizeof mat.ambient);
    std::memcpy(mat.diffuse, st_.diffuse, sizeof mat.diffuse);
    std::memcpy(mat.specular, st_.specular, sizeof mat.specular);
    std::memcpy(mat.emissive, st_.emissive, sizeof mat.emissive);
    mat.shininess = st_.shininess;
    mat.transparency = st_.transparency;
    if (st_.textureName[0] != '\0')
        mat.texture =
            StoreString(m_, st_.textureName, static_cast<uint32_t>(std::strlen(st_.textureName)));
    st_.textureName[0] = '\0';

    if (!AppendShape(m_, shape)) {
        // Corners that follow belong to no shape and are passed over.
        st_.currentShape = -1;
        NoteSkipped();
        return p;
    }
    st_.currentShape = static_cast<int32_t>(shapeIndex);
    if (shape.group >= 0)
        m_.groups[static_cast<uint32_t>(shape.group)].shape = static_cast<int32_t>(shapeIndex);
    if (!AppendMaterial(m_, mat)) {
        m_.shapes[shapeIndex].material = -1;
        NoteSkipped();
    }
    return p;
}

const char* Walk::BeginLines(const char* p) {
    st_.section = kSectionLines;
    double v;
    const char* next;
    if (ScanNumber(p, end_, &v, &next)) {
        p = SkipBlanks(next);
        if (p < end_ && !EndsWord(static_cast<unsigned char>(*p))) p = SkipWord(p);
    }
    st_.cornerCounter = 0;
    return p;
}

const char* Walk::ReadBuffer(const char* p) {
    st_.section = kSectionBuffer;
    double v;
    const char* next;
    if (!ScanNumber(p, end_, &v, &next) || !(v >= 0)) return next;
    const char* lf = LineEnd(next);
    if (lf == end_) return lf;
    const char* data = lf + 1;
    uint64_t available = static_cast<uint64_t>(end_ - data);
    // The raw bytes are jumped over; their line ends still count, so that
    // later line numbers stay those of the file.
    if (v > static_cast<double>(available)) {
        // A count past the end of the file: nothing complete to store.
        for (const char* q = lf; q < end_; ++q) st_.line += *q == '\n';
        return end_;
    }
    uint32_t n = static_cast<uint32_t>(v);
    if (n < kMaxBufferBytes) {
        NameHandle h = StoreString(m_, data, n);
        if (h == 0 || !m_.buffers.PushBack(BufferRange{h, h + n})) NoteSkipped();
    }
    for (const char* q = lf; q < data + n; ++q) st_.line += *q == '\n';
    return data + n;
}

const char* Walk::ReadGroupLine(const char* p) {
    uint32_t depth = 0;
    while (p < end_ && *p == '>') {
        if (depth < 0xFFFFFFFFu) ++depth;
        ++p;
    }
    p = SkipBlanks(p);
    const char* name = p;
    p = SkipWord(p);
    // The group table was reserved for twice the head's count; a group beyond
    // it is not stored.
    uint32_t index = m_.groups.Count();
    if (m_.groupTable.Count() >= st_.groupLimit || index != m_.groupTable.Count()) return p;
    NameHandle h = StoreString(m_, name, static_cast<uint32_t>(p - name));
    if (h == 0) {
        NoteSkipped();
        return p;
    }
    if (!m_.groupTable.PushBack(GroupTableEntry{index, h})) {
        NoteSkipped();
        return p;
    }
    Group g = NewGroup();
    g.depth = depth;
    g.name = h;
    if (!AppendGroup(m_, g)) {
        m_.groupTable.PopBack();
        NoteSkipped();
        return p;
    }
    st_.groupTableSorted = false;
    return p;
}

const char* Walk::ReadCorner(const char* p) {
    int n = st_.texCount + st_.colorCount + st_.normalCount + 3;
    bool ok = false;
    p = ReadNumbers(p, st_.corners[st_.cornerCounter], n, &ok);
    if (!ok) return p;  // an incomplete corner is passed over
    if (++st_.cornerCounter == 3) {
        st_.cornerCounter = 0;
        AddTriangle();
    }
    return p;
}

void Walk::AddTriangle() {
    if (st_.currentShape < 0 || static_cast<uint32_t>(st_.currentShape) >= m_.shapes.Count())
        return;
    const int tex = st_.texCount, col = st_.colorCount, nor = st_.normalCount;
    const int posAt = tex + col + nor;
    Triangle t{};
    t.birth = kStampLoaded;
    t.death = kStampNever;
    t.SetShape(static_cast<uint32_t>(st_.currentShape));
    t.point[0] = t.point[1] = t.point[2] = -1;
    for (int c = 0; c < 3; ++c) {
        const double* v = st_.corners[c];
        for (int a = 0; a < 3; ++a) {
            t.pos[3 * c + a] = ToInt16(v[posAt + a]);
            // Only the normal values the format gives; the rest stay 0.
            t.normal[3 * c + a] = a < nor ? ToInt16(v[tex + col + a]) : 0;
        }
    }
    uint32_t index = m_.triangles.Count();
    if (!AppendTriangle(m_, t)) {
        NoteSkipped();
        return;
    }
    ++st_.triangleCount;

    // Attributes stay in step with the triangles: once one record is
    // missing, none is appended after it, so record i is always triangle i's.
    if (m_.attributeSize == 0 || m_.attributes.Count() != index ||
        m_.attributes.elementSize != m_.attributeSize)
        return;
    uint8_t record[36] = {};
    uint32_t at = 0;
    if (m_.attributeFlags & kAttrColors) {
        for (int c = 0; c < 3; ++c) {
            const double* v = st_.corners[c];
            for (int k = 0; k < 3; ++k) record[at + k] = k < col ? ToByte(v[tex + k]) : 0;
            record[at + 3] = 255;
            at += 4;
        }
    }
    if (m_.attributeFlags & kAttrTexCoords) {
        for (int c = 0; c < 3; ++c) {
            const double* v = st_.corners[c];
            float st[2] = {tex > 0 ? ToFloat(v[0]) : 0.0f, tex > 1 ? ToFloat(v[1]) : 0.0f};
            std::memcpy(record + at, st, sizeof st);
            at += 8;
        }
    }
    if (!AppendTriangleAttributes(m_, record)) NoteSkipped();
}

const char* Walk::ReadLineEnd(const char* p) {
    assert(st_.cornerCounter < 2);
    bool ok = false;
    p = ReadNumbers(p, st_.corners[st_.cornerCounter], 6, &ok);
    if (!ok) return p;
    if (++st_.cornerCounter < 2) return p;
    st_.cornerCounter = 0;
    Line line{};
    for (int e = 0; e < 2; ++e) {
        const double* v = st_.corners[e];
        for (int k = 0; k < 3; ++k) {
            line.color[e][k] = ToByte(v[k]);
            line.pos[3 * e + k] = ToInt16(v[3 + k]);
        }
        line.color[e][3] = 255;
    }
    if (!AppendLine(m_, line)) NoteSkipped();
    return p;
}

// The first occurrence of word in [p, end).
const char* Find(const char* p, const char* end, const char* word) {
    size_t n = std::strlen(word);
    while (static_cast<size_t>(end - p) >= n) {
        const void* hit = std::memchr(p, word[0], static_cast<size_t>(end - p) - n + 1);
        if (!hit) return nullptr;
        p = static_cast<const char*>(hit);
        if (std::memcmp(p, word, n) == 0) return p;
        ++p;
    }
    return nullptr;
}

// Reservations from the head's counts, 64-bit so that a huge count fails the
// reservation instead of wrapping.
uint32_t Times(uint32_t count, uint32_t factor) {
    uint64_t n = static_cast<uint64_t>(count) * factor;
    return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(n);
}

// Whether the head's counts fit in a file of `size` bytes: each record takes
// some bytes at least (a triangle three corner lines of three numbers, a
// buffer its "BUFFER n" line, a group its ">name" line). When the
// reservations for the counts fail, a count past that is a damaged or
// made-up head, which is what the user is told, not that memory was short.
// (A head that counts a little more than the body holds is read as ever.)
bool HeadCountsFit(const EngineState& s, uint64_t size) {
    struct Count {
        uint32_t value;
        uint64_t bytes;
        const char* word;
    } counts[] = {
        {s.headTriangles, 18, "triangle"},
        {s.headBuffers, 9, "buffer"},
        {s.headGroups, 2, "HIERARCHY"},
    };
    for (const Count& c : counts)
        if (uint64_t(c.value) * c.bytes > size) {
            char why[160];
            std::snprintf(why, sizeof why,
                          "the file is damaged: its head gives %s %u, more than its %llu bytes "
                          "can hold",
                          c.word, c.value, static_cast<unsigned long long>(size));
            return SetError(why, kMsgCannotImport);
        }
    return true;
}

bool ReserveHeadArrays(Model& m, const EngineState& s, NativeReaderState& st) {
    if (!ReserveAttributes(m, Times(s.headTriangles, 4))) return false;
    if (!m.buffers.Reserve(s.headBuffers)) return false;
    st.groupLimit = Times(s.headGroups, 2);
    if (!m.groupTable.Reserve(st.groupLimit)) return false;
    if (!m.groupStack.Reserve(st.groupLimit)) return false;
    // The work arrays of the normals and the reduction are reserved by their
    // owners.
    return true;
}

bool ReserveModelArrays(Model& m, const EngineState& s, NativeReaderState& st, uint64_t size) {
    // The reservation's own message stays when the counts are ones the file
    // could hold.
    return ReserveHeadArrays(m, s, st) || (HeadCountsFit(s, size) && false);
}

// One element of n bytes plus the terminating zero after the data.
// Whether the records of the file's last line, which has no line feed, were
// read whole: in the triangle and line sections every line holds one corner
// of a fixed count of numbers, and a triangle needs three corners, a line
// two. A corner with numbers missing is passed over like any other; only
// here, at the end of a file that is likely cut short, is it worth a word.
bool LastLineReadWhole(const NativeReaderState& st, const char* line, const char* end) {
    int n;
    if (st.section == kSectionTriangles)
        n = st.texCount + st.colorCount + st.normalCount + 3;
    else if (st.section == kSectionLines)
        n = 6;
    else
        return true;
    if (st.cornerCounter != 0) return false;
    int found = 0;
    double v;
    const char* p = line;
    while (found < n && ScanNumber(p, end, &v, &p)) ++found;
    return found == 0 || found == n;
}

bool ReserveFileBuffer(ParserContext& ctx, uint64_t n) {
    if (n + 1 >= static_cast<uint64_t>(kMaxGranules) * kGranule) return false;
    return ctx.buffer.Reserve(1, static_cast<uint32_t>(n + 1)) && ctx.buffer.Resize(1);
}

// Where the bytes come from: the open model file, read again from its start
// for the body pass, or a buffer in memory. Both passes see the same bytes
// either way.
struct NativeSource {
    ParserContext& ctx;
    const char* path;  // null for a buffer
    const uint8_t* bytes;
    uint64_t size;

    uint64_t Read(uint8_t* dst, uint64_t max) {
        if (path) return ReadModelBytes(ctx, dst, max);
        const uint64_t n = std::min(max, size);
        if (n) std::memcpy(dst, bytes, n);
        return n;
    }
    bool Rewind() { return path ? RewindModelFile(ctx, path) : true; }
    void Close() {
        if (path) CloseModelFile(ctx);
    }
};

bool ReadNative(NativeSource& src, Model& m, ReadObserver& observer, bool* bodyBegun) {
    ParserContext& ctx = src.ctx;
    NativeReaderState& st = ctx.native;

    // Head pass.
    if (!ReserveFileBuffer(ctx, kNativeHeadBytes)) {
        src.Close();
        return SetError(nullptr, kMsgNoMemFile);
    }
    uint8_t* data = ctx.buffer.Data();
    uint64_t got = src.Read(data, kNativeHeadBytes);
    if (got == 0) {
        src.Close();
        ctx.buffer.Clear();
        return SetError(nullptr, kMsgCannotReadHead);
    }
    data[got] = '\0';
    const char* text = reinterpret_cast<const char*>(data);
    const char* hierarchy = Find(text, text + got, "HIERARCHY");
    const void* lf = hierarchy
                         ? std::memchr(hierarchy, '\n', static_cast<size_t>(text + got - hierarchy))
                         : nullptr;
    bool headOk;
    if (!lf) {
        headOk = SetError(nullptr, kMsgHierarchyNotFound);
    } else {
        st.headLength = static_cast<uint32_t>(static_cast<const char*>(lf) - text);
        st.line = 1;
        st.section = kSectionNone;
        headOk = Walk(ctx, m, text + st.headLength).Run(text);
    }
    ctx.buffer.Clear();
    if (headOk) observer.resetViewState();

    // Nothing of the previous model survives from here on.
    if (!EmptyModelPool(m) || !headOk) {
        src.Close();
        return false;
    }
    // Records the head pass may have made went with the pool.
    st.currentShape = -1;
    st.cornerCounter = 0;
    st.groupTableSorted = true;
    if (!ReserveModelArrays(m, gEngineState, st, ctx.fileSize)) {
        src.Close();
        return false;
    }

    // Body pass, from the head's end with the section the head left.
    if (!src.Rewind()) return false;
    *bodyBegun = true;
    st.bodyPass = true;
    if (!ReserveFileBuffer(ctx, ctx.fileSize)) {
        src.Close();
        return SetError(nullptr, kMsgNoMemFile);
    }
    data = ctx.buffer.Data();
    got = src.Read(data, ctx.fileSize);
    src.Close();
    if (got == 0) {
        ctx.buffer.Clear();
        return SetError(nullptr, kMsgCannotReadHead);
    }
    data[got] = '\0';
    ctx.bytesRead = got;
    text = reinterpret_cast<const char*>(data);
    // The line counter goes on from the HIERARCHY line, so that the lines of
    // messages are those of the file.
    bool bodyOk = true;
    if (st.headLength < got) bodyOk = Walk(ctx, m, text + got).Run(text + st.headLength);
    if (bodyOk) {
        const char* last = UnendedLastLine(text, text + got);
        if (last && last > text + st.headLength && !LastLineReadWhole(st, last, text + got))
            WarnCutLastLine(observer, static_cast<uint32_t>(st.line));
    }
    ctx.buffer.Clear();
    if (!bodyOk) return false;

    if (!BuildGroupsHierarchy(m)) return false;
    if (!BuildPoints(m, ctx.cornerScratch)) return false;
    return RemoveDuplicateTriangles(m);
}

}  // namespace

bool ReadNativeFile(ParserContext& ctx, Model& m, ReadObserver& observer, const char* path,
                    bool* bodyBegun) {
    *bodyBegun = false;
    ResetForRead(ctx, m);
    if (!LookUpModelFile(ctx, path) || !OpenModelFile(ctx, path)) return false;
    NativeSource src{ctx, path, nullptr, 0};
    return ReadNative(src, m, observer, bodyBegun);
}

bool ReadNativeBuffer(ParserContext& ctx, Model& m, ReadObserver& observer, const uint8_t* bytes,
                      uint64_t size, bool* bodyBegun) {
    *bodyBegun = false;
    ResetForRead(ctx, m);
    ctx.fileSize = size;
    NativeSource src{ctx, nullptr, bytes, size};
    return ReadNative(src, m, observer, bodyBegun);
}

}  // namespace mevix
