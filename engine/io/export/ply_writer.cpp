// The binary PLY writer: the model as it is at one stamp, as one
// little-endian PLY file made by assimp's PLY exporter.
//
// PLY has one list of vertices and one of faces, and no materials: every
// shape goes into one mesh (export_scene.h), with normals and colours for
// every vertex when some shape has them.
//
// assimp 5.2's binary exporter declares vertex colours as uchar but writes
// each component as a float, which leaves a file that no reader can read.
// The header is therefore checked against the body that follows it: when
// the body has the length of float colours, the colour properties are
// declared as float (which PLY readers take in 0..1); a body that fits
// neither layout fails the save rather than leave a broken file.
#include <assimp/scene.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "engine/io/common/kept_triangles.h"
#include "engine/io/common/reader_context.h"
#include "engine/io/common/replace_file.h"
#include "engine/io/export/export_files.h"
#include "engine/io/export/export_scene.h"
#include "engine/memory/messages.h"
#include "engine/model/model.h"

namespace mevix {

namespace {

// The header ends within this many bytes: a few dozen short lines.
constexpr size_t kMaxHeaderBytes = 65536;

// The bytes of a PLY scalar type; 0 for a name that is none.
uint64_t TypeBytes(std::string_view type) {
    static const struct {
        const char* name;
        uint64_t bytes;
    } kTypes[] = {{"char", 1},  {"uchar", 1},   {"int8", 1},   {"uint8", 1},
                  {"short", 2}, {"ushort", 2},  {"int16", 2},  {"uint16", 2},
                  {"int", 4},   {"uint", 4},    {"int32", 4},  {"uint32", 4},
                  {"float", 4}, {"float32", 4}, {"double", 8}, {"float64", 8}};
    for (const auto& t : kTypes)
        if (type == t.name) return t.bytes;
    return 0;
}

bool IsColorName(std::string_view name) {
    return name == "red" || name == "green" || name == "blue" || name == "alpha";
}

// The words of a header line, up to four.
int Words(std::string_view line, std::string_view word[4]) {
    int n = 0;
    size_t at = 0;
    while (n < 4) {
        at = line.find_first_not_of(' ', at);
        if (at == std::string_view::npos) break;
        const size_t end = std::min(line.find(' ', at), line.size());
        word[n++] = line.substr(at, end - at);
        at = end;
    }
    return n;
}

// What the header declares: one vertex element of fixed-size properties,
// then one face element of one list, the elements the exporter writes.
struct PlyLayout {
    bool littleEndian = false;
    uint64_t vertices = 0, vertexBytes = 0;
    uint64_t colorsAsBytes = 0;  // colour properties declared uchar
    uint64_t faces = 0, faceBytes = 0;
};

bool ReadLayout(std::string_view header, PlyLayout& out) {
    int element = 0;  // 1 in the vertices, 2 in the faces
    for (size_t at = 0; at < header.size();) {
        const size_t end = std::min(header.find('\n', at), header.size());
        const std::string_view line = header.substr(at, end - at);
        at = end + 1;
        std::string_view w[4];
        const int n = Words(line, w);
        if (n == 0 || w[0] == "ply" || w[0] == "comment" || w[0] == "end_header") continue;
        if (w[0] == "format") {
            out.littleEndian = n >= 2 && w[1] == "binary_little_endian";
        } else if (w[0] == "element" && n == 3) {
            uint64_t count = 0;
            for (char c : w[2]) {
                if (c < '0' || c > '9' || count > 0xFFFFFFFFull) return false;
                count = count * 10 + static_cast<uint64_t>(c - '0');
            }
            if (w[1] == "vertex" && element == 0) {
                element = 1;
                out.vertices = count;
            } else if (w[1] == "face" && element == 1) {
                element = 2;
                out.faces = count;
            } else {
                return false;
            }
        } else if (w[0] == "property" && element == 1 && n == 3) {
            const uint64_t bytes = TypeBytes(w[1]);
            if (bytes == 0) return false;
            out.vertexBytes += bytes;
            if (w[1] == "uchar" && IsColorName(w[2])) ++out.colorsAsBytes;
        } else if (w[0] == "property" && element == 2 && n == 4 && w[1] == "list") {
            // Every face is a triangle: its corner count and three indices.
            const uint64_t count = TypeBytes(w[2]), index = TypeBytes(w[3]);
            if (count == 0 || index == 0 || out.faceBytes != 0) return false;
            out.faceBytes = count + 3 * index;
        } else {
            return false;
        }
    }
    return element == 2 && out.faceBytes != 0;
}

bool WritePlyBytes(const uint8_t* bytes, size_t size, ReplacingFile& out) {
    static const char kEnd[] = "end_header\n";
    const std::string_view text(reinterpret_cast<const char*>(bytes),
                                std::min(size, kMaxHeaderBytes));
    const size_t end = text.find(kEnd);
    PlyLayout layout;
    if (text.rfind("ply\n", 0) != 0 || end == std::string_view::npos ||
        !ReadLayout(text.substr(0, end), layout) || !layout.littleEndian)
        return SetError("the PLY exporter wrote a header of another kind", kMsgCannotExport);
    const size_t headerBytes = end + sizeof kEnd - 1;
    const uint64_t body = size - headerBytes;
    const uint64_t faceBody = layout.faces * layout.faceBytes;
    if (body == layout.vertices * layout.vertexBytes + faceBody) {
        out.Write(bytes, size);
        return true;
    }
    const uint64_t floatColors = layout.vertexBytes + 3 * layout.colorsAsBytes;
    if (layout.colorsAsBytes == 0 || body != layout.vertices * floatColors + faceBody)
        return SetError("the PLY exporter wrote a body that its header does not describe",
                        kMsgCannotExport);
    // The header again, with the colours declared as the floats they are.
    for (size_t at = 0; at < headerBytes;) {
        const size_t next = text.find('\n', at) + 1;
        const std::string_view line = text.substr(at, next - at - 1);
        std::string_view w[4];
        if (Words(line, w) == 3 && w[0] == "property" && w[1] == "uchar" && IsColorName(w[2])) {
            out.Text("property float ");
            out.Write(w[2].data(), w[2].size());
            out.Char('\n');
        } else {
            out.Write(line.data(), next - at);
        }
        at = next;
    }
    out.Write(bytes + headerBytes, size - headerBytes);
    return true;
}

}  // namespace

bool WritePlyFile(ReaderContext& ctx, const Model& m, const EngineState& s, const char* path,
                  uint32_t stamp, ShapeFilter filter) {
    std::unique_ptr<aiScene> scene;
    if (!BuildExportScene(ctx, m, s, stamp, filter, kLayoutOneMesh, scene)) return false;
    return WriteExportedScene(*scene, "plyb", path, WritePlyBytes);
}

}  // namespace mevix
