// The window and its view on a real display: the model is drawn, drags turn
// and zoom it with the cursor hidden, the wheel only repaints. And levels
// shown while a reduction goes on in another thread.
#include <gtest/gtest.h>

#include <QTest>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/main_window.h"
#include "engine/document/mesh.h"
#include "engine/io/parser_context.h"
#include "render/render_gl.h"
#include "tests/support/mesh_gen.h"

namespace mevix::test {
namespace {

bool Background(QRgb c) {
    return qRed(c) <= 1 && qGreen(c) <= 1 && qBlue(c) >= 126 && qBlue(c) <= 129;
}

class ModelViewTest : public ::testing::Test {
protected:
    void SetUp() override { InitEngineState(gEngineState); }
    TagPool pool;
    Model model{pool};
    ParserContext parser{pool};
    RenderState render{pool};
};

TEST_F(ModelViewTest, TheWindowDrawsTheModelAndDragsMoveTheCamera) {
    MainWindow window(model, parser, render);
    window.resize(480, 360);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(window.openModel(MEVIX_TEST_DATA_DIR "/../../examples/sample.mevix"));
    ModelView* view = window.view();
    ASSERT_TRUE(view->ready());
    EXPECT_TRUE(gEngineState.viewFlags & kViewBufferObjects);
    const QImage start = view->grabFramebuffer();
    EXPECT_FALSE(Background(start.pixel(start.width() / 2, start.height() / 2)));
    const ViewCamera& c = render.camera;
    EXPECT_DOUBLE_EQ(c.yaw, kStartYaw);
    EXPECT_EQ(c.width, view->width());

    // A left drag over a quarter of the width turns the model by 90 degrees;
    // the cursor is hidden while the button is held.
    const QPoint from(100, 100), to(100 + view->width() / 4, 100);
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    EXPECT_EQ(view->cursor().shape(), Qt::BlankCursor);
    QMouseEvent move(QEvent::MouseMove, to, view->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    EXPECT_DOUBLE_EQ(c.yawDrag, 90.0);
    QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    EXPECT_DOUBLE_EQ(c.yaw, kStartYaw + 90.0);
    EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
    const QImage turned = view->grabFramebuffer();
    EXPECT_NE(turned, start);

    // The right button moved up by half the height divides the zoom by 4
    // (by ((2 d + h) / h)^2 for a move of d up).
    const int d = view->height() / 2;
    const QPoint low(200, 250), high(200, 250 - d);
    QTest::mousePress(view, Qt::RightButton, {}, low);
    QMouseEvent up(QEvent::MouseMove, high, view->mapToGlobal(high), Qt::NoButton, Qt::RightButton,
                   Qt::NoModifier);
    QApplication::sendEvent(view, &up);
    QTest::mouseRelease(view, Qt::RightButton, {}, high);
    const double f = double(2 * d + view->height()) / view->height();
    EXPECT_DOUBLE_EQ(c.zoom, 1 / (f * f));
    EXPECT_NEAR(c.zoom, 0.25, 0.01);

    // The wheel repaints and leaves the camera; Ctrl+Z fits, keeping angles.
    const ViewCamera before = c;
    QWheelEvent wheel(QPointF(50, 50), view->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    EXPECT_EQ(c.zoom, before.zoom);
    EXPECT_EQ(c.yaw, before.yaw);
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(c.zoom, 1.0);
    EXPECT_DOUBLE_EQ(c.yaw, kStartYaw + 90.0);
}

// The view shows recorded levels while the run goes on in another thread;
// every level shown afterwards has the vertices of its recorded count.
TEST_F(ModelViewTest, LevelsAreShownWhileTheRunGoesOn) {
    const Mesh mesh = MakeNoisySphere(5, 0.02f, 7);  // 20,480 triangles
    MeshInput in;
    in.positions = mesh.positions.data();
    in.vertexCount = uint32_t(mesh.VertexCount());
    in.indices = mesh.indices.data();
    in.triangleCount = uint32_t(mesh.TriangleCount());
    ASSERT_TRUE(LoadMesh(parser, model, in, nullptr));
    ASSERT_TRUE(ReserveRenderArrays(model, render));

    std::atomic<bool> done{false};
    bool reduced = false;
    std::thread worker([&] {
        reduced = ReduceRecordingLevels(model, render, ReductionSettings{}, 1.0f);
        done = true;
    });
    int shown = 0;
    // A user's pace rather than a tight loop, which would keep the lock from
    // the run most of the time.
    for (uint32_t p = 1; !done; p = p % 99 + 1) {
        shown += ShowLevelAt(model, render, p, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    worker.join();
    ASSERT_TRUE(reduced);
    RecordProperty("levels shown during the run", shown);

    ASSERT_GE(render.levels.highest, 90);
    for (uint32_t p = 0; p <= uint32_t(render.levels.highest); p += 5) {
        ASSERT_TRUE(ShowLevelAt(model, render, p, false));
        uint32_t vertices = 0;
        for (const RenderShape& s : render.shapes)
            vertices += uint32_t(s.endVertex - s.firstVertex);
        const uint32_t expected =
            p == 0 ? uint32_t(mesh.TriangleCount()) : render.levels.entries[p].triangles;
        EXPECT_EQ(vertices, 3 * expected) << p << " %";
    }
}

}  // namespace
}  // namespace mevix::test
