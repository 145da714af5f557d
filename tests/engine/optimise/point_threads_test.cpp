#include "engine/optimise/point_threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace mevix::test {
namespace {

// Every point is handed out exactly once, whatever the number of threads
// and the count's remainder against a chunk, and only the threads asked for
// take part.
TEST(PointThreadsTest, EveryPointOnceOnAnyNumberOfThreads) {
    const uint32_t k = PointChunks::kChunk;
    for (uint32_t count : {0u, 1u, k - 1, k, k + 1, 9 * k + 7}) {
        for (uint32_t threads : {1u, 2u, 3u, kMaxPointThreads}) {
            SCOPED_TRACE(testing::Message() << count << " points, " << threads << " threads");
            std::vector<std::atomic<uint32_t>> seen(count);
            std::atomic<uint32_t> calls{0}, beyond{0};
            bool ok = RunOnThreads(count, threads, [&](uint32_t which, PointChunks& chunks) {
                calls.fetch_add(1);
                if (which >= threads) beyond.fetch_add(1);
                uint32_t from, to;
                while (chunks.Next(from, to)) {
                    EXPECT_LT(from, to);
                    EXPECT_LE(to - from, k);
                    for (uint32_t p = from; p < to; ++p) seen[p].fetch_add(1);
                }
                return true;
            });
            EXPECT_TRUE(ok);
            for (uint32_t p = 0; p < count; ++p) ASSERT_EQ(seen[p].load(), 1u) << p;
            EXPECT_EQ(calls.load(), threads);
            EXPECT_EQ(beyond.load(), 0u);
        }
    }
}

// A pass gets the process's share of threads, never more than the cap, and
// no more than leave each thread two chunks (a second thread from four, as
// passes always had one).
TEST(PointThreadsTest, ThreadsForAPassFollowTheShareAndTheCount) {
    const uint32_t k = PointChunks::kChunk;
    struct Case {
        uint32_t share, count, threads;
    };
    const Case cases[] = {
        {1, 1000 * k, 1}, {3, 1000 * k, 3},  {40, 1000 * k, kMaxPointThreads},
        {8, 0, 1},        {8, 4 * k - 1, 1}, {8, 4 * k, 2},
        {8, 13 * k, 6},   {8, 32 * k, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "share " << c.share << ", " << c.count << " points");
        SetThreadShare(c.share);
        EXPECT_EQ(PointThreadsFor(c.count), c.threads);
    }
    SetThreadShare(0);
    const uint32_t machine = std::max(1u, std::thread::hardware_concurrency());
    EXPECT_EQ(PointThreadsFor(1000 * k), std::min(machine, kMaxPointThreads));
}

// A thread whose work fails stops the handing out, and the pass fails.
TEST(PointThreadsTest, FailureOnAnyThreadStopsThePass) {
    const uint32_t count = 64 * PointChunks::kChunk;
    for (uint32_t failing : {0u, 1u, 3u}) {
        SCOPED_TRACE(failing);
        std::atomic<uint32_t> chunksTaken{0};
        std::atomic<bool> failed{false};
        bool ok = RunOnThreads(count, 4, [&](uint32_t which, PointChunks& chunks) {
            uint32_t from, to;
            bool first = true;
            while (chunks.Next(from, to)) {
                chunksTaken.fetch_add(1);
                if (which == failing) {
                    failed = true;
                    return false;
                }
                // The others hold their first chunk until the failure
                // (or a long while) and then work slowly, so that chunks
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
