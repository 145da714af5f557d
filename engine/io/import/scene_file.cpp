// Writing an imported scene as a native file: see scene_file.h.
#include "engine/io/import/scene_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "engine/io/native/native_text.h"
#include "engine/io/common/replace_file.h"
#include "engine/memory/messages.h"
#include "engine/model/model.h"
#include "engine/version.h"

namespace mevix {

namespace {

// Stands in 0 for NaN or infinity in material values, the crease angle and texture coordinates, so
// one bad number there does not reject the scene. Positions get no such repair: CheckScene refuses
// them.
float Finite(float v) {
    return std::isfinite(v) ? v : 0.0f;
}

// A unit component as the file stores it, times 32767.
int NormalValue(float v) {
    // Tested first because std::clamp lets NaN through, and std::lround has no defined result for
    // it.
    if (!std::isfinite(v)) return 0;
    // Halves round away from zero: 0.5 gives 16383.5 and is stored as 16384; -1.2 is clamped and
    // stored as -32767.
    return static_cast<int>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
}

// Colours saturate instead of failing: 1.2 gives 255, -0.1 gives 0, and 0.5 gives 127.5, stored as
// 128.
int ColorValue(float v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// Runs before the output is begun, so a scene it refuses leaves the target untouched. The box and
// count are meaningful only when it returns true; a failure can leave them half filled.
bool CheckScene(const Scene& scene, double boxMin[3], double boxMax[3], uint64_t* triangles) {
    // Starting at 0 forces the first group to depth 1.
    uint32_t previous = 0;
    for (const SceneGroup& g : scene.groups) {
        // Going deeper is allowed one level at a time, going back up by any number: 1, 2, 3, 1
        // passes, while 1, 3 fails because 3 > 1 + 1.
        if (g.depth < 1 || g.depth > previous + 1)
            return SetError("the group tree skips a level", kMsgCannotImport);
        previous = g.depth;
    }
    *triangles = 0;
    for (int a = 0; a < 3; ++a) {
        // Inverted at the start, so the first position sets both ends on its axis.
        boxMin[a] = HUGE_VAL;
        boxMax[a] = -HUGE_VAL;
    }
    for (const SceneShape& s : scene.shapes) {
        const size_t n = s.positions.size() / 9;
        // WriteSceneFile indexes these arrays without further tests and relies on this match. Two
        // triangles need 18 positions and, where present, 18 normals, 12 texture coordinates and
        // 18 colours.
        if (s.positions.size() % 9 != 0 || (!s.normals.empty() && s.normals.size() != 9 * n) ||
            (!s.texCoords.empty() && s.texCoords.size() != 6 * n) ||
            (!s.colors.empty() && s.colors.size() != 9 * n))
            return SetError("a shape's corner values do not match its triangles", kMsgCannotImport);
        for (size_t i = 0; i < s.positions.size(); ++i) {
            const float v = s.positions[i];
            if (!std::isfinite(v))
                return SetError("a position is not a finite number", kMsgCannotImport);
            boxMin[i % 3] = std::min(boxMin[i % 3], double(v));
            boxMax[i % 3] = std::max(boxMax[i % 3], double(v));
        }
        *triangles += n;
    }
    // Unlike a shape's colours, line colours are required: one value per coordinate.
    if (scene.lines.size() % 6 != 0 || scene.lineColors.size() != scene.lines.size())
        return SetError("the lines' values do not match", kMsgCannotImport);
    for (size_t i = 0; i < scene.lines.size(); ++i) {
        const float v = scene.lines[i];
        if (!std::isfinite(v))
            return SetError("a position is not a finite number", kMsgCannotImport);
        boxMin[i % 3] = std::min(boxMin[i % 3], double(v));
        boxMax[i % 3] = std::max(boxMax[i % 3], double(v));
    }
    // A scene of lines alone is refused too.
    if (*triangles == 0) return SetError("the file holds no triangles", kMsgCannotImport);
    // The source's own box, when it holds everything: the same steps as the
    // model it was written from.
    bool holds = scene.hasBox;
    // All three axes must hold or the computed box stays. With x positions from 0 to 9, a source
    // range of 0 to 10 is taken, but 0 to 8 drops the source's box on every axis.
    for (int a = 0; a < 3 && holds; ++a)
        holds = std::isfinite(scene.boxMin[a]) && std::isfinite(scene.boxMax[a]) &&
                scene.boxMin[a] <= boxMin[a] && boxMax[a] <= scene.boxMax[a];
    if (holds)
        for (int a = 0; a < 3; ++a) {
            boxMin[a] = scene.boxMin[a];
            boxMax[a] = scene.boxMax[a];
        }
    // The reader keeps triangle counts in signed 32-bit fields.
    if (*triangles > 0x7FFFFFFFu) return SetError("too many triangles", kMsgCannotImport);
    return true;
}

}  // namespace

std::string SceneWord(const std::string& name) {
    std::string word;
    word.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        // Unsigned, so a byte above 127 is not tested as a negative number.
        const unsigned char c = static_cast<unsigned char>(name[i]);
        word.push_back(EndsNativeWord(c, i == 0) ? '_' : static_cast<char>(c));
    }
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
        // The same test skips empty shapes in the body loop below; the two must agree, or the
        // head's shape count and flags would not describe what follows.
        if (s.TriangleCount() == 0) continue;
        ++shapes;
        anyTex = anyTex || !s.texCoords.empty();
        anyCol = anyCol || !s.colors.empty();
    }

