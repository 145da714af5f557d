/*
 * Keeps a tree of check boxes in step with the marks held in the model, and turns mouse and key
 * input into mark changes or option requests. Each item carries its group's index, and items_ maps
 * that index back to the item. A change to an item goes to the model first, and then the boxes are
 * rewritten from the model. syncing_ is set during such writes, so that the change signals they
 * cause are not taken for clicks.
 */
#include "app/objects_pane.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeWidget>

#include "app/core/objects.h"

namespace mevix {

namespace {

// Any mark other than visible or hidden shows as the partial state.
Qt::CheckState StateOf(uint32_t mark) {
    return mark == kMarkVisible  ? Qt::Checked
           : mark == kMarkHidden ? Qt::Unchecked
                                 : Qt::PartiallyChecked;
}

}  // namespace

ObjectsPane::ObjectsPane(Model& model, QWidget* parent)
    : QDockWidget(tr("Objects"), parent), model_(model), tree_(new QTreeWidget(this)) {
    // QMainWindow::saveState and restoreState recognise a dock by its object name.
    setObjectName("objects");
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetClosable |
                QDockWidget::DockWidgetFloatable);
    tree_->setHeaderHidden(true);
    tree_->setRootIsDecorated(true);
    tree_->setExpandsOnDoubleClick(false);
    // Key presses are watched on the tree but double clicks on its viewport, since a scroll area's
    // mouse events arrive there.
    tree_->installEventFilter(this);
    tree_->viewport()->installEventFilter(this);
    setWidget(tree_);
    // A click on the box (or Space) changes an item's state: the rule of
    // marks decides the new states, not the box's own step.
    connect(tree_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        if (!syncing_) toggle(item);
    });
}

// A null item gives -1, which openOptions takes as the visible part of the whole model.
int32_t ObjectsPane::GroupOf(const QTreeWidgetItem* item) {
    return item ? item->data(0, Qt::UserRole).toInt() : -1;
}

void ObjectsPane::fillTree() {
    syncing_ = true;
    tree_->clear();
    // clear() has deleted the old items, so their pointers must go too. A slot stays null for a
    // removed group.
    items_.assign(model_.groups.Count(), nullptr);
    for (uint32_t i = 0; i < model_.groups.Count(); ++i) {
        const Group& g = model_.groups[i];
        if (g.flags & kGroupRemoved) continue;
        // Only a parent with a lower index already has its item; a group whose parent is absent,
        // removed or later in order becomes a top-level item.
        QTreeWidgetItem* parent =
            g.parent >= 0 && uint32_t(g.parent) < i ? items_[uint32_t(g.parent)] : nullptr;
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
        const char* name = NameOf(model_, g.name);
        item->setText(0, QString::fromLocal8Bit(name ? name : ""));
        item->setData(0, Qt::UserRole, int(i));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // Groups and objects in their two colours.
        item->setForeground(0, g.shape >= 0 ? QColor(99, 66, 33) : QColor(33, 65, 99));
        item->setCheckState(0, StateOf(MarkOf(model_, i)));
        items_[i] = item;
    }
    tree_->expandAll();
    syncing_ = false;
}

// The refill makes new items, so the selection is lost and collapsed branches open again.
void ObjectsPane::pruneTree() {
    PruneGroups(model_);
    fillTree();
}

QRect ObjectsPane::MarkRect(const QTreeWidgetItem* item) const {
    QStyleOptionViewItem option;
    option.initFrom(tree_);
    // The rectangle is in viewport coordinates, the same as the points PlaceOf receives.
    option.rect = tree_->visualItemRect(item);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    return tree_->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree_);
}

ObjectsPane::Place ObjectsPane::PlaceOf(const QPoint& at) const {
    QTreeWidgetItem* item = tree_->itemAt(at);
    if (!item) return Place::kElsewhere;
    const QRect row = tree_->visualItemRect(item);
    const QRect mark = MarkRect(item);
    if (mark.contains(at)) return Place::kMark;
    // Left of the row lies the indent, and only its last step holds the expand button: with an
    // indentation of 20 and a row starting at 40, x from 20 to 39 counts.
    if (at.x() < row.left())
        return item->childCount() > 0 && at.x() >= row.left() - tree_->indentation()
                   ? Place::kExpandButton
                   : Place::kElsewhere;
    // With the mark ending at 30 and a text 50 wide, the label reaches to 30 + 6 + 50 + 4 = 90.
    const int labelEnd =
        mark.right() + 6 + tree_->fontMetrics().horizontalAdvance(item->text(0)) + 4;
    return at.x() <= labelEnd ? Place::kLabel : Place::kElsewhere;
}

// Rewrites every box, because one toggle can alter the marks of other groups as well.
void ObjectsPane::syncMarks() {
    syncing_ = true;
    for (uint32_t i = 0; i < items_.size(); ++i)
        if (items_[i]) items_[i]->setCheckState(0, StateOf(MarkOf(model_, i)));
    syncing_ = false;
    if (marksChanged) marksChanged();
}

void ObjectsPane::toggle(QTreeWidgetItem* item) {
    const int32_t group = GroupOf(item);
    if (group < 0 || uint32_t(group) >= model_.groups.Count()) return;
    ToggleMark(model_, uint32_t(group));
    syncMarks();
}

bool ObjectsPane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tree_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
            case Qt::Key_Control:
                ctrlPressed_ = true;
                break;
            case Qt::Key_Shift:
                shiftPressed_ = true;
                break;
            case Qt::Key_A:
                // Ctrl+A shows everything, Shift+A hides everything; the key
                // pressed earlier counts though no longer held.
                if (ctrlPressed_ || shiftPressed_) {
                    // If both keys were noted, Ctrl wins and everything is shown.
                    MarkAll(model_, ctrlPressed_);
                    ctrlPressed_ = shiftPressed_ = false;
                    syncMarks();
                    return true;
                }
                break;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                if (openOptions && tree_->currentItem()) {
                    openOptions(GroupOf(tree_->currentItem()));
                    tree_->setFocus();
                }
                // Consumed even when nothing was opened, so the tree never handles Enter itself.
                return true;
            default:
                break;
        }
    }
    if (watched == tree_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        switch (PlaceOf(at)) {
            case Place::kLabel:
                if (openOptions) openOptions(GroupOf(tree_->itemAt(at)));
                return true;
            case Place::kExpandButton:
                return false;  // the tree opens or closes the branch
            case Place::kMark:
                return true;  // a double click on the mark does nothing
            case Place::kElsewhere:
                // Empty space, an indent, right of a label: the visible
                // part of the whole model.
                if (openOptions) openOptions(-1);
                return true;
        }
    }
    return QDockWidget::eventFilter(watched, event);
}

}  // namespace mevix
