// mevix --snapshot: one frame of a model, drawn off screen exactly as the
// view draws it, written to a PNG file. For previews and for tests.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

namespace mevix {

struct SnapshotOptions {
    QString output;
    QString model;
    int width = 800, height = 600;
    uint32_t displayMode = 4;  // Textures
    uint32_t axesMode = 0;
    int ratio = -1;  // percent of triangles removed; -1: no reduction
};

inline constexpr int kSnapshotExitFailure = 1;
inline constexpr int kSnapshotExitUsage = 2;

// Parses the arguments after the program's name (they begin with
// --snapshot). Empty on success, otherwise what is wrong with them.
QString ParseSnapshotArgs(const QStringList& args, SnapshotOptions* options);
QString SnapshotUsage();

// Loads, reduces when asked, draws and writes the picture; the exit status:
// 0, or kSnapshotExitFailure with the message on stderr. Needs a
// QGuiApplication and a display.
int RunSnapshot(const SnapshotOptions& options);

}  // namespace mevix
