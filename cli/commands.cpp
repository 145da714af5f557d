#include "cli/commands.h"

#include "engine/io/model_files.h"
#include "engine/memory/messages.h"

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

bool LoadModel(CliHost& host, const char* path) {
    if (!OpenDocument(host, TheParserContext(), TheModel(), path)) return false;
    if (TheModel().trianglesAtStart > 0) return true;
    // The window shows such a file as an empty model; here it is an error,
    // so that a script does not go on with nothing.
    SetError("no triangles found", kMsgCannotImport);
    char text[kMessageSize];
    ComposeImportError(gEngineState, path, false, text, sizeof text);
    host.showError(TextOf(kMsgProductName), text);
    gEngineState.code = kMsgNoError;
    return false;
}

namespace {

bool ReportExportError(CliHost& host, const char* path) {
    char text[kMessageSize];
    ComposeExportError(gEngineState, path, text, sizeof text);
    host.showError(TextOf(kMsgProductName), text);
    gEngineState.code = kMsgNoError;
    return false;
}

}  // namespace

bool CheckTarget(CliHost& host, const char* path, const char* input) {
    return CheckSaveTarget(path, input) || ReportExportError(host, path);
}

bool SaveModel(CliHost& host, const char* path) {
    return SaveDocument(host, TheParserContext(), TheModel(), path) ||
           ReportExportError(host, path);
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
