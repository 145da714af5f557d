// Scoring a range of points on several threads.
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
#include "engine/reduce/candidate_heap.h"
#include "engine/reduce/fan_work.h"

namespace mevix {

// Threads with work arrays of their own that score points of each range
// beside the thread that posts it. Points are handed out one at a time from
// a shared counter (a few dozen at a time from a long range): whoever is free
// takes the next, and the posting thread,
// done with what it took, takes all that are left, so a helper that is
// asleep or without a core never holds the run up.
//
// A removal posts a range of a handful of points every few microseconds,
// too little for a sleeping thread to wake up for, so a helper that has
// just worked waits for the next range by spinning, for about the time one
// removal's own work takes; only then does it sleep. Helpers beyond what a
// range can use (one point each, after the posting thread's) are not
// counted on for it, so on a machine with many threads the removals keep
// only as many helpers awake as they feed.
class ScoringHelpers {
public:
    // The largest range whose results a call can hold.
    static constexpr uint32_t kMaxRange = 1024;
    // The most helpers a run starts: a removal's range rarely has more
    // than a dozen points, and further threads would only wait.
    static constexpr uint32_t kMaxHelpers = 15;
    // The name every helper thread carries.
    static constexpr const char* kThreadName = "mevix-scoring";

    ~ScoringHelpers();
    ScoringHelpers(const ScoringHelpers&) = delete;
    ScoringHelpers& operator=(const ScoringHelpers&) = delete;

    // `count` running helpers (at most kMaxHelpers), or null for none or
    // when no thread can be started (the work is then done on the calling
    // thread alone). Fewer than asked when only some threads start.
    static std::unique_ptr<ScoringHelpers> Start(uint32_t count);
    // The helpers a run starts by default: one per thread of the process's
    // share (ThreadShare, one per hardware thread unless a program running
    // several models lowered it) beside the run's own, within kMaxHelpers.
    static uint32_t DefaultCount();

    uint32_t Count() const { return count_; }
    // The most helpers a short range (a removal's) counts on; all of them
    // until this is set.
    void SetSmallRangeHelpers(uint32_t n) { smallRangeHelpers_ = n; }
    // Helper i's work arrays, to be reserved (and given the run's settings)
    // before its first range.
    FanWork& Work(uint32_t i);

private:
    struct Helper;
    explicit ScoringHelpers(uint32_t count);

    friend bool ScoreRange(Model& m, FanWork& w, ScoringHelpers* helpers, uint32_t first,
                           uint32_t count, bool normals, float* keys, uint8_t* scored);

    // Takes the next points [begin, end) of the range with this ticket, or
    // returns false when the range is done with (or another has been posted
    // since).
    bool Take(uint32_t ticket, uint32_t* begin, uint32_t* end);
    // Scores the points it takes of the range with this ticket; false when
    // it took none.
    bool ScoreTaken(uint32_t ticket, FanWork& w);
    // Points finished (by any thread).
    void Finished(uint32_t points);
    void Loop(uint32_t index);

    // The range posted: written before `posted_` is raised, read after.
    Model* model_ = nullptr;
    uint32_t first_ = 0;
    bool normals_ = false;
    float* keys_ = nullptr;
    uint8_t* scored_ = nullptr;
    uint32_t count_ = 0;  // helpers running
    uint32_t smallRangeHelpers_ = kMaxHelpers;

    // The last range posted: its ticket above kWantedBits, the helpers
    // counted on for it below.
    std::atomic<uint32_t> posted_{0};
    std::atomic<uint32_t> sleeping_{0};  // bit i: helper i sleeps
    std::atomic<bool> quit_{false};
    // The next point to take: the ticket in the high half, then the range's
    // count and the index of that point, 16 bits each.
    alignas(64) std::atomic<uint64_t> next_{0};
    alignas(64) std::atomic<uint32_t> done_{0};  // points of the range finished
    std::atomic<bool> posterWaits_{false};
    std::atomic<bool> failed_{false};
    alignas(64) std::unique_ptr<Helper> helpers_[kMaxHelpers];
};

// What `scored` holds per point: kNotScored, or kScored or kKept, either
// with kNormalsLeft while its normals are still to be given.
inline constexpr uint8_t kNotScored = 0;  // not alive at the current stamp
inline constexpr uint8_t kScored = 1;     // keys[i] is its key: a candidate
// Alive, but removing it now would turn a face over (PlanTurnsOver): no
// candidate until a neighbour's removal gives it a new version.
inline constexpr uint8_t kKept = 2;
inline constexpr uint8_t kNormalsLeft = 4;
// With kScored: the point touches a fully fixed shape (FanWork::fixedPart),
// its hole cannot be filled (FanWork::unfillable).
inline constexpr uint8_t kFixedPart = 8;
inline constexpr uint8_t kUnfillable = 16;

// The candidate of point `point` scored as `scored` with `key`; false when it
// is none (not alive, or kept for now).
inline bool MakeCandidate(uint8_t scored, float key, uint32_t point, Candidate* out) {
    if ((scored & ~(kFixedPart | kUnfillable)) != kScored) return false;
    *out = Candidate{key, point, (scored & kFixedPart) != 0, (scored & kUnfillable) != 0};
    return true;
}

// Scores the points first .. first + count - 1 alive at the current stamp
// with the work arrays w, keys[i] for point first + i, and with `normals`
// gives each its corner normals (kNormalsRefine: from the smoothing groups and
// crease bytes derived at load, which the new triangles inherit, so a level
// is shaded as the loaded model was). `scored` tells which
// were alive. With helpers (and count within their range) the points are
// shared out among them and this thread. Normals that mark triangles while
// they are worked out (rare fans too large for the fast path) are given
// afterwards on this thread. False when a scoring or a work array failed.
bool ScoreRange(Model& m, FanWork& w, ScoringHelpers* helpers, uint32_t first, uint32_t count,
                bool normals, float* keys, uint8_t* scored);

}  // namespace mevix
