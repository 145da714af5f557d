/*
 * Checks how a model's triangles become vertex arrays, one array per vertex layout, with records
 * that give each shape its range. The fixture tests add shapes and triangles to a shared model,
 * list the triangles by shape, reserve the arrays and build, in that order, then read the render
 * state. The last test needs no model: it fills one record by hand and checks the lighting values
 * worked out from it.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "engine/memory/messages.h"
#include "render/render_state.h"
#include "tests/engine/mesh_builders.h"

namespace mevix::test {
namespace {

// Set the model's attribute fields before calling Add, which reads attributeSize to decide whether
// to write attributes. Call Build once, after the last Add, because reserving the same arrays
// twice is refused.
class RenderBuffersTest : public ModelTest {
protected:
    RenderState render{pool};

    // Appends one triangle with a normal of (0, 0, 1) at every corner and,
    // when the model carries attributes, per-corner colours (10 k, 20 k,
    // 30 k at corner k) and coordinates (s, t) = (k, 0.5 k).
    void Add(uint32_t shape, Pos a, Pos b, Pos c) {
        Triangle t = MakeTriangle(shape, a, b, c);
        // Normals are stored as integers, three per corner, so this writes entries 2, 5 and 8;
        // 32767 becomes 1.0 in the built vertices.
        for (int k = 0; k < 3; ++k) t.normal[3 * k + 2] = 32767;
        ASSERT_TRUE(AppendTriangle(model, t));
        if (model.attributeSize == 0) return;
        // Three 4-byte colours, then three float pairs: 12 + 3 * 8 = 36 bytes, with the pairs at
        // 12, 20 and 28.
        uint8_t record[36] = {};
        for (int k = 0; k < 3; ++k) {
            record[4 * k + 0] = static_cast<uint8_t>(10 * (k + 1));
            record[4 * k + 1] = static_cast<uint8_t>(20 * (k + 1));
            record[4 * k + 2] = static_cast<uint8_t>(30 * (k + 1));
            // Differs from the alpha of 128 expected in the built vertices, so an alpha copied
            // from here would be noticed.
            record[4 * k + 3] = 255;
            const float st[2] = {static_cast<float>(k), 0.5f * k};
            std::memcpy(record + 12 + 8 * k, st, sizeof st);
        }
        ASSERT_TRUE(AppendTriangleAttributes(model, record));
    }
    void Build() {
        ASSERT_TRUE(ListShapeTriangles(model, kStampLoaded));
        ASSERT_TRUE(ReserveRenderArrays(model, render));
        ASSERT_TRUE(BuildRenderShapes(model, render));
    }
};

// The only shape is empty, so not even a record for it is expected; in the next test an empty
// shape beside filled ones does get one.
TEST_F(RenderBuffersTest, AModelWithoutTrianglesHasNoRecords) {
    AddShape(model);
    Build();
    EXPECT_EQ(render.shapes.Count(), 0u);
}

// Four shapes, one per array, plus one without live triangles: each record
// points at its own range, with the vertex values of its layout.
TEST_F(RenderBuffersTest, EachShapeFillsTheArrayOfItsLayout) {
    model.attributeFlags = kAttrColors | kAttrTexCoords;
    model.attributeSize = 36;
    ASSERT_TRUE(ReserveAttributes(model, 8));
    // The colours flag and the texture pick the array: neither gives nv, colours cnv, a texture
    // tnv, both tcnv.
    const uint32_t plain = AddShape(model);
    const uint32_t coloured = AddShape(model);
    const uint32_t textured = AddShape(model, 0, "wood.png");
    // The file names matter: this one is expected to set kRenderClampedTexture and s_hidden.png
    // kRenderHiddenByName, while wood.png sets neither.
    const uint32_t both = AddShape(model, 0, "e_decal.png");
    const uint32_t empty = AddShape(model, 0, "s_hidden.png");
    model.shapes[coloured].flags |= kShapeColors;
    model.shapes[both].flags |= kShapeColors;
    model.shapes[empty].flags &= ~kShapeVisible;
    // A textured material repeats as its flags say (a new one repeats both).
    model.materials[static_cast<uint32_t>(model.shapes[textured].material)].flags &= ~kMatRepeatT;
    Add(plain, {100, 200, 300}, {400, 200, 300}, {100, 500, 300});
    Add(coloured, {0, 0, 0}, {10, 0, 0}, {0, 10, 0});
    Add(coloured, {0, 0, 0}, {0, 10, 0}, {-10, 0, 0});
    Add(textured, {0, 0, 0}, {10, 0, 0}, {0, 10, 0});
    Add(both, {0, 0, 0}, {10, 0, 0}, {0, 10, 0});
    Build();

    // Fatal, because the loop below indexes the records by shape number.
    ASSERT_EQ(render.shapes.Count(), 5u);
    struct Case {
        uint32_t shape;
        int32_t first, end;
        uint32_t flags;  // the flags this test sets up
    };
    // Ranges count vertices within the shape's own array, with the end one past the last. Two
    // coloured triangles give 0 to 6; the empty shape shares tnv with the textured one, which took
    // 0 to 3, so its range is 3 to 3.
    const Case cases[] = {
        {plain, 0, 3, kRenderVisible | kRenderRepeatS | kRenderRepeatT},
        {coloured, 0, 6, kRenderVisible | kRenderRepeatS | kRenderRepeatT | kRenderVertexColours},
        {textured, 0, 3, kRenderVisible | kRenderRepeatS},
        {both, 0, 3,
         kRenderVisible | kRenderRepeatS | kRenderRepeatT | kRenderVertexColours |
             kRenderClampedTexture},
        {empty, 3, 3, kRenderRepeatS | kRenderRepeatT | kRenderHiddenByName},
    };
    for (const Case& c : cases) {
        const RenderShape& rs = render.shapes[c.shape];
        EXPECT_EQ(rs.shape, static_cast<int32_t>(c.shape));
        EXPECT_EQ(rs.firstVertex, c.first) << c.shape;
        EXPECT_EQ(rs.endVertex, c.end) << c.shape;
        // Compared whole, so a stray flag fails just as a missing one does.
        EXPECT_EQ(rs.flags, c.flags) << c.shape;
        EXPECT_EQ(rs.textureId, -1);
    }
    EXPECT_EQ(render.nv.Count(), 3u);
    EXPECT_EQ(render.cnv.Count(), 6u);
    EXPECT_EQ(render.tnv.Count(), 3u);  // the empty textured shape adds none
    EXPECT_EQ(render.tcnv.Count(), 3u);
    EXPECT_STREQ(render.shapes[textured].textureName, "wood.png");
    EXPECT_EQ(render.shapes[textured].textureNameLength, 8);

    // Positions as stored steps, normals as unit vectors.
    const VertexNV& v = render.nv[1];
    EXPECT_EQ((std::array<float, 3>{v.position[0], v.position[1], v.position[2]}),
              (std::array<float, 3>{400, 200, 300}));
    EXPECT_FLOAT_EQ(v.normal[2], 1.0f);
    // Colours of the corner with alpha 128; coordinates of the corner.
    const VertexTCNV& w = render.tcnv[2];
    // Corner 2 was given 10 * 3, 20 * 3 and 30 * 3, and coordinates (2, 0.5 * 2).
    EXPECT_EQ((std::array<uint8_t, 4>{w.colour[0], w.colour[1], w.colour[2], w.colour[3]}),
              (std::array<uint8_t, 4>{30, 60, 90, 128}));
    EXPECT_EQ(w.st[0], 2.0f);
    EXPECT_EQ(w.st[1], 1.0f);
    EXPECT_EQ(render.tnv[1].st[0], 1.0f);
}

TEST_F(RenderBuffersTest, AxesModesTurnPositionsAndNormalsAlike) {
    const uint32_t s = AddShape(model);
    // Three different coordinates at corner 0, so that a swapped axis or a wrong sign cannot go
    // unnoticed.
    Triangle t = MakeTriangle(s, {100, 200, 300}, {400, 200, 300}, {100, 500, 300});
    t.normal[0] = 32767;  // corner 0's normal along x
    ASSERT_TRUE(AppendTriangle(model, t));
    ASSERT_TRUE(ListShapeTriangles(model, kStampLoaded));
    ASSERT_TRUE(ReserveRenderArrays(model, render));
    struct Case {
        uint32_t mode;
        std::array<float, 3> position, normal;
    };
    // Mode 1 takes (x, y, z) to (y, z, x), so (100, 200, 300) becomes (200, 300, 100) and the
    // normal (1, 0, 0) becomes (0, 0, 1). Every mode is a pure rotation: the axes move cyclically
    // or stay, and signs flip in pairs, so triangles keep their winding.
    const Case cases[] = {
        {0, {100, 200, 300}, {1, 0, 0}},    {1, {200, 300, 100}, {0, 0, 1}},
        {2, {300, 100, 200}, {0, 1, 0}},    {3, {-100, -200, 300}, {-1, 0, 0}},
        {4, {200, -300, -100}, {0, 0, -1}}, {5, {300, -100, -200}, {0, -1, 0}},
    };
    for (const Case& c : cases) {
        // Each rebuild starts from empty arrays.
        ReleaseRenderArrays(render);
        render.axesMode = c.mode;
        ASSERT_TRUE(BuildRenderShapes(model, render));
        ASSERT_EQ(render.nv.Count(), 3u);
        const VertexNV& v = render.nv[0];
        for (int a = 0; a < 3; ++a) {
            EXPECT_FLOAT_EQ(v.position[a], c.position[a]) << "mode " << c.mode;
            // This comparison treats -0 and 0 as equal, so a negated zero component passes.
            EXPECT_FLOAT_EQ(v.normal[a], c.normal[a]) << "mode " << c.mode;
        }
    }
}

TEST_F(RenderBuffersTest, VisibilityFollowsTheShapes) {
    const uint32_t a = AddShape(model), b = AddShape(model);
    Add(a, {0, 0, 0}, {10, 0, 0}, {0, 10, 0});
    Add(b, {0, 0, 0}, {10, 0, 0}, {0, 10, 0});
    Build();
    model.shapes[a].flags &= ~kShapeVisible;
    // Updates the records already built, without another build; shape b shows that the others keep
    // their flag.
    RefreshShapeVisibility(model, render);
    EXPECT_FALSE(render.shapes[a].flags & kRenderVisible);
    EXPECT_TRUE(render.shapes[b].flags & kRenderVisible);
    model.shapes[a].flags |= kShapeVisible;
    RefreshShapeVisibility(model, render);
    EXPECT_TRUE(render.shapes[a].flags & kRenderVisible);
}

TEST_F(RenderBuffersTest, ArraysAreReservedOnceForThreeVerticesPerLiveTriangle) {
    const uint32_t plain = AddShape(model), textured = AddShape(model, 0, "wood.png");
    for (int i = 0; i < 4; ++i) Add(plain, {0, 0, 0}, {10, 0, 0}, {0, 10, static_cast<int16_t>(i)});
    Add(textured, {0, 0, 0}, {10, 0, 0}, {0, 10, 0});
    ASSERT_TRUE(ListShapeTriangles(model, kStampLoaded));
    ASSERT_TRUE(ReserveRenderArrays(model, render));
    // Four triangles of three vertices need 12; only the lower bound is checked, so a larger
    // reservation passes.
    EXPECT_GE(render.nv.reservedCapacity, 12u);
    EXPECT_GE(render.tnv.reservedCapacity, 3u);
    EXPECT_EQ(render.cnv.items, nullptr);  // no triangles, nothing reserved
    // A second reservation of an array already reserved is refused.
    InitEngineState(gEngineState);
    EXPECT_FALSE(ReserveRenderArrays(model, render));
    // The engine state was reset just before the call, so an earlier message cannot satisfy this
    // check.
    EXPECT_EQ(gEngineState.code, kMsgNoMemReserve);
}

TEST(ShapeMaterialTest, TheDisplayModeAndTheTexturePickTheLighting) {
    RenderShape s{};
    const float diffuse[3] = {0.8f, 0.4f, 0.2f};
    std::memcpy(s.diffuse, diffuse, sizeof diffuse);
    s.ambient[0] = 0.6f;  // above half the diffuse red: kept
    s.ambientWeight = 0.3f;
    s.shininess = 0.5f;
    s.textureName = "wood.png";
    s.textureNameLength = 8;

    ShapeMaterial m = MaterialOf(s, kDisplaySmooth);  // a texture, but not shown
    EXPECT_FALSE(m.texture);
    EXPECT_FLOAT_EQ(m.ambient[0], 0.6f);
    // The record's ambient green is 0, so half of the diffuse 0.4 takes over.
    EXPECT_FLOAT_EQ(m.ambient[1], 0.2f);  // raised to half the diffuse
    EXPECT_FLOAT_EQ(m.diffuse[3], 1.0f);
    // The record's 0.5 is scaled by 128, the largest exponent OpenGL accepts.
    EXPECT_FLOAT_EQ(m.shininess, 64.0f);

    m = MaterialOf(s, kDisplayTextures);
    EXPECT_TRUE(m.texture);
    EXPECT_FALSE(m.alphaTest);
    // With the texture shown, ambient comes from ambientWeight and diffuse is white, not the
    // record's colours.
    EXPECT_FLOAT_EQ(m.ambient[2], 0.3f);
    EXPECT_FLOAT_EQ(m.diffuse[0], 1.0f);

    s.flags = kRenderClampedTexture | kRenderHasAlpha;
    m = MaterialOf(s, kDisplayTextures);
    EXPECT_TRUE(m.alphaTest);
    EXPECT_FLOAT_EQ(m.ambient[0], 0.8f);  // lit by ambient light only
    EXPECT_FLOAT_EQ(m.diffuse[0], 0.0f);
    // Transparency is still 0, yet alpha is 0 rather than 1 here; once it is 0.25, alpha is 1 -
    // 0.25 = 0.75.
    EXPECT_FLOAT_EQ(m.diffuse[3], 0.0f);

    s.transparency = 0.25f;
    m = MaterialOf(s, kDisplayTextures);
    EXPECT_FLOAT_EQ(m.diffuse[3], 0.75f);
    m = MaterialOf(s, kDisplayFlat);
    // Flat display shows no texture, so the alpha test goes off although the record's flags are
    // unchanged.
    EXPECT_FALSE(m.alphaTest);
    EXPECT_FLOAT_EQ(m.diffuse[3], 0.75f);
}

}  // namespace
}  // namespace mevix::test
