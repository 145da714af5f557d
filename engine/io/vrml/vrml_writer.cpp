// The VRML writer: the model as it is at one stamp, as a VRML 2.0 text file
// that the VRML import program reads back into an equal model.
//
// What makes the read-back equal:
// - Positions are written in file units, taken back from the quantized
//   steps with the engine state's bounding box, so no transform is needed:
//   the tree is plain Group nodes.
// - Every group the model has becomes a named Group, nested as the model
//   nests them, and a group that stands for a shape holds that shape as an
//   unnamed Shape, its first child (before any groups below it): the
//   importer gives the first unnamed Shape to the named node it sits in. Shapes that no group
//   stands for follow the tree as unnamed Shapes at the top, outside every named node.
// - A group name that cannot be an id as it is (or that an earlier group
//   has taken) is written as an id made from it, and the pair is kept in
//   the WorldInfo at the top: "mevix-name <id> <name>" per renamed group.
//   The same WorldInfo begins with "mevix-bound-box" and the engine state's
//   bounding box (least x y z, then greatest), as the other writers keep it.
// - Each shape's corners keep their order, so front faces stay
//   counter-clockwise; positions are welded per shape by quantized position
//   (by what they are at the stamp, not by point index: a triangle that
//   outlives a level names point versions born after it), and normals,
//   texture coordinates and colours by value, each list in the order of the
//   corners that use its entries first.
// - The lines follow as one unnamed IndexedLineSet with a colour per end.
// - The importer takes the ambient colour as ambientIntensity times the
//   diffuse colour, so the ambient colour is written as the one factor that
//   comes closest to it.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "engine/io/common/corner_keys.h"
#include "engine/io/model_files.h"
#include "engine/io/common/replace_file.h"
#include "engine/io/saved_pictures.h"
#include "engine/memory/messages.h"
#include "engine/version.h"

