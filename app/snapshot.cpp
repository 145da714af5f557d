/*
 * Turns a command line into one PNG picture of a model, without a window. ParseSnapshotArgs fills
 * a SnapshotOptions or returns the message to show; RunSnapshot carries those options through
 * context, framebuffer, load, optional reduction, framing and drawing. That order matters, because
 * the GL steps need the context current and the later ones need the loaded model. The model and
 * the error state are shared by the whole process.
 */
#include "app/snapshot.h"

#include <GL/gl.h>

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <algorithm>
#include <cstdio>

#include "app/view_host.h"
#include "engine/io/parser_context.h"
#include "engine/memory/messages.h"
#include "engine/model/model.h"
#include "render/gl_format.h"
#include "render/render_gl.h"

namespace mevix {

namespace {

// Both bounds are inclusive. Empty text, text such as 12px and numbers too big for an int fail,
// and out then keeps its old value.
bool ParseInt(const QString& text, int low, int high, int* out) {
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < low || v > high) return false;
    *out = v;
    return true;
}

void PrintError(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

}  // namespace

QString SnapshotUsage() {
    return QStringLiteral(
        "Usage: mevix --snapshot OUT.png [--size WxH] "
        "[--mode vertices|wireframe|flat|smooth|textures] [--axes 0..5] [--ratio P] MODEL");
}

QString ParseSnapshotArgs(const QStringList& args, SnapshotOptions* o) {
    *o = SnapshotOptions{};
    if (args.isEmpty() || args[0] != QLatin1String("--snapshot")) return "--snapshot is missing";
    // A leading double dash is taken as a forgotten file name, so the output cannot begin with
    // one.
    if (args.size() < 2 || args[1].startsWith("--")) return "--snapshot needs an output file";
    o->output = args[1];
    // The position in this table becomes displayMode, so the order matters: textures is 4, the
    // default in SnapshotOptions.
    static const char* const kModes[] = {"vertices", "wireframe", "flat", "smooth", "textures"};
    for (qsizetype i = 2; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--size" || a == "--mode" || a == "--axes" || a == "--ratio") {
            if (!hasValue) return a + " needs a value";
            // The value is consumed here whatever it looks like: in "--mode --axes" the second
            // word is refused as a mode, not read as an option.
            const QString v = args[++i];
            if (a == "--size") {
                // 800x600 gives two parts; 800x gives an empty second part, which ParseInt
                // refuses. The width may be stored before the height fails, so the options count
                // only when the returned text is empty.
                const QStringList wh = v.split(QLatin1Char('x'));
                if (wh.size() != 2 || !ParseInt(wh[0], 1, 16384, &o->width) ||
                    !ParseInt(wh[1], 1, 16384, &o->height))
                    return "--size must be WxH, each 1 to 16384: '" + v + "'";
            } else if (a == "--mode") {
                const auto* end = std::end(kModes);
                const auto* m = std::find_if(std::begin(kModes), end,
                                             [&v](const char* n) { return v == QLatin1String(n); });
                if (m == end) return "unknown display mode '" + v + "'";
                o->displayMode = static_cast<uint32_t>(m - std::begin(kModes));
            } else if (a == "--axes") {
                int axes = 0;
                if (!ParseInt(v, 0, 5, &axes)) return "--axes must be 0 to 5: '" + v + "'";
                o->axesMode = static_cast<uint32_t>(axes);
            } else {
                QString p = v;
                // One percent sign is optional: 50% and 50 both give 50.
                if (p.endsWith(QLatin1Char('%'))) p.chop(1);
                if (!ParseInt(p, 0, 100, &o->ratio)) return "--ratio must be 0 to 100: '" + v + "'";
            }
        } else if (a.startsWith("--")) {
            return "unknown option '" + a + "'";
        } else if (o->model.isEmpty()) {
            o->model = a;
        } else {
            return "one model only: '" + a + "'";
        }
    }
    if (o->model.isEmpty()) return "a model file is needed";
    return {};
}

int RunSnapshot(const SnapshotOptions& o) {
    const QSurfaceFormat format = ViewSurfaceFormat();
    QOffscreenSurface surface;
    surface.setFormat(format);
    surface.create();
    QOpenGLContext context;
    context.setFormat(format);
    if (!context.create() || !context.makeCurrent(&surface)) {
        PrintError("Cannot create an OpenGL context (is a display available?)");
        return kSnapshotExitFailure;
    }
    QOpenGLFramebufferObjectFormat fboFormat;
    fboFormat.setAttachment(QOpenGLFramebufferObject::Depth);
    // Declared after the context, so every return destroys it first, while its context still
    // exists.
    QOpenGLFramebufferObject fbo(o.width, o.height, fboFormat);
    if (!fbo.isValid() || !fbo.bind()) {
        PrintError("Cannot create an OpenGL framebuffer of that size");
        return kSnapshotExitFailure;
    }

    Model& m = TheModel();
    ParserContext parser(m.pool);
    RenderState r(m.pool);
    r.displayMode = o.displayMode;
    bool loadFailed = false;
    ViewHost host(r, [&loadFailed](const char*, const char* text) {
        PrintError(QString::fromLocal8Bit(text));
        loadFailed = true;
    });
    const QByteArray path = o.model.toLocal8Bit();
    // An error reported during the load fails the run even when OpenInView returns true. The sink
    // has already printed its text.
    if (!OpenInView(host, parser, m, r, path.constData()) || loadFailed)
        return kSnapshotExitFailure;

    r.camera.width = o.width;
    r.camera.height = o.height;
    // Binding the framebuffer leaves the viewport alone, so it is set to the picture's size here.
    glViewport(0, 0, o.width, o.height);
    DetectBufferObjects(r);
    // From here ok guards each step: after a failure the later ones are skipped, so the message
    // printed below belongs to the step that failed.
    bool ok = SetUpGL(m, r);
    if (ok && o.ratio >= 0 && m.trianglesAtStart > 0) {
        ok = ReduceRecordingLevels(m, r, ReductionSettingsFrom(gEngineState), 1.0f);
        // A closed model stops short of removing everything: the last level
        // reached stands for the shares beyond it.
        const uint32_t highest = static_cast<uint32_t>(std::max(r.levels.highest, 0));
        if (ok) ok = ShowLevelAt(m, r, std::min(static_cast<uint32_t>(o.ratio), highest), false);
    }
    if (ok && o.axesMode != 0) ok = SetAxesMode(m, r, o.axesMode, false);
    // The whole of what is shown, the level and its axes, fills the picture.
    if (ok) FitToLevel(m, r);
    if (!ok) {
        PrintError(QString::fromLocal8Bit(FormatError(gEngineState)));
        return kSnapshotExitFailure;
    }
    DrawFrame(r);
    // Copies the pixels into main memory, so the GL state can be dropped before the file is
    // written.
    const QImage picture = fbo.toImage();
    ResetRenderState(r);
    fbo.release();
    if (!picture.save(o.output, "PNG")) {
        PrintError("Cannot write " + o.output);
        return kSnapshotExitFailure;
    }
    return 0;
}

}  // namespace mevix
