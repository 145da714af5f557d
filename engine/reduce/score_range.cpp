#include "engine/reduce/score_range.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>

#include "engine/fan/vertex_fan.h"
#include "engine/optimise/normals.h"
#include "engine/optimise/point_threads.h"
#include "engine/reduce/reduce.h"

namespace mevix {

namespace {

// How long a helper that has just worked spins for the next range before it
// sleeps: longer than the gap one removal leaves between two ranges (a few
// microseconds), short against a pause of the run (a callback that waits, a
// busy machine), so an idle helper soon stops taking a core.
constexpr auto kSpinTime = std::chrono::microseconds(40);
// How long the posting thread spins for a helper to finish a point it took
// before it sleeps (the helper is then likely without a core).
constexpr auto kFinishSpinTime = std::chrono::microseconds(200);

// posted_: the ticket above these bits, the helpers counted on below.
constexpr uint32_t kWantedBits = 5;
static_assert(ScoringHelpers::kMaxHelpers < (1u << kWantedBits));

// A range is worth counting on a helper for every this many of its points
// (beyond the posting thread's own): a point's scoring is a few
// microseconds, and a helper that takes one costs some fetching of the new
// records from the posting thread's cache.
constexpr uint32_t kPointsPerHelper = 2;
// Sleeping helpers are woken for a range of at least this many points (the
// scoring of every point, a rare removal with a large fan), and else only at
// every kWakeEvery-th range: a removal's range is done before a sleeping
// thread is up, so waking one for each would cost a system call per removal
// for nothing, while a helper that fell asleep during a pause of the run
// should come back.
constexpr uint32_t kWakeRange = 64;
constexpr uint32_t kWakeEvery = 64;
// A long range is taken in about this many pieces.
constexpr uint32_t kTakesPerRange = 32;
// The next point's word holds a range's count in 16 bits.
static_assert(ScoringHelpers::kMaxRange <= 0xFFFFu);

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

using Clock = std::chrono::steady_clock;

// Spins while `still()` holds, for at most `limit`; true when it stopped
// holding. The clock is read every few rounds only.
template <typename F>
bool SpinWhile(F still, Clock::duration limit) {
    const Clock::time_point end = Clock::now() + limit;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (!still()) return true;
            Pause();
        }
        if (Clock::now() >= end) return !still();
    }
}

// Scores point first + i with the given work arrays; see ScoreRange. With
// `deferMarks` (other threads score beside it), normals that would mark
// shared triangles are left for later and flagged kNormalsLeft.
bool ScoreOne(Model& m, FanWork& w, uint32_t first, uint32_t i, bool normals, bool deferMarks,
              float* keys, uint8_t* scored) {
    scored[i] = kNotScored;
    if (!m.points[first + i].AliveAt(m.currentStamp)) return true;
    if (!ScorePoint(m, w, first + i, &keys[i])) return false;
    scored[i] = w.planTurnsOver
                    ? kKept
                    : kScored | (w.fixedPart ? kFixedPart : 0) | (w.unfillable ? kUnfillable : 0);
    if (normals) {
        if (deferMarks && PointNormalsMarkTriangles(w))
            scored[i] |= kNormalsLeft;
        else if (!ComputePointNormals(m, w, kNormalsRefine))
            return false;
    }
    EmptyFanWork(w);
    return true;
}

}  // namespace

struct ScoringHelpers::Helper {
    Helper() : work(pool) {}
    TagPool pool;
    FanWork work;
    std::thread thread;
};

ScoringHelpers::ScoringHelpers(uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) helpers_[i] = std::make_unique<Helper>();
}

ScoringHelpers::~ScoringHelpers() {
    quit_.store(true, std::memory_order_seq_cst);
    posted_.fetch_add(1u << kWantedBits, std::memory_order_seq_cst);
    posted_.notify_all();
    for (uint32_t i = 0; i < count_; ++i) helpers_[i]->thread.join();
}

uint32_t ScoringHelpers::DefaultCount() {
    return std::min(ThreadShare() - 1, kMaxHelpers);
}

std::unique_ptr<ScoringHelpers> ScoringHelpers::Start(uint32_t count) {
    count = std::min(count, kMaxHelpers);
    if (count == 0) return nullptr;
    // The standard library reports a thread it cannot start (or memory it
    // cannot get) by throwing; the run goes on with the helpers that did
    // start, or without.
    std::unique_ptr<ScoringHelpers> helpers;
    try {
        helpers.reset(new ScoringHelpers(count));
    } catch (...) {
        return nullptr;
    }
    for (uint32_t i = 0; i < count; ++i) {
        try {
            ScoringHelpers* self = helpers.get();
            std::thread& t = helpers->helpers_[i]->thread;
            t = std::thread([self, i] { self->Loop(i); });
            // Named, so that a profiler, a debugger or top tells them apart.
            pthread_setname_np(t.native_handle(), kThreadName);
        } catch (...) {
            break;
        }
        helpers->count_ = i + 1;
    }
    if (helpers->count_ == 0) return nullptr;
    return helpers;
}

FanWork& ScoringHelpers::Work(uint32_t i) {
    return helpers_[i]->work;
}

bool ScoringHelpers::Take(uint32_t ticket, uint32_t* begin, uint32_t* end) {
    uint64_t v = next_.load(std::memory_order_acquire);
    for (;;) {
        // The word holds all a taker needs (the range's fields may already
        // be those of the next range once this one's points are taken).
        if (static_cast<uint32_t>(v >> 32) != ticket) return false;
        const uint32_t i = static_cast<uint32_t>(v & 0xFFFFu);
        const uint32_t count = static_cast<uint32_t>((v >> 16) & 0xFFFFu);
        if (i >= count) return false;
        // The scoring of every point comes in long ranges: taken a few
        // dozen points at a time, each thread works along records of its
        // own instead of sharing cache lines with the others at every
        // point. A removal's few points go one by one.
        const uint32_t n = std::min(count - i, std::max(1u, count / kTakesPerRange));
        if (next_.compare_exchange_weak(v, v + n, std::memory_order_acq_rel,
                                        std::memory_order_acquire)) {
            *begin = i;
            *end = i + n;
            return true;
        }
    }
}

