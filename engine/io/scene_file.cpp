// Writing an imported scene as a native file: see scene_file.h.
#include "engine/io/scene_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "engine/io/replace_file.h"
#include "engine/memory/messages.h"
#include "engine/model/model.h"
#include "engine/version.h"

namespace mevix {

namespace {

// Turns an imported scene into the engine's line-based native text file. The scene is checked in
// full before the target is opened, so a refused scene never reaches the file. That check also
// settles the bounding box, which is both written in the head and used to quantize the positions,
// so the two must stay the same. The head's totals and group tree come first, then one section per
// shape that has triangles, then the lines. Names pass through one cleaning step, which turns
// bytes that would end or break a word into '_'.
bool EndsWord(unsigned char c) {
    return c <= ' ' || c == 0x7F || c == '"' || c == '#' || c == '[' || c == ']' || c == '{' ||
           c == '}';
}

// Writes one line: the word, then n values with a blank before each. v must hold n floats; a
// scalar is passed by its address with n = 1. A NaN or infinity is written as 0.
void WriteFloats(ReplacingFile& out, const char* word, const float* v, int n) {
    out.Text(word);
    for (int i = 0; i < n; ++i) {
        out.Char(' ');
        out.Float(std::isfinite(v[i]) ? v[i] : 0.0f);
    }
    out.Char('\n');
}

// A unit component as the file stores it, times 32767.
int64_t NormalValue(float v) {
    // std::clamp lets a NaN through and std::lround has no defined result for one, so it is caught
    // first. Halves round away from zero: 0.5 gives 16383.5 and so 16384.
    if (!std::isfinite(v)) return 0;
    return std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
}

// Maps 0..1 to 0..255, clamping what lies outside: 0.5 gives 127.5, stored as 128, and 1.7 gives
// 255.
int64_t ColorValue(float v) {
    if (!std::isfinite(v)) return 0;
    return std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f);
}

// Fills the box and the triangle total for the caller, who may use them only when this returns
// true. Bad positions refuse the whole scene, while bad normals, colours and material values are
// replaced by 0 during writing.
bool CheckScene(const Scene& scene, double boxMin[3], double boxMax[3], uint64_t* triangles) {
    uint32_t previous = 0;
    for (const SceneGroup& g : scene.groups) {
        // With previous starting at 0, the first group must have depth 1. Depths 1, 2, 3, 1 pass,
        // since going up may skip levels; 1, 3 fails because 3 > 1 + 1.
        if (g.depth < 1 || g.depth > previous + 1)
            return SetError("the group tree skips a level", kMsgCannotExport);
        previous = g.depth;
    }
    *triangles = 0;
    for (int a = 0; a < 3; ++a) {
        // The box starts inside out, so the first coordinate on an axis sets both its ends.
        boxMin[a] = HUGE_VAL;
        boxMax[a] = -HUGE_VAL;
    }
    for (const SceneShape& s : scene.shapes) {
        // Nine floats make a triangle, three corners of x, y, z. Two triangles need 18 positions
        // and, unless the list is empty, 18 normals, 12 texture coordinates and 18 colour values.
        const size_t n = s.positions.size() / 9;
        if (s.positions.size() % 9 != 0 || (!s.normals.empty() && s.normals.size() != 9 * n) ||
            (!s.texCoords.empty() && s.texCoords.size() != 6 * n) ||
            (!s.colors.empty() && s.colors.size() != 9 * n))
            return SetError("a shape's corner values do not match its triangles", kMsgCannotExport);
        for (size_t i = 0; i < s.positions.size(); ++i) {
            const float v = s.positions[i];
            if (!std::isfinite(v))
                return SetError("a position is not a finite number", kMsgCannotExport);
            boxMin[i % 3] = std::min(boxMin[i % 3], double(v));
            boxMax[i % 3] = std::max(boxMax[i % 3], double(v));
        }
        *triangles += n;
    }
    if (scene.lines.size() % 6 != 0 || scene.lineColors.size() != scene.lines.size())
        return SetError("the lines' values do not match", kMsgCannotExport);
    for (size_t i = 0; i < scene.lines.size(); ++i) {
        const float v = scene.lines[i];
        if (!std::isfinite(v))
            return SetError("a position is not a finite number", kMsgCannotExport);
        boxMin[i % 3] = std::min(boxMin[i % 3], double(v));
        boxMax[i % 3] = std::max(boxMax[i % 3], double(v));
    }
    if (*triangles == 0) return SetError("the file holds no triangles", kMsgCannotExport);
    // The source's own box, when it holds everything: the same steps as the
    // model it was written from.
    bool holds = scene.hasBox;
    // The source box is taken whole or not at all. Measured extents of 0..10 fit a source axis of
    // -1..11, but a source axis of 1..11 rejects the box for all three axes.
    for (int a = 0; a < 3 && holds; ++a)
        holds = std::isfinite(scene.boxMin[a]) && std::isfinite(scene.boxMax[a]) &&
                scene.boxMin[a] <= boxMin[a] && boxMax[a] <= scene.boxMax[a];
    if (holds)
        for (int a = 0; a < 3; ++a) {
            boxMin[a] = scene.boxMin[a];
            boxMax[a] = scene.boxMax[a];
        }
    // The reader keeps triangle counts in signed 32-bit fields.
    if (*triangles > 0x7FFFFFFFu) return SetError("too many triangles", kMsgCannotExport);
    return true;
}

}  // namespace

