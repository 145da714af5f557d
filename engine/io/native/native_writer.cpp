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
#include "engine/io/native/native_text.h"
#include "engine/io/common/replace_file.h"
#include "engine/io/saved_pictures.h"
#include "engine/memory/messages.h"
#include "engine/version.h"

namespace mevix {

namespace {

class NativeWriter {
public:
    NativeWriter(const Model& m, const EngineState& s, ReplacingFile& out, uint32_t stamp,
                 ShapeFilter filter, TaggedArray<uint32_t, kTagIndexScratch>& order,
                 const SavedPictures* pictures)
        : m_(m),
          s_(s),
          out_(out),
          stamp_(stamp),
          filter_(filter),
          order_(order),
          pictures_(pictures) {}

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
    KeptRun Run(uint32_t shape) const { return KeptRunOf(order_.Data(), m_.shapes.Count(), shape); }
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
    TaggedArray<uint32_t, kTagIndexScratch>& order_;
    // The names the pictures get beside the saved file (null: the model's).
    const SavedPictures* pictures_;
    uint32_t total_ = 0;
};

bool NativeWriter::ListTriangles() {
    if (!ListKeptTriangles(m_, stamp_, filter_, order_)) return false;
    total_ = order_[m_.shapes.Count()];
    return true;
}

void NativeWriter::WriteHead(uint32_t groupCount) {
    NativeHead h;
    h.triangles = total_;
    h.lines = m_.lines.Count();
    for (uint32_t s = 0; s < m_.shapes.Count(); ++s) h.shapes += Kept(s);
    h.buffers = m_.buffers.Count();
    if (s_.methodFixedByFile == 1 &&
        (s_.reductionMethod == kMethodFast || s_.reductionMethod == kMethodAdvanced))
        h.method = s_.reductionMethod;
    h.boxMin = s_.boxMin;
    h.boxMax = s_.boxMax;
    h.texCoords = (m_.attributeFlags & kAttrTexCoords) != 0 && m_.attributeSize != 0;
    h.colors = (m_.attributeFlags & kAttrColors) != 0 && m_.attributeSize != 0;
    h.groups = groupCount;
    WriteNativeHead(out_, h);
}

void NativeWriter::WriteShape(uint32_t shape) {
    const Shape& s = m_.shapes[shape];
    const KeptRun run = Run(shape);
    const char* group = nullptr;
    if (s.group >= 0 && static_cast<uint32_t>(s.group) < m_.groups.Count() &&
        GroupWritten(m_.groups[static_cast<uint32_t>(s.group)])) {
        group = NameOf(m_, m_.groups[static_cast<uint32_t>(s.group)].name);
        if (!group) group = "";
    }
    Material mat = NewMaterial();
    if (s.material >= 0 && static_cast<uint32_t>(s.material) < m_.materials.Count())
        mat = m_.materials[static_cast<uint32_t>(s.material)];
    const ShapeFormat f = WrittenShapeFormat(m_, shape, run);
    const char* picture = NameOf(m_, mat.texture);
    if (s.material >= 0 && static_cast<uint32_t>(s.material) < m_.materials.Count())
        picture = WrittenPictureName(m_, pictures_, static_cast<uint32_t>(s.material));
    WriteNativeShapeHead(out_, group, shape, mat, s.creaseAngle, picture, run.Count(), f);

    for (const uint32_t* it = run.begin; it < run.end; ++it) {
        const Triangle& t = m_.triangles[*it];
        for (int c = 0; c < 3; ++c) {
            float st[2];
            uint8_t bytes[3] = {0, 0, 0};
            int rgb[3], normal[3];
            if (f.tex) TexCoordsOf(m_, *it, c, st);
            if (f.col) ColorOf(m_, *it, c, bytes);
            for (int a = 0; a < 3; ++a) {
                rgb[a] = bytes[a];
                normal[a] = t.normal[3 * c + a];
            }
            WriteNativeCorner(out_, f.tex ? st : nullptr, f.col ? rgb : nullptr,
                              f.nor ? normal : nullptr, t.pos + 3 * c);
        }
    }
}

void NativeWriter::WriteLines() {
    const uint32_t n = m_.lines.Count();
    if (n == 0) return;
    WriteNativeLinesHead(out_, n);
    for (uint32_t i = 0; i < n; ++i) {
        const Line& l = m_.lines[i];
        for (int e = 0; e < 2; ++e) {
            const int rgb[3] = {l.color[e][0], l.color[e][1], l.color[e][2]};
            WriteNativeLineEnd(out_, rgb, l.pos + 3 * e);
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
        WriteNativeGroup(out_, group.depth, NameOf(m_, group.name));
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
                     uint32_t stamp, ShapeFilter filter, const SavedPictures* pictures) {
    ReplacingFile out;
    if (!out.Begin(path)) return SetError(std::strerror(errno), kMsgCannotExport);
    NativeWriter writer(m, s, out, stamp, filter, ctx.cornerScratch, pictures);
    bool listed = writer.Write();
    ctx.cornerScratch.Clear();
    if (!listed) return false;  // the list's own message is pending
    if (!out.Commit()) return SetError(std::strerror(errno), kMsgCannotExport);
    return true;
}

}  // namespace mevix
