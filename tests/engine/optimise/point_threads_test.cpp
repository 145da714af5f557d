#include "engine/optimise/point_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace mevix::test {
namespace {

// Every point is handed out exactly once, whether one thread or two take
// part and whatever the count's remainder against a chunk.
TEST(PointThreadsTest, EveryPointOnceOnOneOrTwoThreads) {
    const uint32_t k = PointChunks::kChunk;
    for (uint32_t count : {0u, 1u, k - 1, k, k + 1, 9 * k + 7}) {
        for (bool second : {false, true}) {
            SCOPED_TRACE(testing::Message() << count << (second ? " two threads" : " one thread"));
            std::vector<std::atomic<uint32_t>> seen(count);
            std::atomic<uint32_t> byHelper{0};
            bool ok = RunOnTwoThreads(count, second, [&](uint32_t which, PointChunks& chunks) {
                uint32_t from, to;
                while (chunks.Next(from, to)) {
                    EXPECT_LT(from, to);
                    EXPECT_LE(to - from, k);
                    for (uint32_t p = from; p < to; ++p) seen[p].fetch_add(1);
                    if (which == 1) byHelper.fetch_add(to - from);
                }
                return true;
            });
            EXPECT_TRUE(ok);
            for (uint32_t p = 0; p < count; ++p) ASSERT_EQ(seen[p].load(), 1u) << p;
            if (!second) {
                EXPECT_EQ(byHelper.load(), 0u);
            }
        }
    }
}

// A thread whose work fails stops the handing out, and the pass fails.
TEST(PointThreadsTest, FailureOnEitherThreadStopsThePass) {
    const uint32_t count = 64 * PointChunks::kChunk;
    for (uint32_t failing : {0u, 1u}) {
        SCOPED_TRACE(failing);
        std::atomic<uint32_t> chunksTaken{0};
        std::atomic<bool> failed{false};
        bool ok = RunOnTwoThreads(count, true, [&](uint32_t which, PointChunks& chunks) {
            uint32_t from, to;
            bool first = true;
            while (chunks.Next(from, to)) {
                chunksTaken.fetch_add(1);
                if (which == failing) {
                    failed = true;
                    return false;
                }
                // The other side holds its first chunk until the failure
                // (or a long while) and then works slowly, so that chunks
                // are left to take unless the failure stops them.
                for (int i = 0; first && i < 2000 && !failed.load(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                first = false;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return true;
        });
        EXPECT_FALSE(ok);
        EXPECT_TRUE(failed.load());
        EXPECT_LT(chunksTaken.load(), 64u);
    }
}

}  // namespace
}  // namespace mevix::test