void ScoringHelpers::Finished(uint32_t points) {
    done_.fetch_add(points, std::memory_order_seq_cst);
    if (posterWaits_.load(std::memory_order_seq_cst)) done_.notify_one();
}

bool ScoringHelpers::ScoreTaken(uint32_t ticket, FanWork& w) {
    uint32_t begin, end;
    bool took = false;
    while (Take(ticket, &begin, &end)) {
        took = true;
        for (uint32_t i = begin; i < end; ++i)
            if (!failed_.load(std::memory_order_relaxed) &&
                !ScoreOne(*model_, w, first_, i, normals_, true, keys_, scored_))
                failed_.store(true, std::memory_order_relaxed);
        Finished(end - begin);
    }
    return took;
}

void ScoringHelpers::Loop(uint32_t index) {
    FanWork& w = helpers_[index]->work;
    const uint32_t bit = 1u << index;
    // Nothing is posted before the helpers are all started, so 0 is the
    // value each must see change (loading it here instead could take in
    // the destructor's last post, and the helper would wait for another).
    uint32_t seen = 0;
    // Whether it has worked lately, and so spins for the next range.
    bool warm = false;
    for (;;) {
        auto unchanged = [&] { return posted_.load(std::memory_order_acquire) == seen; };
        if (warm) warm = SpinWhile(unchanged, kSpinTime);
        if (!warm && unchanged()) {
            sleeping_.fetch_or(bit, std::memory_order_seq_cst);
            if (posted_.load(std::memory_order_seq_cst) == seen)
                posted_.wait(seen, std::memory_order_seq_cst);
            sleeping_.fetch_and(~bit, std::memory_order_seq_cst);
        }
        const uint32_t now = posted_.load(std::memory_order_acquire);
        if (now == seen) continue;
        seen = now;
        if (quit_.load(std::memory_order_relaxed)) return;
        // A helper the range does not count on stays as it was: asleep
        // after its spin, unless a range comes that wants it.
        if (index >= (now & ((1u << kWantedBits) - 1))) continue;
        if (ScoreTaken(now >> kWantedBits, w)) warm = true;
    }
}

bool ScoreRange(Model& m, FanWork& w, ScoringHelpers* helpers, uint32_t first, uint32_t count,
                bool normals, float* keys, uint8_t* scored) {
    // A removal's few points wait for the helpers only as far as the run
    // found they pay (HelperTuner); the long ranges of scoring every point
    // always do.
    const uint32_t wanted =
        helpers ? std::min({helpers->count_, count / kPointsPerHelper,
                            count >= kWakeRange ? helpers->count_ : helpers->smallRangeHelpers_})
                : 0;
    if (wanted == 0 || count > ScoringHelpers::kMaxRange) {
        for (uint32_t i = 0; i < count; ++i)
            if (!ScoreOne(m, w, first, i, normals, false, keys, scored)) return false;
        return true;
    }

    // The range is set out before its ticket is published in next_ and
    // posted_; a helper reads it only after taking one of its points.
    ScoringHelpers& h = *helpers;
    h.model_ = &m;
    h.first_ = first;
    h.normals_ = normals;
    h.keys_ = keys;
    h.scored_ = scored;
    h.done_.store(0, std::memory_order_relaxed);
    h.failed_.store(false, std::memory_order_relaxed);
    const uint32_t ticket = (h.posted_.load(std::memory_order_relaxed) >> kWantedBits) + 1;
    h.next_.store(static_cast<uint64_t>(ticket & ((1u << (32 - kWantedBits)) - 1)) << 32 |
                      static_cast<uint64_t>(count) << 16,
                  std::memory_order_release);
    const uint32_t post = (ticket << kWantedBits) | wanted;
    h.posted_.store(post, std::memory_order_seq_cst);
    const uint32_t wantedBits = (1u << wanted) - 1;
    if ((h.sleeping_.load(std::memory_order_seq_cst) & wantedBits) &&
        (count >= kWakeRange || ticket % kWakeEvery == 0))
        h.posted_.notify_all();

    // This thread takes points too, and all that are left once it is free:
    // a helper that has not come by then is not waited for. Its points
    // usually come first, as the new records of the range are in its cache.
    h.ScoreTaken(post >> kWantedBits, w);
    auto unfinished = [&] { return h.done_.load(std::memory_order_acquire) != count; };
    if (unfinished() && !SpinWhile(unfinished, kFinishSpinTime)) {
        h.posterWaits_.store(true, std::memory_order_seq_cst);
        for (uint32_t d; (d = h.done_.load(std::memory_order_seq_cst)) != count;)
            h.done_.wait(d, std::memory_order_seq_cst);
        h.posterWaits_.store(false, std::memory_order_relaxed);
    }
    if (h.failed_.load(std::memory_order_relaxed)) return false;

    // The rare normals that mark shared triangles, given once the helpers
    // are done. They need the fan only, not the plan.
    for (uint32_t i = 0; i < count; ++i) {
        if (!(scored[i] & kNormalsLeft)) continue;
        if (!GatherFan(m, w, first + i, m.currentStamp) ||
            !ComputePointNormals(m, w, kNormalsRefine))
            return false;
        EmptyFanWork(w);
        scored[i] &= ~kNormalsLeft;
    }
    return true;
}

}  // namespace mevix
