// Passes over every point of a level on two threads.
//
// The normals of a point write only the corners at that point, and the
// crease angles found at a point go into a table a thread can keep for
// itself, so the points of such a pass can be shared out between threads.
// Each thread asks a shared counter for the next chunk of points, so a
// thread held up by larger fans or by the machine simply takes fewer
// chunks. Every array of a pool owns its tag, so the second thread's work
// arrays live on a pool of its own, which the caller makes and keeps until
// it has read what the thread left there.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace mevix {

// Hands out the points [0, count) in chunks, to whichever thread asks next.
class PointChunks {
public:
    // Large enough that asking costs nothing beside the chunk's work, small
    // enough that the two threads finish close together.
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
    // Hands out nothing more: a thread whose work failed stops the other.
    void Stop() { next_.store(count_, std::memory_order_relaxed); }

private:
    const uint32_t count_;
    std::atomic<uint32_t> next_{0};
};

// Whether a pass over `count` points is worth a second thread: the machine
// has one, and the pass is long enough to pay for starting it.
inline bool WorthASecondThread(uint32_t count) {
    return count >= 4 * PointChunks::kChunk && std::thread::hardware_concurrency() >= 2;
}

// Runs work(0, chunks) on the calling thread and, when `second` is true, at
// the same time work(1, chunks) on a second thread; work returns false on a
// failure. True when every call returned true. When the second thread
// cannot be started the calling thread does all the work.
template <typename Work>
bool RunOnTwoThreads(uint32_t count, bool second, Work&& work) {
    PointChunks chunks(count);
    bool helperOk = true;
    std::thread helper;
    if (second) {
        // The standard library reports a thread it cannot start by throwing;
        // the pass goes on without it then.
        try {
            helper = std::thread([&] {
                helperOk = work(1u, chunks);
                if (!helperOk) chunks.Stop();
            });
        } catch (...) {
        }
    }
    bool ok = work(0u, chunks);
    if (!ok) chunks.Stop();
    if (helper.joinable()) helper.join();
    return ok && helperOk;
}

}  // namespace mevix
