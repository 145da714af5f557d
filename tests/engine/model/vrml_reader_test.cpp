// A VRML file opened by the document: read through, no geometry taken, an
// empty model on success; only an empty or missing file fails.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/model/load_fixture.h"

namespace mevix::test {
namespace {

TEST_F(LoadTest, AVrmlFileOpensAsAnEmptyModel) {
    // Opened before each case so that the model holds a triangle to lose; starting from an empty
    // model, the zero counts after the VRML open would prove nothing.
    const std::string previous = dir.Write("previous.mevix",
                                           "Mevix\ntriangle 1\nshape 1\nHIERARCHY 1\n>a\n"
                                           "SHAPE a\nTRIANGLE 1\n0 0 0\n9 0 0\n0 9 0\n");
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
        {"empty.wrl", "", "Cannot read Mevix file head."},
        {"missing.wrl", "", "File not found."},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Open(previous));
        ASSERT_EQ(model.triangles.Count(), 1u);
        // A new host for each case, so the counts below cover this open alone and not the one of
        // previous.
        FakeHost fresh;
        // The missing file only gets a path and is never written, while empty.wrl is written with
        // zero bytes; the two must fail with different messages.
        const std::string path = c.failure && std::string(c.name) == "missing.wrl"
                                     ? dir.Path(c.name)
                                     : dir.Write(c.name, c.bytes);
        EXPECT_EQ(OpenDocument(fresh, ctx, model, path.c_str()), c.failure == nullptr) << c.name;
        // Expected even for the missing file and for bytes that are no VRML, so the type cannot
        // depend on the contents; the upper-case extension counts too.
        EXPECT_EQ(FileTypeOf(gEngineState), kFileVrml) << c.name;
        EXPECT_EQ(RecordsHeld(), 0u) << c.name;
        EXPECT_EQ(model.extent[0], 0) << c.name;
        // Both counts are 1 for the failing cases as well: a failed open still empties the model.
        EXPECT_EQ(fresh.replacements, 1) << c.name;
        EXPECT_EQ(fresh.loadedCalls, 1) << c.name;
        if (c.failure)
            EXPECT_EQ(fresh.errorText, "Cannot import " + path + ": " + c.failure) << c.name;
        else
            EXPECT_EQ(fresh.errorsShown, 0) << c.name;
    }
}

}  // namespace
}  // namespace mevix::test
