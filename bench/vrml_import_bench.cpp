// Opening a VRML file of about a million triangles through the import
// program (Coin3D's parse and triangulation in a process of its own, the
// native file it writes, the document reading that), beside opening the
// same model from a Wavefront file, in the same run.
//
//   mevix_vrml_bench [runs] [folder]
//
// The model is the icosphere of 1,310,720 triangles, with positions only in
// both files: one IndexedFaceSet with a crease angle of pi in the VRML file,
// faces without smoothing groups in the OBJ file, so both loads work out
// every normal. Each open runs in a forked child (bench/peak_memory.h); the
// best wall time of the runs is kept. The import program's share is timed
// on its own too. Processor time is not compared: the import program's is
// spent in another process.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/peak_memory.h"
#include "engine/document/document_host.h"
#include "engine/io/model_files.h"
#include "engine/io/run_import.h"
#include "engine/memory/messages.h"
#include "tests/support/mesh_files.h"

namespace {

using namespace mevix;
using bench::MeasuredStep;
using bench::RunMeasured;

MeasuredStep MeasureOpen(const std::string& path) {
    uint32_t triangles = 0;
    return RunMeasured(
        [&] {
            InitEngineState(gEngineState);
            ParserContext ctx(TheTagPool());
            HeadlessHost host;
            bool lineCounted;
            if (!ReadModelFile(ctx, TheModel(), host, path.c_str(), &lineCounted)) {
                std::fprintf(stderr, "%s: %s\n", path.c_str(), FormatError(gEngineState));
                return false;
            }
            triangles = TheModel().trianglesAtStart;
            return true;
        },
        [&](std::string& out) { out = std::to_string(triangles); });
}

double TimeImportAlone(const std::string& wrl, const std::string& out) {
    char program[4096], why[512];
    if (!FindImportProgram("mevix-vrml-import", program, sizeof program)) return -1;
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok =
        RunImportProgram(program, wrl.c_str(), out.c_str(), ImportRun{}, why, sizeof why);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    unlink(out.c_str());
    return ok ? s : -1;
}

long FileBytes(const std::string& path) {
    return static_cast<long>(std::ifstream(path, std::ios::binary | std::ios::ate).tellg());
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::string dir =
        argc > 2 ? argv[2] : (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    const std::string obj = dir + "/mevix-bench-sphere.obj", wrl = dir + "/mevix-bench-sphere.wrl",
                      converted = dir + "/mevix-bench-sphere.mevix";
    {
        const test::Mesh sphere = test::MakeIcosphere(8);
        if (!test::WriteObjFile(obj, sphere) || !test::WriteWrlFile(wrl, sphere, "Sphere")) {
            std::perror(dir.c_str());
            return 1;
        }
    }
    MeasuredStep bestObj, bestWrl;
    double importAlone = 1e30;
    bool ok = true;
    for (int r = 0; r < runs && ok; ++r) {
        const MeasuredStep o = MeasureOpen(obj), w = MeasureOpen(wrl);
        const double alone = TimeImportAlone(wrl, converted);
        ok = o.ran && o.ok && w.ran && w.ok && alone > 0;
        if (!bestObj.ran || o.seconds < bestObj.seconds) bestObj = o;
        if (!bestWrl.ran || w.seconds < bestWrl.seconds) bestWrl = w;
        importAlone = std::min(importAlone, alone);
    }
    if (!ok) {
        std::fprintf(stderr, "a load failed: %s%s\n", bestObj.failure.c_str(),
                     bestWrl.failure.c_str());
        return 1;
    }
    std::printf("best of %d runs by wall time\n", runs);
    std::printf("  .obj open         %7.3f s   %s triangles, %ld bytes\n", bestObj.seconds,
                bestObj.payload.c_str(), FileBytes(obj));
    std::printf("  .wrl open         %7.3f s   %s triangles, %ld bytes\n", bestWrl.seconds,
                bestWrl.payload.c_str(), FileBytes(wrl));
    std::printf("    import program  %7.3f s   (parse, triangles, native file written)\n",
                importAlone);
    std::printf("  ratio .wrl / .obj %7.2f\n", bestWrl.seconds / bestObj.seconds);
    for (const std::string* p : {&obj, &wrl}) unlink(p->c_str());
    return 0;
}
