// Models saved as VRML and imported back are the models they were: written
// as native files, the original and the one read back give the same text,
// line for line, but for what VRML cannot carry (embedded buffers, the
// reduction method a file fixes, an ambient colour that is not a multiple
// of the diffuse one).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/io/common/kept_triangles.h"
#include "engine/io/parser_context.h"
#include "engine/io/save_model.h"
#include "engine/reduce/reduce.h"
#include "tests/engine/io/load_fixture.h"

namespace mevix::test {
namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

bool StartsWith(const std::string& s, const char* prefix) {
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// Drops what VRML does not carry from a native text.
std::vector<std::string> Comparable(const std::string& text) {
    std::vector<std::string> out;
    const std::vector<std::string> lines = Lines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (StartsWith(l, "buffer ") || StartsWith(l, "reduction_method ")) continue;
        if (StartsWith(l, "BUFFER ")) {
            ++i;  // the bytes
            continue;
        }
        out.push_back(l);
    }
    return out;
}

std::vector<double> Numbers(const std::string& line) {
    std::vector<double> v;
    std::istringstream in(line.substr(line.find(' ') + 1));
    for (double d; in >> d;) v.push_back(d);
    return v;
}

bool KeepListed(void* user, uint32_t shape) {
    return static_cast<std::set<uint32_t>*>(user)->count(shape) != 0;
}

class VrmlRoundTripTest : public LoadTest {
protected:
    std::string NativeText(Model& m, ParserContext& c, uint32_t stamp, ShapeFilter filter) {
        const std::string path = dir.Path("text.mevix");
        EXPECT_TRUE(SaveModelFile(c, m, gEngineState, path.c_str(), stamp, filter))
            << FormatError(gEngineState);
        return ScratchDir::Read(path);
    }
    // Saves the model at the stamp as .wrl, reads it back into a second
    // model, and compares the two as native texts.
    void ExpectRoundTrip(const std::string& what, uint32_t stamp, std::set<uint32_t>* only) {
        SCOPED_TRACE(what);
        const ShapeFilter filter = only ? ShapeFilter{KeepListed, only} : ShapeFilter{};
        const std::string before = NativeText(model, ctx, stamp, filter);
        const std::string wrl = dir.Path("saved.wrl");
        ASSERT_TRUE(SaveModelFile(ctx, model, gEngineState, wrl.c_str(), stamp, filter))
            << FormatError(gEngineState);
        ModelCopy back;
        ASSERT_TRUE(back.Read(wrl)) << FormatError(gEngineState);
        const std::string after = NativeText(back.model, back.ctx, 0, ShapeFilter{});
        const std::vector<std::string> a = Comparable(before), b = Comparable(after);
        ASSERT_EQ(a.size(), b.size()) << before << "\n----\n" << after;
        for (size_t i = 0; i < a.size(); ++i) {
            if (StartsWith(a[i], "ambient ") && StartsWith(b[i], "ambient ")) {
                // Equal when the ambient colour is a multiple of the diffuse
                // one, as VRML has it; otherwise the closest such multiple.
                const std::vector<double> x = Numbers(a[i]), y = Numbers(b[i]);
                const size_t d = i + 1 < a.size() ? i + 1 : i;
                const std::vector<double> diffuse = Numbers(a[d]);
                double k = -1;
                bool multiple = true;
                for (int c = 0; c < 3; ++c) {
                    if (diffuse[c] == 0) {
                        multiple = multiple && x[c] == 0;
                        continue;
                    }
                    const double r = x[c] / diffuse[c];
                    multiple = multiple && (k < 0 || std::fabs(r - k) < 1e-6);
                    k = r;
                }
                if (multiple) {
                    for (int c = 0; c < 3; ++c) EXPECT_NEAR(x[c], y[c], 1e-6) << a[i];
                }
                continue;
            }
            EXPECT_EQ(a[i], b[i]) << "line " << i;
        }
    }
};

TEST_F(VrmlRoundTripTest, EveryFixtureComesBackEqual) {
    const std::string data = MEVIX_TEST_DATA_DIR;
    for (const std::string& file :
         {data + "/models/rich.mevix", data + "/../../examples/sample.mevix",
          data + "/obj/groups.obj", data + "/models/tetra.stl", data + "/vrml/nested.wrl",
          data + "/vrml/colours.wrl", data + "/vrml/textured.wrl", data + "/vrml/crease.wrl",
          data + "/vrml/materials.wrl"}) {
        ASSERT_TRUE(Open(file)) << host.errorText;
        ExpectRoundTrip(file, 0, nullptr);
    }
}

TEST_F(VrmlRoundTripTest, ALevelAndASelectionComeBackAsTheyWereShown) {
    ASSERT_TRUE(Open(std::string(MEVIX_TEST_DATA_DIR) + "/../../examples/sample.mevix"));
    ASSERT_TRUE(ReduceNoting(model, 0.6f));
    ASSERT_LT(model.trianglesAlive, model.trianglesAtStart);
    ExpectRoundTrip("the last level", model.currentStamp, nullptr);
    ASSERT_TRUE(Open(std::string(MEVIX_TEST_DATA_DIR) + "/models/rich.mevix"));
    std::set<uint32_t> only = {0, 2};
    ExpectRoundTrip("two of four shapes", 0, &only);
}

}  // namespace
}  // namespace mevix::test
