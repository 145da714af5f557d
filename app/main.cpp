// mevix: the desktop program. With --snapshot it draws one frame of a model
// into a PNG file and exits, without a window.
#include <QApplication>
#include <QGuiApplication>
#include <QSurfaceFormat>
#include <cstdio>
#include <cstring>

#include "app/main_window.h"
#include "app/snapshot.h"
#include "engine/io/parser_context.h"
#include "engine/memory/messages.h"
#include "engine/model/model.h"
#include "engine/version.h"
#include "render/gl_format.h"

namespace {

// Matches whole arguments, case-sensitively and at any position after the program name.
bool HasArg(int argc, char** argv, const char* arg) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], arg) == 0) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace mevix;
    // Answered before any Qt application object exists, so it needs no display, and it wins even
    // when --snapshot is also given.
    if (HasArg(argc, argv, "--version")) {
        std::printf("%s\n", MEVIX_VERSION_STRING);
        return 0;
    }
    // MainWindow's default-constructed QSettings find their store by these names, so they are set
    // before it is built.
    QCoreApplication::setOrganizationName(TextOf(kMsgProductName));
    QCoreApplication::setApplicationName(TextOf(kMsgProductName));
    QCoreApplication::setApplicationVersion(MEVIX_VERSION_STRING);

    // Only recognised as the first argument: "mevix a.obj --snapshot" falls through to the option
    // loop below and is refused.
    if (argc > 1 && std::strcmp(argv[1], "--snapshot") == 0) {
        QGuiApplication app(argc, argv);
        QStringList args = QCoreApplication::arguments();
        args.removeFirst();
        SnapshotOptions options;
        const QString error = ParseSnapshotArgs(args, &options);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "mevix: %s\n%s\n", error.toLocal8Bit().constData(),
                         SnapshotUsage().toLocal8Bit().constData());
            return kSnapshotExitUsage;
        }
        return RunSnapshot(options);
    }

    // GL contexts start from the default format, so it is set before the window creates its view.
    QSurfaceFormat::setDefaultFormat(ViewSurfaceFormat());
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i].startsWith("--")) {
            std::fprintf(stderr, "mevix: unknown option '%s'\n%s\n",
                         args[i].toLocal8Bit().constData(),
                         "Usage: mevix [MODEL]\n       mevix --snapshot OUT.png [options] MODEL");
            return kSnapshotExitUsage;
        }
    }
    // The window keeps references to these three objects. Declared last, it is destroyed first,
    // and its destructor joins the reduction worker while they still exist.
    Model& model = TheModel();
    ParserContext parser(model.pool);
    RenderState render(model.pool);
    MainWindow window(model, parser, render);
    window.show();
    // A failed load shows its message and leaves an empty window running.
    if (args.size() > 1) window.openModel(args[1]);
    return app.exec();
}
