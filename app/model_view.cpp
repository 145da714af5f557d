#include "app/model_view.h"

#include <QMessageBox>
#include <QMouseEvent>
#include <QWheelEvent>

#include "engine/memory/messages.h"
#include "render/gl_format.h"
#include "render/render_gl.h"

namespace mevix {

ModelView::ModelView(Model& model, RenderState& render, const LevelTable& levels, QWidget* parent)
    : QOpenGLWidget(parent), model_(model), render_(render), levels_(levels) {
    setFormat(ViewSurfaceFormat());
    setMinimumSize(64, 64);
    // Keyboard focus for the frame's shortcuts; the view itself has no keys.
    setFocusPolicy(Qt::StrongFocus);
}

ModelView::~ModelView() {
    // Texture and buffer objects go with the context.
    makeCurrent();
    ResetRenderState(render_);
    doneCurrent();
}

void ModelView::initializeGL() {
    DetectBufferObjects(render_);
    leftCaptured_ = rightCaptured_ = false;
    ready_ = true;
    const bool ok = SetUpGL(model_, render_);
    // Framed as soon as there is a model: the client size may come later,
    // and the fit follows it while the user has not moved the camera.
    FitToLevel(model_, render_);
    if (!ok) QMessageBox::critical(this, TextOf(kMsgProductName), FormatError(gEngineState));
}

void ModelView::rebuild() {
    if (!ready_) return;  // initializeGL sets the model up when it comes
    makeCurrent();
    leftCaptured_ = rightCaptured_ = false;
    const bool ok = SetUpGL(model_, render_);
    doneCurrent();
    FitToLevel(model_, render_);
    if (!ok) QMessageBox::critical(this, TextOf(kMsgProductName), FormatError(gEngineState));
    update();
}

void ModelView::setDisplayMode(uint32_t mode) {
    if (ready_) {
        makeCurrent();
        SetDisplayMode(render_, mode, false);
        doneCurrent();
    } else {
        render_.displayMode = mode;
    }
    update();
}

void ModelView::setAxesMode(uint32_t mode) {
    rebuildWith([&] {
        const bool ok = SetAxesMode(model_, render_, mode, false);
        // Turned another way up the model may no longer fit; a camera the
        // user has moved stays as it is.
        if (render_.camera.fitted) FitToLevel(model_, render_);
        return ok;
    });
}

void ModelView::fitToWindow() {
    FitToWindow(model_, render_, false);
    update();
}

bool ModelView::showLevelAt(uint32_t percent) {
    return rebuildWith([&] { return ShowLevelAt(model_, render_, levels_, percent, false); });
}

bool ModelView::showLevelStamp(uint32_t stamp) {
    return rebuildWith([&] { return ShowLevel(model_, render_, stamp, false); });
}

bool ModelView::rebuildWith(const std::function<bool()>& rebuild) {
    if (!ready_) return false;
    makeCurrent();
    const bool ok = rebuild();
    doneCurrent();
    update();
    return ok;
}

void ModelView::resizeGL(int w, int h) {
    // Qt sets the viewport in device pixels; the camera works in the
    // widget's own.
    ResizeCamera(render_.camera, w, h);
}

void ModelView::paintGL() {
    DrawFrame(render_);
}

void ModelView::button(QMouseEvent* e, bool down) {
    MouseButton which;
    if (e->button() == Qt::LeftButton)
        which = MouseButton::kLeft;
    else if (e->button() == Qt::RightButton)
        which = MouseButton::kRight;
    else
        return e->ignore();
    const QPoint p = e->position().toPoint();
    PressButton(render_.camera, which, down, p.x(), p.y());
    bool& captured = which == MouseButton::kLeft ? leftCaptured_ : rightCaptured_;
    const bool other = which == MouseButton::kLeft ? rightCaptured_ : leftCaptured_;
    captured = down;
    // Qt keeps the mouse with the widget while a button is held; the cursor
    // is hidden for the drag so it does not cover the model.
    if (down)
        setCursor(Qt::BlankCursor);
    else if (!other)
        unsetCursor();
    e->accept();
}

void ModelView::mousePressEvent(QMouseEvent* e) {
    button(e, true);
}

void ModelView::mouseReleaseEvent(QMouseEvent* e) {
    button(e, false);
}

void ModelView::mouseMoveEvent(QMouseEvent* e) {
    if (!leftCaptured_ && !rightCaptured_) return QOpenGLWidget::mouseMoveEvent(e);
    const QPoint p = e->position().toPoint();
    DragTo(render_.camera, p.x(), p.y());
    update();
}

void ModelView::wheelEvent(QWheelEvent* e) {
    // A notch (120 eighths of a degree) is one step; forward zooms in.
    const double steps = e->angleDelta().y() / 120.0;
    if (steps == 0) return e->ignore();
    const QPointF p = e->position();
    WheelZoom(render_.camera, steps, p.x(), p.y());
    update();
    e->accept();
}

}  // namespace mevix
