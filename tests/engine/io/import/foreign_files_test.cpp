// A VRML file opened by the document: converted by the import program into
// a model with the file's geometry; a file that is empty, missing or not
// VRML fails and leaves the model empty instead of opening as nothing.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/io/load_fixture.h"

namespace mevix::test {
namespace {

TEST_F(LoadTest, AVrmlFileOpensWithItsGeometryOrFails) {
    const std::string previous = WriteOneTriangleModel();
    struct Case {
        const char* name;
        std::string bytes;
        const char* failure;  // after "Cannot import <path>: ", or null
        uint32_t triangles;
    };
    const Case cases[] = {
        {"box.wrl",
         "#VRML V2.0 utf8\nShape { geometry Box { size 1 2 3 } }\n"
         "Shape { geometry IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0, 0 1 0] }"
         " coordIndex [0 1 2 -1] } }\n",
         nullptr, 13},
        {"BYTES.WRL", std::string("\0\xff\x01 not VRML at all", 20), "it is not a VRML file.", 0},
        {"empty.wrl", "", "the file is empty.", 0},
        {"missing.wrl", "", "File not found.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Open(previous));
        FakeHost fresh;
        const std::string path = c.failure && std::string(c.name) == "missing.wrl"
                                     ? dir.Path(c.name)
                                     : dir.Write(c.name, c.bytes);
        EXPECT_EQ(OpenDocument(fresh, ctx, model, path.c_str()), c.failure == nullptr);
        EXPECT_EQ(FileTypeOf(gEngineState), kFileVrml);
        EXPECT_EQ(fresh.replacements, 1);
        EXPECT_EQ(model.trianglesAtStart, c.triangles);
        if (c.failure) {
            EXPECT_EQ(fresh.errorText, "Cannot import " + path + ": " + c.failure);
            EXPECT_EQ(RecordsHeld(), 0u);
        } else {
            EXPECT_EQ(fresh.errorsShown, 0);
        }
    }
}

}  // namespace
}  // namespace mevix::test
