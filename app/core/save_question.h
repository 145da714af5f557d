// What Save As asks before it writes a level over an existing file. The
// file the model was loaded from gets a question of its own: replacing it
// loses the original's triangles for good, and the generic "replace?" of a
// file dialog does not say so.
#pragma once

#include <QString>
#include <cstdint>

namespace mevix {

struct SaveQuestion {
    enum Kind {
        kNone,      // the target does not exist: write it
        kReplace,   // another existing file: ask whether to replace it
        kOriginal,  // the file the model came from: ask, naming what is lost
    };
    Kind kind = kNone;
    QString text;  // the question, empty for kNone; No is its default answer
};

// True when both paths name one existing file: the same after links and
// spellings ("a/../b", "./b") are resolved, or the same file under two
// names (a hard link).
bool SameExistingFile(const QString& a, const QString& b);

// The question for writing savedTriangles to target while the document was
// loaded from source with sourceTriangles.
SaveQuestion QuestionBeforeSaving(const QString& target, const QString& source,
                                  uint64_t sourceTriangles, uint64_t savedTriangles);

}  // namespace mevix
