// The dialog batch mode picks its input and output folders with: a list of
// folders (and model files, unless "Folders Only" is chosen), a folder
// field that completes folder names as the user types, and "Choose", which
// checks the typed folder and offers to create a missing one. The decisions
// are in app/core/folder_rules.h; this is their window.
#pragma once

#include <QDialog>
#include <memory>

#include "app/core/folder_rules.h"

class QComboBox;
class QFileIconProvider;
class QFileSystemModel;
class QLineEdit;
class QListView;
class QModelIndex;
class QPushButton;

namespace mevix {

class FolderChooser : public QDialog {
    Q_OBJECT

public:
    // Opens at startFolder, or at the working folder when that is not a
    // folder. The title is "Select Folder" until the caller sets another.
    explicit FolderChooser(const QString& startFolder, QWidget* parent = nullptr);
    ~FolderChooser() override;

    // The folder the dialog shows, ending with "/"; after OK, the choice.
    QString chosenFolder() const { return current_; }

    QLineEdit* folderField() const { return field_; }
    QPushButton* chooseButton() const { return choose_; }
    QListView* view() const { return view_; }
    QComboBox* filterBox() const { return filter_; }
    QFileSystemModel* model() const { return model_; }

    void setVisible(bool visible) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showFolder(const QString& folder);
    void setFilter(int which);
    void choose();
    void enterTyped();
    void afterKey(int key, const QString& typed);
    void entered(const QModelIndex& index);
    // Carries out a decision; true when the dialog now shows its folder.
    bool carryOut(const FolderDecision& decision, FolderKey key);
    void tell(const QString& message);
    void backToField();

    QString current_;
    // The icons, which the model uses until it is gone.
    std::unique_ptr<QFileIconProvider> icons_;
    QFileSystemModel* model_;
    QListView* view_;
    QLineEdit* field_;
    QPushButton* choose_;
    QComboBox* filter_;
};

}  // namespace mevix
