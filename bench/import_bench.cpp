// Opening a file of about a million triangles through an import program
// (the parse in a process of its own, the native file it writes, the
// document reading that), beside opening the same model from a Wavefront
// file, in the same run.
//
//   mevix_import_bench wrl|ply [runs] [folder]
//
// wrl: the icosphere of 1,310,720 triangles as one IndexedFaceSet with a
// crease angle of pi, read by mevix-vrml-import (Coin3D).
// ply: a sphere of 1,000,000 triangles as binary PLY, as scanners write
// it, read by mevix-import (assimp).
// Both files hold positions only, and the OBJ file faces without smoothing
// groups, so every load works out every normal. Each open runs in a forked
// child (bench/peak_memory.h); the best wall time of the runs is kept. The
// import program's share is timed on its own too. Processor time is not
// compared: the import program's is spent in another process.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/peak_memory.h"
#include "engine/document/document_host.h"
#include "engine/io/export/export_files.h"
#include "engine/io/import/run_import.h"
#include "engine/io/parser_context.h"
#include "engine/memory/messages.h"
#include "engine/model/model.h"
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

double TimeImportAlone(const char* name, const std::string& in, const std::string& out) {
    char program[4096], why[512];
    if (!FindImportProgram(name, program, sizeof program)) return -1;
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok =
        RunImportProgram(program, in.c_str(), out.c_str(), ImportRun{}, why, sizeof why);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    unlink(out.c_str());
    return ok ? s : -1;
}

long FileBytes(const std::string& path) {
    return static_cast<long>(std::ifstream(path, std::ios::binary | std::ios::ate).tellg());
}

}  // namespace

int main(int argc, char** argv) {
    const std::string format = argc > 1 ? argv[1] : "";
    if (format != "wrl" && format != "ply") {
        std::fprintf(stderr, "usage: mevix_import_bench wrl|ply [runs] [folder]\n");
        return 2;
    }
    const bool vrml = format == "wrl";
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::string dir =
        argc > 3 ? argv[3] : (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    const std::string obj = dir + "/mevix-bench-sphere.obj",
                      other = dir + "/mevix-bench-sphere." + format,
                      converted = dir + "/mevix-bench-sphere.mevix";
    {
        // 1000 slices by 501 stacks: 2 x 1000 x 500 triangles.
        const test::Mesh sphere = vrml ? test::MakeIcosphere(8) : test::MakeUvSphere(1000, 501);
        const bool written =
            test::WriteObjFile(obj, sphere) && (vrml ? test::WriteWrlFile(other, sphere, "Sphere")
                                                     : test::WritePlyFile(other, sphere));
        if (!written) {
            std::perror(dir.c_str());
            return 1;
        }
    }
    const char* program = vrml ? "mevix-vrml-import" : "mevix-import";
    MeasuredStep bestObj, bestOther;
    double importAlone = 1e30;
    bool ok = true;
    for (int r = 0; r < runs && ok; ++r) {
        const MeasuredStep o = MeasureOpen(obj), w = MeasureOpen(other);
        const double alone = TimeImportAlone(program, other, converted);
        ok = o.ran && o.ok && w.ran && w.ok && alone > 0;
        if (!bestObj.ran || o.seconds < bestObj.seconds) bestObj = o;
        if (!bestOther.ran || w.seconds < bestOther.seconds) bestOther = w;
        importAlone = std::min(importAlone, alone);
    }
    if (!ok) {
        std::fprintf(stderr, "a load failed: %s%s\n", bestObj.failure.c_str(),
                     bestOther.failure.c_str());
        return 1;
    }
    std::printf("best of %d runs by wall time\n", runs);
    std::printf("  .obj open         %7.3f s   %s triangles, %ld bytes\n", bestObj.seconds,
                bestObj.payload.c_str(), FileBytes(obj));
    std::printf("  .%s open         %7.3f s   %s triangles, %ld bytes\n", format.c_str(),
                bestOther.seconds, bestOther.payload.c_str(), FileBytes(other));
    std::printf("    import program  %7.3f s   (%s: parse, triangles, native file written)\n",
                importAlone, program);
    std::printf("  ratio .%s / .obj %7.2f\n", format.c_str(), bestOther.seconds / bestObj.seconds);
    for (const std::string* p : {&obj, &other}) unlink(p->c_str());
    return 0;
}
