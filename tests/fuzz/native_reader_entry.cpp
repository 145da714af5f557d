/*
 * Takes one input through a full round trip: read, write, read back, write again. A refused input
 * ends early and only has to leave no records. The two written files are compared with each other
 * and not with the input, so an input may differ from what the writer makes of it, but the
 * writer's own output has to reproduce itself.
 */
#include "tests/fuzz/native_reader_entry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/document/document_host.h"
#include "engine/io/native/native_files.h"
#include "engine/memory/messages.h"
#include "engine/model/model.h"
#include "tests/fuzz/fuzz_files.h"

namespace mevix::fuzz {

namespace {

struct Workspace {
    Workspace() {
        dir = MakeScratchFolder("mevix-fuzz");
        input = dir + "/input.mevix";
        first = dir + "/first.mevix";
        second = dir + "/second.mevix";
    }
    // A file name added to the workspace must also go into this list, or the folder stays behind.
    ~Workspace() { RemoveScratchFolder(dir, {&input, &first, &second}); }
    std::string dir, input, first, second;
    ModelSlot a, b;
    HeadlessHost host;
};

Workspace& Space() {
    static Workspace w;
    return w;
}

std::string ReadAll(const std::string& path) {
    std::string out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

}  // namespace

const char* RunNativeReaderInput(const uint8_t* data, size_t size) {
    Workspace& w = Space();
    if (!WriteWholeFile(w.input, data, size)) return "cannot write the input file";
    InitEngineState(gEngineState);
    bool counted = false;
    if (!ReadModelFile(w.a.ctx, w.a.model, w.host, w.input.c_str(), &counted))
        return CheckFailedReadLeftNothing(w.a.model);
    const Model& a = w.a.model;
    const EngineState state = gEngineState;
    if (!WriteNativeFile(w.a.ctx, a, state, w.first.c_str(), kStampLoaded, {nullptr, nullptr}))
        return "the model read cannot be written";
    if (!ReadModelFile(w.b.ctx, w.b.model, w.host, w.first.c_str(), &counted))
        return "the written model cannot be read back";
    const Model& b = w.b.model;
    // Triangles are compared by the live count and the rest by their records, so the write may
    // leave out dead triangles.
    if (a.trianglesAtStart != b.trianglesAtStart || a.shapes.Count() != b.shapes.Count() ||
        a.groups.Count() != b.groups.Count() || a.lines.Count() != b.lines.Count() ||
        a.materials.Count() != b.materials.Count() || a.buffers.Count() != b.buffers.Count())
        return "the model read back differs in its counts";
    // This write takes the state the read-back left, not the copy above, so a written setting that
    // did not survive the trip shows up as a byte difference.
    if (!WriteNativeFile(w.b.ctx, b, gEngineState, w.second.c_str(), kStampLoaded,
                         {nullptr, nullptr}))
        return "the model read back cannot be written";
    if (ReadAll(w.first) != ReadAll(w.second)) return "the two writes differ";
    return nullptr;
}

}  // namespace mevix::fuzz
