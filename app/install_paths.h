// Where the program finds what is installed with it: the help pages and the
// sample models. "Settings" "InstPath" names the installation when set;
// otherwise the program's own folder counts as one, whether it runs from
// the build tree (help/ beside the program, the samples in examples/) or
// from an installation (share/mevix/ beside bin/).
#pragma once

#include <QString>

namespace mevix {

QString InstallationFolder();
QString HelpFolder();
QString ModelsFolder();
// Where the import programs are: "plugins" in the installation, or beside
// the program in the build tree, or libexec/mevix in an installation.
QString PluginsFolder();

}  // namespace mevix
