// The Object Options dialog as a user meets it: labels whose mnemonics work,
// a caption shown whole, a slider wide enough to set, no maximize button,
// and the crease angle of objects whose normals the load made.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

#include "app/main_window.h"
#include "app/objects_pane.h"
#include "app/options_dialogs.h"
#include "engine/io/parser_context.h"
#include "engine/memory/messages.h"
#include "engine/model/model.h"
#include "engine/reduce/reduce.h"

namespace mevix::test {
namespace {

// An open octagonal tube: its sides meet at 45 degrees, sharp at the
// auto-smooth angle and smooth at 60. No normals, no smoothing groups.
QString WriteOctagon(const QTemporaryDir& dir) {
    QString obj = "o octagon_tube_with_a_long_name\n";
    for (int z = 0; z < 2; ++z)
        for (int k = 0; k < 8; ++k) {
            const double a = k * M_PI / 4;
            obj += QString("v %1 %2 %3\n").arg(std::cos(a)).arg(std::sin(a)).arg(z * 2);
        }
    for (int k = 0; k < 8; ++k) {
        const int a = k + 1, b = (k + 1) % 8 + 1;
        obj += QString("f %1 %2 %3 %4\n").arg(a).arg(b).arg(b + 8).arg(a + 8);
    }
    const QString path = dir.filePath("octagon.obj");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(obj.toUtf8());
    return path;
}

class ObjectOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitEngineState(gEngineState);
        QSettings().clear();
        window = std::make_unique<MainWindow>(model, parser, render);
        window->resize(800, 600);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(window->openModel(WriteOctagon(dir)));
    }
    int32_t ObjectGroup() {
        for (uint32_t g = 0; g < model.groups.Count(); ++g)
            if (model.groups[g].shape >= 0) return int32_t(g);
        return -1;
    }
    // How many different normals the corners at each position carry, at
    // most: 1 where the tube is shaded smooth, 2 where its sides crease.
    int NormalsPerPosition() {
        std::map<std::array<int16_t, 3>, std::set<std::array<int16_t, 3>>> at;
        model.triangles.ForEach([&](uint32_t, const Triangle& t) {
            if (!t.AliveAt(kStampLoaded)) return;
            for (int k = 0; k < 3; ++k)
                at[{t.pos[3 * k], t.pos[3 * k + 1], t.pos[3 * k + 2]}].insert(
                    {t.normal[3 * k], t.normal[3 * k + 1], t.normal[3 * k + 2]});
        });
        size_t most = 0;
        for (const auto& [pos, normals] : at) most = std::max(most, normals.size());
        return int(most);
    }
    QTemporaryDir dir;
    TagPool pool;
    Model model{pool};
    ParserContext parser{pool};
    RenderState render{pool};
    std::unique_ptr<MainWindow> window;
};

TEST_F(ObjectOptionsTest, LabelsCaptionSliderAndFrameReadWell) {
    const int32_t group = ObjectGroup();
    ASSERT_GE(group, 0);
    for (int32_t g : {group, -1}) {
        ObjectOptionsDialog dialog(model, g, false, window.get());
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // A label that names a mnemonic has a buddy (so the '&' is not shown
        // but underlines its key); no other label shows one.
        int mnemonics = 0;
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            SCOPED_TRACE(label->text().toStdString());
            if (label->text().contains('&')) {
                ++mnemonics;
                EXPECT_NE(label->buddy(), nullptr);
            }
        }
        EXPECT_EQ(mnemonics, 2);  // fixation and crease angle
        EXPECT_GE(dialog.slider()->width(), 200);
        EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMaximizeButtonHint);
        EXPECT_GT(dialog.width(), dialog.fontMetrics().horizontalAdvance(dialog.windowTitle()));
        dialog.reject();
    }
}

TEST_F(ObjectOptionsTest, TheCreaseAngleGivesNewNormalsUntilStart) {
    const int32_t group = ObjectGroup();
    EXPECT_EQ(NormalsPerPosition(), 2);
    const QImage before = window->view()->grabFramebuffer();
    {
        ObjectOptionsDialog dialog(model, group, false, window.get());
        EXPECT_TRUE(dialog.creaseAngle()->isEnabled());
        EXPECT_EQ(dialog.creaseAngle()->value(), 40);
        dialog.reject();
    }
    // Through the window, as a double click opens it: 60 degrees smooths
    // the tube, and the view draws it so.
    QTimer::singleShot(0, [] {
        auto* dialog = dynamic_cast<ObjectOptionsDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->creaseAngle()->setValue(60);
        dialog->accept();
    });
    window->openObjectOptions(group);
    QCoreApplication::processEvents();
    EXPECT_EQ(NormalsPerPosition(), 1);
    EXPECT_NE(window->view()->grabFramebuffer(), before);
    {
        ObjectOptionsDialog dialog(model, group, false, window.get());
        EXPECT_EQ(dialog.creaseAngle()->value(), 60);
        dialog.reject();
    }

    // After Start the normals belong to the levels: the control is off.
    window->startReduction();
    window->waitForReduction();
    QCoreApplication::processEvents();
    ObjectOptionsDialog after(model, group, window->phases().running, window.get());
    EXPECT_FALSE(after.creaseAngle()->isEnabled());
}

TEST_F(ObjectOptionsTest, NormalsTheFileGaveKeepTheControlOff) {
    // rich.mevix gives the mast's normals, not the deck's.
    ASSERT_TRUE(window->openModel(MEVIX_TEST_DATA_DIR "/models/rich.mevix"));
    for (const char* name : {"mast", "deck"}) {
        int32_t group = -1;
        for (uint32_t g = 0; g < model.groups.Count(); ++g)
            if (QString(NameOf(model, model.groups[g].name)) == name) group = int32_t(g);
        ASSERT_GE(group, 0) << name;
        ObjectOptionsDialog dialog(model, group, false, window.get());
        EXPECT_EQ(dialog.creaseAngle()->isEnabled(), QString(name) == "deck") << name;
    }
}

}  // namespace
}  // namespace mevix::test
