#include "engine/reduce/recorded_levels.h"

#include <mutex>

namespace mevix {

void ClearLevels(Model& m, LevelTable& t) {
    std::lock_guard<std::mutex> lock(m.levelLock);
    ClearLevelTable(t);
}

bool RecordedLevel(Model& m, const LevelTable& t, uint32_t percent, LevelEntry* out) {
    std::lock_guard<std::mutex> lock(m.levelLock);
    const LevelEntry* e = FindLevel(t, percent);
    if (e) *out = *e;
    return e != nullptr;
}

void RecordLevel(const Model& m, LevelTable& t, uint32_t percent) {
    RecordLevel(t, percent, m.trianglesAlive, m.currentStamp);
}

namespace {

struct LevelRecorder {
    Model* model;
    LevelTable* table;
    uint32_t last;

    static bool Build(void*, double) { return true; }
    // Runs on the reduction's thread under the model's level lock, which a
    // reader of the table takes too: the table and the model are read
    // consistently.
    static bool Reduce(void* context, double fraction, uint32_t stamp) {
        auto* p = static_cast<LevelRecorder*>(context);
        RecordRunLevel(*p->table, p->last, *p->model, fraction, stamp);
        return true;
    }
};

}  // namespace

bool ReduceRecordingLevels(Model& m, LevelTable& t, const ReductionSettings& settings,
                           float ratio) {
    ClearLevels(m, t);
    LevelRecorder recorder{&m, &t, 0};
    ReduceCallbacks callbacks{&recorder, &LevelRecorder::Build, &LevelRecorder::Reduce};
    return ReduceModel(m, settings, ratio, callbacks);
}

}  // namespace mevix
