// A scene from another format, as the import programs gather it, written as
// a native .mevix file that the document then opens like any other.
//
// The import programs read foreign files with third-party libraries in a
// process of their own; what they hand over is plain: world positions per
// triangle corner, optional per-corner normals, texture coordinates and
// colours, one material per shape, and the group tree as an outline of names
// with depths. This writer does the engine's part: the bounding box, the
// quantization of positions against it, normals times 32767, colours as
// bytes, and the file written whole or not at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/model/records.h"

namespace mevix {

struct SceneMaterial {
    float ambient[3] = {0, 0, 0};
    float diffuse[3] = {0.8f, 0.8f, 0.8f};
    float specular[3] = {0, 0, 0};
    float emissive[3] = {0, 0, 0};
    float shininess = 0.2f;  // 0..1; the view takes 128 times it as exponent
    float transparency = 0;
};

struct SceneShape {
    // The name of the group that stands for this shape; empty for a shape
    // outside the group tree.
    std::string group;
    SceneMaterial material;
    std::string texture;  // the file name as the source gives it
    // Radians, for the normals the file lacks: the auto-smooth angle unless
    // the format has a rule of its own.
    float creaseAngle = kAutoSmoothAngle;
    // Nine floats per triangle, corners counter-clockwise seen from the front.
    std::vector<float> positions;
    // Per corner, each empty when the source gives none: unit normals (nine
    // per triangle), s t (six), red green blue 0..1 (nine).
    std::vector<float> normals;
    std::vector<float> texCoords;
    std::vector<float> colors;

    uint32_t TriangleCount() const { return static_cast<uint32_t>(positions.size() / 9); }
};

struct SceneGroup {
    std::string name;    // unique in the scene, one word
    uint32_t depth = 1;  // 1 at the top; a child is one deeper than its parent
};

struct Scene {
    std::vector<SceneGroup> groups;  // in outline order: each parent before its children
    std::vector<SceneShape> shapes;
    // Line segments: x y z of both ends (six floats per line), and red green
    // blue 0..1 of both ends (six per line).
    std::vector<float> lines;
    std::vector<float> lineColors;
    // The box to quantize against, when the source names one (a file this
    // program wrote keeps the box its model had, so positions come back to
    // the same steps). Used only when it holds every position.
    bool hasBox = false;
    double boxMin[3] = {0, 0, 0}, boxMax[3] = {0, 0, 0};
    // What the user should know about how the file was read, one line each
    // (an import program writes them as warnings on its error stream).
    std::vector<std::string> notes;
};

// Writes the scene as a native file at path, atomically. Shapes without
// triangles are left out; lines are kept. False with a reason pending:
// kMsgCannotImport when the scene read is at fault (no triangle, a position
// that is not a finite number, an outline that skips a depth), which is
// the input's damage, not the output's; kMsgCannotExport when the file
// cannot be written.
bool WriteSceneFile(const Scene& scene, const char* path);

// A name made into one word of the native format: blanks and the characters
// that end a word become '_'; an empty name becomes "_".
std::string SceneWord(const std::string& name);

}  // namespace mevix
