#include "app/core/save_question.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <string>

namespace mevix {

namespace {

QString Count(uint64_t n) {
    // Thousands apart with commas, as the status bar shows counts.
    QString digits = QString::number(n);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, ',');
    return digits;
}

QString Triangles(uint64_t n) {
    return n == 1 ? QCoreApplication::translate("SaveQuestion", "1 triangle")
                  : QCoreApplication::translate("SaveQuestion", "%1 triangles").arg(Count(n));
}

}  // namespace

bool SameExistingFile(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty()) return false;
    const QString ca = QFileInfo(a).canonicalFilePath(), cb = QFileInfo(b).canonicalFilePath();
    if (!ca.isEmpty() && ca == cb) return true;
    // Two names of one file: the same device and inode.
    struct stat sa, sb;
    return stat(QFile::encodeName(a).constData(), &sa) == 0 &&
           stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

SaveQuestion QuestionBeforeSaving(const QString& target, const QString& source,
                                  uint64_t sourceTriangles, uint64_t savedTriangles) {
    SaveQuestion q;
    if (!QFileInfo::exists(target)) return q;
    const QString shown = QDir::toNativeSeparators(QFileInfo(target).absoluteFilePath());
    if (SameExistingFile(target, source)) {
        q.kind = SaveQuestion::kOriginal;
        q.text = QCoreApplication::translate(
                     "SaveQuestion",
                     "%1 is the file the model was opened from.\n\nSaving here replaces the "
                     "original model (%2) with the level shown (%3): the original's triangles "
                     "will be lost.\n\nDo you want to replace the original model's file?")
                     .arg(shown, Triangles(sourceTriangles), Triangles(savedTriangles));
        return q;
    }
    q.kind = SaveQuestion::kReplace;
    q.text = QCoreApplication::translate("SaveQuestion",
                                         "%1 already exists.\nDo you want to replace it?")
                 .arg(shown);
    return q;
}

}  // namespace mevix
