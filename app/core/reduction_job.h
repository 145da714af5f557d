// The reduction of the window's model on a worker thread of the lowest
// priority. Its progress goes to a sink the window implements (by queued
// calls to its own thread: the worker never touches a widget); the level
// table is written under the model's level lock as the run goes, so any
// level reached can be shown meanwhile. Stop is cooperative: the next
// progress report returns stop.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "engine/reduce/level_table.h"
#include "engine/reduce/reduce.h"

namespace mevix {

class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    // Whenever the whole percentage of scored points changes, and once
    // with 0 at the start.
    virtual void PrepareProgress(uint32_t percent) = 0;
    // Scoring is done and removals begin.
    virtual void ReduceStarted() = 0;
    // Whenever the whole percentage of removed triangles changes, and once
    // with 0 after ReduceStarted; its level is in the table already.
    virtual void ReduceProgress(uint32_t achieved) = 0;
    // The worker's last act. The message is empty unless the run failed
    // with one.
    virtual void Ended(bool ok, const std::string& message) = 0;
};

class ReductionJob {
public:
    ReductionJob() = default;
    ReductionJob(const ReductionJob&) = delete;
    ReductionJob& operator=(const ReductionJob&) = delete;
    // A job still running is stopped and waited for.
    ~ReductionJob();

    // Starts the run to `ratio`, recording its levels in `levels`; false
    // while one is still going. The model, table and sink must outlive the
    // job.
    bool Start(Model& m, LevelTable& levels, const ReductionSettings& settings, float ratio,
               ProgressSink& sink);
    void RequestStop() { stop_ = true; }
    // Waits for the worker to end (at once after its Ended).
    void Join();
    bool Joinable() const { return thread_.joinable(); }

private:
    struct Context {
        ReductionJob* job;
        Model* model;
        LevelTable* levels;
        ProgressSink* sink;
        uint32_t lastPrepare;
        uint32_t lastAchieved;
    };
    static bool Build(void* context, double fraction);
    static bool Reduce(void* context, double fraction, uint32_t stamp);

    std::thread thread_;
    std::atomic<bool> stop_{false};
};

}  // namespace mevix
