/*
 * Turns model values into the text lines of a .mevix file and passes them piece by piece to a
 * ReplacingFile that the caller owns. No state is kept between calls, so the caller sets the
 * order: the head, the group lines, each shape head followed by its corner lines, then the lines
 * head and its end points. Counts are written as given, so they must match what the caller writes
 * afterwards.
 */
#include "engine/io/native/native_text.h"

namespace mevix {

namespace {

// Rest-of-line values (texture names): no line ends inside.
void WriteLineText(ReplacingFile& out, const char* text) {
    // Blanks stay, unlike in a word: "old wood.png" passes unchanged, while a tab becomes '_'. The
    // text must not be null.
    for (const char* p = text; *p; ++p) {
        // Where char is signed, bytes from 0x80 up would compare below ' ' and be replaced without
        // this cast.
        const unsigned char c = static_cast<unsigned char>(*p);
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

void WriteInts(ReplacingFile& out, const int* v, int n) {
    for (int i = 0; i < n; ++i) {
        out.Int(v[i]);
        // The blank after the last number separates it from the values that follow on the same
        // line.
        out.Char(' ');
    }
}

}  // namespace

bool EndsNativeWord(unsigned char c, bool first) {
    // Position matters only for '>': ">a>b" is written as "_a>b".
    return c <= ' ' || c == 0x7F || c == '"' || c == '#' || c == '[' || c == ']' || c == '{' ||
           c == '}' || (first && c == '>');
}

void WriteNativeWord(ReplacingFile& out, const char* name) {
    if (!name) return;
    for (const char* p = name; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        // Group lines and SHAPE lines both come through here, so a name is spelled alike in both
        // and still ties them together.
        out.Char(EndsNativeWord(c, p == name) ? '_' : static_cast<char>(c));
    }
}

void WriteNativeHead(ReplacingFile& out, const NativeHead& h) {
    out.Text("Mevix 1.0\ntriangle ");
    out.Int(static_cast<int64_t>(h.triangles));
    out.Text("\nline ");
    out.Int(static_cast<int64_t>(h.lines));
    out.Text("\nshape ");
    out.Int(static_cast<int64_t>(h.shapes));
    out.Text("\nbuffer ");
    out.Int(static_cast<int64_t>(h.buffers));
    out.Char('\n');
    if (h.method != 0) {
        out.Text("reduction_method ");
        out.Int(h.method);
        out.Char('\n');
    }
    out.Text("bound_box");
    for (int i = 0; i < 6; ++i) {
        out.Char(' ');
        // Both box pointers default to null and must be set to three doubles each; i = 4 reads
        // boxMax[1].
        out.Double(i < 3 ? h.boxMin[i] : h.boxMax[i - 3]);
    }
    out.Char('\n');
    if (h.texCoords || h.colors) {
        out.Text("vertex_format");
        if (h.texCoords) out.Text(" T2");
        if (h.colors) out.Text(" C3");
        out.Char('\n');
    }
    out.Text("HIERARCHY ");
    out.Int(static_cast<int64_t>(h.groups));
    out.Char('\n');
}

void WriteNativeGroup(ReplacingFile& out, uint32_t depth, const char* name) {
    // Depth 0 gets one mark, the same as depth 1.
    for (uint32_t d = 0; d < (depth ? depth : 1); ++d) out.Char('>');
    WriteNativeWord(out, name);
    out.Char('\n');
}

void WriteNativeShapeHead(ReplacingFile& out, const char* group, uint32_t index,
                          const Material& mat, float creaseAngle, const char* texture,
                          uint64_t triangles, ShapeFormat f) {
    out.Text("SHAPE ");
    // Only null selects the numbered form; an empty name leaves nothing after "SHAPE ".
    if (group) {
        WriteNativeWord(out, group);
    } else {
        out.Text("shape ");
        out.Int(index);
    }
    out.Char('\n');
    WriteFloats(out, "ambient", mat.ambient, 3);
    WriteFloats(out, "diffuse", mat.diffuse, 3);
    WriteFloats(out, "specular", mat.specular, 3);
    WriteFloats(out, "emissive", mat.emissive, 3);
    WriteFloats(out, "shininess", &mat.shininess, 1);
    WriteFloats(out, "transparency", &mat.transparency, 1);
    WriteFloats(out, "creaseAngle", &creaseAngle, 1);
    if (texture && texture[0] != '\0') {
        out.Text("texture ");
        WriteLineText(out, texture);
        out.Char('\n');
    }
    out.Text("TRIANGLE ");
    out.Int(static_cast<int64_t>(triangles));
    // The codes share one blank: 12 triangles with texture coordinates and normals give "TRIANGLE
    // 12 T2N3".
    if (f.tex || f.col || f.nor) out.Char(' ');
    if (f.tex) out.Text("T2");
    if (f.col) out.Text("C3");
    if (f.nor) out.Text("N3");
    out.Char('\n');
}

void WriteNativeCorner(ReplacingFile& out, const float* st, const int* rgb, const int* normal,
                       const int16_t pos[3]) {
    // Values follow the order of the codes T2, C3, N3, so the null arguments must agree with the
    // format in the shape head.
    if (st) {
        for (int i = 0; i < 2; ++i) {
            out.Float(st[i]);
            out.Char(' ');
        }
    }
    if (rgb) WriteInts(out, rgb, 3);
    if (normal) WriteInts(out, normal, 3);
    for (int a = 0; a < 3; ++a) {
        out.Int(pos[a]);
        out.Char(a < 2 ? ' ' : '\n');
    }
}

void WriteNativeLinesHead(ReplacingFile& out, uint64_t count) {
    out.Text("LINE ");
    out.Int(static_cast<int64_t>(count));
    out.Text(" lines\n");
}

void WriteNativeLineEnd(ReplacingFile& out, const int rgb[3], const int16_t pos[3]) {
    // Colour is required here, unlike at a corner.
    WriteInts(out, rgb, 3);
    for (int a = 0; a < 3; ++a) {
        out.Int(pos[a]);
        out.Char(a < 2 ? ' ' : '\n');
    }
}

}  // namespace mevix
