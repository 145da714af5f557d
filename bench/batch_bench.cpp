// mevix-cli batch over a folder of generated models, one file at a time and
// as many at once as there are hardware threads, in the same run.
//
//   mevix_batch_bench [runs] [files] [folder]
//
// The folder holds `files` Wavefront files (50 by default) of 20,000 to
// 200,000 triangles, evenly spread: bumpy tori, noisy spheres and wavy
// grids in turn, so that closed and open surfaces, smooth and rough, are
// all in it. Each is reduced by half (--remove 50). The best wall time of
// the runs is kept for each --jobs, and the results of both are compared
// byte for byte: side by side must write what one at a time writes.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/mesh_files.h"

extern char** environ;

namespace {

using namespace mevix;

// The k-th model of the folder, of about `triangles` triangles.
test::Mesh MakeModel(int k, uint64_t triangles) {
    switch (k % 3) {
        case 0: {
            uint32_t rings = 0, sides = 0;
            test::TorusSegmentsFor(triangles, &rings, &sides);
            return test::MakeTorus(rings, sides, 1, 0.3f, 0.15f);
        }
        case 1: {
            // An icosphere's counts go in fours; a UV sphere's fill between.
            uint32_t slices = 0, stacks = 0;
            test::UvSphereSegmentsFor(triangles, &slices, &stacks);
            test::Mesh m = test::MakeUvSphere(slices, stacks);
            // Roughen it as MakeNoisySphere roughens the icosphere.
            uint64_t seed = 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(k + 1);
            for (size_t v = 0; v < m.VertexCount(); ++v) {
                seed = seed * 6364136223846793005ull + 1442695040888963407ull;
                const float s =
                    1.0f + 0.02f * (static_cast<float>(seed >> 40) / 16777216.0f - 0.5f);
                for (int a = 0; a < 3; ++a) m.positions[3 * v + a] *= s;
            }
            return m;
        }
        default: {
            const uint32_t side = static_cast<uint32_t>(std::sqrt(triangles / 2.0));
            return test::MakeGrid(side, side, 4.0f);
        }
    }
}

double RunBatch(const std::string& in, const std::string& out, unsigned jobs) {
    const std::string jobsText = std::to_string(jobs);
    const char* argv[] = {MEVIX_CLI_PATH, "batch",  in.c_str(),       out.c_str(), "--remove",
                          "50",           "--jobs", jobsText.c_str(), "--quiet",   nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = -1;
    if (posix_spawn(&pid, MEVIX_CLI_PATH, &actions, nullptr, const_cast<char**>(argv), environ) !=
        0) {
        std::fprintf(stderr, "cannot start %s\n", MEVIX_CLI_PATH);
        std::exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "mevix-cli batch --jobs %u did not reduce every file\n", jobs);
        std::exit(1);
    }
    return s;
}

std::string Contents(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    const int files = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
    std::string base = argc > 3 ? argv[3] : (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    std::string pattern = base + "/mevix-batch-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror(pattern.c_str());
        return 1;
    }
    const std::string dir = pattern, in = dir + "/in";
    std::filesystem::create_directory(in);

    std::vector<std::string> names;
    uint64_t total = 0, smallest = ~0ull, largest = 0;
    for (int k = 0; k < files; ++k) {
        const uint64_t want = files == 1 ? 20000 : 20000 + uint64_t(180000) * k / (files - 1);
        const test::Mesh m = MakeModel(k, want);
        char name[32];
        std::snprintf(name, sizeof name, "model%02d.obj", k);
        names.push_back(name);
        if (!test::WriteObjFile(in + "/" + name, m)) {
            std::perror(name);
            std::exit(1);
        }
        total += m.TriangleCount();
        smallest = std::min<uint64_t>(smallest, m.TriangleCount());
        largest = std::max<uint64_t>(largest, m.TriangleCount());
    }
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::printf("%d files, %llu triangles in all (%llu to %llu each), --remove 50, %d run(s)\n",
                files, static_cast<unsigned long long>(total),
                static_cast<unsigned long long>(smallest), static_cast<unsigned long long>(largest),
                runs);

    double best[2] = {1e30, 1e30};
    const unsigned jobs[2] = {1, threads};
    for (int r = 0; r < runs; ++r)
        for (int j = 0; j < 2; ++j) {
            const std::string out = dir + "/out" + std::to_string(jobs[j]);
            best[j] = std::min(best[j], RunBatch(in, out, jobs[j]));
        }

    bool same = true;
    for (const std::string& name : names)
        same = same && Contents(dir + "/out1/" + name) ==
                           Contents(dir + "/out" + std::to_string(threads) + "/" + name);

    std::printf("--jobs 1: %8.2f s wall\n", best[0]);
    std::printf("--jobs %u: %8.2f s wall\n", threads, best[1]);
    std::printf("speed-up: %.2fx on %u hardware threads\n", best[0] / best[1], threads);
    std::printf("results identical byte for byte: %s\n", same ? "yes" : "NO");

    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return same ? 0 : 1;
}
