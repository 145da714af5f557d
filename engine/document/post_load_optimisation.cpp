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

bool RunPostLoadOptimisation(Model& m, NormalMode missingNormals) {
    bool normals = missingNormals == kNormalsRefine ? RefineNormals(m, kStampLoaded)
                                                    : RecalculateNormals(m, kStampLoaded);
    return normals && MatchMaterials(m) && DeriveSmoothingGroups(m);
}

}  // namespace mevix
