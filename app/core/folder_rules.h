// What the folder chooser decides about the text in its folder field, as
// plain functions over the file system: completion of folder names while
// typing, what "Choose" and Enter do with a typed folder, and the creation
// of a missing one. The dialog only shows the outcome, so a test drives all
// of it without a window.
//
// Paths use "/" and are absolute once resolved. A typed relative path is
// relative to the folder the dialog shows; "~" alone or at the start of
// "~/..." stands for the home folder ("~user" is an ordinary name).
//
// Names are matched without regard to letter case, as users of this kind
// of dialog expect, but Linux keeps names that differ only in case apart:
// - completion prefers the folders whose names start with the typed part
//   in its exact case; only when there is none does it look at the names
//   that start with it in any case;
// - a typed folder that does not exist as typed stands for the one folder
//   whose name differs from it only in case, component by component (so a
//   completed "Models" finds the folder MODELS). When no such folder, or
//   more than one, exists the folder counts as missing and is created with
//   the typed name.
//
// Drive letters and network names have no place in Linux paths:
// - "//" alone is not a valid folder;
// - a text starting with "//" is read as Linux reads it (the slashes count
//   as one), so an existing "//server/share" (the folder /server/share) is
//   entered. When it names nothing, "//server" and "//server/share" are not
//   valid folders rather than folders to create, and "//server/share/..."
//   is created only inside an existing server/share folder: a share that
//   is not there cannot be made by creating folders;
// - a drive form ("C:", "C:/", "C:/Models") is an ordinary relative name; it
//   is entered when such a folder exists, and otherwise is not a valid
//   folder instead of being created;
// - the other platform's failures that say a path can be neither entered
//   nor created (a component that is a file, a name or path too long, a NUL
//   in a name, a folder we may not search) all give "This is not a valid
//   folder.".
#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace mevix {

struct FolderEntry {
    QString name;
    bool isFolder = false;
};

struct FolderCompletion {
    QString text;          // the typed text followed by the rest of the name
    qsizetype selectFrom;  // the added part runs from here to the end
};

// Completion of the typed text's last part (after its last "/") from the
// entries of the folder that part lives in, when the caret is at the end:
// exactly one folder must match, files do not count. An all-capital name
// (no lower-case letter, no white space) reads as its first character and
// the rest in lower case; when the last typed character and the name's
// character at its position differ in case, the whole name goes to the case
// of the typed character. Nothing when the caret is elsewhere, the last
// part is empty, no single folder matches or nothing would be added.
std::optional<FolderCompletion> CompleteFolderName(const QString& text, qsizetype caret,
                                                   const std::vector<FolderEntry>& entries);
// The same, listing the folder of the typed text's last part on disk.
std::optional<FolderCompletion> CompleteTypedFolder(const QString& text, qsizetype caret,
                                                    const QString& shown);

// The entries of a folder, without "." and ".."; empty when it cannot be
// read. A link counts as what it points to.
std::vector<FolderEntry> ListFolder(const QString& folder);

// The typed text as an absolute, clean path (no trailing "/" but for "/"),
// and the same with the letter case of the existing folders it names.
QString AbsoluteFolder(const QString& text, const QString& shown);
QString ResolveLetterCase(const QString& absolutePath);

// A folder path as the chooser returns it: always ending with "/".
QString WithTrailingSlash(const QString& folder);

struct FolderDecision {
    enum Kind {
        kEnter,      // move the dialog into folder (and, for "Choose", close with OK)
        kAskCreate,  // ask message (Yes/No); on Yes create folder, then as kEnter
        kRefuse,     // show message and go back to the folder field
    };
    Kind kind = kRefuse;
    QString folder;
    QString message;
};

// What "Choose" and Enter in the folder field do with the field's text while
// the dialog shows the folder shown. Both decide alike; they differ in
// whether the dialog closes afterwards and in the creation failure text.
FolderDecision DecideFolder(const QString& text, const QString& shown);

// The folder to move into at once after a key changed the text: "/" alone,
// or a text ending with "/" that names a folder that can be entered.
std::optional<QString> FolderEndedByTyping(const QString& text, const QString& shown);

enum class FolderKey { kChoose, kEnter };
// Creates the folder with all its missing parents. Nothing on success, else
// the message to show, which depends on the key that asked for it.
std::optional<QString> CreateFolder(const QString& folder, FolderKey key);

}  // namespace mevix
