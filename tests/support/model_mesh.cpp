#include "tests/support/model_mesh.h"

#include <algorithm>
#include <vector>

#include "engine/memory/messages.h"

namespace mevix::test {

namespace {

// A quantized position as one key whose unsigned order is x, then y, then z
// in signed order.
uint64_t PositionKey(const int16_t* p) {
    auto bias = [](int16_t v) { return static_cast<uint64_t>(static_cast<int32_t>(v) + 32768); };
    return (bias(p[0]) << 32) | (bias(p[1]) << 16) | bias(p[2]);
}

bool FailEmpty(Model& m) {
    m.pool.Empty();
    ResetModel(m);
    return false;
}

}  // namespace

bool LoadMeshIntoModel(const Mesh& mesh, Model& m, TaggedArray<uint32_t, ZPARSER_STRNS>& scratch) {
    ResetModel(m);
    if (!m.pool.Empty()) return SetError(nullptr, kMsgNoMemFile);

    const size_t vertexCount = mesh.VertexCount();
    if (mesh.positions.size() % 3 || mesh.indices.size() % 3)
        return SetError("positions and indices must come in threes", kMsgNoCoords);
    for (uint32_t i : mesh.indices)
        if (i >= vertexCount) return SetError("mesh index past the last vertex", kMsgNoCoords);

    MeshBox(mesh, gEngineState.boxMin, gEngineState.boxMax);
    const Quantizer q = MakeQuantizer(gEngineState.boxMin, gEngineState.boxMax);

    Shape shape = NewShape();
    shape.material = 0;
    shape.start = shape.firstTriangle = 0;
    if (!AppendShape(m, shape) || !AppendMaterial(m, NewMaterial())) return FailEmpty(m);

    const size_t triangleCount = mesh.TriangleCount();
    for (size_t t = 0; t < triangleCount; ++t) {
        Triangle tri{};
        tri.death = kStampNever;
        tri.SetShape(0);
        for (int c = 0; c < 3; ++c) {
            tri.point[c] = -1;
            const float* p = &mesh.positions[3ull * mesh.indices[3 * t + c]];
            for (int a = 0; a < 3; ++a) tri.pos[3 * c + a] = Quantize(q, a, p[a]);
        }
        if (!AppendTriangle(m, tri)) return FailEmpty(m);
    }
    if (!BuildPoints(m, scratch) || !ListShapeTriangles(m, kStampLoaded)) return FailEmpty(m);
    ComputeModelExtent(m, gEngineState);

    m.trianglesTotal = m.triangles.Count();
    m.pointsTotal = m.points.Count();
    uint32_t liveTriangles = 0, livePoints = 0;
    m.triangles.ForEach(
        [&](uint32_t, const Triangle& t) { liveTriangles += t.AliveAt(kStampOriginal) ? 1 : 0; });
    m.points.ForEach(
        [&](uint32_t, const Point& p) { livePoints += p.AliveAt(kStampOriginal) ? 1 : 0; });
    m.trianglesAtStart = m.trianglesAlive = liveTriangles;
    m.pointsAtStart = m.pointsAlive = livePoints;
    return true;
}

void ExtractMesh(Model& m, uint32_t stamp, Mesh& out) {
    out.positions.clear();
    out.indices.clear();

    std::vector<uint64_t> cornerKeys;
    m.triangles.ForEach([&](uint32_t, const Triangle& t) {
        if (!t.AliveAt(stamp)) return;
        for (int c = 0; c < 3; ++c) cornerKeys.push_back(PositionKey(&t.pos[3 * c]));
    });

    std::vector<uint64_t> vertexKeys(cornerKeys);
    std::sort(vertexKeys.begin(), vertexKeys.end());
    vertexKeys.erase(std::unique(vertexKeys.begin(), vertexKeys.end()), vertexKeys.end());

    const Quantizer q = MakeQuantizer(gEngineState.boxMin, gEngineState.boxMax);
    out.positions.reserve(3 * vertexKeys.size());
    for (uint64_t key : vertexKeys)
        for (int a = 0; a < 3; ++a) {
            int32_t biased = static_cast<int32_t>((key >> (16 * (2 - a))) & 0xFFFFu);
            auto v = static_cast<int16_t>(biased - 32768);
            out.positions.push_back(static_cast<float>(Dequantize(q, a, v)));
        }

    out.indices.reserve(cornerKeys.size());
    for (uint64_t key : cornerKeys) {
        auto it = std::lower_bound(vertexKeys.begin(), vertexKeys.end(), key);
        out.indices.push_back(static_cast<uint32_t>(it - vertexKeys.begin()));
    }
}

}  // namespace mevix::test
