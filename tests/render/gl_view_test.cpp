// Frames drawn on a real GL context and read back, each with buffer objects
// and from the in-memory arrays.
#include <QColor>
#include <QPainter>

#include "tests/render/gl_fixture.h"

namespace mevix::test {
namespace {

// A quad of +-kHalf fills 40 % of the height: 24 pixels either side of the
// centre, the eye being 100000 away and the frame 50000 high there.
constexpr int16_t kHalf = 20000;

using GlFrameTest = GlViewTest;

TEST_P(GlFrameTest, WithoutAModelTheFrameIsTheClearColour) {
    Show();
    const QImage frame = Draw();
    EXPECT_EQ(CountLit(frame), 0);
    const QRgb centre = frame.pixel(kFrameWidth / 2, kFrameHeight / 2);
    EXPECT_EQ(qRed(centre), 0);
    EXPECT_EQ(qGreen(centre), 0);
    EXPECT_NEAR(qBlue(centre), 127, 1);
}

// Vertices and lines light fewer pixels than filled faces; filled faces
// cover the middle of the picture.
TEST_P(GlFrameTest, DisplayModesLightWhatTheyDraw) {
    const uint32_t shape = AddShape(model);
    AddQuad(shape, -kHalf, -kHalf, kHalf, kHalf);
    Show();
    int lit[5];
    bool centre[5];
    for (uint32_t mode = kDisplayVertices; mode <= kDisplayTextures; ++mode) {
        SetDisplayMode(render, mode, false);
        const QImage frame = Draw();
        lit[mode] = CountLit(frame);
        centre[mode] = !IsBackground(frame.pixel(kFrameWidth / 2, kFrameHeight / 2));
    }
    EXPECT_GT(lit[kDisplayFlat], kFrameWidth * kFrameHeight / 10);
    EXPECT_EQ(lit[kDisplaySmooth], lit[kDisplayFlat]);
    EXPECT_EQ(lit[kDisplayTextures], lit[kDisplayFlat]);
    EXPECT_GT(lit[kDisplayWireframe], 0);
    EXPECT_LT(lit[kDisplayWireframe], lit[kDisplayFlat] / 2);
    EXPECT_GT(lit[kDisplayVertices], 0);
    EXPECT_LT(lit[kDisplayVertices], lit[kDisplayWireframe]);
    EXPECT_TRUE(centre[kDisplayFlat] && centre[kDisplaySmooth] && centre[kDisplayTextures]);
    EXPECT_FALSE(centre[kDisplayWireframe] || centre[kDisplayVertices]);
}

// A texture name beginning "s_" hides its shape in every mode; the test is
// on the name as stored, case sensitive.
TEST_P(GlFrameTest, ShapesNamedToBeHiddenAreNotDrawn) {
    const struct {
        const char* texture;
        bool drawn;
    } cases[] = {{"s_hidden.png", false},
                 {"S_upper.png", true},
                 {"maps/s_in_folder.png", true},
                 {"plain.png", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.texture);
        ASSERT_TRUE(pool.Empty());
        ResetModel(model);
        const uint32_t shape = AddShape(model, 0, c.texture);
        AddQuad(shape, -kHalf, -kHalf, kHalf, kHalf);
        Show();
        for (uint32_t mode : {kDisplayWireframe, kDisplaySmooth, kDisplayTextures}) {
            SetDisplayMode(render, mode, false);
            EXPECT_EQ(CountLit(Draw()) > 0, c.drawn) << "mode " << mode;
        }
        ResetRenderState(render);
    }
}

// The picture's bottom row is t = 0: a texture red at the top and blue at
// the bottom shows blue at the bottom of the quad.
TEST_P(GlFrameTest, TexturesAreTheRightWayUp) {
    QImage picture(4, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            picture.setPixel(x, y, y < 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    EnableTexCoords(model, 2);
    const uint32_t shape = AddShape(model, 0, WriteImage("updown.png", picture).c_str());
    AddQuad(shape, -kHalf, -kHalf, kHalf, kHalf);
    Show();
    const QImage frame = Draw();
    // Image rows run down the screen: the quad's top is above the middle.
    const QRgb top = frame.pixel(kFrameWidth / 2, kFrameHeight / 2 - 15);
    const QRgb bottom = frame.pixel(kFrameWidth / 2, kFrameHeight / 2 + 15);
    EXPECT_GT(qRed(top), 2 * qBlue(top)) << std::hex << top;
    EXPECT_GT(qBlue(bottom), 2 * qRed(bottom)) << std::hex << bottom;
    EXPECT_EQ(render.shapes[shape].textureId, static_cast<int32_t>(render.textureIds[0]));
    EXPECT_FALSE(render.shapes[shape].flags & kRenderHasAlpha);
}

// Texels with alpha 0 are not drawn (alpha test), so the background shows
// through them; the opaque half is drawn.
TEST_P(GlFrameTest, TransparentTexelsShowTheBackground) {
    QImage picture(4, 4, QImage::Format_ARGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            picture.setPixel(x, y, x < 2 ? qRgba(0, 0, 0, 0) : qRgba(0, 255, 0, 255));
    EnableTexCoords(model, 2);
    const uint32_t shape = AddShape(model, 0, WriteImage("half.png", picture).c_str());
    AddQuad(shape, -kHalf, -kHalf, kHalf, kHalf);
    Show();
    EXPECT_TRUE(render.shapes[shape].flags & kRenderHasAlpha);
    const QImage frame = Draw();
    const QRgb left = frame.pixel(kFrameWidth / 2 - 15, kFrameHeight / 2);
    const QRgb right = frame.pixel(kFrameWidth / 2 + 15, kFrameHeight / 2);
    EXPECT_TRUE(IsBackground(left)) << std::hex << left;
    EXPECT_GT(qGreen(right), 60) << std::hex << right;
}

// Each distinct name is decoded once: ten shapes naming one file share one
// texture object; the same file under another relative name is another.
TEST_P(GlFrameTest, ShapesNamingOneFileShareOneTexture) {
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.fill(qRgb(200, 100, 50));
    WriteImage("shared.png", picture);
    EnableTexCoords(model, 24);
    uint32_t shapes[12];
    for (int i = 0; i < 12; ++i) {
        shapes[i] = AddShape(model, 0, i < 10 ? "shared.png" : i == 10 ? "./shared.png" : nullptr);
        const int16_t x = static_cast<int16_t>(-kHalf + 3000 * i);
        AddQuad(shapes[i], x, -kHalf, static_cast<int16_t>(x + 2500), kHalf);
    }
    Show();
    ASSERT_EQ(render.textureIds.Count(), 2u);
    const int32_t shared = render.shapes[shapes[0]].textureId;
    EXPECT_GT(shared, 0);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(render.shapes[shapes[i]].textureId, shared);
    EXPECT_GT(render.shapes[shapes[10]].textureId, 0);
    EXPECT_NE(render.shapes[shapes[10]].textureId, shared);
    EXPECT_EQ(render.shapes[shapes[11]].textureId, -1);
    // A rebuild (another level, another axes mode) keeps them without
    // decoding again.
    ASSERT_TRUE(SetAxesMode(model, render, 1));
    EXPECT_EQ(render.textureIds.Count(), 2u);
    EXPECT_EQ(render.shapes[shapes[3]].textureId, shared);
}

// Wrap modes are set when a texture is made: from the material's repeat
// flags, and clamped to the edge in both directions for a name beginning
// "e_" whatever the flags say.
TEST_P(GlFrameTest, TexturesWrapAsTheirMaterialAndNameSay) {
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.fill(qRgb(90, 90, 90));
    WriteImage("tile.png", picture);
    WriteImage("e_decal.png", picture);
    EnableTexCoords(model, 4);
    const uint32_t tile = AddShape(model, 0, "tile.png");
    const uint32_t decal = AddShape(model, 0, "e_decal.png");
    Material& tileMaterial = model.materials[uint32_t(model.shapes[tile].material)];
    tileMaterial.flags &= ~kMatRepeatT;  // repeat in s only
    AddQuad(tile, -kHalf, -kHalf, 0, kHalf);
    AddQuad(decal, 0, -kHalf, kHalf, kHalf);
    Show();
    const struct {
        uint32_t shape;
        GLint s, t;
    } cases[] = {{tile, GL_REPEAT, GL_CLAMP}, {decal, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        glBindTexture(GL_TEXTURE_2D, GLuint(render.shapes[c.shape].textureId));
        GLint s = 0, t = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &s);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &t);
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(t, c.t);
    }
}

// A client area without width or height draws only the cleared frame.
TEST_P(GlFrameTest, AnEmptyClientAreaDrawsNothing) {
    AddQuad(AddShape(model), -kHalf, -kHalf, kHalf, kHalf);
    Show();
    ASSERT_GT(CountLit(Draw()), 0);
    render.camera.height = 0;
    EXPECT_EQ(CountLit(Draw()), 0);
}

// A texture that cannot be found or decoded leaves its shape drawn, from the
// textured array, with no image (texture object 0); the others load.
TEST_P(GlFrameTest, MissingAndBrokenImagesShowNoImage) {
    {
        QFile broken(folder.filePath("broken.png"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("\x89PNG\r\n\x1a\nnot really");
    }
    EnableTexCoords(model, 4);
    const uint32_t missing = AddShape(model, 0, "missing.png");
    const uint32_t broken = AddShape(model, 0, "broken.png");
    AddQuad(missing, -kHalf, -kHalf, 0, kHalf);
    AddQuad(broken, 0, -kHalf, kHalf, kHalf);
    Show();
    EXPECT_EQ(render.textureIds.Count(), 0u);
    EXPECT_EQ(render.shapes[missing].textureId, 0);
    EXPECT_EQ(render.shapes[broken].textureId, 0);
    EXPECT_GT(CountLit(Draw()), kFrameWidth * kFrameHeight / 10);
}

// Axes mode 3 turns x and y round: with the camera straight down -z the
// picture is the old one turned half round its centre.
TEST_P(GlFrameTest, AxesModeThreeTurnsThePictureRound) {
    const uint32_t shape = AddShape(model);
    // An L: a tall bar on the left and a foot to the right at the bottom.
    AddQuad(shape, -kHalf, -kHalf, -kHalf / 2, kHalf);
    AddQuad(shape, -kHalf / 2, -kHalf, kHalf, -kHalf / 2);
    Show();
    const QImage before = Draw();
    ASSERT_TRUE(SetAxesMode(model, render, 3));
    const QImage after = Draw();
    int differ = 0, lit = 0;
    for (int y = 0; y < kFrameHeight; ++y)
        for (int x = 0; x < kFrameWidth; ++x) {
            const bool a = !IsBackground(before.pixel(x, y));
            // Pixel centres are mirrored about the frame's centre.
            const bool b = !IsBackground(after.pixel(kFrameWidth - 1 - x, kFrameHeight - 1 - y));
            lit += a;
            differ += a != b;
        }
    EXPECT_GT(lit, 500);
    EXPECT_LT(differ, lit / 50);  // rasterization differs on a few edge pixels
    // The bar on the left is now on the right (kHalf is 24 pixels).
    EXPECT_TRUE(IsBackground(before.pixel(kFrameWidth / 2 + 18, kFrameHeight / 2 - 18)));
    EXPECT_FALSE(IsBackground(after.pixel(kFrameWidth / 2 + 18, kFrameHeight / 2 - 18)));
}

// A transparent shape in front is blended over what is behind it.
TEST_P(GlFrameTest, TransparentShapesBlend) {
    const uint32_t back = AddShape(model), front = AddShape(model);
    auto colour = [&](uint32_t shape, float r, float g, float transparency) {
        Material& m = model.materials[static_cast<uint32_t>(model.shapes[shape].material)];
        const float c[3] = {r, g, 0};
        std::memcpy(m.diffuse, c, sizeof c);
        std::memcpy(m.ambient, c, sizeof c);
        m.transparency = transparency;
    };
    colour(back, 1, 0, 0);
    colour(front, 0, 1, 0.5f);
    AddQuad(back, -kHalf, -kHalf, kHalf, kHalf, -2000);
    AddQuad(front, -kHalf / 2, -kHalf / 2, kHalf / 2, kHalf / 2, 2000);
    Show();
    SetDisplayMode(render, kDisplaySmooth, false);
    const QImage frame = Draw();
    const QRgb both = frame.pixel(kFrameWidth / 2, kFrameHeight / 2);
    const QRgb backOnly = frame.pixel(kFrameWidth / 2 - 20, kFrameHeight / 2);
    EXPECT_GT(qRed(both), 40) << std::hex << both;
    EXPECT_GT(qGreen(both), 40) << std::hex << both;
    EXPECT_GT(qRed(backOnly), 80) << std::hex << backOnly;
    EXPECT_LT(qGreen(backOnly), 10) << std::hex << backOnly;
    EXPECT_LT(qRed(both), qRed(backOnly));
}

// Buffer objects hold the only copy of the vertices once uploaded; the NV
// buffer is made even when only textured vertices exist.
TEST_P(GlFrameTest, UploadedVerticesLeaveTheArrays) {
    EnableTexCoords(model, 2);
    const uint32_t shape = AddShape(model, 0, "none.png");
    AddQuad(shape, -kHalf, -kHalf, kHalf, kHalf);
    Show();
    EXPECT_EQ(render.shapes[shape].endVertex - render.shapes[shape].firstVertex, 6);
    if (GetParam()) {
        EXPECT_EQ(render.tnv.Count(), 0u);
        EXPECT_NE(render.bufferNames[kLayoutNV], 0u);
        EXPECT_NE(render.bufferNames[kLayoutTNV], 0u);
        EXPECT_EQ(render.bufferNames[kLayoutCNV], 0u);
        EXPECT_EQ(render.bufferNames[kLayoutTCNV], 0u);
    } else {
        EXPECT_EQ(render.tnv.Count(), 6u);
        for (uint32_t name : render.bufferNames) EXPECT_EQ(name, 0u);
    }
    EXPECT_GT(CountLit(Draw()), kFrameWidth * kFrameHeight / 10);
}

// A build that runs out of room fails with its message, and the shapes built
// before it are uploaded and drawn all the same: with buffer objects, the
// records would otherwise point into buffers that were never made.
TEST_P(GlFrameTest, AFailedBuildDrawsWhatItBuilt) {
    const uint32_t first = AddShape(model), second = AddShape(model);
    AddQuad(first, -kHalf / 2, -kHalf / 2, kHalf / 2, kHalf / 2);
    ASSERT_TRUE(ListShapeTriangles(model, kStampLoaded));
    // Room for the first shape's vertices only (one granule: 5,461).
    ASSERT_TRUE(ReserveRenderArrays(model, render));
    for (int i = 0; i < 2000; ++i) {
        const int16_t x = int16_t(kHalf + 100 * (i % 50)), y = int16_t(100 * (i / 50));
        AddQuad(second, x, y, int16_t(x + 90), int16_t(y + 90));
    }
    ASSERT_TRUE(ListShapeTriangles(model, kStampLoaded));
    DetectBufferObjects(render);
    if (!GetParam()) gEngineState.viewFlags &= ~kViewBufferObjects;
    render.camera.width = kFrameWidth;
    render.camera.height = kFrameHeight;
    EXPECT_FALSE(SetUpGL(model, render));
    EXPECT_EQ(gEngineState.code, kMsgNoMemPushBack);
    ASSERT_EQ(render.shapes.Count(), 1u);
    render.camera.yaw = render.camera.pitch = 0;
    const QImage frame = Draw();
    EXPECT_FALSE(IsBackground(frame.pixel(kFrameWidth / 2, kFrameHeight / 2)));
}

INSTANTIATE_TEST_SUITE_P(Buffers, GlFrameTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "BufferObjects" : "InMemory";
                         });

}  // namespace
}  // namespace mevix::test
