#include "app/core/folder_rules.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <climits>
#include <filesystem>

namespace mevix {

namespace {

namespace fs = std::filesystem;

const char kNotValid[] = "\nThis is not a valid folder.";
const char kIsFile[] = "\nThis is a file not a directory.";
const char kCreateQuestion[] = "\nThis folder does not exist.\n\nDo you want to create it?";
const char kCannotCreateChosen[] = "You do not have permission\nto create this folder.";
const char kCannotCreateEntered[] =
    "You do not have permission or\notherwise cannot create this folder.";

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

// 0 when the path names something, else the errno of the failed look-up.
int LookUp(const QString& path, struct stat* st) {
    return ::stat(Native(path).constData(), st) == 0 ? 0 : errno;
}

bool IsFolder(const QString& path) {
    struct stat st;
    return LookUp(path, &st) == 0 && S_ISDIR(st.st_mode);
}

QString Join(const QString& folder, const QString& name) {
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// The kernel would refuse these with ENAMETOOLONG, but only once the walk
// reaches the long name; behind a missing folder it reports that folder as
// missing instead, and the user would be asked to create a folder that can
// never exist.
bool TooLong(const QString& absolutePath) {
    const QByteArray bytes = Native(absolutePath);
    if (bytes.size() >= PATH_MAX) return true;
    for (const QByteArray& part : bytes.split('/'))
        if (part.size() > NAME_MAX) return true;
    return false;
}

// "C:", "C:/" and "C:/..." name a drive elsewhere; here "C:" is a plain name.
bool IsDriveForm(const QString& t) {
    return t.size() >= 2 && t[0].isLetter() && t[0].unicode() < 128 && t[1] == ':' &&
           (t.size() == 2 || t[2] == '/');
}

// A network name without its server and share, or whose share is no folder
// here: there is nothing to create the folder in.
bool IsNetworkWithoutShare(const QString& t, const QString& shown) {
    if (!t.startsWith("//")) return false;
    const QStringList parts = t.mid(2).split('/');
    if (parts.size() < 3) return true;
    return !IsFolder(ResolveLetterCase(AbsoluteFolder("//" + parts[0] + '/' + parts[1], shown)));
}

bool SameLength(const QString& converted, const QString& original) {
    return converted.size() == original.size();
}

// The single folder whose name starts with last, in the given case rule;
// nothing for none or several.
std::optional<QString> SingleFolderStartingWith(const std::vector<FolderEntry>& entries,
                                                const QString& last, Qt::CaseSensitivity cs,
                                                int* count) {
    std::optional<QString> found;
    *count = 0;
    for (const FolderEntry& e : entries) {
        if (!e.isFolder || e.name == "." || e.name == "..") continue;
        if (!e.name.startsWith(last, cs)) continue;
        ++*count;
        found = e.name;
    }
    if (*count != 1) return std::nullopt;
    return found;
}

}  // namespace

std::optional<FolderCompletion> CompleteFolderName(const QString& text, qsizetype caret,
                                                   const std::vector<FolderEntry>& entries) {
    if (caret != text.size()) return std::nullopt;
    const QString last = text.mid(text.lastIndexOf('/') + 1);
    if (last.isEmpty()) return std::nullopt;
    // The exact case first: on Linux "Mo" next to Models and MOVIES means
    // Models. Only when no name has the typed case do the others count.
    int count = 0;
    std::optional<QString> found =
        SingleFolderStartingWith(entries, last, Qt::CaseSensitive, &count);
    if (count == 0) found = SingleFolderStartingWith(entries, last, Qt::CaseInsensitive, &count);
    if (!found) return std::nullopt;

    QString name = *found;
    // Names written all in capitals read better as words; a name with a
    // space in it is left alone, its capitals are likely meant.
    bool allCapital = true;
    for (const QChar c : name) allCapital &= !c.isLower() && !c.isSpace();
    if (allCapital) {
        const QString word = name.left(1) + name.mid(1).toLower();
        if (SameLength(word, name)) name = word;
    }
    // The user's last letter sets the case of the rest: "MO" goes on as
    // "MODELS", "mo" as "models".
    const qsizetype at = last.size() - 1;
    const QChar typed = last[at];
    if (typed != name[at]) {
        const QString cased = typed.isUpper() ? name.toUpper() : name.toLower();
        if (SameLength(cased, name)) name = cased;
    }
    if (name.size() <= last.size()) return std::nullopt;
    return FolderCompletion{text + name.mid(last.size()), text.size()};
}

std::optional<FolderCompletion> CompleteTypedFolder(const QString& text, qsizetype caret,
                                                    const QString& shown) {
    if (caret != text.size()) return std::nullopt;
    const qsizetype slash = text.lastIndexOf('/');
    if (slash + 1 == text.size()) return std::nullopt;
    const QString folder = slash < 0 ? QString(".") : text.left(slash + 1);
    return CompleteFolderName(text, caret,
                              ListFolder(ResolveLetterCase(AbsoluteFolder(folder, shown))));
}

std::vector<FolderEntry> ListFolder(const QString& folder) {
    std::vector<FolderEntry> entries;
    std::error_code ec;
    fs::directory_iterator it(fs::path(Native(folder).toStdString()),
                              fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        const bool isFolder = it->is_directory(typeError);
        entries.push_back(
            {QFile::decodeName(QByteArray::fromStdString(it->path().filename().native())),
             isFolder && !typeError});
    }
    return entries;
}

QString AbsoluteFolder(const QString& text, const QString& shown) {
    QString t = text;
    if (t == "~" || t.startsWith("~/")) t = QDir::homePath() + t.mid(1);
    if (!t.startsWith('/')) t = Join(shown.isEmpty() ? QDir::currentPath() : shown, t);
    return QDir::cleanPath(t);
}

QString ResolveLetterCase(const QString& absolutePath) {
    struct stat st;
    if (::lstat(Native(absolutePath).constData(), &st) == 0) return absolutePath;
    const QStringList parts = absolutePath.split('/', Qt::SkipEmptyParts);
    QString resolved = "/";
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString exact = Join(resolved, parts[i]);
        if (::lstat(Native(exact).constData(), &st) == 0) {
            resolved = exact;
            continue;
        }
        std::optional<QString> only;
        int count = 0;
        for (const FolderEntry& e : ListFolder(resolved)) {
            if (e.name.compare(parts[i], Qt::CaseInsensitive) != 0) continue;
            ++count;
            only = e.name;
        }
        if (count != 1) {
            // Missing from here on: the rest keeps the typed names.
            for (qsizetype j = i; j < parts.size(); ++j) resolved = Join(resolved, parts[j]);
            return resolved;
        }
        resolved = Join(resolved, *only);
    }
    return resolved;
}

QString WithTrailingSlash(const QString& folder) {
    return folder.endsWith('/') ? folder : folder + '/';
}

FolderDecision DecideFolder(const QString& text, const QString& shown) {
    const auto refuse = [](const QString& message) {
        return FolderDecision{FolderDecision::kRefuse, QString(), message};
    };
    if (text.isEmpty()) return {FolderDecision::kEnter, AbsoluteFolder(".", shown), QString()};
    if (text == "/") return {FolderDecision::kEnter, "/", QString()};
    if (text == "//") return refuse(text + kNotValid);

    QString t = text;
    if (t.endsWith('/')) t.chop(1);
    const QString absolute = AbsoluteFolder(t, shown);
    if (t.contains(QChar(0)) || TooLong(absolute)) return refuse(t + kNotValid);
    const QString path = ResolveLetterCase(absolute);

    struct stat st;
    const int error = LookUp(path, &st);
    if (error == 0) {
        if (!S_ISDIR(st.st_mode)) return refuse(t + kIsFile);
        // A folder we may not search can be neither shown nor written into.
        if (::access(Native(path).constData(), X_OK) != 0) return refuse(t + kNotValid);
        return {FolderDecision::kEnter, path, QString()};
    }
    // Anything but a missing name (a component that is a file, a folder we
    // may not search, a loop of links) leaves nothing to create.
    if (error != ENOENT) return refuse(t + kNotValid);
    if (IsDriveForm(t) && !IsFolder(ResolveLetterCase(AbsoluteFolder(t.left(2), shown))))
        return refuse(t + kNotValid);
    if (IsNetworkWithoutShare(t, shown)) return refuse(t + kNotValid);
    return {FolderDecision::kAskCreate, path, t + kCreateQuestion};
}

std::optional<QString> FolderEndedByTyping(const QString& text, const QString& shown) {
    if (text == "/") return QString("/");
    if (text == "//" || !text.endsWith('/')) return std::nullopt;
    const FolderDecision d = DecideFolder(text, shown);
    if (d.kind != FolderDecision::kEnter) return std::nullopt;
    return d.folder;
}

std::optional<QString> CreateFolder(const QString& folder, FolderKey key) {
    std::error_code ec;
    fs::create_directories(fs::path(Native(folder).toStdString()), ec);
    if (!ec && IsFolder(folder)) return std::nullopt;
    return QString(key == FolderKey::kChoose ? kCannotCreateChosen : kCannotCreateEntered);
}

}  // namespace mevix
