// A real GL context for the drawing tests: an off-screen surface with the
// view's own format and a framebuffer the frames are drawn into and read
// back from. One for the whole test program, made current before each test.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QTemporaryDir>
#include <memory>

#include "render/render_gl.h"
#include "tests/engine/mesh_builders.h"

namespace mevix::test {

inline constexpr int kFrameWidth = 160, kFrameHeight = 120;

class GlContext {
public:
    static GlContext& Get();
    // Before the application goes: the context's objects need it.
    static void Release();
    bool MakeCurrent();
    QOpenGLFramebufferObject& Frame() { return *fbo_; }

private:
    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_;
};

// The background: the clear colour (0, 0, 0.5) read back as 8-bit values.
inline bool IsBackground(QRgb c) {
    return qRed(c) <= 1 && qGreen(c) <= 1 && qBlue(c) >= 126 && qBlue(c) <= 129;
}
int CountLit(const QImage& image);

// A model drawn on the real context, with buffer objects when the test's
// parameter is true and from the in-memory arrays when it is false.
class GlViewTest : public ModelTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override;
    void TearDown() override;

    // A quad from (x0, y0) to (x1, y1) at height z facing +z, wound counter-
    // clockwise seen from there; with texture coordinates on, (0, 0) at
    // (x0, y0) and (1, 1) at (x1, y1).
    void AddQuad(uint32_t shape, int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t z = 0);
    // Lists the loaded level, sets the GL state up as a load would and
    // turns the camera to look straight down -z.
    void Show();
    QImage Draw();
    // A picture file in the model's folder; returns its name.
    std::string WriteImage(const char* name, const QImage& image);

    RenderState render{pool};
    QTemporaryDir folder;
};

}  // namespace mevix::test
