#include "cli/reduce_command.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/commands.h"
#include "engine/memory/messages.h"
#include "engine/optimise/join_shapes.h"
#include "engine/reduce/reduce.h"

namespace mevix::cli {

namespace {

// What the desktop program's frame does with the run's progress: the level
// table, and a whole percentage of each phase for the display.
struct Progress {
    Model* model;
    LevelTable* table;
    RunProgress view;
    uint32_t lastBuild;
    uint32_t lastReduce;

    void Show(RunPhase phase, uint32_t percent) {
        if (view.show) view.show(view.user, phase, percent);
    }

    static bool Build(void* ctx, double fraction) {
        auto* p = static_cast<Progress*>(ctx);
        uint32_t percent = static_cast<uint32_t>(fraction * 100);
        if (fraction == 0) p->lastBuild = 0;
        if (percent != p->lastBuild || fraction == 0) {
            p->Show(RunPhase::kBuild, std::min(percent, 100u));
            p->lastBuild = percent;
        }
        return true;
    }
    static bool Reduce(void* ctx, double fraction, uint32_t stamp) {
        auto* p = static_cast<Progress*>(ctx);
        if (RecordRunLevel(*p->table, p->lastReduce, *p->model, fraction, stamp))
            p->Show(RunPhase::kReduce, p->lastReduce);
        return true;
    }
};

// The run's progress for a terminal: the phase text with a whole
// percentage, rewritten in place, one line per phase.
struct TerminalLine {
    bool shown = false;
    RunPhase phase = RunPhase::kBuild;

