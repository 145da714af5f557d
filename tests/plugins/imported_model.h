// What the import programs' tests share: a fixture file opened through the
// document, and its corners in the file's units.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/engine/io/load_fixture.h"

namespace mevix::test {

struct Vec {
    double x, y, z;
};

class ImportedModelTest : public LoadTest {
protected:
    explicit ImportedModelTest(std::string folder) : folder_(std::move(folder)) {}

    // Opens a file of the fixture folder; it must open without a message.
    void OpenFixture(const std::string& name) {
        ASSERT_TRUE(Open(folder_ + name)) << host.errorText;
        ASSERT_EQ(host.errorsShown, 0);
    }
    // A corner's position in the file's units.
    Vec Corner(uint32_t triangle, int corner) const {
        const Quantizer q = MakeQuantizer(gEngineState.boxMin, gEngineState.boxMax);
        const int16_t* p = model.triangles[triangle].pos + 3 * corner;
        return {Dequantize(q, 0, p[0]), Dequantize(q, 1, p[1]), Dequantize(q, 2, p[2])};
    }
    // One quantization step along the longest side.
    double Step() const {
        return MakeQuantizer(gEngineState.boxMin, gEngineState.boxMax).scale / 32767.0;
    }

private:
    std::string folder_;
};

}  // namespace mevix::test
