/*
 * Fills entries upward so that a lookup is one index, with highest separating reached shares from
 * those filled ahead.
 */
#include "engine/reduce/level_table.h"

namespace mevix {

void ClearLevelTable(LevelTable& t) {
    for (LevelEntry& e : t.entries) e = LevelEntry{0, 0};
    t.highest = -1;
}

void RecordLevel(LevelTable& t, uint32_t percent, uint32_t triangles, uint32_t stamp) {
    if (percent > 100) percent = 100;
    // Recording 10, then 30, leaves 10 to 29 at the first level; a lower percent recorded later
    // would overwrite both.
    for (uint32_t p = percent; p <= 100; ++p) t.entries[p] = LevelEntry{triangles, stamp};
    if (static_cast<int32_t>(percent) > t.highest) t.highest = static_cast<int32_t>(percent);
}

const LevelEntry* FindLevel(const LevelTable& t, uint32_t percent) {
    if (percent > 100 || static_cast<int32_t>(percent) > t.highest) return nullptr;
    return &t.entries[percent];
}

}  // namespace mevix
