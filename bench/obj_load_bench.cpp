// Loading a generated Wavefront file of about 1,000,000 triangles into a
// built model through the whole envelope (rewrite, passes, faces, group
// tree, model, points, post-load pipeline), timed beside tinyobjloader's
// parse of the same file in the same run. Prints the best of several runs of
// each and their ratio.
//
//   mevix_obj_bench [runs] [folder]
//
// Also times, once more on the loaded model, the optimisation steps that the
// post-load pipeline runs (normals, material matching, smoothing groups), to
// show their share of the load.
#include <tiny_obj_loader.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/document/document_host.h"
#include "engine/io/model_files.h"
#include "engine/memory/messages.h"
#include "engine/optimise/join_shapes.h"
#include "engine/optimise/normals.h"
#include "engine/tess/tess_context.h"

namespace {

using namespace mevix;

using QuietHost = HeadlessHost;

// A wavy grid of n x n quads, each split into two triangles with positions,
// texture coordinates and normals, in four groups of two materials with
// smoothing groups: 2 n^2 triangles.
void WriteGrid(const std::string& obj, const std::string& mtl, int n) {
    FILE* f = std::fopen(obj.c_str(), "w");
    if (!f) std::exit(1);
    std::fprintf(f, "mtllib bench.mtl\n");
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) {
            double z = 0.25 * std::sin(x * 0.05) * std::cos(y * 0.07);
            std::fprintf(f, "v %.6f %.6f %.6f\n", x * 0.01, y * 0.01, z);
            std::fprintf(f, "vt %.6f %.6f\n", x / double(n), y / double(n));
            double nx = -0.25 * 0.05 * std::cos(x * 0.05) * std::cos(y * 0.07);
            double ny = 0.25 * 0.07 * std::sin(x * 0.05) * std::sin(y * 0.07);
            double len = std::sqrt(nx * nx + ny * ny + 1);
            std::fprintf(f, "vn %.6f %.6f %.6f\n", nx / len, ny / len, 1 / len);
        }
    const char* groups[] = {"g hull boat\nusemtl wood\ns 1\n", "g deck boat\nusemtl paint\ns 2\n",
                            "g mast\nusemtl wood\ns 3\n", "g sail\nusemtl paint\ns off\n"};
    for (int y = 0; y < n; ++y) {
        if (y % (n / 4) == 0 && y / (n / 4) < 4) std::fputs(groups[y / (n / 4)], f);
        for (int x = 0; x < n; ++x) {
            int a = y * (n + 1) + x + 1, b = a + 1, c = a + n + 2, d = a + n + 1;
            std::fprintf(f, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, c, c, c);
            std::fprintf(f, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, c, c, c, d, d, d);
        }
    }
    std::fclose(f);
    f = std::fopen(mtl.c_str(), "w");
    if (!f) std::exit(1);
    std::fputs("newmtl wood\nKd 0.6 0.4 0.2\nnewmtl paint\nKd 0.9 0.9 0.9\nd 0.9\n", f);
    std::fclose(f);
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::string dir =
        argc > 2 ? argv[2] : (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    const std::string obj = dir + "/mevix-bench.obj", mtl = dir + "/bench.mtl";
    const int n = 707;  // 2 * 707^2 = 999,698 triangles
    WriteGrid(obj, mtl, n);

    TagPool& pool = TheTagPool();
    Model& model = TheModel();
    ParserContext ctx(pool);
    QuietHost host;
    double ours = 1e30, theirs = 1e30, steps = 1e30;
    uint32_t triangles = 0, points = 0;
    size_t theirTriangles = 0;
    bool stepsOk = true;
    for (int r = 0; r < runs; ++r) {
        InitEngineState(gEngineState);
        bool counted;
        auto t0 = std::chrono::steady_clock::now();
        if (!ReadModelFile(ctx, model, host, obj.c_str(), &counted)) {
            std::fprintf(stderr, "load failed: %s\n", FormatError(gEngineState));
            return 1;
        }
        auto t1 = std::chrono::steady_clock::now();
        ours = std::min(ours, Seconds(t0, t1));
        triangles = model.trianglesAtStart;
        points = model.pointsAtStart;

        auto t2 = std::chrono::steady_clock::now();
        stepsOk = RefineNormals(model, kStampLoaded) && MatchMaterials(model) &&
                  DeriveSmoothingGroups(model);
        auto t3 = std::chrono::steady_clock::now();
        steps = std::min(steps, Seconds(t2, t3));

        tinyobj::attrib_t attrib;
        std::vector<tinyobj::shape_t> shapes;
        std::vector<tinyobj::material_t> materials;
        std::string warn, err;
        auto t4 = std::chrono::steady_clock::now();
        bool ok = tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, obj.c_str(),
                                   (dir + "/").c_str(), true);
        auto t5 = std::chrono::steady_clock::now();
        if (!ok) {
            std::fprintf(stderr, "tinyobjloader failed: %s\n", err.c_str());
            return 1;
        }
        theirs = std::min(theirs, Seconds(t4, t5));
        theirTriangles = 0;
        for (const auto& s : shapes) theirTriangles += s.mesh.num_face_vertices.size();
    }
    std::printf("file: %s (%ld bytes), best of %d runs\n", obj.c_str(),
                static_cast<long>(std::ifstream(obj, std::ios::binary | std::ios::ate).tellg()),
                runs);
    std::printf(
        "mevix load (envelope, build, post-load pipeline): %.3f s, %u triangles, %u points\n", ours,
        triangles, points);
    std::printf("tinyobjloader parse:                               %.3f s, %zu triangles\n",
                theirs, theirTriangles);
    std::printf("ratio: %.2f (bar: at most 4)\n", ours / theirs);
    std::printf(
        "of the load, the optimisation steps (normals, materials, smoothing groups): about "
        "%.3f s%s\n",
        steps, stepsOk ? "" : " (failed)");
    unlink(obj.c_str());
    unlink(mtl.c_str());
    return 0;
}
