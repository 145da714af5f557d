// mevix-cli reduce and levels: one reduction run over a loaded model, with
// the level table filled the way the desktop program fills it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/reduce/fan_work.h"
#include "engine/reduce/level_table.h"

namespace mevix::cli {

enum class JoinMode { kNone, kSimilar, kAdjoining };

struct ReduceOptions {
    std::vector<uint32_t> percents;  // shares to save, 1..100
    uint32_t method = 0;             // 0: the file's or the default; else ReductionMethod
    JoinMode join = JoinMode::kNone;
    bool quiet = false;
};

// Where a run shows its progress: each new whole percentage of a phase,
// of the points scored while the run builds its candidates, of the
// triangles removed while it reduces. A null show shows nothing.
enum class RunPhase { kBuild, kReduce };
struct RunProgress {
    void (*show)(void* user, RunPhase phase, uint32_t percent) = nullptr;
    void* user = nullptr;
};

// The run over the loaded model that reduce, levels and batch share: the
// options' method, their join, then one reduction by ratio that records in
// table the first level of each whole removed percentage the window's way.
// False with the reason in *why.
bool JoinAndReduce(const ReduceOptions& options, float ratio, LevelTable& table,
                   const RunProgress& progress, std::string* why);
// The level saved for a share: the first at which that percentage of the
// triangles was gone, or the last level reached by a model that could not
// lose so many.
const LevelEntry& LevelForShare(const LevelTable& table, uint32_t percent);

// Parses "25,50,75" into whole percentages 1..100, each once, in the order
// given; false on anything else (0, 101, 33.5, -5, +5, " 5", words, "").
bool ParsePercents(const char* text, std::vector<uint32_t>* out);
// One whole percentage 1..100 by the same rule ("50"; not "25,50").
bool ParsePercent(const char* text, uint32_t* out);
// "97% removed, 9 of 300 triangles" for a level saved for the share asked;
// a level short of it (the run went no further) says so.
std::string RemovedText(uint32_t asked, uint32_t trianglesAtStart, uint32_t trianglesLeft);
// out.mevix with 25 -> out.25.mevix (the share before the extension).
std::vector<char> PathWithShare(const char* path, uint32_t percent);

// mevix-cli reduce IN OUT: exit status 0, 1 (a file or the run failed).
int RunReduce(const char* in, const char* out, const ReduceOptions& options);
// mevix-cli levels IN: the whole run, one "percent live-triangles stamp" line
// per recorded percentage.
int RunLevels(const char* in, const ReduceOptions& options);

}  // namespace mevix::cli
