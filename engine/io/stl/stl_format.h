// The binary STL layout, shared by the reader and the writer.
//
//   offset 0    80 bytes of header text
//   offset 80   triangle count n, unsigned 32-bit
//   offset 84   n records of 50 bytes: facet normal x y z, then corners 1,
//               2, 3 as x y z (twelve 32-bit floats), then a 16-bit
//               attribute word nobody agrees on
//
// All little-endian. The file's z axis is "up" where the engine's y is, so
// a file point (x, y, z) is the model point (x, z, -y): a quarter turn about
// x, which keeps the handedness, so a winding and the normal it implies turn
// together.
#pragma once

#include <cstdint>

namespace mevix {

class Model;
class ReaderContext;

inline constexpr uint64_t kStlHeaderBytes = 80;
inline constexpr uint64_t kStlHeadBytes = 84;  // header and triangle count
inline constexpr uint64_t kStlRecordBytes = 50;
inline constexpr uint64_t kStlNormalAt = 0;
inline constexpr uint64_t kStlCornersAt = 12;

// File axes to model axes and back (in and out may be the same array).
inline void StlToModelAxes(const double f[3], double m[3]) {
    const double x = f[0], y = f[1], z = f[2];
    m[0] = x;
    m[1] = z;
    m[2] = 0.0 - y;  // never -0, which would show as such
}
inline void ModelToStlAxes(const double m[3], double f[3]) {
    const double x = m[0], y = m[1], z = m[2];
    f[0] = x;
    f[1] = 0.0 - z;
    f[2] = y;
}

// The model of a binary STL file held in data[0, size): group, shape,
// material and triangles, quantized, before the point build. False, with no
// message of its own, when the data is shorter than its count asks for;
// nothing outside the data is read.
bool BuildStlModel(ReaderContext& ctx, Model& m, const uint8_t* data, uint64_t size);

}  // namespace mevix
