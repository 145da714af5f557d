// Object Options (statistics of an object, a group or the visible part of
// the whole model, and the fixation slider) and Reduction Options (the
// method).
#pragma once

#include <QDialog>

#include "app/core/objects.h"

class QLabel;
class QSlider;
class QSpinBox;
class QRadioButton;

namespace mevix {

class ObjectOptionsDialog : public QDialog {
public:
    // group -1: the visible part of the whole model. reduced: the model was
    // reduced since its load, so the fixation can no longer act.
    ObjectOptionsDialog(Model& model, int32_t group, bool reduced, QWidget* parent = nullptr);
    QSlider* slider() { return slider_; }
    // The crease angle in degrees of the objects whose normals were made
    // from one at load; disabled when there are none, or after a reduction.
    QSpinBox* creaseAngle() { return crease_; }
    QString text(int line) const;  // 0 groups, 1 objects, 2 triangles, 3 points
    void accept() override;
    // Whether OK gave objects new normals (the view must draw them).
    bool normalsChanged() const { return normalsChanged_; }

private:
    Model& model_;
    int32_t group_;
    QSlider* slider_;
    QLabel* value_;
    QSpinBox* crease_;
    int creaseAtOpen_ = 0;
    bool normalsChanged_ = false;
    QLabel* lines_[4];
};

class ReductionOptionsDialog : public QDialog {
public:
    explicit ReductionOptionsDialog(QWidget* parent = nullptr);
    QRadioButton* fast() { return fast_; }
    QRadioButton* advanced() { return advanced_; }
    // The line under each method that says what it does.
    QLabel* explanation(int i) { return explanations_[i]; }

private:
    QRadioButton* fast_;
    QRadioButton* advanced_;
    QLabel* explanations_[2];
};

}  // namespace mevix
