#include "engine/model/model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>

#include "engine/model/round_half_away.h"
#include "tests/engine/model/model_fixture.h"

namespace mevix::test {
namespace {

TEST_F(ModelTest, StoreStringKeepsEveryStringInsideOneBlock) {
    const uint32_t per = decltype(model.names)::kPerBlock;
    ASSERT_EQ(kMaxStoredString, per - 1);
    NameHandle small = StoreString(model, "door", 4);
    ASSERT_NE(small, 0u);
    EXPECT_STREQ(NameOf(model, small), "door");

    // The longest string does not fit after "door": it opens a fresh block and
    // the rest of the first block is zero-filled.
    std::string longest(kMaxStoredString, 'q');
    NameHandle big = StoreString(model, longest.data(), kMaxStoredString);
    ASSERT_NE(big, 0u);
    EXPECT_EQ(model.names.blockCount, 2u);
    EXPECT_EQ(big - 1, per);  // first byte of block 1
    EXPECT_EQ(std::strlen(NameOf(model, big)), kMaxStoredString);
    EXPECT_EQ(model.names[per - 1], '\0');
    EXPECT_STREQ(NameOf(model, small), "door");  // still valid

    // One byte more cannot fit in any block.
    std::string tooLong(kMaxStoredString + 1, 'r');
    EXPECT_EQ(StoreString(model, tooLong.data(), kMaxStoredString + 1), 0u);

    // A string that exactly fills the room left is moved on too, since its
    // terminating zero would not fit.
    NameHandle after = StoreString(model, "x", 1);
    ASSERT_NE(after, 0u);
    EXPECT_EQ(after - 1, 2 * per);
    EXPECT_STREQ(NameOf(model, after), "x");
    EXPECT_EQ(NameOf(model, 0), nullptr);
}

TEST(Quantize, MapsBoxFacesAndCentre) {
    struct Case {
        double min[3], max[3];
        double in[3];
        int16_t out[3];
    };
    const Case cases[] = {
        // Longest axis x: its faces map to the ends of the range.
        {{-2, -1, 0}, {2, 1, 1}, {2, 1, 1}, {32767, 16384, 8192}},
        {{-2, -1, 0}, {2, 1, 1}, {-2, -1, 0}, {-32767, -16384, -8192}},
        // Flat model: z has no extent and maps to 0.
        {{0, 0, 5}, {10, 4, 5}, {10, 0, 5}, {32767, -13107, 0}},
        // Zero-size box: everything is 0.
        {{3, 3, 3}, {3, 3, 3}, {3, 3, 3}, {0, 0, 0}},
        // Halves go away from zero (factor 1 here).
        {{-32767, 0, 0}, {32767, 0, 0}, {2.5, 0, 0}, {3, 0, 0}},
        {{-32767, 0, 0}, {32767, 0, 0}, {-2.5, 0, 0}, {-3, 0, 0}},
    };
    for (const Case& c : cases) {
        Quantizer q = MakeQuantizer(c.min, c.max);
        for (int a = 0; a < 3; ++a) EXPECT_EQ(Quantize(q, a, c.in[a]), c.out[a]) << a;
    }
    double mn[3] = {0, 0, 0}, mx[3] = {8, 2, 2};
    Quantizer q = MakeQuantizer(mn, mx);
    EXPECT_NEAR(Dequantize(q, 0, Quantize(q, 0, 6.3)), 6.3, 4.0 / 32767);
}

// The quantizing steps round as lround does, without calling it.
TEST(RoundHalfAway, MatchesLroundAcrossTheQuantizedRange) {
    using Values = std::initializer_list<double>;
    const Values halves = {0.5, -0.5, 1.5, -1.5, 2.5, -2.5, 32766.5, -32766.5};
    const Values nextToHalves = {0.49999999999999994, -0.49999999999999994, 0.5000000000000001,
                                 -0.5000000000000001};
    const Values others = {0.0,       -0.0,      32767.0,    -32767.0, 32767.49,
                           -32767.51, 12345.678, -12345.678, 1e-300,   -1e-300};
    for (const Values& cases : {halves, nextToHalves, others})
        for (double x : cases) EXPECT_EQ(RoundHalfAway(x), std::lround(x)) << x;
    // Unit normal components times 32767 and positions times 100.
    for (int i = -3276800; i <= 3276800; i += 997) {
        const double x = i / 100.0 + 0.005;
        EXPECT_EQ(RoundHalfAway(x), std::lround(x)) << x;
        EXPECT_EQ(RoundHalfAway(x * 0.01), std::lround(x * 0.01)) << x;
    }
}

TEST(ModelExtent, ScalesTheLongestAxisTo32767) {
    EngineState s;
    InitEngineState(s);
    TagPool pool;
    Model m(pool);
    const double mn[3] = {0, -1, 2}, mx[3] = {4, 1, 2};
    for (int a = 0; a < 3; ++a) s.boxMin[a] = mn[a], s.boxMax[a] = mx[a];
    ComputeModelExtent(m, s);
    EXPECT_DOUBLE_EQ(m.extent[0], 327.67);
    EXPECT_DOUBLE_EQ(m.extent[1], 163.84);  // floor(16383.5 + 0.5) / 100
    EXPECT_DOUBLE_EQ(m.extent[2], 0.0);
    InitEngineState(s);
    ComputeModelExtent(m, s);  // empty box
    EXPECT_EQ(m.extent[0], 0.0);
}

TEST_F(ModelTest, DegenerateChecksOnAppend) {
    AddShapes(1);
    struct Case {
        Pos a, b, c;
        uint32_t flags;
        uint32_t death;
    };
    const Case cases[] = {
        {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}, 0, kStampNever},
        {{5, 5, 5}, {5, 5, 5}, {5, 5, 5}, kTriCoincident, 0},  // all coincide
        {{0, 0, 0}, {9, 9, 9}, {0, 0, 0}, kTriCoincident, 0},  // corners 0 and 2
        {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, kTriCoincident, 0},  // corners 1 and 2
        // The smallest non-collinear triangle of the grid is not thin: with
        // integer corners the normal is either 0 or at least 1e-4 long.
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0, kStampNever},
        {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, kTriTiny, kStampNever},           // collinear
        {{0, 0, 0}, {30000, 0, 0}, {-30000, 0, 0}, kTriTiny, kStampNever},  // collinear
    };
    uint32_t i = 0;
    for (const Case& c : cases) {
        Add(0, c.a, c.b, c.c);
        const Triangle& t = model.triangles[i++];
        EXPECT_EQ(t.flags, c.flags) << i;
        EXPECT_EQ(t.death, c.death) << i;
        EXPECT_EQ(t.AliveAt(kStampLoaded), c.death != 0);
    }
}

