#include "app/folder_chooser.h"

#include <QComboBox>
#include <QDir>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <functional>

#include "app/dialog_frame.h"
#include "engine/document/batch_files.h"
#include "engine/memory/messages.h"

namespace mevix {

namespace {

// The folder field asks for every key: Enter moves into the typed folder
// instead of pressing the dialog's default button, and every key the field
// took may move the dialog or complete a name.
class FolderField : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    std::function<void()> enter;
    std::function<void(int key, const QString& typed)> afterKey;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            e->accept();
            enter();
            return;
        }
        QLineEdit::keyPressEvent(e);
        afterKey(e->key(), e->text());
    }
};

enum Filter { kModelFiles, kFoldersOnly, kAllFiles };

// The files a batch takes, from the list it reads them by, as name
// patterns ("*.ply"; the list matches them in any letter case).
QStringList BatchPatterns() {
    QStringList patterns;
    for (const std::string& e : BatchFileExtensions()) patterns << "*" + QString::fromStdString(e);
    return patterns;
}

}  // namespace

FolderChooser::FolderChooser(const QString& startFolder, QWidget* parent) : QDialog(parent) {
    UseDialogFrame(this);
    setWindowTitle(tr("Select Folder"));

    model_ = new QFileSystemModel(this);
    // Files that do not match the chosen filter are left out, not greyed.
    model_->setNameFilterDisables(false);
    // The widgets' provider: it falls back to the style's folder and file
    // icons where the desktop has no icon theme, which the model's own does
    // not, leaving the list without a single icon.
    icons_ = std::make_unique<QFileIconProvider>();
    model_->setIconProvider(icons_.get());
    view_ = new QListView(this);
    view_->setModel(model_);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->installEventFilter(this);
    connect(view_, &QListView::doubleClicked, this, &FolderChooser::entered);

    auto* field = new FolderField(this);
    field->enter = [this] { enterTyped(); };
    field->afterKey = [this](int key, const QString& typed) { afterKey(key, typed); };
    field_ = field;
    auto* folderLabel = new QLabel(tr("&Folder:"), this);
    folderLabel->setBuddy(field_);

    choose_ = new QPushButton(tr("Choose"), this);
    choose_->setDefault(true);
    connect(choose_, &QPushButton::clicked, this, &FolderChooser::choose);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    filter_ = new QComboBox(this);
    // First every format a batch reads, named as they are; then folders
    // alone, and every file.
    QStringList extensions;
    for (const std::string& e : BatchFileExtensions()) extensions << QString::fromStdString(e);
    filter_->addItem(tr("All models (%1)").arg(extensions.join(';')));
    filter_->addItem(tr("Folders Only"));
    filter_->addItem(tr("All files (*)"));
    auto* filterLabel = new QLabel(tr("Files of &type:"), this);
    filterLabel->setBuddy(filter_);
    connect(filter_, &QComboBox::currentIndexChanged, this, &FolderChooser::setFilter);
    setFilter(kModelFiles);

    auto* grid = new QGridLayout(this);
    grid->addWidget(view_, 0, 0, 1, 3);
    grid->addWidget(folderLabel, 1, 0);
    grid->addWidget(field_, 1, 1);
    grid->addWidget(choose_, 1, 2);
    grid->addWidget(filterLabel, 2, 0);
    grid->addWidget(filter_, 2, 1);
    grid->addWidget(cancel, 2, 2);
    grid->setColumnStretch(1, 1);
    setTabOrder(field_, choose_);
    setTabOrder(choose_, cancel);
    setTabOrder(cancel, filter_);
    setTabOrder(filter_, view_);
    FixDialogSize(this, QSize(560, 380));

    // A start folder that is gone (a models folder since removed, or none
    // stored yet) opens the working folder, as a file dialog would.
    const FolderDecision start = DecideFolder(startFolder, QDir::currentPath());
    showFolder(start.kind == FolderDecision::kEnter ? start.folder : QDir::currentPath());
}

FolderChooser::~FolderChooser() {
    // The list and its model go before the icons the model hands out.
    delete view_;
    delete model_;
}

void FolderChooser::setVisible(bool visible) {
    QDialog::setVisible(visible);
    // Showing a dialog focuses its field as if by Tab, which selects the
    // whole text; the first letter typed would then wipe the folder instead
    // of going on from it.
    if (visible) field_->setCursorPosition(int(field_->text().size()));
}

bool FolderChooser::eventFilter(QObject* watched, QEvent* event) {
    // Enter in the list moves into the folder under the cursor, as a double
    // click does; it must not reach the dialog and press "Choose".
    if (watched == view_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            entered(view_->currentIndex());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void FolderChooser::showFolder(const QString& folder) {
    current_ = WithTrailingSlash(folder);
    model_->setRootPath(folder);
    view_->setRootIndex(model_->index(folder));
    field_->setText(current_);
    field_->setCursorPosition(int(current_.size()));
    field_->setFocus();
}

void FolderChooser::setFilter(int which) {
    // ".." stays listed so the list alone can climb out of a folder.
    if (which == kFoldersOnly) {
        model_->setFilter(QDir::AllDirs | QDir::NoDot);
        model_->setNameFilters({});
    } else {
        model_->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDot);
        model_->setNameFilters(which == kAllFiles ? QStringList() : BatchPatterns());
    }
}

void FolderChooser::choose() {
    if (carryOut(DecideFolder(field_->text(), current_), FolderKey::kChoose)) accept();
}

void FolderChooser::enterTyped() {
    carryOut(DecideFolder(field_->text(), current_), FolderKey::kEnter);
}

void FolderChooser::afterKey(int key, const QString& typed) {
    const bool character = !typed.isEmpty() && typed[0].isPrint();
    if (!character && key != Qt::Key_Delete && key != Qt::Key_Backspace) return;
    if (const std::optional<QString> folder = FolderEndedByTyping(field_->text(), current_)) {
        showFolder(*folder);
        return;
    }
    // Backspace removes what completion added; completing again would put
    // it straight back.
    if (!character) return;
    const std::optional<FolderCompletion> done =
        CompleteTypedFolder(field_->text(), field_->cursorPosition(), current_);
    if (!done) return;
    field_->setText(done->text);
    field_->setSelection(int(done->selectFrom), int(done->text.size() - done->selectFrom));
}

void FolderChooser::entered(const QModelIndex& index) {
    if (!index.isValid() || !model_->isDir(index)) return;
    carryOut(DecideFolder(QDir::cleanPath(model_->filePath(index)), current_), FolderKey::kEnter);
}

bool FolderChooser::carryOut(const FolderDecision& decision, FolderKey key) {
    switch (decision.kind) {
        case FolderDecision::kEnter:
            showFolder(decision.folder);
            return true;
        case FolderDecision::kAskCreate: {
            QMessageBox box(QMessageBox::NoIcon, TextOf(kMsgProductName), decision.message,
                            QMessageBox::Yes | QMessageBox::No, this);
            if (box.exec() != QMessageBox::Yes) break;
            if (const std::optional<QString> failure = CreateFolder(decision.folder, key)) {
                tell(*failure);
                break;
            }
            showFolder(decision.folder);
            return true;
        }
        case FolderDecision::kRefuse:
            tell(decision.message);
            break;
    }
    backToField();
    return false;
}

void FolderChooser::tell(const QString& message) {
    QMessageBox box(QMessageBox::NoIcon, TextOf(kMsgProductName), message, QMessageBox::Ok, this);
    box.exec();
}

void FolderChooser::backToField() {
    field_->setFocus();
}

}  // namespace mevix
