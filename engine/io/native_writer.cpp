// The native writer: the model as it is at one stamp, as a .mevix file the
// native reader reads back into an equal model.
//
// Only what the reader can carry is written: the counts and bounding box of
// the head, the group lines, embedded buffers, each shape with its material
// and its triangles alive at the stamp (in triangle order, so a shape's
// triangles form one run when read back), and the lines. The reader ties a
// shape to its group by name, so a shape is written under its group's name,
// and a shape without a group under a name with a blank in it, which no
// group name can have.
#include <cerrno>
#include <cstring>

#include "engine/io/model_files.h"
#include "engine/io/replace_file.h"
#include "engine/memory/messages.h"
#include "engine/version.h"

namespace mevix {

namespace {

// Writes a name so that the reader takes it back as one word: characters
// that would end the word (or start the depth marks of a group line) become
// '_'.
void WriteWord(ReplacingFile& out, const char* name) {
    if (!name) return;
    for (const char* p = name; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        bool ends = c <= ' ' || c == 0x7F || c == '"' || c == '#' || c == '[' || c == ']' ||
                    c == '{' || c == '}' || (p == name && c == '>');
        out.Char(ends ? '_' : static_cast<char>(c));
    }
}

// Rest-of-line values (texture names): no line ends inside.
void WriteLineText(ReplacingFile& out, const char* text) {
    for (const char* p = text; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        out.Char(c < ' ' || c == 0x7F ? '_' : static_cast<char>(c));
    }
}

void WriteFloats(ReplacingFile& out, const char* word, const float* v, int n) {
    out.Text(word);
    for (int i = 0; i < n; ++i) {
        out.Char(' ');
        out.Float(v[i]);
    }
    out.Char('\n');
}

struct ShapeFormat {
    bool tex, col, nor;
};

class NativeWriter {
public:
    NativeWriter(const Model& m, const EngineState& s, ReplacingFile& out, uint32_t stamp,
                 ShapeFilter filter, TaggedArray<uint32_t, ZPARSER_STRNS>& order)
        : m_(m), s_(s), out_(out), stamp_(stamp), filter_(filter), order_(order) {}

    bool Write();

private:
    bool Kept(uint32_t shape) const { return !filter_.keep || filter_.keep(filter_.user, shape); }
    // A group that stands for a shape not written is left out.
    bool GroupWritten(const Group& g) const {
        uint32_t shapeCount = m_.shapes.Count();
        return !(g.shape >= 0 && static_cast<uint32_t>(g.shape) < shapeCount &&
                 !Kept(static_cast<uint32_t>(g.shape)));
    }
    bool ListTriangles();
    // The live triangles of a shape in the list.
    void Run(uint32_t shape, const uint32_t** begin, const uint32_t** end) const;
    ShapeFormat FormatOf(uint32_t shape, const Shape& s) const;
    void WriteHead(uint32_t groupCount);
    void WriteShape(uint32_t shape);
    void WriteLines();

