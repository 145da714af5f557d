// The optimisation steps of the post-load pipeline, at stamp 0: corner
// normals for the corners the file left without one (refined from the
// smoothing groups a Wavefront or 3DS file gives, recalculated from crease
// angles otherwise), shapes with equal materials sharing one material index,
// and the smoothing groups that let a reduced level be shaded like the
// loaded one.
#include "engine/document/document_host.h"
#include "engine/optimise/join_shapes.h"
#include "engine/optimise/normals.h"

namespace mevix {

namespace {

// Whether every shape with triangles is flagged: the file gave no normal and
// no smoothing group anywhere.
bool AllShapesFlagged(const Model& m, uint32_t flagged) {
    uint32_t withTriangles = 0;
    for (uint32_t s = 0; s < m.shapes.Count(); ++s)
        if (m.shapes[s].trianglesAtLoad > 0) ++withTriangles;
    return flagged >= withTriangles;
}

}  // namespace

bool RunPostLoadOptimisation(Model& m, NormalMode missingNormals) {
    // Shapes the file left without normals and smoothing groups are shaded
    // from their crease angle. A Wavefront file refines from its groups;
    // where it gives none at all, that is the crease angle alone, and where
    // only some shapes give them, the others' triangles carry their angle
    // as crease byte for the refinement.
    const uint32_t flagged = MarkCreaseNormalShapes(m);
    if (missingNormals == kNormalsRefine) {
        if (AllShapesFlagged(m, flagged))
            missingNormals = kNormalsRecalculate;
        else if (flagged > 0)
            SetCreaseBytesFromShapes(m);
    }
    bool normals = missingNormals == kNormalsRefine ? RefineNormals(m, kStampLoaded)
                                                    : RecalculateNormals(m, kStampLoaded);
    return normals && MatchMaterials(m) && DeriveSmoothingGroups(m);
}

}  // namespace mevix
