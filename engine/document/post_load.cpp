// The pipeline every successful read ends with, before the model is shown.
#include "engine/document/document_host.h"
#include "engine/memory/messages.h"

namespace mevix {

bool RunPostLoadPipeline(Model& m, NormalMode missingNormals) {
    ComputeModelExtent(m, gEngineState);
    if (!ListShapeTriangles(m, kStampLoaded)) return false;
    return RunPostLoadOptimisation(m, missingNormals);
}

}  // namespace mevix
