/*
 * Ties loading a document to the desktop view. OpenInView records the model's folder and passes
 * the host to OpenDocument, while the ViewHost overrides clear the render state and run import
 * programs, with a cancel dialog when a window is set.
 */
#include "app/view_host.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>

#include "app/install_paths.h"
#include "engine/io/import/run_import.h"
#include "engine/io/parser_context.h"
#include "render/render_gl.h"

namespace mevix {

void ViewHost::resetViewState() {
    ResetRenderState(render_);
}

namespace {

// Handles pending events for up to 20 ms, so that a click on Cancel can arrive before the flag is
// read. user must be the QProgressDialog.
bool ImportCancelled(void* user) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return static_cast<QProgressDialog*>(user)->wasCanceled();
}

}  // namespace

bool ViewHost::importToNative(const char* program, const char* in, const char* out, char* why,
                              size_t whySize) {
    const QString installed = PluginsFolder() + "/" + QString::fromLocal8Bit(program);
    // Without an executable of that name in the plugins folder, the base class does the import.
    if (!QFileInfo(installed).isExecutable())
        return HeadlessHost::importToNative(program, in, out, why, whySize);
    const QByteArray path = installed.toLocal8Bit();
    ImportRun run;
    run.notes = this;
    run.pictures = wantsPictures();
    run.temporaryFolder = true;
    if (!window_) return RunImportProgram(path.constData(), in, out, run, why, whySize);

    QProgressDialog dialog(QCoreApplication::translate("ViewHost", "Importing %1...")
                               .arg(QFileInfo(QString::fromLocal8Bit(in)).fileName()),
                           QCoreApplication::translate("ViewHost", "Cancel"), 0, 0, window_);
    dialog.setWindowModality(Qt::WindowModal);
    // Shown only when the import takes more than a moment.
    dialog.setMinimumDuration(400);
    run.cancelled = ImportCancelled;
    // The dialog is a local that outlives the call below, so the pointer stays valid throughout
    // the import.
    run.user = &dialog;
    return RunImportProgram(path.constData(), in, out, run, why, whySize);
}

bool OpenInView(ViewHost& host, ParserContext& ctx, Model& m, RenderState& r, const char* path) {
    const QFileInfo file(QString::fromLocal8Bit(path));
    r.modelFolder = QDir::toNativeSeparators(file.absolutePath()).toLocal8Bit().toStdString();
    return OpenDocument(host, ctx, m, path);
}

}  // namespace mevix
