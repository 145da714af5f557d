// A mesh in memory read like a native file holding it, reduced, and a level
// given back as an indexed mesh.
#include "engine/document/mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/memory/messages.h"
#include "engine/model/round_half_away.h"

namespace mevix {

namespace {

constexpr char kMeshName[] = "mesh";

// Runs before anything is added to the model, because the later steps index the arrays without
// checks. A null array is accepted when its count is zero.
bool CheckInput(const MeshInput& mesh) {
    if ((mesh.vertexCount && !mesh.positions) || (mesh.triangleCount && !mesh.indices))
        return SetError("mesh arrays missing", kMsgNoCoords);
    // The limit is 357913941 triangles, which keeps the corner count within 0x3FFFFFFF and lets
    // the triangle count fit the shape's int32_t fields.
    if (mesh.triangleCount > 0x3FFFFFFFu / 3)
        return SetError("more triangles than a model holds", kMsgNoCoords);
    const uint64_t corners = 3ull * mesh.triangleCount;
    // This also refuses triangles without vertices, since every index is at least a vertexCount of
    // 0.
    for (uint64_t k = 0; k < corners; ++k)
        if (mesh.indices[k] >= mesh.vertexCount)
            return SetError("mesh index past the last vertex", kMsgNoCoords);
    const uint64_t values = 3ull * mesh.vertexCount;
    // Vertices no triangle uses are checked as well, because FindBox takes them into the box that
    // sets the quantizer.
    for (uint64_t k = 0; k < values; ++k)
        if (!std::isfinite(mesh.positions[k]))
            return SetError("mesh position not a finite number", kMsgNoCoords);
    return true;
}

// The box of every vertex, used or not, as a native file's head gives it.
void FindBox(const MeshInput& mesh, EngineState& s) {
    for (int a = 0; a < 3; ++a) s.boxMin[a] = s.boxMax[a] = 0;
    if (mesh.vertexCount == 0) return;
    // Starting from the first vertex rather than zero keeps a mesh far from the origin from
    // getting a box stretched to the origin.
    for (int a = 0; a < 3; ++a) s.boxMin[a] = s.boxMax[a] = mesh.positions[a];
    for (uint32_t v = 1; v < mesh.vertexCount; ++v)
        for (int a = 0; a < 3; ++a) {
            const double c = mesh.positions[3ull * v + a];
            s.boxMin[a] = std::min(s.boxMin[a], c);
            s.boxMax[a] = std::max(s.boxMax[a], c);
        }
}

// A normal component times 32767, as a native file stores it.
int16_t NormalValue(float n) {
    // Clamping comes first so that the cast fits: 1.5 gives 32767, and 0.5 gives 16383.5, which
    // rounds to 16384.
    const double v = std::clamp(static_cast<double>(n), -1.0, 1.0) * 32767.0;
    return static_cast<int16_t>(RoundHalfAway(v));
}

// The group, shape and material a native file with one SHAPE of this name
// (and only the crease angle given) yields.
bool AddGroupShapeMaterial(Model& m, const MeshInput& mesh) {
    NameHandle name = StoreString(m, kMeshName, sizeof kMeshName - 1);
    if (name == 0) return SetError(TagName(kTagModelNames), kMsgNoMemPushStr);
    if (!m.groupTable.PushBack(GroupTableEntry{0, name})) return false;
    Group g = NewGroup();
    g.name = name;
    g.shape = 0;
    if (!AppendGroup(m, g)) return SetError(TagName(kTagModelGroups), kMsgNoMemPushBack);

    Shape shape = NewShape();
    if (mesh.cornerNormals) shape.flags |= kShapeFileNormals;
    shape.creaseAngle = mesh.creaseAngle;
    shape.trianglesAtLoad = shape.trianglesAlive = static_cast<int32_t>(mesh.triangleCount);
    shape.start = shape.firstTriangle = 0;
    // The zeros in this function are indices of the only group, shape and material, so it relies
    // on the model having been emptied first.
    shape.material = 0;
    shape.group = 0;
    if (!AppendShape(m, shape)) return SetError(TagName(kTagModelShapes), kMsgNoMemPushBack);

    Material mat = NewMaterial();
    if (mesh.cornerTexCoords) mat.flags |= kMatHasTexCoords;
    if (!AppendMaterial(m, mat)) return SetError(TagName(kTagModelMaterials), kMsgNoMemPushBack);
    return true;
}

// The input's vertex indices are not kept: each corner stores its own quantized position. Vertices
// that fall on the same quantized position therefore come back from Extract as one.
bool AddTriangles(Model& m, const MeshInput& mesh, const Quantizer& q) {
    for (uint32_t i = 0; i < mesh.triangleCount; ++i) {
        Triangle t{};
        t.birth = kStampLoaded;
        t.death = kStampNever;
        t.SetShape(0);
        for (int c = 0; c < 3; ++c) {
            // No point exists yet; Build calls BuildPoints once all triangles are in.
            t.point[c] = -1;
            const uint64_t corner = 3ull * i + c;
            const float* p = &mesh.positions[3ull * mesh.indices[corner]];
            for (int a = 0; a < 3; ++a) {
                t.pos[3 * c + a] = Quantize(q, a, p[a]);
                // Normals are indexed by corner, not by vertex: corner 1 of triangle 2 is corner 7
                // and reads values 21 to 23. Without them the components stay zero from the
                // initializer.
                if (mesh.cornerNormals)
                    t.normal[3 * c + a] = NormalValue(mesh.cornerNormals[3 * corner + a]);
            }
        }
        if (!AppendTriangle(m, t)) return SetError(TagName(kTagModelTriangles), kMsgNoMemPushBack);
        // Six values per triangle, a pair for each corner, are appended right after the triangle
        // so that both stay in the same order.
        if (mesh.cornerTexCoords && !AppendTriangleAttributes(m, &mesh.cornerTexCoords[6ull * i]))
            return false;
    }
    return true;
}

// Follows the order of a native read: reset, head counts and box, quantizer, reservations, then
// the contents. The quantizer needs the box, and the triangles need the quantizer. The frame is
// handed out before the triangles are added, so it may be filled even when a later step fails.
bool Build(ParserContext& ctx, Model& m, const MeshInput& mesh, Quantizer* frame) {
    EngineState& s = gEngineState;
    ResetForRead(ctx, m);
    SetFileType(s, kFileNative);
    if (!CheckInput(mesh) || !EmptyModelPool(m)) return false;

    s.headTriangles = mesh.triangleCount;
    s.headShapes = 1;
    s.headGroups = 1;
    FindBox(mesh, s);
    const Quantizer q = MakeQuantizer(s.boxMin, s.boxMax);
    if (frame) *frame = q;

    if (mesh.cornerTexCoords) {
        m.attributeFlags = 1u;  // what a T2 format code sets
        // Three corners of two 4-byte floats each.
        m.attributeSize = 24;
    }
    // The reservations a native head with these counts makes.
    const uint64_t attributes = std::min<uint64_t>(4ull * mesh.triangleCount, 0xFFFFFFFFu);
    // Within CheckInput's limit four per triangle is at most 1431655764, so the cast loses
    // nothing.
    if (!ReserveAttributes(m, static_cast<uint32_t>(attributes)) || !m.groupTable.Reserve(2) ||
        !m.groupStack.Reserve(2))
        return false;
    if (!AddGroupShapeMaterial(m, mesh) || !AddTriangles(m, mesh, q) || !BuildGroupsHierarchy(m) ||
        !BuildPoints(m, ctx.cornerScratch) || !RemoveDuplicateTriangles(m))
        return false;
    // Without loadNormals only the extent and the triangle list are made, and the optimisation
    // steps of the full pipeline are left out.
    if (mesh.loadNormals) return RunPostLoadPipeline(m, kNormalsRecalculate);
    ComputeModelExtent(m, s);
    return ListShapeTriangles(m, kStampLoaded);
}

// Passes each step of a reduction on to the level table. The reduction sees it only as a void
// pointer, so it must outlive the run; last is handed to RecordRunLevel at every step. The build
// phase has no levels to record.
struct LevelRecorder {
    const Model* model;
    LevelTable* table;
    uint32_t last;

