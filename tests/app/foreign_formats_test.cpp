// The formats read through mevix-import, in the real window: each opens with
// its triangles, Open offers them after the first formats, and a model saved
// as glTF binary or PLY opens back.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/main_window.h"
#include "engine/io/parser_context.h"
#include "engine/memory/messages.h"
#include "engine/model/model.h"

namespace mevix::test {
namespace {

const QString kImport = MEVIX_TEST_DATA_DIR "/import/";

class ForeignFormatsTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitEngineState(gEngineState);
        QSettings().clear();
        ASSERT_TRUE(dir.isValid());
    }
    QTemporaryDir dir;
    TagPool pool;
    Model model{pool};
    ParserContext parser{pool};
    RenderState render{pool};
};

TEST_F(ForeignFormatsTest, EachFormatOpensInTheWindowWithItsTriangles) {
    MainWindow w(model, parser, render);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    struct Case {
        const char* file;
        uint32_t triangles;
        uint32_t shapes;
    };
    const Case cases[] = {
        {"colours_binary.ply", 3, 1},
        {"quad_textured.gltf", 2, 1},
        {"cube_two_materials.glb", 12, 2},
        {"cube_two_materials.fbx", 12, 2},
        {"cube_two_materials.dae", 12, 2},
        {"pyramid.off", 6, 1},
        {"parts.3ds", 6, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(w.openModel(kImport + c.file));
        EXPECT_EQ(w.documentTitle(), QFileInfo(c.file).completeBaseName());
        EXPECT_EQ(model.trianglesAtStart, c.triangles);
        EXPECT_EQ(model.shapes.Count(), c.shapes);
        EXPECT_EQ(w.phases().phase, ReductionPhase::kLoaded);
    }
}

// Open's first filter is every readable type, in both letter cases; each
// format follows, and last a real "All files". No other filter says "All
// files".
TEST_F(ForeignFormatsTest, OpenOffersEveryModelFirstAndEveryFileLast) {
    MainWindow w(model, parser, render);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QStringList filters;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            filters = dialog->nameFilters();
            dialog->reject();
        }
    });
    answer.start(50);
    w.action(MainWindow::kOpen)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!filters.isEmpty(), 10000);
    answer.stop();
    ASSERT_GE(filters.size(), 12);
    EXPECT_TRUE(filters.first().startsWith("All models (")) << filters.first().toStdString();
    EXPECT_EQ(filters.last(), "All files (*)");
    EXPECT_EQ(filters.filter("All files").size(), 1);
    for (const char* ext :
         {"mevix", "wrl", "obj", "stl", "ply", "gltf", "glb", "fbx", "dae", "off", "3ds"}) {
        for (const QString& pattern :
             {QString("*.") + ext, QString("*.") + QString(ext).toUpper()}) {
            // In "All models" and in its own filter.
            EXPECT_EQ(filters.filter(pattern + " ").size() + filters.filter(pattern + ")").size(),
                      2)
                << pattern.toStdString();
        }
    }
    EXPECT_EQ(filters[1], "Mevix file (.mevix) (*.mevix *.MEVIX)");
}

// Save As lists glTF binary and PLY; the model saved in either opens back
// with its triangles.
TEST_F(ForeignFormatsTest, AModelSavedAsGlbOrPlyOpensBackWithItsTriangles) {
    MainWindow w(model, parser, render);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(w.openModel(MEVIX_TEST_DATA_DIR "/../../examples/sample.mevix"));
    QStringList filters;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            filters = dialog->nameFilters();
            dialog->selectFile(dir.filePath("saved.glb"));
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        }
    });
    answer.start(50);
    w.action(MainWindow::kSaveAs)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(dir.filePath("saved.glb")), 10000);
    answer.stop();
    EXPECT_TRUE(filters.contains("glTF binary file (.glb) (*.glb *.GLB)"));
    EXPECT_TRUE(filters.contains("PLY file (.ply) (*.ply *.PLY)"));
    const uint32_t all = model.trianglesAtStart;
    ASSERT_TRUE(w.saveLevel(dir.filePath("saved.ply"), false));
    for (const char* name : {"saved.glb", "saved.ply"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(w.openModel(dir.filePath(name)));
        EXPECT_EQ(model.trianglesAtStart, all);
    }
}

// What an open or a save could not keep reaches the status bar: a material
// the import program found fully transparent and drew opaque, a picture
// a saved model could not take along.
TEST_F(ForeignFormatsTest, TheStatusBarSaysWhatAnOpenOrASaveCouldNotKeep) {
    MainWindow w(model, parser, render);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(w.openModel(kImport + "clear_box.dae"));
    EXPECT_EQ(model.trianglesAtStart, 12u);
    const QString opened = w.statusBar()->currentMessage();
    EXPECT_TRUE(opened.contains("\"Clear\"") && opened.contains("drawn opaque"))
        << opened.toStdString();

    QFile library(dir.filePath("quad.mtl"));
    ASSERT_TRUE(library.open(QIODevice::WriteOnly));
    library.write("newmtl wood\nmap_Kd gone.png\n");
    library.close();
    QFile obj(dir.filePath("quad.obj"));
    ASSERT_TRUE(obj.open(QIODevice::WriteOnly));
    obj.write(
        "mtllib quad.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n"
        "usemtl wood\nf 1/1 2/2 3/3\n");
    obj.close();
    ASSERT_TRUE(w.openModel(dir.filePath("quad.obj")));
    ASSERT_TRUE(QDir(dir.path()).mkdir("out"));
    ASSERT_TRUE(w.saveLevel(dir.filePath("out/quad.mevix"), false));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("out/quad.mevix")));
    const QString saved = w.statusBar()->currentMessage();
    EXPECT_TRUE(saved.contains("gone.png")) << saved.toStdString();
}

}  // namespace
}  // namespace mevix::test
