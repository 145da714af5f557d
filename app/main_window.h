// The main window: the view in the middle, with the commands that only
// concern the view for now (open a model, display modes, fit). The frame's
// menus, phases and panes join it here.
#pragma once

#include <QMainWindow>

#include "app/model_view.h"
#include "app/view_host.h"

class QActionGroup;

namespace mevix {

class MainWindow : public QMainWindow {
public:
    MainWindow(Model& model, ParserContext& parser, RenderState& render, QWidget* parent = nullptr);

    ModelView* view() { return view_; }
    // Opens a model file; false after its error was shown.
    bool openModel(const QString& path);

private:
    void chooseModel();

    Model& model_;
    ParserContext& parser_;
    RenderState& render_;
    ModelView* view_;
    ViewHost host_;
    QActionGroup* modes_ = nullptr;
};

}  // namespace mevix
