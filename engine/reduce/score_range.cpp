#include "engine/reduce/score_range.h"

#include "engine/fan/vertex_fan.h"
#include "engine/optimise/normals.h"
#include "engine/reduce/reduce.h"

namespace mevix {

namespace {

// Rounds of the spin before a waiting thread goes to sleep: long enough to
// span the work of one removal between two ranges (some microseconds), short
// enough not to keep a core from other work for long when the run pauses or
// the machine is busy.
constexpr uint32_t kSpinRounds = 1u << 12;

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Waits until `value` differs from `seen`; returns the new value.
uint32_t AwaitChange(const std::atomic<uint32_t>& value, uint32_t seen) {
    for (uint32_t i = 0; i < kSpinRounds; ++i) {
        uint32_t v = value.load(std::memory_order_acquire);
        if (v != seen) return v;
        Pause();
    }
    for (;;) {
        value.wait(seen, std::memory_order_acquire);
        uint32_t v = value.load(std::memory_order_acquire);
        if (v != seen) return v;
    }
}

}  // namespace

ScoringHelper::ScoringHelper() : work_(pool_), thread_([this] { Loop(); }) {}

ScoringHelper::~ScoringHelper() {
    quit_.store(true, std::memory_order_relaxed);
    posted_.fetch_add(1, std::memory_order_release);
    posted_.notify_one();
    thread_.join();
}

std::unique_ptr<ScoringHelper> ScoringHelper::Start() {
    if (std::thread::hardware_concurrency() < 2) return nullptr;
    // The standard library reports a thread it cannot start (or memory it
    // cannot get) by throwing; the run goes on without a helper then.
    try {
        return std::unique_ptr<ScoringHelper>(new ScoringHelper());
    } catch (...) {
        return nullptr;
    }
}

namespace {

// Scores points first + from .. first + to - 1 with the given work arrays;
// see ScoreRange. With `deferMarks`, normals that would mark shared
// triangles are left for later.
bool ScorePoints(Model& m, FanWork& w, uint32_t first, uint32_t from, uint32_t to, bool normals,
                 bool deferMarks, float* keys, uint8_t* scored) {
    for (uint32_t i = from; i < to; ++i) {
        scored[i] = kNotScored;
        if (!m.points[first + i].AliveAt(m.currentStamp)) continue;
        if (!ScorePoint(m, w, first + i, &keys[i])) return false;
        scored[i] = w.planTurnsOver ? kKept : kScored;
        if (normals) {
            if (deferMarks && PointNormalsMarkTriangles(w))
                scored[i] |= kNormalsLeft;
            else if (!ComputePointNormals(m, w, kNormalsRecalculate))
                return false;
        }
        EmptyFanWork(w);
    }
    return true;
}

}  // namespace

bool ScoringHelper::Claim(uint32_t ticket) {
    uint32_t expected = ticket - 1;
    return claimed_.compare_exchange_strong(expected, ticket, std::memory_order_acq_rel);
}

void ScoringHelper::AwaitFinished(uint32_t ticket) {
    uint32_t done = finished_.load(std::memory_order_acquire);
    while (done != ticket) done = AwaitChange(finished_, done);
}

void ScoringHelper::Loop() {
    uint32_t seen = 0;
    for (;;) {
        seen = AwaitChange(posted_, seen);
        if (quit_.load(std::memory_order_relaxed)) return;
        // Too late: the posting thread has done the part itself.
        if (!Claim(seen)) continue;
        ok_ = ScorePoints(*model_, work_, first_, split_, count_, normals_, true, keys_, scored_);
        finished_.store(seen, std::memory_order_release);
        finished_.notify_one();
    }
}

bool ScoreRange(Model& m, FanWork& w, ScoringHelper* helper, uint32_t first, uint32_t count,
                bool normals, float* keys, uint8_t* scored) {
    if (!helper || count < 2 || count > ScoringHelper::kMaxRange)
        return ScorePoints(m, w, first, 0, count, normals, false, keys, scored);

    // This thread takes the lower half (the larger one when the count is
    // odd): the new records of the range are in its cache, and the other
    // thread fetches them from here.
    const uint32_t split = (count + 1) / 2;
    helper->model_ = &m;
    helper->first_ = first;
    helper->count_ = count;
    helper->split_ = split;
    helper->normals_ = normals;
    helper->keys_ = keys;
    helper->scored_ = scored;
    const uint32_t ticket = helper->posted_.load(std::memory_order_relaxed) + 1;
    helper->posted_.store(ticket, std::memory_order_release);
    helper->posted_.notify_one();

    bool ok = ScorePoints(m, w, first, 0, split, normals, true, keys, scored);
    // A helper that has not begun its part by now (asleep, or not given a
    // core on a busy machine) is not waited for: this thread does the part.
    // Either way the part is settled before the range's arrays go away.
    if (helper->Claim(ticket)) {
        ok = ok && ScorePoints(m, w, first, split, count, normals, true, keys, scored);
    } else {
        helper->AwaitFinished(ticket);
        ok = ok && helper->ok_;
    }
    if (!ok) return false;

    // The normals need the fan only, not the plan.
    for (uint32_t i = 0; i < count; ++i) {
        if (!(scored[i] & kNormalsLeft)) continue;
        if (!GatherFan(m, w, first + i, m.currentStamp) ||
            !ComputePointNormals(m, w, kNormalsRecalculate))
            return false;
        EmptyFanWork(w);
        scored[i] &= ~kNormalsLeft;
    }
    return true;
}

}  // namespace mevix
