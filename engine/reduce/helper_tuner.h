// How many helper threads a removal's scoring should count on, found by
// measuring the run itself.
//
// Sharing a removal's handful of points out between threads pays only where
// the cores hand each other the new records quickly: a helper scores from
// records the run thread has just written, and on a machine whose cores are
// far apart it spends longer fetching them than the scoring takes. The
// result is the same with any number of helpers, so the run tries the
// possible numbers in turn, each for a window of removals, keeps the one
// with the shortest time per removal (a larger number only when it is
// clearly faster, since every helper it keeps awake costs a core) and tries
// again now and then, as the run and the machine change.
#pragma once

#include <chrono>
#include <cstdint>

namespace mevix {

class HelperTuner {
public:
    // Removals per measured window.
    static constexpr uint32_t kWindow = 2048;
    // Windows run with the chosen number between two rounds of trials.
    static constexpr uint32_t kChosenWindows = 16;
    // A larger number is kept only when its time per removal is below this
    // share of the best smaller number's.
    static constexpr double kMargin = 0.95;

    using Clock = std::chrono::steady_clock;

    // For a run with `helpers` helper threads, its first window from `start`.
    explicit HelperTuner(uint32_t helpers, Clock::time_point start = Clock::now());

    // The number of helpers to count on now.
    uint32_t Helpers() const { return choices_[current_]; }
    // Called after every removal; true when Helpers() has changed.
    bool Removed() {
        return Removed([] { return Clock::now(); });
    }
    // The same at a given time (the clock is read only at the end of a
    // window).
    template <typename Now>
    bool Removed(Now now) {
        if (choiceCount_ < 2 || ++removals_ < kWindow) return false;
        return WindowDone(now());
    }

private:
    bool WindowDone(Clock::time_point now);
    void StartWindow(uint32_t choice, Clock::time_point now);
    void Choose(Clock::time_point now);

    // The numbers tried: the helpers' count, then the powers of two below
    // it, down to 1, and 0.
    uint32_t choices_[8];
    double seconds_[8];  // per removal, at the last trial
    uint32_t choiceCount_ = 0;
    uint32_t current_ = 0;
    bool trying_ = true;        // a round of trials is under way
    uint32_t windowsLeft_ = 0;  // of the chosen number, outside a round
    uint32_t removals_ = 0;     // in the window
    Clock::time_point start_;
};

}  // namespace mevix
