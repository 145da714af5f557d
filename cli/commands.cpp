#include "cli/commands.h"

#include "engine/io/parser_context.h"
#include "engine/io/save_model.h"
#include "engine/memory/messages.h"
#include "engine/model/model.h"

namespace mevix::cli {

namespace {

ParserContext& TheParserContext() {
    static ParserContext ctx(TheTagPool());
    return ctx;
}

constexpr int kMessageSize = 4096 + kMessageTextSize + 64;

}  // namespace

void CliHost::showError(const char*, const char* text) {
    std::fprintf(stderr, "%s\n", text);
}

void CliHost::warn(const char* text) {
    std::fprintf(stderr, "mevix-cli: warning: %s\n", text);
}

namespace {

// A failed step's pending error, shown whole or kept as its reason;
// cleared either way.
bool ReportFailure(CliHost& host, MessageId wrapper, const char* path, bool lineCounted) {
    EngineState& s = gEngineState;
    if (host.keepReason) {
        int32_t line = 0;
        host.reason = PendingReason(s, wrapper, &line);
        if (lineCounted && line != 0) host.reason.insert(0, "line " + std::to_string(line) + ": ");
    } else {
        char text[kMessageSize];
        if (wrapper == kMsgCannotImport)
            ComposeImportError(s, path, lineCounted, text, sizeof text);
        else
            ComposeExportError(s, path, text, sizeof text);
        host.showError(TextOf(kMsgProductName), text);
    }
    s.code = kMsgNoError;
    return false;
}

}  // namespace

bool LoadModel(CliHost& host, const char* path) {
    // What OpenDocument does for a host without a window, but with the
    // failure left to ReportFailure: a batch wants its reason, not the
    // message box text, and only the read says whether it names a line. An
    // error left pending by an earlier file is not this file's reason.
    SetError(nullptr, kMsgNoError);
    bool lineCounted = false;
    if (!ReadModelFile(TheParserContext(), TheModel(), host, path, &lineCounted))
        return ReportFailure(host, kMsgCannotImport, path, lineCounted);
    if (TheModel().trianglesAtStart > 0) return true;
    // The window shows such a file as an empty model; here it is an error,
    // so that a script does not go on with nothing.
    SetError("no triangles found", kMsgCannotImport);
    return ReportFailure(host, kMsgCannotImport, path, false);
}

bool CheckTarget(CliHost& host, const char* path, const char* input) {
    return CheckSaveTarget(path, input) || ReportFailure(host, kMsgCannotExport, path, false);
}

bool SaveModel(CliHost& host, const char* path) {
    return SaveDocument(host, TheParserContext(), TheModel(), path) ||
           ReportFailure(host, kMsgCannotExport, path, false);
}

void PrintInfo(std::FILE* out) {
    Model& m = TheModel();
    const EngineState& s = gEngineState;
    std::fprintf(out, "triangles: %u\n", m.trianglesAtStart);
    std::fprintf(out, "points: %u\n", m.pointsAtStart);
    std::fprintf(out, "shapes: %u\n", m.shapes.Count());
    std::fprintf(out, "groups: %u\n", m.groups.Count());
    std::fprintf(out, "materials: %u\n", m.materials.Count());
    std::fprintf(out, "lines: %u\n", m.lines.Count());
    std::fprintf(out, "bbox: %.9g %.9g %.9g %.9g %.9g %.9g\n", s.boxMin[0], s.boxMin[1],
                 s.boxMin[2], s.boxMax[0], s.boxMax[1], s.boxMax[2]);
}

}  // namespace mevix::cli
