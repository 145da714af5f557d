#include "app/options_dialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QRadioButton>
#include <QSlider>
#include <QSpacerItem>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "app/core/phases.h"
#include "app/dialog_frame.h"
#include "engine/memory/messages.h"
#include "engine/optimise/normals.h"
#include "engine/reduce/reduce.h"

namespace mevix {

namespace {

QString Share(uint64_t atLoad, uint64_t alive) {
    const double percent = atLoad ? 100.0 * double(alive) / double(atLoad) : 0.0;
    return QString("%1 / %2 (%3%)")
        .arg(QString::fromStdString(FormatCount(atLoad)),
             QString::fromStdString(FormatCount(alive)))
        .arg(percent, 0, 'f', 1);
}

QDialogButtonBox* OkAndCancel(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

QString Caption(int32_t code, const char* name) {
    char text[600];
    std::snprintf(text, sizeof text, TextOf(code), name ? name : "");
    return QString::fromLocal8Bit(text);
}

}  // namespace

ObjectOptionsDialog::ObjectOptionsDialog(Model& model, int32_t group, bool reduced, QWidget* parent)
    : QDialog(parent), model_(model), group_(group) {
    // A small fixed dialog: a title, a close button, nothing to maximize.
    UseDialogFrame(this);
    const PartStatistics st = GatherStatistics(model, group);
    if (group < 0) {
        setWindowTitle(TextOf(kMsgSelectedOptions));
    } else {
        const Group& g = model.groups[uint32_t(group)];
        setWindowTitle(
            Caption(g.shape >= 0 ? kMsgObjectOptions : kMsgGroupOptions, NameOf(model, g.name)));
    }
    auto* form = new QFormLayout;
    const QString values[4] = {QString::fromStdString(FormatCount(st.groups)),
                               QString::fromStdString(FormatCount(st.objects)),
                               Share(st.trianglesAtLoad, st.trianglesAlive),
                               Share(st.pointsAtLoad, st.pointsAlive)};
    const char* names[4] = {"Groups:", "Objects:", "Triangles:", "Points:"};
    for (int i = 0; i < 4; ++i) {
        lines_[i] = new QLabel(values[i], this);
        form->addRow(tr(names[i]), lines_[i]);
    }
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setRange(0, 100);
    slider_->setTickPosition(QSlider::TicksBelow);
    slider_->setTickInterval(10);
    slider_->setPageStep(5);
    slider_->setValue(int(std::trunc(st.fixation * 100 + 0.5)));
    // Wide enough to set a value to the percent.
    slider_->setMinimumWidth(220);
    // Fixation protects a share of the part from the reduction; once the
    // model is reduced it can no longer act.
    slider_->setEnabled(!reduced);
    value_ = new QLabel(QString::number(slider_->value()), this);
    value_->setMinimumWidth(30);
    connect(slider_, &QSlider::valueChanged, value_,
            [this](int v) { value_->setText(QString::number(v)); });
    auto* row = new QHBoxLayout;
    row->addWidget(slider_);
    row->addWidget(value_);
    // A row given a layout gets no buddy of its own: the label is made here,
    // so that its mnemonic shows as one and moves the focus to the slider.
    auto* fixationLabel = new QLabel(tr("&Fixation:"), this);
    fixationLabel->setBuddy(slider_);
    form->addRow(fixationLabel, row);

    // The crease angle of the objects whose normals were made from one at
    // load (the first of them shows its value): the normals a file gave stay.
    crease_ = new QSpinBox(this);
    crease_->setRange(0, 180);
    crease_->setSuffix(QStringLiteral("\u00B0"));
    crease_->setToolTip(tr("Faces meeting at up to this angle are shaded smoothly together"));
    bool madeFromAngle = false;
    for (uint32_t s : CountedShapes(model, group)) {
        if (!(model.shapes[s].flags & kShapeCreaseNormals)) continue;
        creaseAtOpen_ =
            int(std::lround(double(model.shapes[s].creaseAngle) * 180.0 / std::numbers::pi));
        madeFromAngle = true;
        break;
    }
    crease_->setValue(creaseAtOpen_);
    crease_->setEnabled(madeFromAngle && !reduced);
    auto* creaseLabel = new QLabel(tr("&Crease angle:"), this);
    creaseLabel->setBuddy(crease_);
    form->addRow(creaseLabel, crease_);

    QDialogButtonBox* buttons = OkAndCancel(this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // Wide enough for the whole caption beside the title bar's buttons, and
    // of a fixed size: window managers then offer no maximize either.
    const int captionWidth = fontMetrics().horizontalAdvance(windowTitle()) + 160;
    layout->addItem(new QSpacerItem(captionWidth, 0, QSizePolicy::Fixed, QSizePolicy::Minimum));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString ObjectOptionsDialog::text(int line) const {
    return line >= 0 && line < 4 ? lines_[line]->text() : QString();
}

void ObjectOptionsDialog::accept() {
    const float fixation = float(slider_->value()) / 100.0f;
    const bool object = group_ >= 0 && model_.groups[uint32_t(group_)].shape >= 0;
    bool replace = true;
    if (!object && FixationDiffers(model_, group_, fixation)) {
        const auto answer =
            QMessageBox::question(this, windowTitle(), TextOf(kMsgReplaceOptions),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        replace = answer == QMessageBox::Yes;
    }
    if (replace) ApplyFixation(model_, group_, fixation);
    if (crease_->isEnabled() && crease_->value() != creaseAtOpen_) {
        const std::vector<uint32_t> shapes = CountedShapes(model_, group_);
        const float angle = float(crease_->value() * std::numbers::pi / 180.0);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        normalsChanged_ =
            SetShapeCreaseAngles(model_, shapes.data(), uint32_t(shapes.size()), angle);
        QApplication::restoreOverrideCursor();
    }
    QDialog::accept();
}

ReductionOptionsDialog::ReductionOptionsDialog(QWidget* parent) : QDialog(parent) {
    UseDialogFrame(this);
    setWindowTitle(tr("Reduction Options"));
    fast_ = new QRadioButton(tr("&Fast Reduction"), this);
    advanced_ = new QRadioButton(tr("&Advanced Reduction"), this);
    // Both remove the same points in the same way; they differ in how the
    // hole a point leaves is filled.
    const QString explained[2] = {
        tr("Fills each hole with the first triangles that fit: quicker."),
        tr("Turns the triangles of each hole to follow the surface: slower, truer."),
    };
    QRadioButton* radios[2] = {fast_, advanced_};
    (gEngineState.reductionMethod == kMethodFast ? fast_ : advanced_)->setChecked(true);
    // The choice takes effect at once, also if the dialog is then cancelled;
    // a model that prescribes its method keeps it.
    auto choose = [](uint32_t method) {
        if (!gEngineState.methodFixedByFile) gEngineState.reductionMethod = method;
    };
    connect(fast_, &QRadioButton::clicked, this, [choose] { choose(kMethodFast); });
    connect(advanced_, &QRadioButton::clicked, this, [choose] { choose(kMethodAdvanced); });
    QDialogButtonBox* buttons = OkAndCancel(this);
    auto* layout = new QVBoxLayout(this);
    const int indent = style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
                       style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing);
    for (int i = 0; i < 2; ++i) {
        explanations_[i] = new QLabel(explained[i], this);
        // Under its button's text, where it reads as the button's second line.
        explanations_[i]->setContentsMargins(indent, 0, 0, 0);
        radios[i]->setAccessibleDescription(explained[i]);
        layout->addWidget(radios[i]);
        layout->addWidget(explanations_[i]);
        if (i == 0) layout->addSpacing(layout->spacing());
    }
    layout->addWidget(buttons);
    FixDialogSize(this);
}

}  // namespace mevix
