#include "engine/reduce/helper_tuner.h"

#include <gtest/gtest.h>

#include <vector>

namespace mevix {
namespace {

using Clock = HelperTuner::Clock;

// Runs one window of removals at the given time per removal; returns the
// helper count in use during it.
uint32_t RunWindow(HelperTuner& tuner, Clock::time_point& now, double microsPerRemoval) {
    const uint32_t used = tuner.Helpers();
    for (uint32_t i = 0; i < HelperTuner::kWindow; ++i) {
        now += std::chrono::nanoseconds(static_cast<int64_t>(microsPerRemoval * 1000));
        tuner.Removed([&] { return now; });
    }
    return used;
}

// A round tries every count from the most helpers down to none, one window
// each, and keeps the count with the shortest time per removal, a larger one
// only when it beats the best smaller one clearly.
TEST(HelperTunerTest, KeepsTheFastestCountThatEarnsItsThreads) {
    struct Case {
        const char* what;
        uint32_t helpers;
        std::vector<uint32_t> tried;  // in the order of the round
        std::vector<double> micros;   // per removal, for each tried count
        uint32_t chosen;
    };
    const Case cases[] = {
        {"a helper that slows the run", 1, {1, 0}, {15.5, 14.5}, 0},
        {"a helper that saves too little", 1, {1, 0}, {14.0, 14.5}, 0},
        {"a helper that pays", 1, {1, 0}, {10.0, 14.5}, 1},
        {"two helpers best of seven", 7, {7, 4, 2, 1, 0}, {9.0, 8.0, 7.0, 10.0, 14.0}, 2},
        {"more helpers only a little faster", 7, {7, 4, 2, 1, 0}, {6.8, 6.9, 7.0, 10.0, 14.0}, 2},
        {"three helpers, all alike", 3, {3, 2, 1, 0}, {14.0, 14.0, 14.0, 14.0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clock::time_point now{};
        HelperTuner tuner(c.helpers, now);
        for (size_t i = 0; i < c.tried.size(); ++i)
            EXPECT_EQ(RunWindow(tuner, now, c.micros[i]), c.tried[i]) << "window " << i;
        // The choice holds for its windows, then a new round starts with
        // the most helpers again.
        for (uint32_t i = 0; i < HelperTuner::kChosenWindows; ++i)
            EXPECT_EQ(RunWindow(tuner, now, 1.0), c.chosen);
        EXPECT_EQ(tuner.Helpers(), c.helpers);
    }
}

TEST(HelperTunerTest, WithoutHelpersThereIsNothingToTry) {
    Clock::time_point now{};
    HelperTuner tuner(0, now);
    for (int w = 0; w < 3; ++w) EXPECT_EQ(RunWindow(tuner, now, 5.0), 0u);
}

}  // namespace
}  // namespace mevix
