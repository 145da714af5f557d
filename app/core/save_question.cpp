/*
 * Decides which question, if any, has to be answered before a level is written to the target. A
 * missing target needs none; an existing one is compared with the source first, because the source
 * exists too and would otherwise get the general replace question.
 */
#include "app/core/save_question.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <string>

#include "app/core/count_text.h"
#include "engine/io/common/file_access.h"

namespace mevix {

bool SameExistingFile(const QString& a, const QString& b) {
    // An empty path matches nothing, so a document without a source path falls through to the
    // general question.
    return !a.isEmpty() && !b.isEmpty() &&
           SameFileOnDisk(QFile::encodeName(a).constData(), QFile::encodeName(b).constData());
}

SaveQuestion QuestionBeforeSaving(const QString& target, const QString& source,
                                  uint64_t sourceTriangles, uint64_t savedTriangles) {
    SaveQuestion q;
    if (!QFileInfo::exists(target)) return q;
    const QString shown = QDir::toNativeSeparators(QFileInfo(target).absoluteFilePath());
    if (SameExistingFile(target, source)) {
        q.kind = SaveQuestion::kOriginal;
        // All three values go into one arg call, which fills the places in a single pass: a file
        // name that itself contains "%2" is shown unchanged.
        q.text = QCoreApplication::translate(
                     "SaveQuestion",
                     "%1 is the file the model was opened from.\n\nSaving here replaces the "
                     "original model (%2) with the level shown (%3): the original's triangles "
                     "will be lost.\n\nDo you want to replace the original model's file?")
                     .arg(shown, TrianglesText(sourceTriangles), TrianglesText(savedTriangles));
        return q;
    }
    q.kind = SaveQuestion::kReplace;
    q.text = QCoreApplication::translate("SaveQuestion",
                                         "%1 already exists.\nDo you want to replace it?")
                 .arg(shown);
    return q;
}

}  // namespace mevix
