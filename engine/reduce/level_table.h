// Which stamp shows which share of removed triangles. Entry p holds the live
// triangle count and the stamp of the first level at which at least p percent
// of the original triangles were gone.
#pragma once

#include <cstdint>

namespace mevix {

struct LevelEntry {
    uint32_t triangles;
    uint32_t stamp;
};

struct LevelTable {
    LevelEntry entries[101];
    int32_t highest;  // highest percentage recorded, -1 before the first
};

void ClearLevelTable(LevelTable& t);
// Every entry from percent to 100 gets (triangles, stamp).
void RecordLevel(LevelTable& t, uint32_t percent, uint32_t triangles, uint32_t stamp);
// The recorded entry for a percentage, or null when that share was not reached.
const LevelEntry* FindLevel(const LevelTable& t, uint32_t percent);

}  // namespace mevix
