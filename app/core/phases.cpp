/*
 * Holds the state of the reduction commands as plain data: which are enabled or checked, the
 * phase, and the percentages shown. A model goes from EnterLoaded through Start, ReduceStarted and
 * repeated ReduceProgress to ReductionEnded, with Stop possible on the way; each step rewrites the
 * command states for its phase. Within a step the order of the Enable calls counts, because a
 * later one overrides an earlier one where their ranges overlap. The small functions at the top
 * convert between ratio slots and percentages and format counts.
 */
#include "app/core/phases.h"

#include <algorithm>
#include <cstdio>

namespace mevix {

uint32_t RatioOfSlot(uint32_t slot) {
    if (slot < kSlotFirstRatio || slot > kSlotLastRatio) return 0;
    // Steps of 10 up to slot 24 (240 - 170 = 70), then steps of 5 (slot 25: 125 - 50 = 75).
    // SlotOfRatio is the inverse, so change both together.
    return slot <= 24 ? slot * 10 - 170 : slot * 5 - 50;
}

// 70 gives slot 24 and 75 gives slot 25; a percentage between the steps, such as 72, has no slot.
uint32_t SlotOfRatio(uint32_t percent) {
    if (percent >= 10 && percent <= 70 && percent % 10 == 0) return (percent + 170) / 10;
    if (percent >= 75 && percent <= 95 && percent % 5 == 0) return (percent + 50) / 5;
    return kNoCommandSlot;
}

std::string FormatCount(uint64_t n) {
    std::string digits = std::to_string(n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: 1234567 gets one before
        // the 2 and one before the 5. The test of i keeps 123456 from starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// Both ends are included, and a range running past the last slot is cut off there.
void ReductionPhases::Enable(uint32_t first, uint32_t last, bool enabled) {
    for (uint32_t s = first; s <= last && s < kSlotCount; ++s) states[s].enabled = enabled;
}

// Checks one slot and unchecks the rest of the group; a slot outside the group leaves all of it
// unchecked.
void ReductionPhases::Select(RadioGroup& group, uint32_t slot) {
    group.selected = slot;
    for (uint32_t s = group.first; s < group.first + group.count; ++s)
        states[s].checked = s == slot;
}

void ReductionPhases::ResetToEmpty() {
    // The wipe also clears the check marks, so the selections below must follow it.
    for (CommandState& s : states) s = CommandState{};
    states[kSlotOpen].enabled = states[2].enabled = states[32].enabled = true;
    phase = ReductionPhase::kEmpty;
    Select(modelChoice, kSlotOriginal);
    Select(displayMode, kSlotTextures);
    Select(ratio, kNoCommandSlot);
    preparePercent = achievedPercent = displayedRatio = 0;
    spinMaximum = 0;
    running = false;
    triangles = 0;
}

void ReductionPhases::EnterLoaded(uint64_t loadedTriangles) {
    Enable(0, 16, true);
    triangles = loadedTriangles;
    // Comes after the range was enabled, which would otherwise offer Start for a model without
    // triangles.
    if (triangles == 0) states[kSlotStart].enabled = false;
    Enable(17, 31, false);
    states[32].enabled = states[3].enabled = true;
    for (uint32_t s = kSlotFirstRatio; s <= kSlotLastRatio; ++s) states[s].checked = false;
    ratio.selected = kNoCommandSlot;
    states[kSlotRatioText].checked = false;
    phase = ReductionPhase::kLoaded;
    Select(modelChoice, kSlotOriginal);
    preparePercent = achievedPercent = displayedRatio = 0;
    spinMaximum = 0;
    // Lets Start accept again; the end of a reduction does not clear it.
    running = false;
    reducedTextPending = achievedTextPending = false;
}

bool ReductionPhases::Start() {
    // Refuses a second start on the same load, since running stays set after the reduction has
    // ended.
    if (running || phase != ReductionPhase::kLoaded || triangles == 0) return false;
    Enable(0, 17, true);
    Enable(18, 31, false);
    states[32].enabled = states[kSlotProgress].enabled = states[kSlotStart].enabled = true;
    // Takes back the first four slots that the wider range above enabled; ReductionEnded gives
    // them back.
    Enable(0, 3, false);
    states[kSlotRatioText] = CommandState{};
    states[kSlotSpin].enabled = false;
    states[kSlotStart].checked = false;
    phase = ReductionPhase::kInitializing;
    preparePercent = displayedRatio = titlePercent = 0;
    running = true;
    recentFilesEnabled = false;
    return true;
}

void ReductionPhases::ReduceStarted() {
    achievedPercent = displayedRatio = 0;
    states[kSlotProgress].enabled = true;
    states[kSlotRatioText] = CommandState{true, true};
    states[kSlotSpin].enabled = true;
    phase = ReductionPhase::kReducing;
}

void ReductionPhases::PrepareProgress(uint32_t percent) {
    preparePercent = titlePercent = percent;
}

bool ReductionPhases::ReduceProgress(uint32_t achieved) {
    achievedPercent = titlePercent = achieved;
    achievedTextPending = true;
    // The spin box stops at 99 even when 100 percent is achieved.
    spinMaximum = std::min(achieved, 99u);
    if (achieved == 0) reducedTextPending = true;
    bool changed = false;
    for (uint32_t s = kSlotFirstRatio; s <= kSlotLastRatio; ++s) {
        // At 37 achieved after a fresh start, the ratios 10, 20 and 30 become enabled and the
        // result is true; at 38 nothing is new and it is false. Ratios already enabled stay so.
        if (RatioOfSlot(s) > achieved || states[s].enabled) continue;
        states[s].enabled = true;
        changed = true;
    }
    return changed;
}

// Records the request and moves to the stopping phase; ReductionEnded completes it. A second call,
// or one outside a reduction, returns false and changes nothing.
bool ReductionPhases::Stop() {
    if (phase != ReductionPhase::kInitializing && phase != ReductionPhase::kReducing) return false;
    states[kSlotStop].checked = true;
    phase = ReductionPhase::kStopping;
    return true;
}

void ReductionPhases::ReductionEnded() {
    Enable(0, 3, true);
    states[kSlotProgress].enabled = states[kSlotStop].enabled = false;
    if (phase == ReductionPhase::kStopping) states[kSlotStop].checked = false;
    // Start stays offered: a model is reduced once per load (`running`
    // stays), so the window reads the model again from its file and starts
    // on that, with the options as they are then.
    states[kSlotStart] = CommandState{true, false};
    phase = ReductionPhase::kFinished;
    recentFilesEnabled = true;
}

bool ReductionPhases::ChooseRatio(uint32_t percent) {
    if (percent == displayedRatio) return false;
    displayedRatio = percent;
    // Choosing a ratio while the original is shown switches to the reduced model; choosing the
    // ratio already displayed returns earlier and does not switch.
    if (modelChoice.selected == kSlotOriginal) Select(modelChoice, kSlotReduced);
    return true;
}

std::string ReductionPhases::Title(const std::string& document, const std::string& trailer) const {
    if (document.empty()) return "Mevix - Untitled";
    // Room for the largest value: ten digits, the percent sign, a space and the terminator take 13
    // bytes. Outside the three running phases the prefix stays empty.
    char prefix[16] = "";
    if (phase == ReductionPhase::kInitializing || phase == ReductionPhase::kReducing ||
        phase == ReductionPhase::kStopping)
        std::snprintf(prefix, sizeof prefix, "%u%% ", titlePercent);
    return prefix + document + " - " + trailer;
}

const char* ReductionPhases::PhaseText() const {
    switch (phase) {
        case ReductionPhase::kInitializing:
            return kInitializeText;
        case ReductionPhase::kReducing:
            return kReducingText;
        // Stopping also shows the idle text, although the title still carries the percentage then.
        default:
            return kIdleText;
    }
}

}  // namespace mevix
