/*
 * Keeps one off-screen GL context for the whole process and gives each drawing test a bound
 * framebuffer of fixed size to draw into. SetUp binds it, the test adds geometry to the model,
 * Show turns that into render state, and Draw returns the frame as an image. Geometry must be
 * added before Show, which lists the triangles and builds from them.
 */
#include "tests/render/gl_fixture.h"

#include "render/gl_format.h"

namespace mevix::test {

GlContext& GlContext::Get() {
    static GlContext gl;
    if (!gl.context_) {
        gl.surface_ = std::make_unique<QOffscreenSurface>();
        gl.surface_->setFormat(ViewSurfaceFormat());
        gl.surface_->create();
        gl.context_ = std::make_unique<QOpenGLContext>();
        gl.context_->setFormat(ViewSurfaceFormat());
        // The framebuffer can only be made while the context is current. If either step fails,
        // fbo_ stays null and MakeCurrent reports it; context_ is already set, so later calls
        // don't try again.
        if (gl.context_->create() && gl.context_->makeCurrent(gl.surface_.get())) {
            QOpenGLFramebufferObjectFormat f;
            f.setAttachment(QOpenGLFramebufferObject::Depth);
            gl.fbo_ = std::make_unique<QOpenGLFramebufferObject>(kFrameWidth, kFrameHeight, f);
        }
    }
    return gl;
}

void GlContext::Release() {
    GlContext& gl = Get();
    // Deleting the framebuffer needs its context current, so it goes first, then the context, then
    // the surface.
    if (gl.context_) gl.context_->makeCurrent(gl.surface_.get());
    gl.fbo_.reset();
    if (gl.context_) gl.context_->doneCurrent();
    gl.context_.reset();
    gl.surface_.reset();
}

bool GlContext::MakeCurrent() {
    return context_ && context_->makeCurrent(surface_.get()) && fbo_ && fbo_->isValid() &&
           fbo_->bind();
}

int CountLit(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += !IsBackground(image.pixel(x, y));
    return n;
}

void GlViewTest::SetUp() {
    ModelTest::SetUp();
    ASSERT_TRUE(GlContext::Get().MakeCurrent()) << "no GL context (is a display set?)";
    ASSERT_TRUE(folder.isValid());
    render.modelFolder = folder.path().toStdString();
    glViewport(0, 0, kFrameWidth, kFrameHeight);
}

void GlViewTest::TearDown() {
    ResetRenderState(render);
}

void GlViewTest::AddQuad(uint32_t shape, int16_t x0, int16_t y0, int16_t x1, int16_t y1,
                         int16_t z) {
    const Pos corners[2][3] = {{{x0, y0, z}, {x1, y0, z}, {x1, y1, z}},
                               {{x0, y0, z}, {x1, y1, z}, {x0, y1, z}}};
    const std::array<float, 6> st[2] = {{0, 0, 1, 0, 1, 1}, {0, 0, 1, 1, 0, 1}};
    for (int i = 0; i < 2; ++i) {
        Triangle t = MakeTriangle(shape, corners[i][0], corners[i][1], corners[i][2]);
        // Sets the z component of each corner's normal: elements 2, 5 and 8.
        for (int k = 0; k < 3; ++k) t.normal[3 * k + 2] = 32767;
        ASSERT_TRUE(AppendTriangle(model, t));
        if (model.attributeFlags & kAttrTexCoords) AppendTexCoords(model, st[i]);
    }
}

void GlViewTest::Show() {
    ASSERT_TRUE(ListShapeTriangles(model, kStampLoaded));
    SetLoadedCounters(model);
    render.reservePending = true;
    DetectBufferObjects(render);
    ASSERT_TRUE(gEngineState.viewFlags & kViewBufferObjects) << "the context has buffer objects";
    // Cleared after detection, which would otherwise leave the flag on, and before SetUpGL builds.
    if (!GetParam()) gEngineState.viewFlags &= ~kViewBufferObjects;
    render.camera.width = kFrameWidth;
    render.camera.height = kFrameHeight;
    ASSERT_TRUE(SetUpGL(model, render));
    // Set after SetUpGL, so no angles left by the set-up can tilt the view.
    render.camera.yaw = render.camera.pitch = 0;
}

QImage GlViewTest::Draw() {
    // toImage reads the framebuffer with the picture's top in row 0.
    DrawFrame(render);
    return GlContext::Get().Frame().toImage().convertToFormat(QImage::Format_RGB32);
}

std::string GlViewTest::WriteImage(const char* name, const QImage& image) {
    EXPECT_TRUE(image.save(folder.filePath(name)));
    return name;
}

}  // namespace mevix::test
