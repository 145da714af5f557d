/*
 * Times one window of removals per choice, from most helpers to none, then holds the winner for
 * kChosenWindows windows before trying again. WindowDone steps through both phases, and each path
 * restarts the count and clock, so no window mixes two choices.
 */
#include "engine/reduce/helper_tuner.h"

namespace mevix {

HelperTuner::HelperTuner(uint32_t helpers, Clock::time_point start) {
    // From the most helpers down, so a run starts with all of them.
    if (helpers > 0) choices_[choiceCount_++] = helpers;
    uint32_t n = 1;
    while (2 * n < helpers) n *= 2;
    // With 6 helpers n starts at 4, giving 6, 4, 2, 1, 0; with none, only 0 is listed.
    for (; n >= 1 && n < helpers; n /= 2) choices_[choiceCount_++] = n;
    choices_[choiceCount_++] = 0;
    for (double& s : seconds_) s = 0;
    StartWindow(0, start);
}

void HelperTuner::StartWindow(uint32_t choice, Clock::time_point now) {
    current_ = choice;
    removals_ = 0;
    start_ = now;
}

void HelperTuner::Choose(Clock::time_point now) {
    // From no helper up: each further one must earn its core.
    uint32_t best = choiceCount_ - 1;
    // At 10, 9.6 and 9.3 seconds for 0, 1 and 2 helpers, 1 misses the 9.5 limit but 2 passes.
    for (uint32_t i = best; i-- > 0;)
        if (seconds_[i] < kMargin * seconds_[best]) best = i;
    trying_ = false;
    windowsLeft_ = kChosenWindows;
    StartWindow(best, now);
}

bool HelperTuner::WindowDone(Clock::time_point now) {
    const uint32_t before = Helpers();
    if (trying_) {
        seconds_[current_] = std::chrono::duration<double>(now - start_).count() / removals_;
        if (current_ + 1 < choiceCount_)
            StartWindow(current_ + 1, now);
        else
            Choose(now);
    } else if (--windowsLeft_ > 0) {
        StartWindow(current_, now);
    } else {
        trying_ = true;
        StartWindow(0, now);
    }
    return Helpers() != before;
}

}  // namespace mevix
