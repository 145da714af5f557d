/*
 * Runs one reduction on a worker thread and turns the engine's fractions into whole percentages
 * for the sink. Start clears the level table and launches the thread, whose ReduceModel call
 * reports back through Build while scoring and through Reduce while removing; both return false
 * once stop_ is set. Ended comes last, and Join must follow it before another Start can succeed.
 */
#include "app/core/reduction_job.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

#include "engine/memory/messages.h"
#include "engine/reduce/recorded_levels.h"

namespace mevix {

ReductionJob::~ReductionJob() {
    RequestStop();
    Join();
}

void ReductionJob::Join() {
    if (thread_.joinable()) thread_.join();
}

bool ReductionJob::Build(void* context, double fraction) {
    auto* c = static_cast<Context*>(context);
    const uint32_t percent = std::min(static_cast<uint32_t>(fraction * 100), 100u);
    // lastPrepare starts at 0, so without the test for fraction 0 the opening report would be
    // dropped. Later, 0.371 and 0.379 both give 37, and only the first is passed on.
    if (fraction == 0 || percent != c->lastPrepare) {
        c->lastPrepare = percent;
        c->sink->PrepareProgress(percent);
    }
    return !c->job->stop_;
}

bool ReductionJob::Reduce(void* context, double fraction, uint32_t stamp) {
    auto* c = static_cast<Context*>(context);
    if (fraction == 0) c->sink->ReduceStarted();
    // Runs under the model's level lock: the table is complete for every
    // percentage reported.
    if (RecordRunLevel(*c->levels, c->lastAchieved, *c->model, fraction, stamp))
        c->sink->ReduceProgress(c->lastAchieved);
    return !c->job->stop_;
}

bool ReductionJob::Start(Model& m, LevelTable& levels, const ReductionSettings& settings,
                         float ratio, ProgressSink& sink) {
    if (thread_.joinable()) return false;
    stop_ = false;
    ClearLevels(m, levels);
    thread_ = std::thread([this, &m, &levels, settings, ratio, &sink] {
        // The lowest priority, so the window stays responsive; the run's
        // helper threads inherit it.
        setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19);
        Context context{this, &m, &levels, &sink, 0, 0};
        ReduceCallbacks callbacks{&context, &Build, &Reduce};
        const bool ok = ReduceModel(m, settings, ratio, callbacks);
        std::string message;
        // A run that returns false with no engine code set ends with an empty message. The code is
        // cleared once read, so the next run does not report it again.
        if (!ok && gEngineState.code != kMsgNoError) {
            message = FormatError(gEngineState);
            gEngineState.code = kMsgNoError;
        }
        sink.Ended(ok, message);
    });
    return true;
}

}  // namespace mevix