    const Model& m_;
    const EngineState& s_;
    ReplacingFile& out_;
    uint32_t stamp_;
    ShapeFilter filter_;
    // Per shape its first slot in the list (shape count + 1 entries), then
    // the live triangles of the kept shapes grouped by shape, each group in
    // triangle order.
    TaggedArray<uint32_t, ZPARSER_STRNS>& order_;
    uint32_t total_ = 0;
};

bool NativeWriter::ListTriangles() {
    if (!ListKeptTriangles(m_, stamp_, filter_, order_)) return false;
    total_ = order_[m_.shapes.Count()];
    return true;
}

void NativeWriter::Run(uint32_t shape, const uint32_t** begin, const uint32_t** end) const {
    const uint32_t* first = order_.Data();
    const uint32_t* list = first + m_.shapes.Count() + 1;
    *begin = list + (first[shape] & ~kSkippedShape);
    *end = list + (first[shape + 1] & ~kSkippedShape);
}

ShapeFormat NativeWriter::FormatOf(uint32_t shape, const Shape& s) const {
    const Material* mat = nullptr;
    if (s.material >= 0 && static_cast<uint32_t>(s.material) < m_.materials.Count())
        mat = &m_.materials[static_cast<uint32_t>(s.material)];
    const bool modelTex = (m_.attributeFlags & kAttrTexCoords) != 0;
    const bool modelCol = (m_.attributeFlags & kAttrColors) != 0;
    ShapeFormat f{};
    f.tex = modelTex && mat && (mat->flags & kMatHasTexCoords);
    f.col = modelCol && ((s.flags & kShapeColors) || (mat && (mat->flags & kMatHasColors)));
    f.nor = (s.flags & kShapeFileNormals) != 0;
    // Values a shape carries without its flags saying so are written too:
    // normals computed after loading, say, are kept by a save.
    const uint32_t *it, *end;
    Run(shape, &it, &end);
    for (; it < end; ++it) {
        if (f.tex == modelTex && f.col == modelCol && f.nor) break;
        const Triangle& t = m_.triangles[*it];
        for (int i = 0; i < 9; ++i) f.nor = f.nor || t.normal[i] != 0;
        for (int c = 0; c < 3; ++c) {
            uint8_t rgb[3];
            float st[2];
            ColorOf(m_, *it, c, rgb);
            TexCoordsOf(m_, *it, c, st);
            f.col = f.col || (modelCol && (rgb[0] || rgb[1] || rgb[2]));
            f.tex = f.tex || (modelTex && (st[0] != 0 || st[1] != 0));
        }
    }
    return f;
}

void NativeWriter::WriteHead(uint32_t groupCount) {
    uint32_t shapesKept = 0;
    for (uint32_t s = 0; s < m_.shapes.Count(); ++s) shapesKept += Kept(s);
    out_.Text("Mevix 1.0\ntriangle ");
    out_.Int(total_);
    out_.Text("\nline ");
    out_.Int(m_.lines.Count());
    out_.Text("\nshape ");
    out_.Int(shapesKept);
    out_.Text("\nbuffer ");
    out_.Int(m_.buffers.Count());
    out_.Char('\n');
    if (s_.methodFixedByFile == 1 &&
        (s_.reductionMethod == kMethodFast || s_.reductionMethod == kMethodAdvanced)) {
        out_.Text("reduction_method ");
        out_.Int(s_.reductionMethod);
        out_.Char('\n');
    }
    out_.Text("bound_box");
    for (int i = 0; i < 6; ++i) {
        out_.Char(' ');
        out_.Double(i < 3 ? s_.boxMin[i] : s_.boxMax[i - 3]);
    }
    out_.Char('\n');
    if (m_.attributeSize != 0) {
        out_.Text("vertex_format");
        if (m_.attributeFlags & kAttrTexCoords) out_.Text(" T2");
        if (m_.attributeFlags & kAttrColors) out_.Text(" C3");
        out_.Char('\n');
    }
    out_.Text("HIERARCHY ");
    out_.Int(groupCount);
    out_.Char('\n');
}

void NativeWriter::WriteShape(uint32_t shape) {
    const Shape& s = m_.shapes[shape];
    const uint32_t *begin, *end;
    Run(shape, &begin, &end);

    out_.Text("SHAPE ");
    if (s.group >= 0 && static_cast<uint32_t>(s.group) < m_.groups.Count() &&
        GroupWritten(m_.groups[static_cast<uint32_t>(s.group)])) {
        WriteWord(out_, NameOf(m_, m_.groups[static_cast<uint32_t>(s.group)].name));
    } else {
        out_.Text("shape ");
        out_.Int(shape);
    }
    out_.Char('\n');

    Material mat = NewMaterial();
    if (s.material >= 0 && static_cast<uint32_t>(s.material) < m_.materials.Count())
        mat = m_.materials[static_cast<uint32_t>(s.material)];
    WriteFloats(out_, "ambient", mat.ambient, 3);
    WriteFloats(out_, "diffuse", mat.diffuse, 3);
    WriteFloats(out_, "specular", mat.specular, 3);
    WriteFloats(out_, "emissive", mat.emissive, 3);
    WriteFloats(out_, "shininess", &mat.shininess, 1);
    WriteFloats(out_, "transparency", &mat.transparency, 1);
    WriteFloats(out_, "creaseAngle", &s.creaseAngle, 1);
    const char* texture = NameOf(m_, mat.texture);
    if (texture && texture[0] != '\0') {
        out_.Text("texture ");
        WriteLineText(out_, texture);
        out_.Char('\n');
    }

    ShapeFormat f = FormatOf(shape, s);
    out_.Text("TRIANGLE ");
    out_.Int(static_cast<int64_t>(end - begin));
    if (f.tex || f.col || f.nor) out_.Char(' ');
    if (f.tex) out_.Text("T2");
    if (f.col) out_.Text("C3");
    if (f.nor) out_.Text("N3");
    out_.Char('\n');

    for (const uint32_t* it = begin; it < end; ++it) {
        uint32_t ti = *it;
        const Triangle& t = m_.triangles[ti];
        for (int c = 0; c < 3; ++c) {
            bool any = false;
            auto sep = [&] {
                if (any) out_.Char(' ');
                any = true;
            };
            if (f.tex) {
                float st[2];
                TexCoordsOf(m_, ti, c, st);
                for (float v : st) {
                    sep();
                    out_.Float(v);
                }
            }
            if (f.col) {
                uint8_t rgb[3];
                ColorOf(m_, ti, c, rgb);
                for (uint8_t v : rgb) {
                    sep();
                    out_.Int(v);
                }
            }
            if (f.nor)
                for (int a = 0; a < 3; ++a) {
                    sep();
                    out_.Int(t.normal[3 * c + a]);
                }
            for (int a = 0; a < 3; ++a) {
                sep();
                out_.Int(t.pos[3 * c + a]);
            }
            out_.Char('\n');
        }
    }
}

void NativeWriter::WriteLines() {
    uint32_t n = m_.lines.Count();
    if (n == 0) return;
    out_.Text("LINE ");
    out_.Int(n);
    out_.Text(" lines\n");
    for (uint32_t i = 0; i < n; ++i) {
        const Line& l = m_.lines[i];
        for (int e = 0; e < 2; ++e) {
            for (int k = 0; k < 3; ++k) {
                out_.Int(l.color[e][k]);
                out_.Char(' ');
            }
            for (int k = 0; k < 3; ++k) {
                out_.Int(l.pos[3 * e + k]);
                out_.Char(k < 2 ? ' ' : '\n');
            }
        }
    }
}

bool NativeWriter::Write() {
    if (!ListTriangles()) return false;
    const uint32_t groupCount = m_.groups.Count();
    uint32_t groupsWritten = 0;
    for (uint32_t g = 0; g < groupCount; ++g) groupsWritten += GroupWritten(m_.groups[g]);

    WriteHead(groupsWritten);
    for (uint32_t g = 0; g < groupCount; ++g) {
        const Group& group = m_.groups[g];
        if (!GroupWritten(group)) continue;
        for (uint32_t d = 0; d < (group.depth ? group.depth : 1); ++d) out_.Char('>');
        WriteWord(out_, NameOf(m_, group.name));
        out_.Char('\n');
    }
    // Embedded buffers: the count, a line end, the raw bytes.
    for (uint32_t b = 0; b < m_.buffers.Count(); ++b) {
        const BufferRange& r = m_.buffers[b];
        const char* bytes = NameOf(m_, r.start);
        uint32_t n = r.end >= r.start ? r.end - r.start : 0;
        if (!bytes) n = 0;
        out_.Text("BUFFER ");
        out_.Int(n);
        out_.Char('\n');
        out_.Write(bytes, n);
        out_.Char('\n');
    }
    for (uint32_t s = 0; s < m_.shapes.Count(); ++s)
        if (Kept(s)) WriteShape(s);
    WriteLines();
    out_.Text("Written by mevix " MEVIX_VERSION_NUMBER "\n");
    return true;
}

}  // namespace

bool WriteNativeFile(ParserContext& ctx, const Model& m, const EngineState& s, const char* path,
                     uint32_t stamp, ShapeFilter filter) {
    ReplacingFile out;
    if (!out.Begin(path)) return SetError(std::strerror(errno), kMsgCannotExport);
    NativeWriter writer(m, s, out, stamp, filter, ctx.cornerScratch);
    bool listed = writer.Write();
    ctx.cornerScratch.Clear();
    if (!listed) return false;  // the list's own message is pending
    if (!out.Commit()) return SetError(std::strerror(errno), kMsgCannotExport);
    return true;
}

}  // namespace mevix
