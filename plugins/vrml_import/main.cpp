// mevix-vrml-import: converts a VRML 2.0 file into a native .mevix file.
//
//   mevix-vrml-import [--no-pictures] [--temporary-folder] IN.wrl OUT.mevix
//                                        converts IN into OUT and says nothing
//                                        to any window (the document's own
//                                        road, mevix-cli, tests); the options
//                                        as import_command.h tells (a VRML
//                                        file holds no pictures inside it);
//   mevix-vrml-import -c | -C            converts the file named in the
//                                        settings ("Processes" "ImpFile")
//                                        into a .mevix file in the user's
//                                        private import folder and notifies
//                                        the window named in "Processes"
//                                        "Mevix" (-c from the Open dialog,
//                                        -C from a batch), which opens it
//                                        and removes it. Nothing is written
//                                        beside the VRML file.
//
// Failures end with one line on stderr and exit status 1; usage errors with
// status 2. The result is written under a temporary name and renamed, so a
// failure leaves no partial file. The program ends itself after
// $MEVIX_IMPORT_TIME_LIMIT seconds (300 by default) so a file that makes the
// parser loop cannot keep it alive, and is held to the import memory limit
// ($MEVIX_IMPORT_MEMORY_LIMIT).
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/io/import/run_import.h"
#include "engine/memory/messages.h"
#include "engine/version.h"
#include "exchange/import_exchange.h"
#include "plugins/convert_scene.h"
#include "plugins/import_command.h"
#include "plugins/memory_cap.h"
#include "plugins/vrml_import/vrml_scene.h"

namespace {

constexpr char kUsage[] =
    "usage: mevix-vrml-import [--no-pictures] [--temporary-folder] IN.wrl OUT.mevix\n"
    "       mevix-vrml-import -c | -C\n"
    "Converts a VRML 2.0 file into a Mevix model file.\n";

bool Convert(const char* in, const char* out) {
    uint64_t memoryLimit = 0;
    if (!mevix::CapImportMemory("mevix-vrml-import", in, &memoryLimit)) return false;
    const auto read = [memoryLimit](const char* path, mevix::Scene& scene, std::string& why) {
        return mevix::ReadVrmlScene(path, memoryLimit, scene, why);
    };
    return mevix::ConvertToNative("mevix-vrml-import", read, in, out);
}

int Exchange(int argc, char** argv, bool batch) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Mevix");
    QCoreApplication::setApplicationName("Mevix");
    QSettings settings;
    const QString in = settings.value(mevix::kImportFileKey).toString();
    if (in.isEmpty()) {
        std::fprintf(stderr, "mevix-vrml-import: no file to import (Processes/ImpFile is empty)\n");
        return 1;
    }
    const QByteArray source = in.toLocal8Bit();
    QString why;
    const QString folder = mevix::ImportResultFolder(&why);
    if (folder.isEmpty()) {
        std::fprintf(stderr, "mevix-vrml-import: %s: %s\n", source.constData(),
                     why.toLocal8Bit().constData());
        return 1;
    }
    const QString window = settings.value(mevix::kExchangeServerKey).toString();
    const QString out = mevix::ImportExchange::resultPath(folder, window, QFileInfo(in).fileName());
    if (!Convert(source.constData(), out.toLocal8Bit().constData())) return 1;
    QString refused;
    if (!mevix::SendNotification(window, 0, out, 5000, &refused)) {
        // Nobody will open it, so nobody would remove it.
        QFile::remove(out);
        if (!refused.isEmpty())
            std::fprintf(stderr, "mevix-vrml-import: the window's socket is refused: %s\n",
                         refused.toLocal8Bit().constData());
        else
            std::fprintf(stderr, "mevix-vrml-import: no Mevix window to notify%s\n",
                         batch ? " (batch)" : "");
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    alarm(static_cast<unsigned>(mevix::ImportTimeLimitSeconds()));

    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("mevix-vrml-import %s\n", MEVIX_VERSION_NUMBER);
        return 0;
    }
    const bool exchange =
        argc == 2 && (std::strcmp(argv[1], "-c") == 0 || std::strcmp(argv[1], "-C") == 0);
    mevix::ImportCommand command;
    if (!exchange && !mevix::ParseImportCommand(argc, argv, command)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (command.temporaryFolder) mevix::RemoveFolderOnStop(command.out);
    mevix::InitVrmlReading();
    if (exchange) return Exchange(argc, argv, argv[1][1] == 'C');
    return Convert(command.in, command.out) ? 0 : 1;
}