TEST_F(ModelTest, AttributeAccessors) {
    AddShapes(1);
    Add(0, {0, 0, 0}, {10, 0, 0}, {0, 10, 0});
    uint8_t rgb[3];
    float st[2];
    ColorOf(model, 0, 1, rgb);
    EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0);  // absent: black
    TexCoordsOf(model, 0, 2, st);
    EXPECT_EQ(st[0], 0.0f);

    model.attributeFlags = kAttrColors | 1u;
    model.attributeSize = 36;
    ASSERT_TRUE(ReserveAttributes(model, 1));
    uint8_t rec[36] = {};
    const uint8_t colors[12] = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255};
    std::memcpy(rec, colors, 12);
    const float tex[6] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    std::memcpy(rec + 12, tex, 24);
    ASSERT_TRUE(AppendTriangleAttributes(model, rec));
    ColorOf(model, 0, 1, rgb);
    EXPECT_EQ(rgb[0], 4);
    EXPECT_EQ(rgb[2], 6);
    TexCoordsOf(model, 0, 2, st);
    EXPECT_EQ(st[0], 0.5f);
    EXPECT_EQ(st[1], 0.6f);
}

TEST_F(ModelTest, FindGroupSearchesTheSortedTable) {
    const char* names[] = {"wheel", "body", "door", "Body", "axle"};
    ASSERT_TRUE(model.groupTable.Reserve(8));
    uint32_t i = 0;
    for (const char* n : names) {
        Group g = NewGroup();
        g.name = StoreString(model, n, static_cast<uint32_t>(std::strlen(n)));
        ASSERT_TRUE(AppendGroup(model, g));
        ASSERT_TRUE(model.groupTable.PushBack({i++, g.name}));
    }
    SortGroupTable(model);
    for (uint32_t k = 1; k < model.groupTable.Count(); ++k)
        EXPECT_LT(std::strcmp(NameOf(model, model.groupTable[k - 1].name),
                              NameOf(model, model.groupTable[k].name)),
                  0);
    EXPECT_EQ(FindGroup(model, "door"), 2);
    EXPECT_EQ(FindGroup(model, "Body"), 3);  // byte-wise, case matters
    EXPECT_EQ(FindGroup(model, "axle"), 4);
    EXPECT_EQ(FindGroup(model, "bod"), -1);
    EXPECT_EQ(FindGroup(model, ""), -1);
}

TEST_F(ModelTest, ResetRestoresCounters) {
    model.trianglesTotal = 5;
    model.currentStamp = 9;
    model.extent[1] = 3;
    ResetModel(model);
    EXPECT_EQ(model.trianglesTotal, 0u);
    EXPECT_EQ(model.currentStamp, 0u);
    EXPECT_EQ(model.extent[1], 0.0);
}

}  // namespace
}  // namespace mevix::test
