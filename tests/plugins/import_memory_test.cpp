// Both import programs are held to the one memory limit: a model that would
// need more is refused with that reason (at once, where the file tells the
// size of a geometry before it is built) and leaves nothing behind, and a
// limit option that is not a size is refused rather than ignored.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/io/import/run_import.h"
#include "tests/engine/io/load_fixture.h"
#include "tests/plugins/crafted_vrml.h"
#include "tests/support/scoped_env.h"

namespace mevix::test {
namespace {

// A binary PLY grid of side × side points, 2 (side - 1)^2 triangles.
std::string GridPly(int side) {
    std::string text = "ply\nformat binary_little_endian 1.0\nelement vertex " +
                       std::to_string(side * side) +
                       "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                       std::to_string(2 * (side - 1) * (side - 1)) +
                       "\nproperty list uchar int vertex_indices\nend_header\n";
    auto put = [&text](const void* p, size_t n) { text.append(static_cast<const char*>(p), n); };
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const float p[3] = {float(x), float(y), 0};
            put(p, sizeof p);
        }
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x) {
            const int32_t a = y * side + x;
            const int32_t faces[2][3] = {{a, a + 1, a + side + 1}, {a, a + side + 1, a + side}};
            for (const auto& f : faces) {
                const uint8_t three = 3;
                put(&three, 1);
                put(f, sizeof f);
            }
        }
    return text;
}

struct Outcome {
    int status = -1;
    std::string lastLine;
};

// Runs `program in out` and keeps its exit status and the last line it
// wrote on its error stream.
Outcome RunProgram(const char* name, const std::string& in, const std::string& out,
                   const ScratchDir& dir) {
    char program[4096];
    EXPECT_TRUE(FindImportProgram(name, program, sizeof program));
    const std::string errors = dir.Path("errors.txt");
    const int status = std::system(
        ("'" + std::string(program) + "' '" + in + "' '" + out + "' 2>'" + errors + "'").c_str());
    Outcome o;
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::string text = ScratchDir::Read(errors);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    o.lastLine = text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    std::filesystem::remove(errors);
    return o;
}

constexpr char kRaise[] = " (raise it with MEVIX_IMPORT_MEMORY_LIMIT)";

TEST(ImportProgramMemory, AModelPastTheLimitIsRefusedWithThatReasonAndLeavesNothing) {
    // A hang would fail rather than hold the suite.
    ScopedEnv time("MEVIX_IMPORT_TIME_LIMIT", "60");
    const struct Case {
        const char* program;
        const char* name;
        std::string bytes;
        const char* limit;
        // What follows "program: IN: ", or only its end when not whole (the
        // count of triangles read before the limit depends on the estimate).
        std::string reason;
        bool whole;
        // Refused only by the process limit, which sanitizers go without.
        bool needsProcessLimit;
    } cases[] = {
        // 18 million triangles from 76 KB, refused before Coin builds them.
        {"mevix-vrml-import", "tube.wrl", ExtrusionVrml(3000, 3000), "256M",
         std::string("an Extrusion of 3000 x 3000 points makes 17993998 triangles: the model "
                     "needs more memory than the import limit of 256 MiB") +
             kRaise,
         true, false},
        // A million small instances: each is small, their sum is not.
        {"mevix-vrml-import", "doubling.wrl", DoublingVrml(20), "64M",
         std::string("the model needs more memory than the import limit of 64 MiB") + kRaise, false,
         false},
        // A reader that cannot tell the size first runs into the process
        // limit, which says the same.
        {"mevix-import", "grid.ply", GridPly(600), "64M",
         std::string("the model needs more memory than the import limit of 64 MiB") + kRaise, true,
         true},
        {"mevix-vrml-import", "tube.wrl", ExtrusionVrml(3, 2), "lots",
         "MEVIX_IMPORT_MEMORY_LIMIT=lots is not a size such as 512M or 16G", true, false},
        {"mevix-import", "grid.ply", GridPly(2), "lots",
         "MEVIX_IMPORT_MEMORY_LIMIT=lots is not a size such as 512M or 16G", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.name + " " + c.limit);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        // The sanitizers' shadow memory would count against a process limit,
        // so there is none under them.
        if (c.needsProcessLimit) continue;
#endif
        ScopedEnv limit("MEVIX_IMPORT_MEMORY_LIMIT", c.limit);
        ScratchDir in, out;
        const std::string path = in.Write(c.name, c.bytes);
        const Outcome o = RunProgram(c.program, path, out.Path("m.mevix"), in);
        EXPECT_EQ(o.status, 1);
        const std::string start = std::string(c.program) + ": " + path + ": ";
        ASSERT_EQ(o.lastLine.substr(0, start.size()), start) << o.lastLine;
        const std::string reason = o.lastLine.substr(start.size());
        if (c.whole)
            EXPECT_EQ(reason, c.reason);
        else
            EXPECT_TRUE(
                reason.size() >= c.reason.size() &&
                reason.compare(reason.size() - c.reason.size(), std::string::npos, c.reason) == 0)
                << reason;
        EXPECT_TRUE(std::filesystem::is_empty(out.dir()));
    }
}

// The option moves the limit both ways: a tube of 600 x 600 points (some
// 720,000 triangles, about 98 MB by the estimate) is refused under 64 MiB
// and read under 256 MiB.
TEST(ImportProgramMemory, TheOptionMovesTheLimit) {
    ScopedEnv time("MEVIX_IMPORT_TIME_LIMIT", "60");
    ScratchDir in;
    const std::string path = in.Write("tube.wrl", ExtrusionVrml(600, 600));
    const struct {
        const char* limit;
        int status;
    } cases[] = {{"64M", 1}, {"256M", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        ScopedEnv limit("MEVIX_IMPORT_MEMORY_LIMIT", c.limit);
        ScratchDir out;
        const Outcome o = RunProgram("mevix-vrml-import", path, out.Path("m.mevix"), in);
        EXPECT_EQ(o.status, c.status) << o.lastLine;
        if (c.status == 0) {
            const std::string model = ScratchDir::Read(out.Path("m.mevix"));
            const size_t at = model.find("\ntriangle ");
            ASSERT_NE(at, std::string::npos);
            EXPECT_GE(std::stoul(model.substr(at + 10)), 2ul * 599 * 599);
        } else {
            EXPECT_NE(
                o.lastLine.find("the model needs more memory than the import limit of 64 MiB"),
                std::string::npos)
                << o.lastLine;
        }
    }
}

}  // namespace
}  // namespace mevix::test
