// Passes over every point of a level on every hardware thread.
//
// The normals of a point write only the corners at that point, and the
// crease angles found at a point go into a table a thread can keep for
// itself, so the points of such a pass can be shared out between threads.
// Each thread asks a shared counter for the next chunk of points, so a
// thread held up by larger fans or by the machine simply takes fewer
// chunks. Every array of a pool owns its tag, so each further thread's work
// arrays live on a pool of its own, which the caller makes and keeps until
// it has read what the thread left there.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>

namespace mevix {

// Hands out the points [0, count) in chunks, to whichever thread asks next.
class PointChunks {
public:
    // Large enough that asking costs nothing beside the chunk's work, small
    // enough that the threads finish close together.
    static constexpr uint32_t kChunk = 512;

    explicit PointChunks(uint32_t count) : count_(count) {}

    // The next chunk [from, to); false when every point is handed out.
    bool Next(uint32_t& from, uint32_t& to) {
        uint32_t f = next_.fetch_add(kChunk, std::memory_order_relaxed);
        if (f >= count_) return false;
        from = f;
        to = count_ - f < kChunk ? count_ : f + kChunk;
        return true;
    }
    // Hands out nothing more: a thread whose work failed stops the others.
    void Stop() { next_.store(count_, std::memory_order_relaxed); }

private:
    const uint32_t count_;
    std::atomic<uint32_t> next_{0};
};

// Beyond this many threads a pass gains little: its serial parts (the
// calling thread's deferred points, merging the threads' tables) take over.
inline constexpr uint32_t kMaxPointThreads = 16;

namespace point_threads_detail {
// 0: one per hardware thread.
inline std::atomic<uint32_t> gShare{0};
}  // namespace point_threads_detail

// The threads this process's parallel work may use together: the passes
// over points here, and a reduction run's scoring helpers beside its own
// thread. A program running several models at once gives each its share of
// the machine. 0 goes back to one per hardware thread.
inline void SetThreadShare(uint32_t threads) {
    point_threads_detail::gShare.store(threads, std::memory_order_relaxed);
}

// This process's share of threads, at least 1.
inline uint32_t ThreadShare() {
    const uint32_t share = point_threads_detail::gShare.load(std::memory_order_relaxed);
    return std::max(1u, share != 0 ? share : std::thread::hardware_concurrency());
}

// How many threads a pass over `count` points is worth: the process's share
// of the machine (at most kMaxPointThreads), and no more than leave every
// thread two chunks, since starting a thread costs about as much as a
// chunk's work.
inline uint32_t PointThreadsFor(uint32_t count) {
    const uint32_t byCount = count / (2 * PointChunks::kChunk);
    return std::max(1u, std::min({ThreadShare(), kMaxPointThreads, byCount}));
}

// Runs work(i, chunks) for i in [0, threads): i = 0 on the calling thread,
// the others on threads of their own, all at the same time; work returns
// false on a failure. True when every call returned true. A thread that
// cannot be started is simply not there: the others take its chunks.
template <typename Work>
bool RunOnThreads(uint32_t count, uint32_t threads, Work&& work) {
    threads = std::clamp(threads, 1u, kMaxPointThreads);
    PointChunks chunks(count);
    bool helperOk[kMaxPointThreads];
    std::thread helpers[kMaxPointThreads];
    for (uint32_t i = 1; i < threads; ++i) {
        helperOk[i] = true;
        // The standard library reports a thread it cannot start by throwing;
        // the pass goes on without it then.
        try {
            helpers[i] = std::thread([&, i] {
                helperOk[i] = work(i, chunks);
                if (!helperOk[i]) chunks.Stop();
            });
        } catch (...) {
        }
    }
    bool ok = work(0u, chunks);
    if (!ok) chunks.Stop();
    for (uint32_t i = 1; i < threads; ++i) {
        if (helpers[i].joinable()) helpers[i].join();
        ok = ok && helperOk[i];
    }
    return ok;
}

}  // namespace mevix
