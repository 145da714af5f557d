// VRML files made to cost far more than their size: the import programs'
// tests and the fuzz seeds are made from these.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

namespace mevix::test {

// One triangle, doubled `levels` times by naming each level and using it
// again moved: 2^levels triangles from a file of about 90 bytes a level.
// Level i is named Li and moves its copy by 2^(1 + (i - 1) / 3) along x, y
// and z in turn, so the copies lie apart on a grid. Every instance of level
// 0 is a shape.
inline std::string DoublingVrml(int levels) {
    std::string node =
        "DEF L0 Shape { geometry IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0, 0 1 0] "
        "} coordIndex [0 1 2 -1] } }";
    for (int i = 1; i <= levels; ++i) {
        std::string outer("DEF L");
        outer += std::to_string(i);
        outer += " Group { children [ ";
        outer += node;
        const long step = 2L << ((i - 1) / 3);
        const int axis = (i - 1) % 3;
        outer += " Transform { translation ";
        for (int a = 0; a < 3; ++a) {
            outer += std::to_string(a == axis ? step : 0);
            outer += a < 2 ? " " : "";
        }
        outer += " children USE L";
        outer += std::to_string(i - 1);
        outer += " } ] }";
        node = std::move(outer);
    }
    return "#VRML V2.0 utf8\n" + node + "\n";
}

// A tube: a circle of `section` points swept along `spine` points, which
// makes 2 (section - 1) (spine - 1) triangles and some for the caps.
inline std::string ExtrusionVrml(int section, int spine) {
    std::string text = "#VRML V2.0 utf8\nShape { geometry Extrusion { crossSection [";
    char value[64];
    for (int i = 0; i < section; ++i) {
        const double a = 2 * M_PI * i / (section - 1);
        std::snprintf(value, sizeof value, "%s%.4g %.4g", i ? ", " : "", std::cos(a), std::sin(a));
        text += value;
    }
    text += "] spine [";
    for (int i = 0; i < spine; ++i) {
        text += i ? ", 0 " : "0 ";
        text += std::to_string(i);
        text += " 0";
    }
    return text + "] } }\n";
}

}  // namespace mevix::test
