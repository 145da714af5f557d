// A VRML file opened by the document: read through, no geometry taken, an
// empty model on success; only an empty or missing file fails.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/io/load_fixture.h"

namespace mevix::test {
namespace {

TEST_F(LoadTest, AVrmlFileOpensAsAnEmptyModel) {
    const std::string previous = WriteOneTriangleModel();
    struct Case {
        const char* name;
        std::string bytes;
        const char* failure;  // after "Cannot import <path>: ", or null
    };
    const Case cases[] = {
        {"box.wrl",
         "#VRML V2.0 utf8\nShape { geometry Box { size 1 2 3 } }\n"
         "Shape { geometry IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0, 0 1 0] }"
         " coordIndex [0 1 2 -1] } }\n",
         nullptr},
        {"BYTES.WRL", std::string("\0\xff\x01 not VRML at all", 20), nullptr},
        {"empty.wrl", "", "the file is empty."},
        {"missing.wrl", "", "File not found."},
    };
    for (const Case& c : cases) {
        FakeHost fresh;
        const std::string path = c.failure && std::string(c.name) == "missing.wrl"
                                     ? dir.Path(c.name)
                                     : dir.Write(c.name, c.bytes);
        ExpectOpensEmpty(previous, path, kFileVrml, c.failure, fresh);
        EXPECT_EQ(model.extent[0], 0) << c.name;
        EXPECT_EQ(fresh.loadedCalls, 1) << c.name;
    }
}

}  // namespace
}  // namespace mevix::test
