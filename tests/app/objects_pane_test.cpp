// The Objects pane and the options dialogs on a model with a real group
// tree, driven with mouse and keyboard events.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "app/core/objects.h"
#include "app/main_window.h"
#include "app/objects_pane.h"
#include "app/options_dialogs.h"
#include "engine/document/document_host.h"
#include "engine/io/parser_context.h"
#include "engine/memory/messages.h"
#include "engine/model/model.h"
#include "engine/reduce/reduce.h"
#include "tests/app/read_back.h"

namespace mevix::test {
namespace {

// boat (hull, deck) and mast.
const char kRich[] = MEVIX_TEST_DATA_DIR "/models/rich.mevix";
// Groups split by material: car@rubber (wheel@rubber), car@paint
// (door@paint), Figure 3@glass, body@paint.
const char kGroups[] = MEVIX_TEST_DATA_DIR "/obj/groups.obj";

class ObjectsPaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitEngineState(gEngineState);
        QSettings().clear();
        window = std::make_unique<MainWindow>(model, parser, render);
        window->resize(800, 600);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(window->openModel(kRich));
        pane = window->objectsPane();
    }
    QTreeWidgetItem* Item(const char* name) {
        const auto found = pane->tree()->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        EXPECT_EQ(found.size(), 1) << name;
        return found.value(0);
    }
    int Lit() {
        const QImage frame = window->view()->grabFramebuffer();
        int n = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) {
                const QRgb c = frame.pixel(x, y);
                n += !(qRed(c) <= 1 && qGreen(c) <= 1 && qBlue(c) >= 126 && qBlue(c) <= 129);
            }
        return n;
    }
    TagPool pool;
    Model model{pool};
    ParserContext parser{pool};
    RenderState render{pool};
    std::unique_ptr<MainWindow> window;
    ObjectsPane* pane = nullptr;
};

TEST_F(ObjectsPaneTest, MarksFollowTheRulesAndReachThePicture) {
    EXPECT_EQ(pane->windowTitle(), "Objects");
    EXPECT_EQ(pane->tree()->topLevelItemCount() > 0, true);
    QTreeWidgetItem* car = Item("boat");
    QTreeWidgetItem* wheel = Item("hull");
    ASSERT_TRUE(car && wheel);
    EXPECT_EQ(wheel->parent(), car);
    const int all = Lit();
    ASSERT_GT(all, 0);

    // A click on the wheel's box hides it; the car is then partly visible.
    wheel->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(wheel->checkState(0), Qt::Unchecked);
    EXPECT_EQ(car->checkState(0), Qt::PartiallyChecked);
    EXPECT_FALSE(
        model.shapes[uint32_t(model.groups[uint32_t(ObjectsPane::GroupOf(wheel))].shape)].flags &
        kShapeVisible);
    const int withoutWheel = Lit();
    EXPECT_LT(withoutWheel, all);
    // The partly visible car becomes wholly visible.
    car->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(car->checkState(0), Qt::Checked);
    EXPECT_EQ(wheel->checkState(0), Qt::Checked);

    // Shift pressed once, then A: everything hidden; Ctrl likewise shows it.
    pane->tree()->setFocus();
    QTest::keyClick(pane->tree(), Qt::Key_Shift);
    QTest::keyClick(pane->tree(), Qt::Key_A);
    EXPECT_EQ(Lit(), 0);
    EXPECT_EQ(car->checkState(0), Qt::Unchecked);
    QTest::keyClick(pane->tree(), Qt::Key_Control);
    QTest::keyClick(pane->tree(), Qt::Key_A);
    EXPECT_EQ(Lit(), all);
    // An A on its own changes nothing.
    wheel->setCheckState(0, Qt::Unchecked);
    QTest::keyClick(pane->tree(), Qt::Key_A);
    EXPECT_EQ(wheel->checkState(0), Qt::Unchecked);
}

