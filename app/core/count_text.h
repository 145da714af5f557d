// Counts as the window shows them: thousands apart with commas, and
// "triangle" in the number the count asks for.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <cstdint>

#include "app/core/phases.h"

namespace mevix {

inline QString CountText(uint64_t n) {
    return QString::fromStdString(FormatCount(n));
}

// "1 triangle", "2 triangles", "1,000 triangles".
inline QString TrianglesText(uint64_t n) {
    return n == 1 ? QCoreApplication::translate("Mevix", "1 triangle")
                  : QCoreApplication::translate("Mevix", "%1 triangles").arg(CountText(n));
}

}  // namespace mevix
