// An import program the window starts and does not wait for (the VRML
// import program of the import exchange, whose notification brings the
// converted file). It is started as every import program is
// (StartImportProgram), and its end is watched from the event loop, so that
// a program that fails or dies is reported instead of waited for.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace mevix {

// Starts `program args` in `folder` and watches it with a timer that lives
// with `context`; a program still running when the context goes is killed.
// `failed` hears, once, why the program could not convert `shown` (the file
// the user chose): it could not start, it stopped on a signal, or the reason
// it gave (ImportFailureReason). A program that ends with status 0 is not
// reported: its notification says the rest.
void StartWatchedImport(QObject* context, const QString& program, const QStringList& args,
                        const QString& folder, const QString& shown,
                        std::function<void(const QString& reason)> failed);

}  // namespace mevix
