// The levels of a run as the desktop program keeps them: a level table filled
// while the run goes on and read meanwhile from another thread. The table
// belongs to whoever runs the reduction; the model's level lock guards it,
// since a run writes it between two of its steps while holding that lock.
#pragma once

#include <cstdint>

#include "engine/model/model.h"
#include "engine/reduce/level_table.h"
#include "engine/reduce/reduce.h"

namespace mevix {

// Empties the table before a run or a load, under the model's level lock.
void ClearLevels(Model& m, LevelTable& t);
// The level recorded for a percentage, read under the model's level lock (a
// running reduction writes the table); false when not reached yet.
bool RecordedLevel(Model& m, const LevelTable& t, uint32_t percent, LevelEntry* out);
// Records the model's live triangle count and current stamp for every
// percentage from `percent` to 100. Called by a running reduction's
// progress, which holds the model's level lock.
void RecordLevel(const Model& m, LevelTable& t, uint32_t percent);

// Runs a reduction to `ratio` of the triangles and records in the table the
// first stamp of every whole percentage removed, so that any of them can be
// shown while the run goes on (from another thread) or after it. False when
// the run failed (with its message) or was stopped.
bool ReduceRecordingLevels(Model& m, LevelTable& t, const ReductionSettings& settings, float ratio);

}  // namespace mevix
