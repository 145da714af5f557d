// The optimisation steps of the post-load pipeline, at stamp 0:
//   1. corner normals for the corners the file left without one
//      (RefineNormals when a = 1, RecalculateNormals when a = 0);
//   2. MatchMaterials: shapes with equal materials share one material;
//   3. DeriveSmoothingGroups.
// The normals and material steps are wired in here when those modules land;
// until then a loaded model keeps the normals its file gave and one material
// per shape.
#include "engine/model/model_files.h"

namespace mevix {

bool RunPostLoadOptimisation(Model& m, int a) {
    (void)m;
    (void)a;
    return true;
}

}  // namespace mevix
