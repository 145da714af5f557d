#include "app/view_host.h"

#include <QDir>
#include <QFileInfo>

#include "render/render_gl.h"

namespace mevix {

void ViewHost::resetViewState() {
    ResetRenderState(render_);
}

bool OpenInView(ViewHost& host, ParserContext& ctx, Model& m, RenderState& r, const char* path) {
    const QFileInfo file(QString::fromLocal8Bit(path));
    r.modelFolder = QDir::toNativeSeparators(file.absolutePath()).toLocal8Bit().toStdString();
    return OpenDocument(host, ctx, m, path);
}

namespace {

struct LevelRecorder {
    Model* model;
    RenderState* render;
    uint32_t last;

    static bool Build(void*, double) { return true; }
    // Runs on the reduction's thread under the model's level lock, which
    // ShowLevel takes too: the table and the model are read consistently.
    static bool Reduce(void* context, double fraction, uint32_t stamp) {
        auto* p = static_cast<LevelRecorder*>(context);
        RecordRunLevel(p->render->levels, p->last, *p->model, fraction, stamp);
        return true;
    }
};

}  // namespace

bool ReduceRecordingLevels(Model& m, RenderState& r, const ReductionSettings& settings,
                           float ratio) {
    {
        std::lock_guard<std::mutex> lock(m.levelLock);
        ClearLevelTable(r.levels);
    }
    LevelRecorder recorder{&m, &r, 0};
    ReduceCallbacks callbacks{&recorder, &LevelRecorder::Build, &LevelRecorder::Reduce};
    return ReduceModel(m, settings, ratio, callbacks);
}

}  // namespace mevix