// Double clicks: a label opens its group's options, the mark does nothing,
// empty space and the space right of a label open the whole model's; Enter
// opens the selected item's and gives the focus back to the tree.
TEST_F(ObjectsPaneTest, DoubleClicksAndEnterOpenTheRightOptions) {
    std::vector<int32_t> opened;
    pane->openOptions = [&](int32_t group) { opened.push_back(group); };
    QTreeWidget* tree = pane->tree();
    QTreeWidgetItem* hull = Item("hull");
    const QRect row = tree->visualItemRect(hull);
    const QRect mark = pane->MarkRect(hull);
    const int y = row.center().y();
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, QPoint(mark.right() + 10, y));
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, mark.center());
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {},
                       QPoint(tree->viewport()->width() - 3, y));
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {},
                       QPoint(10, tree->viewport()->height() - 3));
    EXPECT_EQ(opened, (std::vector<int32_t>{ObjectsPane::GroupOf(hull), -1, -1}));
    EXPECT_EQ(hull->checkState(0), Qt::Checked);  // the double click on the mark changed nothing

    opened.clear();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    tree->setFocus();
    tree->setCurrentItem(Item("mast"));
    QTest::keyClick(tree, Qt::Key_Return);
    EXPECT_EQ(opened, std::vector<int32_t>{ObjectsPane::GroupOf(Item("mast"))});
    EXPECT_TRUE(tree->hasFocus());
    // Space on the selected item toggles it.
    QTest::keyClick(tree, Qt::Key_Space);
    EXPECT_EQ(Item("mast")->checkState(0), Qt::Unchecked);
}

TEST_F(ObjectsPaneTest, SaveSelectedWritesTheVisibleObjectsOnly) {
    Item("hull")->setCheckState(0, Qt::Unchecked);
    const uint32_t hull =
        uint32_t(model.groups[uint32_t(ObjectsPane::GroupOf(Item("hull")))].shape);
    const uint32_t expected = model.trianglesAtStart - uint32_t(model.shapes[hull].trianglesAtLoad);
    QTemporaryDir dir;
    const QString out = dir.filePath("selected.mevix");
    ASSERT_TRUE(window->saveLevel(out, true));
    EXPECT_EQ(TrianglesReadBack(out), int64_t{expected});
}

TEST_F(ObjectsPaneTest, OptionsShowStatisticsAndSetTheFixation) {
    const int32_t car = ObjectsPane::GroupOf(Item("boat"));
    const uint32_t boatTriangles =
        uint32_t(model.shapes[0].trianglesAtLoad + model.shapes[1].trianglesAtLoad);
    {
        ObjectOptionsDialog dialog(model, car, false, window.get());
        EXPECT_EQ(dialog.windowTitle(), "Group Options - boat");
        EXPECT_EQ(dialog.text(1), "2");
        EXPECT_EQ(dialog.text(2), QString("%1 / %1 (100.0%)").arg(boatTriangles));
        EXPECT_TRUE(dialog.slider()->isEnabled());
        EXPECT_EQ(dialog.slider()->tickInterval(), 10);
        EXPECT_EQ(dialog.slider()->pageStep(), 5);
        dialog.reject();
    }
    // The first OK asks to replace differing values; answer Yes.
    {
        ObjectOptionsDialog dialog(model, car, false, window.get());
        dialog.slider()->setValue(100);
        QTimer::singleShot(0, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->button(QMessageBox::Yes)->click();
        });
        dialog.accept();
    }
    for (uint32_t s : CountedShapes(model, car)) EXPECT_FLOAT_EQ(model.shapes[s].fixation, 1.0f);

    // After a run the slider is disabled, and OK stores its (rounded) value.
    window->startReduction();
    window->waitForReduction();
    QCoreApplication::processEvents();
    const int32_t hull = ObjectsPane::GroupOf(Item("hull"));
    const uint32_t hullShape = uint32_t(model.groups[uint32_t(hull)].shape);
    model.shapes[hullShape].fixation = 0.456f;
    ObjectOptionsDialog after(model, hull, window->phases().running, window.get());
    EXPECT_EQ(after.windowTitle(), "Object Options - hull");
    EXPECT_FALSE(after.slider()->isEnabled());
    after.accept();
    EXPECT_FLOAT_EQ(model.shapes[hullShape].fixation, 0.46f);
}