std::string SceneWord(const std::string& name) {
    std::string word;
    word.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        // Unsigned, so that bytes from 0x80 up are not negative and mistaken for control
        // characters.
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // A leading '>' would read as one more depth mark of a group line.
        word.push_back(EndsWord(c) || (i == 0 && c == '>') ? '_' : static_cast<char>(c));
    }
    // An empty name would leave its line without a word.
    if (word.empty()) word.push_back('_');
    return word;
}

bool WriteSceneFile(const Scene& scene, const char* path) {
    double boxMin[3], boxMax[3];
    uint64_t triangles = 0;
    if (!CheckScene(scene, boxMin, boxMax, &triangles)) return false;
    const Quantizer q = MakeQuantizer(boxMin, boxMax);

    bool anyTex = false, anyCol = false;
    uint32_t shapes = 0;
    for (const SceneShape& s : scene.shapes) {
        // Shapes without triangles get no section below, so they must not be counted here either.
        if (s.TriangleCount() == 0) continue;
        ++shapes;
        anyTex = anyTex || !s.texCoords.empty();
        anyCol = anyCol || !s.colors.empty();
    }

    ReplacingFile out;
    if (!out.Begin(path)) return SetError(std::strerror(errno), kMsgCannotExport);
    out.Text("Mevix 1.0\ntriangle ");
    out.Int(static_cast<int64_t>(triangles));
    out.Text("\nline ");
    out.Int(static_cast<int64_t>(scene.lines.size() / 6));
    out.Text("\nshape ");
    out.Int(shapes);
    out.Text("\nbuffer 0\nbound_box");
    for (int i = 0; i < 6; ++i) {
        out.Char(' ');
        out.Double(i < 3 ? boxMin[i] : boxMax[i - 3]);
    }
    out.Char('\n');
    // The union over all written shapes; each TRIANGLE line still states what its own shape
    // carries.
    if (anyTex || anyCol) {
        out.Text("vertex_format");
        if (anyTex) out.Text(" T2");
        if (anyCol) out.Text(" C3");
        out.Char('\n');
    }
    out.Text("HIERARCHY ");
    out.Int(static_cast<int64_t>(scene.groups.size()));
    out.Char('\n');
    for (const SceneGroup& g : scene.groups) {
        // Depth is shown by repeated marks: a group "arm" at depth 2 becomes ">>arm".
        for (uint32_t d = 0; d < g.depth; ++d) out.Char('>');
        out.Text(SceneWord(g.name).c_str());
        out.Char('\n');
    }

    uint32_t index = 0;
    for (const SceneShape& s : scene.shapes) {
        const uint32_t n = s.TriangleCount();
        if (n == 0) continue;
        out.Text("SHAPE ");
        if (s.group.empty()) {
            // A name with a blank in it, which no group has: no group.
            out.Text("shape ");
            out.Int(index);
        } else {
            // The same cleaning as in the group tree, so that both spellings match.
            out.Text(SceneWord(s.group).c_str());
        }
        // Counts grouped shapes too, so the number is the shape's place among those written.
        ++index;
        out.Char('\n');
        const SceneMaterial& m = s.material;
        WriteFloats(out, "ambient", m.ambient, 3);
        WriteFloats(out, "diffuse", m.diffuse, 3);
        WriteFloats(out, "specular", m.specular, 3);
        WriteFloats(out, "emissive", m.emissive, 3);
        WriteFloats(out, "shininess", &m.shininess, 1);
        WriteFloats(out, "transparency", &m.transparency, 1);
        WriteFloats(out, "creaseAngle", &s.creaseAngle, 1);
        if (!s.texture.empty()) {
            out.Text("texture ");
            // Unlike a group name, a texture name keeps its blanks and quotes; only control bytes
            // are replaced, so a line feed cannot split the line.
            for (char c : s.texture) {
                const unsigned char u = static_cast<unsigned char>(c);
                out.Char(u < ' ' || u == 0x7F ? '_' : c);
            }
            out.Char('\n');
        }
        const bool tex = !s.texCoords.empty(), col = !s.colors.empty(), nor = !s.normals.empty();
        out.Text("TRIANGLE ");
        out.Int(n);
        if (tex || col || nor) out.Char(' ');
        if (tex) out.Text("T2");
        if (col) out.Text("C3");
        if (nor) out.Text("N3");
        out.Char('\n');
        // One line per corner, its columns in the order of the tags above, position last. Corner 2
        // of triangle 1 is c = 5: texture values 10 and 11, positions 15 to 17.
        for (size_t c = 0; c < size_t(n) * 3; ++c) {
            if (tex) {
                for (int k = 0; k < 2; ++k) {
                    const float v = s.texCoords[2 * c + k];
                    out.Float(std::isfinite(v) ? v : 0.0f);
                    out.Char(' ');
                }
            }
            if (col)
                for (int k = 0; k < 3; ++k) {
                    out.Int(ColorValue(s.colors[3 * c + k]));
                    out.Char(' ');
                }
            if (nor)
                for (int k = 0; k < 3; ++k) {
                    out.Int(NormalValue(s.normals[3 * c + k]));
                    out.Char(' ');
                }
            for (int k = 0; k < 3; ++k) {
                out.Int(Quantize(q, k, s.positions[3 * c + k]));
                out.Char(k < 2 ? ' ' : '\n');
            }
        }
    }
    if (!scene.lines.empty()) {
        out.Text("LINE ");
        out.Int(static_cast<int64_t>(scene.lines.size() / 6));
        out.Text(" lines\n");
        // Counts line ends, two per line, each written as colour then position with the shapes'
        // quantizer.
        for (size_t e = 0; e < scene.lines.size() / 3; ++e) {
            for (int k = 0; k < 3; ++k) {
                out.Int(ColorValue(scene.lineColors[3 * e + k]));
                out.Char(' ');
            }
            for (int k = 0; k < 3; ++k) {
                out.Int(Quantize(q, k, scene.lines[3 * e + k]));
                out.Char(k < 2 ? ' ' : '\n');
            }
        }
    }
    out.Text("Written by mevix " MEVIX_VERSION_NUMBER "\n");
    // Past Begin, this is the one place where an output failure is reported.
    if (!out.Commit()) return SetError(std::strerror(errno), kMsgCannotExport);
    return true;
}

}  // namespace mevix
