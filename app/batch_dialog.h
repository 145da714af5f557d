// The "Reduce Files" dialog of batch mode: the input and output folders,
// the share to remove and the joining before each reduction. It opens with
// what the last batch used.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>

#include "app/core/batch_run.h"

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;

namespace mevix {

class ReduceFilesDialog : public QDialog {
public:
    explicit ReduceFilesDialog(QWidget* parent = nullptr);

    // Asks for a folder: the title and the folder to start in; the chosen
    // folder with a trailing "/", or an empty string when cancelled. The
    // window puts the folder chooser here; tests their own answer.
    std::function<QString(const QString& title, const QString& start)> chooseFolder;

    // What the user chose, once accepted: folders without a trailing "/".
    QString inputFolder() const;
    QString outputFolder() const;
    uint32_t removePercent() const;
    BatchJoining joining() const { return joining_; }

    // The "&..." buttons and "&Reduce".
    void chooseInput();
    void chooseOutput();
    void tryReduce();

    QComboBox* inputBox() const { return input_; }
    QComboBox* outputBox() const { return output_; }
    QSlider* slider() const { return slider_; }
    QLabel* sliderLabel() const { return sliderLabel_; }
    QRadioButton* joiningButton(BatchJoining j) const { return radios_[j]; }

private:
    // The folders, share and joining of the last accepted batch, and keeping
    // them for the next.
    void recall();
    void remember() const;
    // Adds the folder to the box (once) and selects it when chosen.
    static void offer(QComboBox* box, const QString& folder, bool chosen);

    QComboBox* input_;
    QComboBox* output_;
    QSlider* slider_;
    QLabel* sliderLabel_;
    QRadioButton* radios_[3];
    bool inputChosen_ = false, outputChosen_ = false;
    QString outputPath_;
    BatchJoining joining_ = kBatchNoJoin;
};

}  // namespace mevix
