// The view: one OpenGL widget showing the model at the level chosen, turned,
// zoomed and panned by mouse drags, zoomed by the wheel. The camera arithmetic and the drawing
// live in render/; this widget owns the context and forwards its events.
#pragma once

#include <QOpenGLWidget>
#include <functional>

#include "engine/reduce/level_table.h"
#include "render/render_state.h"

namespace mevix {

class ModelView : public QOpenGLWidget {
public:
    // Levels are shown from `levels`, the table the window's runs fill.
    ModelView(Model& model, RenderState& render, const LevelTable& levels,
              QWidget* parent = nullptr);
    ~ModelView() override;

    // Whether the context was made and its GL state set up.
    bool ready() const { return ready_; }

    // After a load: the start camera fitted to the new model, its buffers
    // and textures.
    void rebuild();
    void setDisplayMode(uint32_t mode);
    void setAxesMode(uint32_t mode);
    void fitToWindow();
    // Shows the level recorded for a percentage (0: the original model).
    bool showLevelAt(uint32_t percent);
    // Shows the level at a stamp (0: the loaded model after a join).
    bool showLevelStamp(uint32_t stamp);

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void button(QMouseEvent* e, bool down);
    // Runs a rebuild of the buffers with the context current, then repaints.
    bool rebuildWith(const std::function<bool()>& rebuild);

    Model& model_;
    RenderState& render_;
    const LevelTable& levels_;
    bool ready_ = false;
    bool leftCaptured_ = false, rightCaptured_ = false;
};

}  // namespace mevix