    static void Show(void* user, RunPhase phase, uint32_t percent) {
        auto* t = static_cast<TerminalLine*>(user);
        if (t->shown && phase != t->phase) std::fputc('\n', stderr);
        std::fprintf(
            stderr, "\r%s %3u%%",
            phase == RunPhase::kBuild ? "Initialize weights..." : "Reducing model complexity...",
            percent);
        t->shown = true;
        t->phase = phase;
    }
    void End() {
        if (shown) std::fputc('\n', stderr);
        shown = false;
    }
    RunProgress View(const ReduceOptions& o) {
        if (o.quiet || !isatty(STDERR_FILENO)) return RunProgress{};
        return RunProgress{&TerminalLine::Show, this};
    }
};

bool Join(JoinMode mode) {
    Model& m = TheModel();
    bool ok = true;
    if (mode == JoinMode::kSimilar) ok = JoinSimilarShapes(m);
    if (mode == JoinMode::kAdjoining) ok = JoinAdjoiningShapes(m);
    // The joined model is shown (and so listed) at its starting level again.
    return ok && ListShapeTriangles(m, kStampLoaded);
}

// Loads and runs; on failure the reason is printed.
bool LoadAndReduce(CliHost& host, const char* in, const ReduceOptions& o, float ratio,
                   LevelTable& table) {
    if (!LoadModel(host, in)) return false;
    TerminalLine line;
    std::string why;
    const bool ok = JoinAndReduce(o, ratio, table, line.View(o), &why);
    line.End();
    if (!ok) std::fprintf(stderr, "%s\n", why.c_str());
    return ok;
}

}  // namespace

bool JoinAndReduce(const ReduceOptions& o, float ratio, LevelTable& table, const RunProgress& view,
                   std::string* why) {
    EngineState& s = gEngineState;
    if (o.method != 0) s.reductionMethod = o.method;
    if (o.join != JoinMode::kNone && !Join(o.join)) {
        *why = FormatError(s);
        s.code = 0;
        return false;
    }
    s.reductionRatio = ratio;
    ClearLevelTable(table);
    Progress progress{&TheModel(), &table, view, 0, 0};
    ReduceCallbacks callbacks{&progress, &Progress::Build, &Progress::Reduce};
    if (ReduceModel(TheModel(), ReductionSettingsFrom(s), ratio, callbacks)) return true;
    // A run that fails leaves its message; a run without one was stopped.
    *why = s.code ? FormatError(s) : "The reduction was stopped.";
    s.code = 0;
    return false;
}

const LevelEntry& LevelForShare(const LevelTable& table, uint32_t percent) {
    const LevelEntry* level = FindLevel(table, percent);
    return level ? *level : table.entries[100];
}

bool ParsePercents(const char* text, std::vector<uint32_t>* out) {
    out->clear();
    const char* p = text;
    // Digits only: strtol would also take a sign, leading blanks and the
    // "33" of "33.5", and a share of a triangle count is whole.
    for (;;) {
        uint32_t v = 0;
        const char* digits = p;
        while (*p >= '0' && *p <= '9' && p - digits < 4)
            v = v * 10 + static_cast<uint32_t>(*p++ - '0');
        if (p == digits || (*p >= '0' && *p <= '9') || v < 1 || v > 100) return false;
        out->push_back(v);
        if (*p == '\0') break;
        if (*p != ',') return false;
        ++p;
    }
    // A share given twice would write the same file twice; the first stays.
    std::vector<uint32_t> unique;
    for (uint32_t v : *out)
        if (std::find(unique.begin(), unique.end(), v) == unique.end()) unique.push_back(v);
    *out = unique;
    return true;
}

bool ParsePercent(const char* text, uint32_t* out) {
    std::vector<uint32_t> percents;
    if (!ParsePercents(text, &percents) || std::strchr(text, ',')) return false;
    *out = percents[0];
    return true;
}

std::string RemovedText(uint32_t asked, uint32_t start, uint32_t left) {
    const uint32_t reached = RemovedPercent(start, left);
    // A model that cannot lose the share asked for (a closed surface keeps
    // its last few faces) is saved at the last level reached; the line says
    // so rather than leave a 99 next to the 100 that was asked for.
    char text[128];
    std::snprintf(text, sizeof text, "%u%% removed%s, %u of %u triangles", reached,
                  reached < asked ? " (as far as the reduction goes)" : "", left, start);
    return text;
}

std::vector<char> PathWithShare(const char* path, uint32_t percent) {
    const char* slash = std::strrchr(path, '/');
    const char* dot = std::strrchr(path, '.');
    if (dot && slash && dot < slash) dot = nullptr;
    size_t stem = dot ? static_cast<size_t>(dot - path) : std::strlen(path);
    char share[16];
    int n = std::snprintf(share, sizeof share, ".%u", percent);
    std::vector<char> out(path, path + stem);
    out.insert(out.end(), share, share + n);
    if (dot) out.insert(out.end(), dot, dot + std::strlen(dot));
    out.push_back('\0');
    return out;
}

int RunReduce(const char* in, const char* out, const ReduceOptions& o) {
    CliHost host;
    host.pictures = true;
    // Every output is checked before the input is read, so a wrong name
    // fails at once rather than after the run.
    std::vector<std::vector<char>> targets;
    for (uint32_t percent : o.percents) {
        targets.push_back(o.percents.size() > 1
                              ? PathWithShare(out, percent)
                              : std::vector<char>(out, out + std::strlen(out) + 1));
        if (!CheckTarget(host, targets.back().data(), in)) return 1;
    }
    LevelTable table;
    uint32_t largest = *std::max_element(o.percents.begin(), o.percents.end());
    if (!LoadAndReduce(host, in, o, largest / 100.0f, table)) return 1;
    for (size_t k = 0; k < o.percents.size(); ++k) {
        const LevelEntry* level = &LevelForShare(table, o.percents[k]);
        host.stamp = level->stamp;
        const char* target = targets[k].data();
        if (!SaveModel(host, target)) return 1;
        // Results are printed whatever --quiet says: it silences progress only.
        std::fprintf(
            stderr, "%s: %s\n", target,
            RemovedText(o.percents[k], TheModel().trianglesAtStart, level->triangles).c_str());
        if (level->triangles == 0)
            std::fprintf(stderr, "mevix-cli: warning: %s holds no triangle\n", target);
    }
    return 0;
}

int RunLevels(const char* in, const ReduceOptions& o) {
    CliHost host;
    LevelTable table;
    if (!LoadAndReduce(host, in, o, 1.0f, table)) return 1;
    for (int p = 0; p <= table.highest; ++p) {
        const LevelEntry& e = table.entries[p];
        std::printf("%d %u %u\n", p, e.triangles, e.stamp);
    }
    return 0;
}

}  // namespace mevix::cli
