// The lines of a native .mevix file, written alike by the native writer
// (a model at a stamp) and by the scene writer (what an import program
// gathered): the head, group lines, the lines that open a shape, corner
// lines and line end points, in the forms the native reader takes back.
#pragma once

#include <cstdint>

#include "engine/io/common/kept_triangles.h"
#include "engine/io/common/replace_file.h"

namespace mevix {

// Whether a character ends a word for the native reader; a '>' first in a
// word would read as one more depth mark of a group line.
bool EndsNativeWord(unsigned char c, bool first);
// Writes a name as one word: the characters that would end it become '_'.
void WriteNativeWord(ReplacingFile& out, const char* name);

struct NativeHead {
    uint64_t triangles = 0, lines = 0, shapes = 0, buffers = 0;
    uint32_t method = 0;  // the reduction method the file fixes; 0 for none
    const double* boxMin = nullptr;
    const double* boxMax = nullptr;
    bool texCoords = false, colors = false;  // the vertex format
    uint64_t groups = 0;
};
// From "Mevix 1.0" to the HIERARCHY line.
void WriteNativeHead(ReplacingFile& out, const NativeHead& h);
// A group line: depth marks and the name.
void WriteNativeGroup(ReplacingFile& out, uint32_t depth, const char* name);

// SHAPE with the name of the shape's group, or "shape <index>" (a name with
// a blank, which no group has) for a shape without one; the material, the
// crease angle, the texture name (when not empty) and the TRIANGLE line with
// the count and the format code.
void WriteNativeShapeHead(ReplacingFile& out, const char* group, uint32_t index,
                          const Material& mat, float creaseAngle, const char* texture,
                          uint64_t triangles, ShapeFormat format);
// One corner line: texture coordinates, colour and normal (each null when
// the format has none), then the quantized position.
void WriteNativeCorner(ReplacingFile& out, const float* st, const int* rgb, const int* normal,
                       const int16_t pos[3]);

// The LINE line, then one line per end point: colour and position.
void WriteNativeLinesHead(ReplacingFile& out, uint64_t count);
void WriteNativeLineEnd(ReplacingFile& out, const int rgb[3], const int16_t pos[3]);

}  // namespace mevix
