// The window and its view on a real display: the model is drawn, drags turn
// and zoom it with the cursor hidden, the wheel only repaints.
#include <gtest/gtest.h>

#include <QTest>

#include "app/main_window.h"
#include "engine/io/parser_context.h"
#include "render/render_gl.h"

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
    const int quarter = c.width / 4;
    const double turn = 360.0 * quarter / c.width;  // 90 when the width divides by 4
    ASSERT_NEAR(turn, 90.0, 1.0);
    const QPoint from(100, 100), to(100 + quarter, 100);
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    EXPECT_EQ(view->cursor().shape(), Qt::BlankCursor);
    QMouseEvent move(QEvent::MouseMove, to, view->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    EXPECT_DOUBLE_EQ(c.yawDrag, turn);
    QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    EXPECT_DOUBLE_EQ(c.yaw, kStartYaw + turn);
    EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
    const QImage turned = view->grabFramebuffer();
    EXPECT_NE(turned, start);

    // The right button moved up by half the height divides the zoom by 4
    // (by ((2 d + h) / h)^2 for a move of d up).
    const int d = c.height / 2;
    const QPoint low(100, 10 + d), high(100, 10);
    QTest::mousePress(view, Qt::RightButton, {}, low);
    QMouseEvent up(QEvent::MouseMove, high, view->mapToGlobal(high), Qt::NoButton, Qt::RightButton,
                   Qt::NoModifier);
    QApplication::sendEvent(view, &up);
    QTest::mouseRelease(view, Qt::RightButton, {}, high);
    const double f = double(2 * d + c.height) / c.height;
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
    EXPECT_DOUBLE_EQ(c.yaw, kStartYaw + turn);
}

}  // namespace
}  // namespace mevix::test
