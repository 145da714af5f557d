// The "Objects" pane: the model's group tree with a three-state mark per
// item (visible, hidden, partly visible) deciding what the view draws and
// what Save Selected writes; Enter or a double click opens the options of
// an item, or of the visible part of the whole model on empty space. The
// rules live in app/core/objects; this widget shows them.
#pragma once

#include <QDockWidget>
#include <functional>

#include "engine/model/model.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace mevix {

class ObjectsPane : public QDockWidget {
public:
    ObjectsPane(Model& model, QWidget* parent = nullptr);

    // After a load: one item per group, marks from the model.
    void fillTree();
    // After a join: the groups flagged removed, and the groups left
    // without objects, leave the tree.
    void pruneTree();
    QTreeWidget* tree() { return tree_; }
    // The group an item stands for.
    static int32_t GroupOf(const QTreeWidgetItem* item);
    // Where a point of the tree lies, for the double click.
    enum class Place { kLabel, kExpandButton, kMark, kElsewhere };
    Place PlaceOf(const QPoint& at) const;
    // The item's mark (check box) in the tree's viewport.
    QRect MarkRect(const QTreeWidgetItem* item) const;

    // Called after marks changed (the view redraws) and to open options.
    std::function<void()> marksChanged;
    std::function<void(int32_t group)> openOptions;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    QSize sizeHint() const override { return QSize(200, 214); }

private:
    void syncMarks();
    void toggle(QTreeWidgetItem* item);

    Model& model_;
    QTreeWidget* tree_;
    std::vector<QTreeWidgetItem*> items_;  // by group index
    bool ctrlPressed_ = false, shiftPressed_ = false;
    bool syncing_ = false;
};

}  // namespace mevix
