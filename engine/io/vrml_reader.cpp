// A VRML file opened by the document itself.
//
// VRML geometry is turned into a native file by the separate import program;
// the Open dialog and batch mode hand .wrl files to it. A .wrl file that
// reaches the document another way (the recent-file list, a drop, the
// command line) is read through but gives no geometry: the open succeeds
// with an empty model, and only an empty or unreadable file fails.
#include "engine/io/model_files.h"
#include "engine/memory/messages.h"

namespace mevix {

bool ReadVrmlFile(ParserContext& ctx, Model& m, ReadObserver& observer, const char* path) {
    if (!BeginWholeFileRead(ctx, m, observer, path)) return false;
    if (!ReadWholeModelFile(ctx)) return false;
    EngineState& s = gEngineState;
    s.headTriangles = 0;
    s.headShapes = 0;
    s.headGroups = 0;
    ctx.buffer.Clear();
    // No groups, shapes or triangles: nothing to reserve and no points.
    return BuildPoints(m, ctx.cornerScratch);
}

}  // namespace mevix
