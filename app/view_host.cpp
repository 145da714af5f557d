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

}  // namespace mevix
