/*
 * Finds the program's data folders by trying candidates in order. InstallationFolder gives the
 * base, from the stored setting or from the executable's place, and the help, models and plugins
 * lookups pass it to FirstFolder ahead of their fallbacks.
 */
#include "app/install_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "app/core/app_settings.h"

namespace mevix {

namespace {

QString FirstFolder(const QStringList& candidates) {
    for (const QString& c : candidates)
        if (QFileInfo(c).isDir()) return QDir::cleanPath(c);
    // With no candidate on disk the first one is still returned, so a caller may get a path that
    // does not exist.
    return candidates.isEmpty() ? QString() : QDir::cleanPath(candidates.first());
}

}  // namespace

QString InstallationFolder() {
    const QString inst = AppSettings().installFolder();
    if (!inst.isEmpty()) return inst;
    const QString bin = QCoreApplication::applicationDirPath();
    // An executable in /usr/bin gives /usr/share/mevix when that is a folder, otherwise /usr/bin
    // itself.
    return QFileInfo(bin + "/../share/mevix").isDir() ? QDir::cleanPath(bin + "/../share/mevix")
                                                      : bin;
}

QString HelpFolder() {
    const QString inst = InstallationFolder();
    const QString bin = QCoreApplication::applicationDirPath();
    return FirstFolder({inst + "/help", bin + "/help", bin + "/../app/help"});
}

QString ModelsFolder() {
    const QString inst = InstallationFolder();
    const QString bin = QCoreApplication::applicationDirPath();
    return FirstFolder({inst + "/models", bin + "/models", MEVIX_SOURCE_EXAMPLES});
}

QString PluginsFolder() {
    const QString inst = InstallationFolder();
    const QString bin = QCoreApplication::applicationDirPath();
    return FirstFolder(
        {inst + "/plugins", bin + "/plugins", bin + "/../plugins", bin + "/../libexec/mevix"});
}

}  // namespace mevix