namespace mevix {

namespace {

// The id text lives in one pool region and is addressed by signed offsets.
constexpr uint64_t kMaxIdBytes = 0x7FFFFFFFull;
// Room an id may need beyond its name's length: a leading '_', a suffix
// "_<n>" that makes it unique, the terminating zero.
constexpr uint64_t kIdRoom = 1 + 11 + 1;
constexpr uint32_t kNoGroup = 0;  // an empty slot of the id table

// The grammar keeps these from ids. '(', ')', '|' and bytes past ASCII are
// kept out too: the reader the import program uses does not take them back
// as written, and a renamed id still comes back to its name.
bool IdChar(unsigned char c) {
    return c > ' ' && c < 0x7F && !std::strchr("\"#'+,-.[\\]{}()|", c);
}
// That reader also puts a '_' before an id that does not begin with a
// letter or '_'; the grammar forbids only a leading digit.
bool IdStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsKeyword(const char* s) {
    static const char* const kKeywords[] = {
        "DEF", "EXTERNPROTO", "FALSE", "IS",      "NULL",     "PROTO",        "ROUTE",
        "TO",  "TRUE",        "USE",   "eventIn", "eventOut", "exposedField", "field"};
    for (const char* k : kKeywords)
        if (std::strcmp(s, k) == 0) return true;
    return false;
}
bool ValidId(const char* s) {
    if (!IdStart(static_cast<unsigned char>(s[0]))) return false;
    for (const char* p = s; *p; ++p)
        if (!IdChar(static_cast<unsigned char>(*p))) return false;
    return !IsKeyword(s);
}

uint32_t HashId(const char* s) {
    uint32_t h = 2166136261u;
    for (const char* p = s; *p; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
    return h;
}

// Text inside a VRML string: '"' and '\' are escaped, everything else is
// as it is.
void WriteEscaped(ReplacingFile& out, const char* text) {
    for (const char* p = text; *p; ++p) {
        if (*p == '"' || *p == '\\') out.Char('\\');
        out.Char(*p);
    }
}

float Unit(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

class VrmlWriter {
public:
    VrmlWriter(ParserContext& ctx, const Model& m, const EngineState& s, ReplacingFile& out,
               uint32_t stamp, ShapeFilter filter, const SavedPictures* pictures)
        : ctx_(ctx), m_(m), s_(s), out_(out), stamp_(stamp), filter_(filter), pictures_(pictures) {
        q_ = MakeQuantizer(s.boxMin, s.boxMax);
        for (int a = 0; a < 3; ++a) {
            boxLo_[a] = static_cast<float>(s.boxMin[a]);
            boxHi_[a] = static_cast<float>(s.boxMax[a]);
        }
    }

    // The triangles, the group ids and the room to number a shape's corners.
    bool Prepare();
    void Write();
    // Gives back the parser arrays the writer used.
    void Release();

private:
    bool Kept(uint32_t shape) const { return !filter_.keep || filter_.keep(filter_.user, shape); }
    KeptRun RunOf(uint32_t shape) const {
        return KeptRunOf(ctx_.cornerScratch.Data(), m_.shapes.Count(), shape);
    }
    uint32_t LiveCount(uint32_t shape) const { return RunOf(shape).Count(); }
    const uint32_t* Run(uint32_t shape) const { return RunOf(shape).begin; }
    // A shape is written when it is kept and has triangles at the stamp.
    bool ShapeWritten(uint32_t shape) const { return Kept(shape) && LiveCount(shape) != 0; }
    // The shape a group holds in the file: the one it stands for, when that
    // shape names it back and is written; -1 otherwise.
    int32_t ShapeOfGroup(uint32_t g) const;
    // A group that stands for a shape is written only with its shape; inner
    // groups always are.
    bool GroupWritten(uint32_t g) const { return m_.groups[g].shape == -1 || ShapeOfGroup(g) >= 0; }
    bool InGroup(uint32_t shape) const;
    const char* GroupName(uint32_t g) const {
        const char* name = NameOf(m_, m_.groups[g].name);
        return name ? name : "";
    }
    const char* IdOf(uint32_t g) const {
        return reinterpret_cast<const char*>(ctx_.buffer2.Data()) + ctx_.objUniqueNames[g].value;
    }
    bool NameGroups();
    // The slot of the id table that holds id, or the empty slot where it
    // would go.
    uint32_t Slot(const char* id) const;
    // Takes the id written at the end of the id text for group g when no
    // group has it yet.
    bool TakeId(uint32_t g, uint32_t* used);
    bool ReserveNumbering();
    template <typename KeyOf>
    uint32_t Number(uint32_t corners, KeyOf keyOf);
    template <typename WriteValue>
    void WriteValues(uint32_t corners, WriteValue writeValue);
    void WriteIndices(uint32_t corners);

    void Indent() {
        for (int i = 0; i < indent_; ++i) out_.Text("  ");
    }
    void Line(const char* text) {
        Indent();
        out_.Text(text);
        out_.Char('\n');
    }
    void Open(const char* text) {
        Line(text);
        ++indent_;
    }
    void Close(const char* text) {
        --indent_;
        Line(text);
    }
    void WriteWorldInfo();
    void OpenGroup(uint32_t g);
    void CloseGroup();
    // The material and its picture, named `picture` (null for none).
    void WriteMaterial(const Material& mat, const char* picture);
    void WriteShape(uint32_t shape);
    void WriteLines();

    ParserContext& ctx_;
    const Model& m_;
    const EngineState& s_;
    ReplacingFile& out_;
    uint32_t stamp_;
    ShapeFilter filter_;
    const SavedPictures* pictures_;  // the pictures' names beside the file; null: the model's
    Quantizer q_;
    float boxLo_[3], boxHi_[3];
    int indent_ = 0;
    // The sort region of a shape's corners, then the number of each corner.
    CornerKey* items_ = nullptr;
    uint32_t* numbers_ = nullptr;
};

int32_t VrmlWriter::ShapeOfGroup(uint32_t g) const {
    const int32_t s = m_.groups[g].shape;
    if (s < 0 || static_cast<uint32_t>(s) >= m_.shapes.Count()) return -1;
    const uint32_t shape = static_cast<uint32_t>(s);
    if (m_.shapes[shape].group != static_cast<int32_t>(g) || !ShapeWritten(shape)) return -1;
    return s;
}

bool VrmlWriter::InGroup(uint32_t shape) const {
    const int32_t g = m_.shapes[shape].group;
    return g >= 0 && static_cast<uint32_t>(g) < m_.groups.Count() &&
           ShapeOfGroup(static_cast<uint32_t>(g)) == static_cast<int32_t>(shape);
}

uint32_t VrmlWriter::Slot(const char* id) const {
    const auto& table = ctx_.objBlockLists;
    const uint32_t mask = table.Count() - 1;
    for (uint32_t i = HashId(id) & mask;; i = (i + 1) & mask)
        if (table[i] == kNoGroup || std::strcmp(IdOf(table[i] - 1), id) == 0) return i;
}

bool VrmlWriter::TakeId(uint32_t g, uint32_t* used) {
    const char* id = reinterpret_cast<const char*>(ctx_.buffer2.Data()) + *used;
    const uint32_t slot = Slot(id);
    if (ctx_.objBlockLists[slot] != kNoGroup) return false;
    ctx_.objBlockLists[slot] = g + 1;
    ctx_.objUniqueNames[g].value = static_cast<int32_t>(*used);
    *used += static_cast<uint32_t>(std::strlen(id)) + 1;
    return true;
}

// Per group (in the unique-name array) the offset of its id in the id text
// (the second file buffer), -1 for a group not written; the id table (in
// the block-list array) finds a group by its id. Names that are ids keep
// them, the first group of a name before any other; then every other group
// gets an id made from its name: each character an id cannot hold becomes
// '_', and a '_' goes before one that cannot begin an id and before a
// keyword; "_2", "_3", ... is added until no group has that id.
bool VrmlWriter::NameGroups() {
    const uint32_t count = m_.groups.Count();
    auto& ids = ctx_.objUniqueNames;
    auto& table = ctx_.objBlockLists;
    auto& text = ctx_.buffer2;
    ids.Clear();
    table.Clear();
    text.Clear();
    if (count == 0) return true;
    if (!ids.Reserve(count) || !ids.Resize(count)) return false;
    uint64_t textBytes = 0;
    uint32_t written = 0;
    for (uint32_t g = 0; g < count; ++g) {
        ids[g] = ObjName{-1, 0};
        if (!GroupWritten(g)) continue;
        ++written;
        textBytes += std::strlen(GroupName(g)) + kIdRoom;
    }
    if (written == 0) return true;
    if (textBytes > kMaxIdBytes) return SetError(TagName(kTagSecondBytes), kMsgNoMemReserve);
    uint32_t slots = 2;
    while (slots < 2ull * written) slots *= 2;
    if (!table.Reserve(slots) || !table.Resize(slots) ||
        !text.Reserve(1, static_cast<uint32_t>(textBytes)) || !text.Resize(1))
        return false;
    std::fill(table.begin(), table.end(), kNoGroup);
    char* base = reinterpret_cast<char*>(text.Data());
    uint32_t used = 0;
    for (uint32_t g = 0; g < count; ++g) {
        const char* name = GroupName(g);
        if (!GroupWritten(g) || !ValidId(name)) continue;
        std::memcpy(base + used, name, std::strlen(name) + 1);
        TakeId(g, &used);
    }
    for (uint32_t g = 0; g < count; ++g) {
        if (!GroupWritten(g) || ids[g].value >= 0) continue;
        const char* name = GroupName(g);
        char* id = base + used;
        size_t n = 0;
        const unsigned char first = static_cast<unsigned char>(name[0]);
        if (first == '\0' || (IdChar(first) && !IdStart(first)) || IsKeyword(name)) id[n++] = '_';
        for (const char* p = name; *p; ++p)
            id[n++] = IdChar(static_cast<unsigned char>(*p)) ? *p : '_';
        id[n] = '\0';
        for (uint32_t k = 2; !TakeId(g, &used); ++k) {
            id[n] = '_';
            const std::to_chars_result r = std::to_chars(id + n + 1, id + n + kIdRoom - 1, k);
            *r.ptr = '\0';
        }
    }
    return true;
}

bool VrmlWriter::ReserveNumbering() {
    uint64_t most = 0;
    for (uint32_t s = 0; s < m_.shapes.Count(); ++s)
        if (ShapeWritten(s)) most = std::max<uint64_t>(most, 3ull * LiveCount(s));
    ctx_.buffer.Clear();
    if (most == 0) return true;
    const uint64_t bytes = most * (sizeof(CornerKey) + sizeof(uint32_t));
    if (bytes > kMaxSortBytes) return SetError(TagName(kTagFileBytes), kMsgNoMemReserve);
    if (!ctx_.buffer.Reserve(1, static_cast<uint32_t>(bytes)) || !ctx_.buffer.Resize(1))
        return false;
    items_ = reinterpret_cast<CornerKey*>(ctx_.buffer.Data());
    numbers_ = reinterpret_cast<uint32_t*>(items_ + most);
    return true;
}

bool VrmlWriter::Prepare() {
    // The stack of the groups open while the tree is written (in the
    // node-order array) may need a place for every group.
    auto& open = ctx_.objNodeOrder;
    open.Clear();
    const uint32_t groupCount = m_.groups.Count();
    return ListKeptTriangles(m_, stamp_, filter_, ctx_.cornerScratch) && NameGroups() &&
           ReserveNumbering() &&
           (groupCount == 0 || (open.Reserve(groupCount) && open.Resize(groupCount)));
}

void VrmlWriter::Release() {
    ctx_.cornerScratch.Clear();
    ctx_.objUniqueNames.Clear();
    ctx_.objBlockLists.Clear();
    ctx_.objNodeOrder.Clear();
    ctx_.buffer.Clear();
    ctx_.buffer2.Clear();
    items_ = nullptr;
    numbers_ = nullptr;
}

// Gives each of a shape's corners the number of its value in the value
// list, 0 for the first value met: corners of equal keys are sorted next to
// each other, the first of them in corner order leading; walking the
// corners in order then numbers each leader as it comes and lets the
// others take their leader's number, already given. The count of values.
template <typename KeyOf>
uint32_t VrmlWriter::Number(uint32_t corners, KeyOf keyOf) {
    for (uint32_t k = 0; k < corners; ++k) items_[k] = CornerKey{keyOf(k), k, 0};
    LeadEqualKeys(items_, corners,
                  [this](uint32_t corner, uint32_t leader) { numbers_[corner] = leader; });
    uint32_t next = 0;
    for (uint32_t k = 0; k < corners; ++k)
        numbers_[k] = numbers_[k] == k ? next++ : numbers_[numbers_[k]];
    return next;
}

// The values, each once, in the order of their numbers.
template <typename WriteValue>
void VrmlWriter::WriteValues(uint32_t corners, WriteValue writeValue) {
    uint32_t written = 0;
    for (uint32_t k = 0; k < corners; ++k) {
        if (numbers_[k] != written) continue;
        Indent();
        writeValue(k);
        out_.Char('\n');
        ++written;
    }
}

// One line per triangle: its corners' numbers and the -1 that ends a face.
void VrmlWriter::WriteIndices(uint32_t corners) {
    for (uint32_t k = 0; k < corners; k += 3) {
        Indent();
        for (uint32_t c = 0; c < 3; ++c) {
            out_.Int(numbers_[k + c]);
            out_.Char(' ');
        }
        out_.Text("-1\n");
    }
}

void VrmlWriter::WriteWorldInfo() {
    Open("WorldInfo {");
    Open("info [");
    // The bounding box, so that a reader can quantize against the box the
    // model has now, whatever part of it the level or the selection leaves,
    // and positions come back to the same steps.
    Indent();
    out_.Text("\"mevix-bound-box");
    for (const double* corner : {s_.boxMin, s_.boxMax})
        for (int a = 0; a < 3; ++a) {
            out_.Char(' ');
            out_.Double(corner[a]);
        }
    out_.Text("\"\n");
    for (uint32_t g = 0; g < m_.groups.Count(); ++g) {
        if (ctx_.objUniqueNames[g].value < 0 || std::strcmp(IdOf(g), GroupName(g)) == 0) continue;
        // The id needs no escape.
        Indent();
        out_.Text("\"mevix-name ");
        out_.Text(IdOf(g));
        out_.Char(' ');
        WriteEscaped(out_, GroupName(g));
        out_.Text("\"\n");
    }
    Close("]");
    Close("}");
}

void VrmlWriter::OpenGroup(uint32_t g) {
    Indent();
    out_.Text("DEF ");
    out_.Text(IdOf(g));
    out_.Text(" Group {\n");
    ++indent_;
    Open("children [");
}

void VrmlWriter::CloseGroup() {
    Close("]");
    Close("}");
}

void VrmlWriter::WriteMaterial(const Material& mat, const char* picture) {
    // The factor k that takes the diffuse colour d closest to the ambient
    // colour a: k = (a . d) / (d . d).
    double ad = 0, dd = 0;
    for (int i = 0; i < 3; ++i) {
        const double d = Unit(mat.diffuse[i]);
        ad += static_cast<double>(mat.ambient[i]) * d;
        dd += d * d;
    }
    const float ambient = dd > 0 ? static_cast<float>(std::clamp(ad / dd, 0.0, 1.0)) : 0.0f;
    const struct {
        const char* word;
        const float* v;
        int n;
    } fields[] = {{"ambientIntensity", &ambient, 1},  {"diffuseColor", mat.diffuse, 3},
                  {"specularColor", mat.specular, 3}, {"emissiveColor", mat.emissive, 3},
                  {"shininess", &mat.shininess, 1},   {"transparency", &mat.transparency, 1}};
    Open("material Material {");
    for (const auto& f : fields) {
        Indent();
        out_.Text(f.word);
        for (int i = 0; i < f.n; ++i) {
            out_.Char(' ');
            out_.Float(Unit(f.v[i]));
        }
        out_.Char('\n');
    }
    Close("}");
    const char* texture = picture;
    if (texture && texture[0] != '\0') {
        Open("texture ImageTexture {");
        Indent();
        out_.Text("url \"");
        WriteEscaped(out_, texture);
        out_.Text("\"\n");
        // Textures repeat unless the model says otherwise.
        if (!(mat.flags & kMatRepeatS)) Line("repeatS FALSE");
        if (!(mat.flags & kMatRepeatT)) Line("repeatT FALSE");
        Close("}");
    }
}

void VrmlWriter::WriteShape(uint32_t shape) {
    const Shape& s = m_.shapes[shape];
    Material mat = NewMaterial();
    if (s.material >= 0 && static_cast<uint32_t>(s.material) < m_.materials.Count())
        mat = m_.materials[static_cast<uint32_t>(s.material)];
    const uint32_t* run = Run(shape);
    const uint32_t corners = 3 * LiveCount(shape);
    auto triangle = [&](uint32_t k) -> const Triangle& { return m_.triangles[run[k / 3]]; };

    Open("Shape {");
    Open("appearance Appearance {");
    const char* picture = NameOf(m_, mat.texture);
    if (s.material >= 0 && static_cast<uint32_t>(s.material) < m_.materials.Count())
        picture = WrittenPictureName(m_, pictures_, static_cast<uint32_t>(s.material));
    WriteMaterial(mat, picture);
    Close("}");
    Open("geometry IndexedFaceSet {");
    Line("solid FALSE");
    Line("ccw TRUE");
    Indent();
    out_.Text("creaseAngle ");
    out_.Float(std::max(s.creaseAngle, 0.0f));
    out_.Char('\n');

    Number(corners, [&](uint32_t k) { return TripleKey(triangle(k).pos + 3 * (k % 3)); });
    Open("coord Coordinate {");
    Open("point [");
    WriteValues(corners, [&](uint32_t k) {
        for (int a = 0; a < 3; ++a) {
            // Inside the box, as the model is; a box face at the end of the
            // float range would come back a hair beyond it.
            const double v = Dequantize(q_, a, triangle(k).pos[3 * (k % 3) + a]);
            if (a) out_.Char(' ');
            out_.Float(std::min(std::max(static_cast<float>(v), boxLo_[a]), boxHi_[a]));
        }
    });
    Close("]");
    Close("}");
    Open("coordIndex [");
    WriteIndices(corners);
    Close("]");

    const ShapeFormat f = WrittenShapeFormat(m_, shape, RunOf(shape));
    if (f.nor) {
        Number(corners, [&](uint32_t k) { return TripleKey(triangle(k).normal + 3 * (k % 3)); });
        Open("normal Normal {");
        Open("vector [");
        WriteValues(corners, [&](uint32_t k) {
            for (int a = 0; a < 3; ++a) {
                if (a) out_.Char(' ');
                out_.Float(
                    static_cast<float>(NormalComponent(triangle(k).normal[3 * (k % 3) + a])));
            }
        });
        Close("]");
        Close("}");
        Line("normalPerVertex TRUE");
        Open("normalIndex [");
        WriteIndices(corners);
        Close("]");
    }
    if (f.tex) {
        Number(corners, [&](uint32_t k) {
            float st[2];
            TexCoordsOf(m_, run[k / 3], static_cast<int>(k % 3), st);
            return TexCoordKey(st);
        });
        Open("texCoord TextureCoordinate {");
        Open("point [");
        WriteValues(corners, [&](uint32_t k) {
            float st[2];
            TexCoordsOf(m_, run[k / 3], static_cast<int>(k % 3), st);
            out_.Float(st[0]);
            out_.Char(' ');
            out_.Float(st[1]);
        });
        Close("]");
        Close("}");
        Open("texCoordIndex [");
        WriteIndices(corners);
        Close("]");
    }
    if (f.col) {
        Number(corners, [&](uint32_t k) {
            uint8_t rgb[3];
            ColorOf(m_, run[k / 3], static_cast<int>(k % 3), rgb);
            return uint64_t{rgb[0]} << 16 | uint64_t{rgb[1]} << 8 | rgb[2];
        });
        Open("color Color {");
        Open("color [");
        WriteValues(corners, [&](uint32_t k) {
            uint8_t rgb[3];
            ColorOf(m_, run[k / 3], static_cast<int>(k % 3), rgb);
            for (int i = 0; i < 3; ++i) {
                if (i) out_.Char(' ');
                out_.Float(static_cast<float>(rgb[i] / 255.0));
            }
        });
        Close("]");
        Close("}");
        Line("colorPerVertex TRUE");
        Open("colorIndex [");
        WriteIndices(corners);
        Close("]");
    }
    Close("}");
    Close("}");
}

// The model's lines as one unnamed IndexedLineSet with a colour per end:
// the importer keeps line shapes out of the shapes and groups.
void VrmlWriter::WriteLines() {
    const uint32_t n = m_.lines.Count();
    if (n == 0) return;
    Open("Shape {");
    Open("geometry IndexedLineSet {");
    Open("coord Coordinate {");
    Open("point [");
    for (uint32_t i = 0; i < n; ++i)
        for (int e = 0; e < 2; ++e) {
            Indent();
            for (int a = 0; a < 3; ++a) {
                const double v = Dequantize(q_, a, m_.lines[i].pos[3 * e + a]);
                if (a) out_.Char(' ');
                out_.Float(std::min(std::max(static_cast<float>(v), boxLo_[a]), boxHi_[a]));
            }
            out_.Text(",\n");
        }
    Close("]");
    Close("}");
    Open("coordIndex [");
    for (uint32_t i = 0; i < n; ++i) {
        Indent();
        out_.Int(2 * i);
        out_.Char(' ');
        out_.Int(2 * i + 1);
        out_.Text(" -1\n");
    }
    Close("]");
    Open("color Color {");
    Open("color [");
    for (uint32_t i = 0; i < n; ++i)
        for (int e = 0; e < 2; ++e) {
            Indent();
            for (int k = 0; k < 3; ++k) {
                if (k) out_.Char(' ');
                out_.Float(m_.lines[i].color[e][k] / 255.0f);
            }
            out_.Text(",\n");
        }
    Close("]");
    Close("}");
    Line("colorPerVertex TRUE");
    Close("}");
    Close("}");
}

void VrmlWriter::Write() {
    out_.Text("#VRML V2.0 utf8\n# Written by mevix " MEVIX_VERSION_NUMBER "\n");
    WriteWorldInfo();
    // The groups in their depth-first order; the inner groups still open
    // are on the stack, the innermost last. A group closes the open ones
    // that are not its parent; one whose parent is not open is written at
    // the top.
    ObjNodeKey* open = ctx_.objNodeOrder.Data();
    uint32_t depth = 0;
    for (uint32_t g = 0; g < m_.groups.Count(); ++g) {
        if (ctx_.objUniqueNames[g].value < 0) continue;
        const Group& group = m_.groups[g];
        for (; depth > 0 && open[depth - 1].key != group.parent; --depth) CloseGroup();
        OpenGroup(g);
        const int32_t shape = ShapeOfGroup(g);
        if (shape >= 0) WriteShape(static_cast<uint32_t>(shape));
        // A group that stands for a shape may have groups below it too (a
        // VRML file read with a named node holding a shape and named nodes).
        open[depth++] = ObjNodeKey{static_cast<int32_t>(g), 0};
    }
    for (; depth > 0; --depth) CloseGroup();
    for (uint32_t s = 0; s < m_.shapes.Count(); ++s)
        if (ShapeWritten(s) && !InGroup(s)) WriteShape(s);
    WriteLines();
}

}  // namespace

bool WriteVrmlFile(ParserContext& ctx, const Model& m, const EngineState& s, const char* path,
                   uint32_t stamp, ShapeFilter filter, const SavedPictures* pictures) {
    ReplacingFile out;
    if (!out.Begin(path)) return SetError(std::strerror(errno), kMsgCannotExport);
    VrmlWriter writer(ctx, m, s, out, stamp, filter, pictures);
    if (!writer.Prepare()) {
        writer.Release();
        return false;  // the arrays' own message is pending
    }
    writer.Write();
    writer.Release();
    if (!out.Commit()) return SetError(std::strerror(errno), kMsgCannotExport);
    return true;
}

}  // namespace mevix
