// Writes examples/sample.mevix: a sphere of 288 triangles in two shapes (the
// northern and the southern half) under one group, with corner normals and
// its polar axis as a line.
//
//   mevix-make-sample examples/sample.mevix
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/io/native/native_files.h"
#include "engine/io/parser_context.h"
#include "engine/io/save_model.h"
#include "engine/memory/messages.h"
#include "engine/model/model.h"

namespace {

using namespace mevix;

constexpr int kSegments = 16;  // around the axis
constexpr int kRings = 10;     // from pole to pole
constexpr double kPi = 3.14159265358979323846;

struct Corner {
    int16_t pos[3];
    int16_t normal[3];
};

// Ring 0 is the north pole, ring kRings the south pole.
Corner At(int ring, int segment) {
    double theta = kPi * ring / kRings, phi = 2 * kPi * segment / kSegments;
    double v[3] = {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                   std::cos(theta)};
    Corner c;
    for (int a = 0; a < 3; ++a) {
        // On the unit sphere the quantized position and the normal coincide.
        c.pos[a] = static_cast<int16_t>(std::lround(v[a] * 32767));
        c.normal[a] = c.pos[a];
    }
    return c;
}

bool AddTriangle(Model& m, uint32_t shape, Corner a, Corner b, Corner c) {
    Triangle t{};
    t.death = kStampNever;
    t.SetShape(shape);
    t.point[0] = t.point[1] = t.point[2] = -1;
    const Corner* corners[3] = {&a, &b, &c};
    for (int k = 0; k < 3; ++k) {
        std::memcpy(t.pos + 3 * k, corners[k]->pos, sizeof a.pos);
        std::memcpy(t.normal + 3 * k, corners[k]->normal, sizeof a.normal);
    }
    return AppendTriangle(m, t);
}

bool Build(Model& m) {
    const char* names[] = {"sphere", "north", "south"};
    for (int g = 0; g < 3; ++g) {
        Group group = NewGroup();
        group.depth = g == 0 ? 1 : 2;
        group.shape = g - 1;
        group.name = StoreString(m, names[g], static_cast<uint32_t>(std::strlen(names[g])));
        if (!AppendGroup(m, group)) return false;
    }
    const float diffuse[2][3] = {{0.2f, 0.4f, 0.9f}, {0.9f, 0.5f, 0.1f}};
    for (uint32_t s = 0; s < 2; ++s) {
        Shape shape = NewShape();
        shape.flags |= kShapeFileNormals;
        shape.creaseAngle = 1.0f;
        shape.material = static_cast<int32_t>(s);
        shape.group = static_cast<int32_t>(s + 1);
        if (!AppendShape(m, shape)) return false;
        Material mat = NewMaterial();
        std::memcpy(mat.diffuse, diffuse[s], sizeof mat.diffuse);
        mat.ambient[0] = mat.ambient[1] = mat.ambient[2] = 0.2f;
        mat.specular[0] = mat.specular[1] = mat.specular[2] = 0.5f;
        mat.shininess = 0.3f;
        if (!AppendMaterial(m, mat)) return false;
    }
    // Quads between two rings, split into two triangles wound outwards; at a
    // pole one of each pair has two corners on the pole and is left out.
    for (int ring = 0; ring < kRings; ++ring) {
        uint32_t shape = ring < kRings / 2 ? 0 : 1;
        for (int seg = 0; seg < kSegments; ++seg) {
            Corner a = At(ring, seg), b = At(ring + 1, seg), c = At(ring + 1, seg + 1),
                   d = At(ring, seg + 1);
            if (ring != kRings - 1 && !AddTriangle(m, shape, a, b, c)) return false;
            if (ring != 0 && !AddTriangle(m, shape, a, c, d)) return false;
        }
    }
    Line axis{{0, 0, 32767, 0, 0, -32767}, {{255, 0, 0, 255}, {255, 0, 0, 255}}};
    return AppendLine(m, axis);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mevix-make-sample OUT.mevix\n");
        return 2;
    }
    Model& m = TheModel();
    ParserContext ctx;
    EngineState s;
    InitEngineState(s);
    for (int a = 0; a < 3; ++a) {
        s.boxMin[a] = -1;
        s.boxMax[a] = 1;
    }
    if (!Build(m) || !BuildGroupsHierarchy(m) ||
        !WriteNativeFile(ctx, m, s, argv[1], kStampLoaded, {nullptr, nullptr})) {
        char text[1024];
        ComposeExportError(gEngineState, argv[1], text, sizeof text);
        std::fprintf(stderr, "%s\n", text);
        return 1;
    }
    return 0;
}
