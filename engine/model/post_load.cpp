// The pipeline every successful read ends with, before the model is shown.
#include "engine/memory/messages.h"
#include "engine/model/model_files.h"

namespace mevix {

bool RunPostLoadPipeline(Model& m, int a) {
    ComputeModelExtent(m, gEngineState);
    if (!ListShapeTriangles(m, kStampLoaded)) return false;
    return RunPostLoadOptimisation(m, a);
}

}  // namespace mevix
