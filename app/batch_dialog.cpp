#include "app/batch_dialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include "app/core/app_settings.h"
#include "app/dialog_frame.h"
#include "engine/memory/messages.h"

namespace mevix {

namespace {

QString WithoutTrailingSlash(QString folder) {
    while (folder.size() > 1 && folder.endsWith('/')) folder.chop(1);
    return folder;
}

}  // namespace

ReduceFilesDialog::ReduceFilesDialog(QWidget* parent) : QDialog(parent) {
    UseDialogFrame(this);
    setWindowTitle(tr("Reduce Files"));

    auto* grid = new QGridLayout;
    input_ = new QComboBox;
    output_ = new QComboBox;
    input_->setMinimumContentsLength(40);
    output_->setMinimumContentsLength(40);
    auto* inputLabel = new QLabel(tr("&Input folder:"));
    auto* outputLabel = new QLabel(tr("O&utput folder:"));
    inputLabel->setBuddy(input_);
    outputLabel->setBuddy(output_);
    auto* inputButton = new QPushButton(tr("&..."));
    auto* outputButton = new QPushButton(tr("&..."));
    inputButton->setAccessibleName(tr("Choose input folder"));
    outputButton->setAccessibleName(tr("Choose output folder"));
    grid->addWidget(inputLabel, 0, 0);
    grid->addWidget(input_, 0, 1);
    grid->addWidget(inputButton, 0, 2);
    grid->addWidget(outputLabel, 1, 0);
    grid->addWidget(output_, 1, 1);
    grid->addWidget(outputButton, 1, 2);

    slider_ = new QSlider(Qt::Horizontal);
    // A share of 0 would reduce nothing and write every file again.
    slider_->setRange(1, 100);
    slider_->setTickPosition(QSlider::TicksBelow);
    slider_->setTickInterval(10);
    slider_->setPageStep(5);
    slider_->setValue(50);
    sliderLabel_ = new QLabel("50");
    sliderLabel_->setMinimumWidth(sliderLabel_->fontMetrics().horizontalAdvance("100") + 4);
    auto* removeLabel = new QLabel(tr("Re&move %:"));
    removeLabel->setBuddy(slider_);
    grid->addWidget(removeLabel, 2, 0);
    grid->addWidget(slider_, 2, 1);
    grid->addWidget(sliderLabel_, 2, 2);
    connect(slider_, &QSlider::valueChanged, sliderLabel_,
            [this](int v) { sliderLabel_->setText(QString::number(v)); });

    auto* joinBox = new QGroupBox;
    auto* joinLayout = new QVBoxLayout(joinBox);
    auto* group = new QButtonGroup(this);
    const QString texts[3] = {tr("Without joining"), tr("Join similar in material shapes"),
                              tr("Join adjoining shapes")};
    for (int j = 0; j < 3; ++j) {
        radios_[j] = new QRadioButton(texts[j]);
        joinLayout->addWidget(radios_[j]);
        group->addButton(radios_[j], j);
    }
    connect(group, &QButtonGroup::idClicked, this,
            [this](int id) { joining_ = static_cast<BatchJoining>(id); });
    recall();

    auto* buttons = new QDialogButtonBox;
    QPushButton* reduce = buttons->addButton(tr("&Reduce"), QDialogButtonBox::AcceptRole);
    buttons->addButton(tr("&Cancel"), QDialogButtonBox::RejectRole);
    reduce->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &ReduceFilesDialog::tryReduce);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(inputButton, &QPushButton::clicked, this, &ReduceFilesDialog::chooseInput);
    connect(outputButton, &QPushButton::clicked, this, &ReduceFilesDialog::chooseOutput);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(joinBox);
    layout->addWidget(buttons);
    FixDialogSize(this);
}

QString ReduceFilesDialog::inputFolder() const {
    return input_->currentText();
}

QString ReduceFilesDialog::outputFolder() const {
    return output_->currentText();
}

uint32_t ReduceFilesDialog::removePercent() const {
    return static_cast<uint32_t>(slider_->value());
}

void ReduceFilesDialog::offer(QComboBox* box, const QString& folder, bool chosen) {
    if (folder.isEmpty()) return;
    int at = box->findText(folder, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at < 0) {
        box->addItem(folder);
        at = box->count() - 1;
    }
    if (chosen) box->setCurrentIndex(at);
}

void ReduceFilesDialog::chooseInput() {
    AppSettings settings;
    const QString models = settings.modelsFolder();
    if (input_->count() == 0) inputChosen_ = false;
    const QString chosen =
        chooseFolder(QString::fromLocal8Bit(TextOf(kMsgBatchChooseInput)), models);
    if (!chosen.isEmpty()) {
        settings.setModelsFolder(WithoutTrailingSlash(chosen));
        inputChosen_ = true;
    }
    offer(input_, chosen.isEmpty() ? models : WithoutTrailingSlash(chosen), !chosen.isEmpty());
}

void ReduceFilesDialog::chooseOutput() {
    const QString models = AppSettings().modelsFolder();
    if (output_->count() == 0) outputChosen_ = false;
    // The last output folder is where the next results most likely go.
    const QString chosen = chooseFolder(QString::fromLocal8Bit(TextOf(kMsgBatchChooseOutput)),
                                        outputPath_.isEmpty() ? models : outputPath_);
    if (!chosen.isEmpty()) {
        outputPath_ = WithoutTrailingSlash(chosen);
        outputChosen_ = true;
    }
    offer(output_, outputPath_, !chosen.isEmpty());
}

// What the last accepted batch used: folders that are still there count as
// chosen, so the same batch runs again with one press.
void ReduceFilesDialog::recall() {
    AppSettings settings;
    const QString input = settings.batchInputFolder();
    const QString output = settings.batchOutputFolder();
    if (!input.isEmpty() && QFileInfo(input).isDir()) {
        offer(input_, input, true);
        inputChosen_ = true;
    }
    if (!output.isEmpty() && QFileInfo(output).isDir()) {
        outputPath_ = output;
        offer(output_, output, true);
        outputChosen_ = true;
    }
    bool ok = false;
    const int share = settings.batchRemovePercent(&ok);
    if (ok && share >= slider_->minimum() && share <= slider_->maximum()) slider_->setValue(share);
    const int join = settings.batchJoining(int(kBatchNoJoin));
    joining_ = join >= kBatchNoJoin && join <= kBatchJoinAdjoining ? static_cast<BatchJoining>(join)
                                                                   : kBatchNoJoin;
    radios_[joining_]->setChecked(true);
}

void ReduceFilesDialog::remember() const {
    AppSettings().setBatch(inputFolder(), outputFolder(), slider_->value(), int(joining_));
}

void ReduceFilesDialog::tryReduce() {
    const QString product = QString::fromLocal8Bit(TextOf(kMsgProductName));
    if (!inputChosen_ || !outputChosen_) {
        QMessageBox::critical(this, product, QString::fromLocal8Bit(TextOf(kMsgBatchNoPath)));
        return;
    }
    // Byte for byte: another letter case is another folder here.
    if (input_->currentText() == output_->currentText()) {
        QMessageBox::critical(this, product, QString::fromLocal8Bit(TextOf(kMsgBatchSamePath)));
        return;
    }
    remember();
    accept();
}

}  // namespace mevix