    static bool Build(void*, double) { return true; }
    static bool Reduce(void* context, double fraction, uint32_t stamp) {
        auto* r = static_cast<LevelRecorder*>(context);
        RecordRunLevel(*r->table, r->last, *r->model, fraction, stamp);
        return true;
    }
};

// Collects the corners of the triangles alive at the stamp as packed position keys, makes the
// sorted distinct keys the vertices, and finds each corner's index among them. Two triangles
// sharing an edge give 6 corner keys, 4 vertices and 6 indices. Vertices come out in key order,
// not in the input's, and those no live triangle uses are absent.
bool Extract(const Model& m, const Quantizer& q, uint32_t stamp, MeshOutput& out, bool withNormals,
             bool withTexCoords) {
    std::vector<uint64_t> cornerKeys;
    const uint32_t triangleCount = m.triangles.Count();
    for (uint32_t i = 0; i < triangleCount; ++i) {
        const Triangle& t = m.triangles[i];
        if (!t.AliveAt(stamp)) continue;
        for (int c = 0; c < 3; ++c) {
            cornerKeys.push_back(TripleKey(&t.pos[3 * c]));
            // Normals and texture coordinates stay per corner, in the order of the indices, so
            // corners that share a vertex can still differ in them.
            if (withNormals)
                for (int a = 0; a < 3; ++a)
                    out.cornerNormals.push_back(
                        static_cast<float>(NormalComponent(t.normal[3 * c + a])));
            if (withTexCoords) {
                float st[2];
                TexCoordsOf(m, i, c, st);
                out.cornerTexCoords.insert(out.cornerTexCoords.end(), st, st + 2);
            }
        }
    }

    // A copy is sorted because cornerKeys must keep the triangle order for the indices.
    std::vector<uint64_t> vertexKeys(cornerKeys);
    std::sort(vertexKeys.begin(), vertexKeys.end());
    vertexKeys.erase(std::unique(vertexKeys.begin(), vertexKeys.end()), vertexKeys.end());

    out.positions.reserve(3 * vertexKeys.size());
    for (uint64_t key : vertexKeys)
        for (int a = 0; a < 3; ++a)
            out.positions.push_back(static_cast<float>(Dequantize(q, a, TripleKeyValue(key, a))));
    out.indices.reserve(cornerKeys.size());
    for (uint64_t key : cornerKeys) {
        // The search always hits, since every corner key is also in vertexKeys.
        auto it = std::lower_bound(vertexKeys.begin(), vertexKeys.end(), key);
        out.indices.push_back(static_cast<uint32_t>(it - vertexKeys.begin()));
    }
    return true;
}

}  // namespace

// Ends as a file load does: either a built model with its counters set, or an empty one and a
// pending error.
bool LoadMesh(ParserContext& ctx, Model& m, const MeshInput& mesh, Quantizer* frame) {
    if (!Build(ctx, m, mesh, frame)) {
        ResetForRead(ctx, m);
        // The pending error already says why; a release failing here has
        // nothing to add.
        m.pool.Empty();
        return false;
    }
    ClearParserArrays(ctx);
    SetLoadedCounters(m);
    return true;
}

bool ReduceMesh(ParserContext& ctx, Model& m, const MeshInput& mesh,
                const ReductionSettings& settings, float ratio, LevelTable& levels,
                Quantizer* frame) {
    // Cleared before the load, so a mesh that fails to load leaves no levels of an earlier run in
    // the table.
    ClearLevelTable(levels);
    if (!LoadMesh(ctx, m, mesh, frame)) return false;
    LevelRecorder recorder{&m, &levels, 0};
    const ReduceCallbacks callbacks{&recorder, &LevelRecorder::Build, &LevelRecorder::Reduce};
    return ReduceModel(m, settings, ratio, callbacks);
}

// The frame must be the quantizer LoadMesh or ReduceMesh gave for this model, since positions are
// stored only in its steps. They come back rounded to those steps, not exactly as given.
bool ExtractLevel(const Model& m, const Quantizer& frame, uint32_t stamp, MeshOutput& out,
                  bool withNormals, bool withTexCoords) {
    out = MeshOutput{};
    // The output is the caller's, in the standard library's containers; an
    // allocation they cannot make ends here as a failure with a message.
    try {
        return Extract(m, frame, stamp, out, withNormals, withTexCoords);
    } catch (const std::bad_alloc&) {
        // Drops the partly filled arrays, so the caller gets a whole level or an empty output.
        out = MeshOutput{};
        return SetError("mesh output", kMsgNoMemPushBack);
    }
}

}  // namespace mevix