    ReplacingFile out;
    if (!out.Begin(path)) return SetError(std::strerror(errno), kMsgCannotExport);
    NativeHead head;
    head.triangles = triangles;
    head.lines = scene.lines.size() / 6;
    head.shapes = shapes;
    head.boxMin = boxMin;
    head.boxMax = boxMax;
    head.texCoords = anyTex;
    head.colors = anyCol;
    head.groups = scene.groups.size();
    WriteNativeHead(out, head);
    for (const SceneGroup& g : scene.groups)
        WriteNativeGroup(out, g.depth, SceneWord(g.name).c_str());

    uint32_t index = 0;
    for (const SceneShape& s : scene.shapes) {
        const uint32_t n = s.TriangleCount();
        if (n == 0) continue;
        Material mat = NewMaterial();
        const SceneMaterial& m = s.material;
        for (int k = 0; k < 3; ++k) {
            mat.ambient[k] = Finite(m.ambient[k]);
            mat.diffuse[k] = Finite(m.diffuse[k]);
            mat.specular[k] = Finite(m.specular[k]);
            mat.emissive[k] = Finite(m.emissive[k]);
        }
        mat.shininess = Finite(m.shininess);
        mat.transparency = Finite(m.transparency);
        const ShapeFormat f{!s.texCoords.empty(), !s.colors.empty(), !s.normals.empty()};
        // The group name goes through SceneWord just as the group's own line did, so both spell it
        // alike. The index counts written shapes, without gaps for skipped ones.
        WriteNativeShapeHead(out, s.group.empty() ? nullptr : SceneWord(s.group).c_str(), index++,
                             mat, Finite(s.creaseAngle), s.texture.c_str(), n, f);
        // Widened before multiplying, since three times a large triangle count can pass 32 bits.
        // Corner 4 reads texture coordinates 8 and 9 and positions 12 to 14.
        for (size_t c = 0; c < size_t(n) * 3; ++c) {
            const float st[2] = {f.tex ? Finite(s.texCoords[2 * c]) : 0,
                                 f.tex ? Finite(s.texCoords[2 * c + 1]) : 0};
            int rgb[3], normal[3];
            int16_t pos[3];
            for (int k = 0; k < 3; ++k) {
                rgb[k] = f.col ? ColorValue(s.colors[3 * c + k]) : 0;
                normal[k] = f.nor ? NormalValue(s.normals[3 * c + k]) : 0;
                pos[k] = Quantize(q, k, s.positions[3 * c + k]);
            }
            // Null marks a value this shape lacks, so the zeros filled in above are not passed on.
            WriteNativeCorner(out, f.tex ? st : nullptr, f.col ? rgb : nullptr,
                              f.nor ? normal : nullptr, pos);
        }
    }
    if (!scene.lines.empty()) {
        WriteNativeLinesHead(out, scene.lines.size() / 6);
        // Counts ends, not lines: 12 floats are two lines and four ends.
        for (size_t e = 0; e < scene.lines.size() / 3; ++e) {
            int rgb[3];
            int16_t pos[3];
            for (int k = 0; k < 3; ++k) {
                rgb[k] = ColorValue(scene.lineColors[3 * e + k]);
                pos[k] = Quantize(q, k, scene.lines[3 * e + k]);
            }
            WriteNativeLineEnd(out, rgb, pos);
        }
    }
    out.Text("Written by mevix " MEVIX_VERSION_NUMBER "\n");
    // Must come last, once the whole text is written: this step puts the file in place, and its
    // failure fails the export.
    if (!out.Commit()) return SetError(std::strerror(errno), kMsgCannotExport);
    return true;
}

}  // namespace mevix
