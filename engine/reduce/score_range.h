// Scoring a range of points on two threads.
//
// A reduction scores every point once, then after each removal scores the
// new versions of the removed point's neighbours and gives them normals.
// Each of those points is scored from the model alone, into work arrays of
// its own, and its normals touch only the corners at that point, so the
// points of one range can be shared out between threads. The result is the
// one a single thread gets: same keys, same normals.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "engine/memory/tag_pool.h"
#include "engine/model/model.h"
#include "engine/reduce/fan_work.h"

namespace mevix {

// A second thread with work arrays of its own, which takes the upper half of
// each range unless the posting thread, done with its own half, gets there
// first. It waits for work by spinning briefly (a reduction hands it a range
// every few microseconds) and then by sleeping.
class ScoringHelper {
public:
    // The largest range whose results a call can hold.
    static constexpr uint32_t kMaxRange = 1024;

    ~ScoringHelper();
    ScoringHelper(const ScoringHelper&) = delete;
    ScoringHelper& operator=(const ScoringHelper&) = delete;

    // A running helper, or null when the machine has a single hardware
    // thread or the thread cannot be started (the work is then done on the
    // calling thread alone).
    static std::unique_ptr<ScoringHelper> Start();

    // The helper's work arrays, to be reserved (and given the run's
    // settings) before its first range.
    FanWork& Work() { return work_; }

private:
    ScoringHelper();

    friend bool ScoreRange(Model& m, FanWork& w, ScoringHelper* helper, uint32_t first,
                           uint32_t count, bool normals, float* keys, uint8_t* scored);

    // Takes the posted range's part with this ticket for whoever calls
    // first: the helper when it sees the range, or the posting thread when
    // it is done with its own part.
    bool Claim(uint32_t ticket);
    void AwaitFinished(uint32_t ticket);
    void Loop();

    // The range posted: written before `posted_` is raised, read after. The
    // range and its signal share a cache line, and so do the helper's result
    // and its signal, on a line of their own.
    Model* model_ = nullptr;
    uint32_t first_ = 0, count_ = 0;
    uint32_t split_ = 0;  // the helper's part of the range starts here
    bool normals_ = false;
    float* keys_ = nullptr;
    uint8_t* scored_ = nullptr;
    std::atomic<uint32_t> posted_{0};  // ranges posted
    std::atomic<bool> quit_{false};
    alignas(64) std::atomic<uint32_t> claimed_{0};  // ranges whose helper part is taken
    alignas(64) bool ok_ = true;
    std::atomic<uint32_t> finished_{0};  // ranges finished
    alignas(64) TagPool pool_;
    FanWork work_;
    std::thread thread_;
};

// What `scored` holds per point: kNotScored, or kScored or kKept, either
// with kNormalsLeft while its normals are still to be given.
inline constexpr uint8_t kNotScored = 0;  // not alive at the current stamp
inline constexpr uint8_t kScored = 1;     // keys[i] is its key: a candidate
// Alive, but removing it now would turn a face over (PlanTurnsOver): no
// candidate until a neighbour's removal gives it a new version.
inline constexpr uint8_t kKept = 2;
inline constexpr uint8_t kNormalsLeft = 4;

// Scores the points first .. first + count - 1 alive at the current stamp
// with the work arrays w, keys[i] for point first + i, and with `normals`
// gives each its corner normals (kNormalsRecalculate). `scored` tells which
// were alive. With a helper (and count within its range) the upper half is
// scored on its thread. Normals that mark triangles while they are worked out (rare fans
// too large for the fast path) are given afterwards on this thread. False
// when a scoring or a work array failed.
bool ScoreRange(Model& m, FanWork& w, ScoringHelper* helper, uint32_t first, uint32_t count,
                bool normals, float* keys, uint8_t* scored);

}  // namespace mevix