// A fully fixed object's points go after every other point: at 40 % of the
// sample removed, the fixed half keeps nearly all its triangles and the
// other half gave them.
TEST_F(ObjectsPaneTest, TheRunHonoursTheFixation) {
    ASSERT_TRUE(window->openModel(MEVIX_TEST_DATA_DIR "/../../examples/sample.mevix"));
    const int32_t north = ObjectsPane::GroupOf(Item("north"));
    const uint32_t northShape = uint32_t(model.groups[uint32_t(north)].shape);
    ObjectOptionsDialog dialog(model, north, window->phases().running, window.get());
    EXPECT_TRUE(dialog.slider()->isEnabled());
    dialog.slider()->setValue(100);
    dialog.accept();
    EXPECT_FLOAT_EQ(model.shapes[northShape].fixation, 1.0f);
    const int32_t atLoad = model.shapes[northShape].trianglesAtLoad;
    window->startReduction();
    window->waitForReduction();
    QCoreApplication::processEvents();
    window->showRatio(40);
    ASSERT_TRUE(ListShapeTriangles(model, window->displayLevel()));
    EXPECT_GE(model.shapes[northShape].trianglesAlive, atLoad * 9 / 10);
    EXPECT_LE(model.shapes[1 - northShape].trianglesAlive, atLoad * 3 / 10);
}

TEST_F(ObjectsPaneTest, HiddenGroupsShowNothingAndJoinsPruneTheTree) {
    const int32_t boat = ObjectsPane::GroupOf(Item("boat"));
    Item("boat")->setCheckState(0, Qt::Unchecked);
    ObjectOptionsDialog hidden(model, boat, false, window.get());
    EXPECT_EQ(hidden.text(0), "0");
    EXPECT_EQ(hidden.text(1), "0");
    EXPECT_EQ(hidden.text(2), "0 / 0 (0.0%)");

    // door@paint and body@paint share their material: joined, one of them
    // leaves the tree, and so does the inner group left without objects.
    ASSERT_TRUE(window->openModel(kGroups));
    auto count = [this] {
        int items = 0;
        for (QTreeWidgetItemIterator it(pane->tree()); *it; ++it) ++items;
        return items;
    };
    EXPECT_EQ(count(), 6);
    window->action(MainWindow::kJoinSimilar)->trigger();
    QCoreApplication::processEvents();
    EXPECT_LT(count(), 6);
    for (QTreeWidgetItemIterator it(pane->tree()); *it; ++it) {
        const Group& g = model.groups[uint32_t(ObjectsPane::GroupOf(*it))];
        EXPECT_FALSE(g.flags & kGroupRemoved);
        if (g.shape < 0) {
            EXPECT_GT((*it)->childCount(), 0) << (*it)->text(0).toStdString();
        }
    }
}

TEST_F(ObjectsPaneTest, ReductionOptionsSetTheMethodAtOnce) {
    gEngineState.methodFixedByFile = 0;
    gEngineState.reductionMethod = kMethodAdvanced;
    ReductionOptionsDialog dialog(window.get());
    EXPECT_TRUE(dialog.advanced()->isChecked());
    dialog.fast()->click();
    EXPECT_EQ(gEngineState.reductionMethod, uint32_t{kMethodFast});
    dialog.reject();  // cancelled: the choice stays
    EXPECT_EQ(gEngineState.reductionMethod, uint32_t{kMethodFast});
    gEngineState.methodFixedByFile = 1;
    ReductionOptionsDialog fixed(window.get());
    fixed.advanced()->click();
    EXPECT_EQ(gEngineState.reductionMethod, uint32_t{kMethodFast});
}

}  // namespace
}  // namespace mevix::test
