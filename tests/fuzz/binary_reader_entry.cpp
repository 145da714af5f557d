#include "tests/fuzz/binary_reader_entry.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine/document/document_host.h"
#include "engine/io/common/file_access.h"
#include "engine/io/import/read_3ds.h"
#include "engine/io/stl/stl_files.h"
#include "engine/io/stl/stl_format.h"
#include "engine/memory/messages.h"
#include "engine/model/model.h"
#include "tests/fuzz/fuzz_files.h"

namespace mevix::fuzz {

namespace {

struct Workspace {
    Workspace() {
        dir = MakeScratchFolder("mevix-fuzz");
        stl = dir + "/input.stl";
        tds = dir + "/input.3ds";
        written = dir + "/written.stl";
    }
    ~Workspace() { RemoveScratchFolder(dir, {&stl, &tds, &written}); }
    std::string dir, stl, tds, written;
    ModelSlot a, b, direct;
    HeadlessHost host;
};

Workspace& Space() {
    static Workspace w;
    return w;
}

// The input on the heap at exactly its size.
std::unique_ptr<uint8_t[]> ExactCopy(const uint8_t* data, size_t size) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(copy.get(), data, size);
    return copy;
}

bool Empty(const Model& m) {
    return m.triangles.Count() == 0 && m.shapes.Count() == 0 && m.groups.Count() == 0 &&
           m.materials.Count() == 0 && m.names.Count() == 0 && m.points.Count() == 0;
}

// Corner k of triangle t as a real coordinate of model axis k % 3.
double Real(const Quantizer& q, const Triangle& t, int k) {
    return Dequantize(q, k % 3, t.pos[k]);
}

// Triangle tb (read back) has the corners of ta within tolerance, in order
// or turned around (a sliver whose winding the requantization flipped).
bool SameCorners(const Quantizer& qa, const Triangle& ta, const Quantizer& qb, const Triangle& tb) {
    const double step = qa.scale / 32767;
    auto near = [&](int ka, int kb) {
        const double x = Real(qa, ta, ka), y = Real(qb, tb, kb);
        // Half a step for each quantization, and the spacing of the floats
        // the file holds, which near zero (and in a tiny box) is coarser
        // than a step.
        const float f = static_cast<float>(std::min(std::fabs(x), double{FLT_MAX}));
        const double ulp =
            f < FLT_MAX ? std::nextafter(f, INFINITY) - f : FLT_MAX - std::nextafter(f, 0.0f);
        return std::fabs(x - y) <= step * 1.000001 + 2 * ulp;
    };
    bool inOrder = true, turned = true;
    for (int k = 0; k < 9; ++k) {
        inOrder = inOrder && near(k, k);
        turned = turned && near(k, (8 - k) / 3 * 3 + k % 3);
    }
    return inOrder || turned;
}

}  // namespace

const char* RunStlReaderInput(const uint8_t* data, size_t size) {
    Workspace& w = Space();

    // The parse alone, on the exact bytes.
    InitEngineState(gEngineState);
    ResetForRead(w.direct.ctx, w.direct.model);
    w.direct.pool.Empty();
    std::unique_ptr<uint8_t[]> copy = ExactCopy(data, size);
    const bool parsed = BuildStlModel(w.direct.ctx, w.direct.model, copy.get(), size);
    const uint32_t parsedTriangles = w.direct.model.triangles.Count();
    ResetForRead(w.direct.ctx, w.direct.model);
    w.direct.pool.Empty();

    // The same bytes as a file, through the envelope.
    if (!WriteWholeFile(w.stl, data, size)) return "cannot write the input file";
    InitEngineState(gEngineState);
    bool counted = false;
    if (!ReadModelFile(w.a.ctx, w.a.model, w.host, w.stl.c_str(), &counted)) {
        if (!Empty(w.a.model)) return "a failed read left records behind";
        if (parsed) return "the file was refused but its bytes were read";
        return nullptr;
    }
    const Model& a = w.a.model;
    if (size == 0) return Empty(a) ? nullptr : "an empty file gave records";
    if (!parsed || parsedTriangles != a.triangles.Count())
        return "the file and its bytes give different models";
    if (a.shapes.Count() != 1 || a.groups.Count() != 1 || a.materials.Count() != 1)
        return "not one group, shape and material";
    const EngineState sa = gEngineState;
    for (int k = 0; k < 3; ++k)
        if (!(sa.boxMin[k] <= sa.boxMax[k])) return "a box turned inside out";

    if (!WriteStlFile(w.a.ctx, a, sa, w.written.c_str(), kStampLoaded, {nullptr, nullptr}))
        return "the model read cannot be written";
    if (!ReadModelFile(w.b.ctx, w.b.model, w.host, w.written.c_str(), &counted))
        return "the written model cannot be read back";
    const Model& b = w.b.model;
    if (b.triangles.Count() != a.trianglesAtStart)
        return "the model read back has not the live triangles written";
    const Quantizer qa = MakeQuantizer(sa.boxMin, sa.boxMax);
    const Quantizer qb = MakeQuantizer(gEngineState.boxMin, gEngineState.boxMax);
    uint32_t j = 0;
    for (uint32_t i = 0; i < a.triangles.Count(); ++i) {
        const Triangle& ta = a.triangles[i];
        if (!ta.AliveAt(kStampLoaded)) continue;
        if (!SameCorners(qa, ta, qb, b.triangles[j++])) return "a corner moved by more than a step";
    }
    if (std::strcmp(NameOf(a, a.groups[0].name), NameOf(b, b.groups[0].name)) != 0)
        return "the name did not come back";
    return nullptr;
}

const char* Run3dsReaderInput(const uint8_t* data, size_t size) {
    Workspace& w = Space();
    std::unique_ptr<uint8_t[]> copy = ExactCopy(data, size);
    Walk3dsSummary summary;
    const bool walked = Walk3dsChunks(copy.get(), size, &summary);
    if (walked != (summary.mainFound && summary.editorFound))
        return "the verdict and the walk disagree";

    if (!WriteWholeFile(w.tds, data, size)) return "cannot write the input file";
    InitEngineState(gEngineState);
    bool counted = false;
    const bool read = ReadModelFile(w.a.ctx, w.a.model, w.host, w.tds.c_str(), &counted);
    // A file of the right structure goes on to the import program, which
    // may still refuse it; one without it never opens.
    if (!read && !Empty(w.a.model)) return "a failed 3DS read left records behind";
    if (read && !walked) return "a file without the 3DS structure opened";
    return nullptr;
}

}  // namespace mevix::fuzz
