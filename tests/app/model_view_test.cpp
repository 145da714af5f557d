// The window and its view on a real display: the model is drawn whole,
// drags turn and zoom it with the cursor hidden, the wheel zooms in steps.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include "app/main_window.h"
#include "app/objects_pane.h"
#include "engine/io/parser_context.h"
#include "engine/model/model.h"
#include "render/render_gl.h"
#include "tests/render/projection.h"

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
    const double fitted = c.zoom;
    const QPoint low(100, 10 + d), high(100, 10);
    QTest::mousePress(view, Qt::RightButton, {}, low);
    QMouseEvent up(QEvent::MouseMove, high, view->mapToGlobal(high), Qt::NoButton, Qt::RightButton,
                   Qt::NoModifier);
    QApplication::sendEvent(view, &up);
    QTest::mouseRelease(view, Qt::RightButton, {}, high);
    const double f = double(2 * d + c.height) / c.height;
    EXPECT_DOUBLE_EQ(c.zoom, fitted / (f * f));
    EXPECT_NEAR(c.zoom / fitted, 0.25, 0.01);
    EXPECT_FALSE(c.fitted);

    // A notch of the wheel forward zooms in by a step, one back undoes it;
    // neither turns the model. Ctrl+Z fits again, keeping the angles.
    const ViewCamera before = c;
    auto wheel = [&](int delta) {
        QWheelEvent e(QPointF(50, 50), view->mapToGlobal(QPointF(50, 50)), QPoint(),
                      QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &e);
    };
    wheel(120);
    EXPECT_DOUBLE_EQ(c.zoom, before.zoom / kWheelStep);
    EXPECT_EQ(c.yaw, before.yaw);
    wheel(-120);
    EXPECT_NEAR(c.zoom, before.zoom, 1e-12);
    EXPECT_NEAR(c.panX, before.panX, 1e-12);
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(c.fitted);
    EXPECT_DOUBLE_EQ(c.yaw, kStartYaw + turn);
}

// Writes an OBJ file of the box from lo to hi (12 triangles), with more
// points after it that no face uses.
QString WriteBox(const QTemporaryDir& dir, const char* name, const double lo[3], const double hi[3],
                 const char* unused = "") {
    QString text;
    for (int k = 0; k < 8; ++k)
        text += QString("v %1 %2 %3\n")
                    .arg(k & 1 ? hi[0] : lo[0])
                    .arg(k & 2 ? hi[1] : lo[1])
                    .arg(k & 4 ? hi[2] : lo[2]);
    // Corners 1-based: bit 0 is x, bit 1 y, bit 2 z.
    text += "f 1 3 4 2\nf 5 6 8 7\nf 1 2 6 5\nf 3 7 8 4\nf 1 5 7 3\nf 2 4 8 6\n";
    text += unused;
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
    return path;
}

TEST_F(ModelViewTest, OpeningShowsTheWholeModelInWindowsOfEveryShape) {
    QTemporaryDir dir;
    const double cubeLo[3] = {-1, -1, -1}, cubeHi[3] = {1, 1, 1};
    const double longLo[3] = {-20, -0.5, -0.5}, longHi[3] = {20, 0.5, 0.5};
    const QString files[] = {
        WriteBox(dir, "cube.obj", cubeLo, cubeHi),
        WriteBox(dir, "long.obj", longLo, longHi),
        // Points far away that no triangle uses must not shrink the model
        // into a corner of the view.
        WriteBox(dir, "stray.obj", cubeLo, cubeHi, "v 900 700 -1000\nv -300 -1000 50\n"),
    };
    MainWindow window(model, parser, render);
    window.objectsPane()->hide();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ModelView* view = window.view();
    const ViewCamera& c = render.camera;
    // Wide, about 4:3, tall.
    const QSize sizes[] = {{1200, 600}, {800, 700}, {360, 1000}};
    for (const QSize& size : sizes) {
        window.resize(size);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return window.size() == size && c.width == view->width() && c.height == view->height();
        }));
        for (const QString& file : files) {
            SCOPED_TRACE(QString("%1 in a %2x%3 view")
                             .arg(QFileInfo(file).fileName())
                             .arg(c.width)
                             .arg(c.height)
                             .toStdString());
            ASSERT_TRUE(window.openModel(file));
            // Every corner of every triangle inside the view less the margin.
            double lowest[2] = {1, 1}, highest[2] = {-1, -1};
            for (uint32_t t = 0; t < model.triangles.Count(); ++t)
                for (int k = 0; k < 3; ++k) {
                    const int16_t* q = &model.triangles[t].pos[3 * k];
                    const double p[3] = {double(q[0]), double(q[1]), double(q[2])};
                    const test::Ndc n = test::Project(c, p);
                    lowest[0] = std::min(lowest[0], n.x), highest[0] = std::max(highest[0], n.x);
                    lowest[1] = std::min(lowest[1], n.y), highest[1] = std::max(highest[1], n.y);
                }
            for (int a = 0; a < 2; ++a) {
                EXPECT_GE(lowest[a], -kFitFill - 1e-6);
                EXPECT_LE(highest[a], kFitFill + 1e-6);
            }
            // Filling the view across its tighter direction.
            EXPECT_GT(std::max(highest[0] - lowest[0], highest[1] - lowest[1]),
                      2 * kFitFill - 1e-6);

            // The picture: nothing drawn on the border, the model large.
            const QImage frame = view->grabFramebuffer();
            const int w = frame.width(), h = frame.height();
            int left = w, right = -1, top = h, bottom = -1;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (!Background(frame.pixel(x, y))) {
                        left = std::min(left, x), right = std::max(right, x);
                        top = std::min(top, y), bottom = std::max(bottom, y);
                    }
            ASSERT_GE(right, 0) << "nothing drawn";
            EXPECT_GT(left, 0);
            EXPECT_GT(top, 0);
            EXPECT_LT(right, w - 1);
            EXPECT_LT(bottom, h - 1);
            const double across = double(right - left + 1) / w, down = double(bottom - top + 1) / h;
            EXPECT_GT(std::max(across, down), 0.8);
            // In the middle.
            EXPECT_NEAR((left + right) / 2.0, w / 2.0, w * 0.03);
            EXPECT_NEAR((top + bottom) / 2.0, h / 2.0, h * 0.03);
        }
    }
}

}  // namespace
}  // namespace mevix::test
