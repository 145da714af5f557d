// What the import programs' tests share: a fixture file opened through the
// document, its corners in the file's units, and what its groups, shapes
// and materials hold.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    // The group tree as "name/depth" in order.
    std::vector<std::string> Groups() const {
        std::vector<std::string> out;
        for (uint32_t g = 0; g < model.groups.Count(); ++g)
            out.push_back(std::string(NameOf(model, model.groups[g].name)) + "/" +
                          std::to_string(model.groups[g].depth));
        return out;
    }
    // The name of a shape's group; "-" for none.
    std::string GroupOfShape(uint32_t shape) const {
        const int32_t g = model.shapes[shape].group;
        return g < 0 ? std::string("-") : NameOf(model, model.groups[uint32_t(g)].name);
    }
    const Material& MaterialOfShape(uint32_t shape) const {
        return model.materials[uint32_t(model.shapes[shape].material)];
    }
    // The triangles of a shape in record order.
    std::vector<uint32_t> TrianglesOf(uint32_t shape) const {
        std::vector<uint32_t> out;
        for (uint32_t t = 0; t < model.triangles.Count(); ++t)
            if (model.triangles[t].Shape() == shape) out.push_back(t);
        return out;
    }

private:
    std::string folder_;
};

}  // namespace mevix::test
