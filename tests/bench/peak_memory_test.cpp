#include "bench/peak_memory.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <vector>

namespace mevix::bench {
namespace {

TEST(PeakMemoryTest, CountsWhatTheStepTouchesAndNotItsReport) {
    constexpr size_t kStep = 64u << 20;
    constexpr size_t kReport = 128u << 20;
    MeasuredStep m = RunMeasured(
        [] {
            std::vector<char> block(kStep, 1);  // every page written
            volatile char sink = block[kStep / 2];
            (void)sink;
            return true;
        },
        [](std::string& out) {
            // Larger than the step: if the report were measured, the peak
            // would show it.
            out.assign(kReport, 'x');
            out.resize(16);
        });
    ASSERT_TRUE(m.ran) << m.failure;
    EXPECT_TRUE(m.ok);
    EXPECT_EQ(m.payload, std::string(16, 'x'));
    EXPECT_GE(m.StepPeakBytes(), kStep);
    // Room for the allocator and AddressSanitizer's shadow memory; the
    // thread sanitizer shadows every written byte several times over, so
    // there only the lower bound says anything.
#if !defined(__SANITIZE_THREAD__)
    EXPECT_LT(m.StepPeakBytes(), kStep + kStep / 2);
#endif
    EXPECT_GE(m.childMaxRssBytes, m.peakBytes - 4096);
    EXPECT_GE(m.seconds, 0);
}

TEST(PeakMemoryTest, ReportsFailedAndCrashedSteps) {
    MeasuredStep failed =
        RunMeasured([] { return false; }, [](std::string& out) { out.push_back('r'); });
    ASSERT_TRUE(failed.ran);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.payload, "r");

    MeasuredStep crashed = RunMeasured(
        [] {
            std::raise(SIGKILL);
            return true;
        },
        [](std::string&) {});
    EXPECT_FALSE(crashed.ran);
    EXPECT_FALSE(crashed.failure.empty());
}

}  // namespace
}  // namespace mevix::bench
