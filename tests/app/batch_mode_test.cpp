// Batch mode in the real window: a folder of models in three formats is
// reduced and written, an unreadable file is skipped and named, Stop during
// the second file keeps the first, an output folder that goes away skips
// the rest without hanging; and the Reduce Files dialog's rules.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMap>
#include <QMessageBox>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/batch_dialog.h"
#include "app/core/import_exchange.h"
#include "app/main_window.h"
#include "engine/document/document_host.h"
#include "engine/io/parser_context.h"
#include "engine/memory/messages.h"
#include "engine/model/model.h"
#include "tests/support/mesh_files.h"

namespace mevix::test {
namespace {

void WriteObj(const QString& path, const Mesh& m) {
    ASSERT_TRUE(WriteObjFile(path.toStdString(), m));
}

void WriteWrl(const QString& path, const Mesh& m) {
    ASSERT_TRUE(WriteWrlFile(path.toStdString(), m, "Grid", 3));
}

// The names and bytes of every file in a folder.
QMap<QString, QByteArray> Listing(const QString& folder) {
    QMap<QString, QByteArray> out;
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                         QDir::System | QDir::NoDotAndDotDot)) {
        QFile file(f.filePath());
        out[f.fileName()] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("?");
    }
    return out;
}

// Triangles of a model file as the document opens it.
uint32_t TrianglesIn(const QString& path) {
    TagPool pool;
    Model m{pool};
    ParserContext ctx{pool};
    HeadlessHost host;
    bool counted;
    if (!ReadModelFile(ctx, m, host, path.toLocal8Bit().constData(), &counted)) return 0;
    return m.trianglesAtStart;
}

class BatchModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitEngineState(gEngineState);
        QSettings().clear();
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath("in");
        in = dir.filePath("in");
        out = dir.filePath("out");
        QDir(dir.path()).mkpath("out");
        // Every message box is answered and its text kept.
        QObject::connect(&closer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxes << box->text();
                box->close();
            }
        });
        closer.start(30);
    }
    // Waits for the batch to end and its summary.
    void Finish(MainWindow& w) {
        QTRY_VERIFY_WITH_TIMEOUT(!w.batch().running && !boxes.isEmpty(), 60000);
        // The worker of the last file has ended too.
        w.waitForReduction();
    }
    QTemporaryDir dir;
    QString in, out;
    QTimer closer;
    QStringList boxes;
    TagPool pool;
    Model model{pool};
    ParserContext parser{pool};
    RenderState render{pool};
};

TEST_F(BatchModeTest, AFolderIsReducedIntoTheOutputFolderAndAnUnreadableFileIsSkipped) {
    WriteObj(in + "/a.obj", MakeIcosphere(3));
    WriteWrl(in + "/B.wrl", MakeGrid(16, 16, 0.3f));
    QFile::copy(MEVIX_TEST_DATA_DIR "/models/tetra.stl", in + "/c.stl");
    QFile bad(in + "/d.obj");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("f 1 2 3\n");  // a face without vertices
    bad.close();
    // A file its reader refuses, with a reason of its own.
    QFile cut(in + "/e.stl");
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write("short");
    cut.close();
    // A model beside the VRML file with the name its conversion would have:
    // the batch leaves it, and everything else in the input folder, as it was.
    QFile::copy(MEVIX_TEST_DATA_DIR "/../../examples/sample.mevix", in + "/B.mevix");
    const auto before = Listing(in);

    MainWindow w(model, parser, render);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(w.startBatch(in, out, 50, kBatchNoJoin));
    EXPECT_FALSE(w.action(MainWindow::kBatchMode)->isEnabled());
    EXPECT_FALSE(w.action(MainWindow::kOpen)->isEnabled());
    Finish(w);

    ASSERT_EQ(boxes.size(), 1);
    const QString summary = boxes.first();
    EXPECT_TRUE(summary.startsWith(in + "\n2 files were reduced.\n3 files were skipped.\n"
                                        "Batch reduction ended with files skipped: 2 of 5 "
                                        "files reduced, 3 skipped.\n\n"))
        << summary.toStdString();
    // The tetrahedron has no point to remove; the bad file is named with why.
    EXPECT_TRUE(summary.contains("c.stl: no triangle could be removed")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("\nd.obj: no triangles found")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("\ne.stl: not a binary STL file (shorter than the 84-byte head)"))
        << summary.toStdString();
    // Each at the first level where half its triangles are gone.
    for (const auto& [name, half] : {std::pair{"a.obj", 640u}, std::pair{"B.wrl", 256u}}) {
        const uint32_t n = TrianglesIn(out + "/" + name);
        EXPECT_LE(n, half) << name;
        EXPECT_GE(n, half - 8) << name;
    }
    EXPECT_FALSE(QFileInfo::exists(out + "/c.stl"));
    EXPECT_FALSE(QFileInfo::exists(out + "/d.obj"));
    // The VRML file was converted privately, and that file is gone too.
    EXPECT_EQ(Listing(in), before);
    EXPECT_EQ(QDir(ImportResultFolder(nullptr))
                  .entryList({QFileInfo(w.exchangeServerName()).fileName() + "-*"}, QDir::Files),
              QStringList());
    // The last file stays the document.
    EXPECT_EQ(w.windowTitle(), "e - Mevix");
    EXPECT_TRUE(w.action(MainWindow::kBatchMode)->isEnabled());
}

TEST_F(BatchModeTest, StopDuringTheSecondFileKeepsTheFirstAndSaysSo) {
    WriteObj(in + "/1.obj", MakeIcosphere(2));
    WriteObj(in + "/2.obj", MakeIcosphere(6));
    WriteObj(in + "/3.obj", MakeIcosphere(2));
    MainWindow w(model, parser, render);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Stop as soon as the second file's run has started, however fast the
    // machine reduces it.
    QString title;
    w.batchStepped = [&](MainWindow::BatchStep step) {
        if (step != MainWindow::kBatchReductionStarted || w.batch().index != 1) return;
        EXPECT_EQ(w.phases().phase, ReductionPhase::kInitializing);
        title = w.windowTitle();
        w.stopReduction();
    };
    ASSERT_TRUE(w.startBatch(in, out, 90, kBatchNoJoin));
    Finish(w);
    EXPECT_TRUE(title.contains("2(3)  in")) << title.toStdString();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.first(), in + "\n1 file was reduced.\n0 files were skipped.\n"
                                  "Batch reduction was stopped.");
    EXPECT_TRUE(QFileInfo::exists(out + "/1.obj"));
    EXPECT_FALSE(QFileInfo::exists(out + "/2.obj"));
    EXPECT_FALSE(QFileInfo::exists(out + "/3.obj"));
    // The summary ends the stopped state: the level the stopped run reached
    // can be saved again.
    EXPECT_FALSE(w.batch().stopped);
    EXPECT_TRUE(w.action(MainWindow::kSaveAs)->isEnabled());
}

TEST_F(BatchModeTest, AnOutputFolderThatGoesAwaySkipsTheRestAndTheBatchEnds) {
    for (const char* name : {"1.obj", "2.obj", "3.obj"})
        WriteObj(in + "/" + name, MakeIcosphere(2));
    MainWindow w(model, parser, render);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The folder goes once the first result is written, before the second
    // file begins: the batch's own step, not a look at the disk that the
    // second file's save may already have passed.
    int written = 0;
    w.batchStepped = [&](MainWindow::BatchStep step) {
        if (step != MainWindow::kBatchResultWritten || ++written != 1) return;
        EXPECT_TRUE(QFileInfo::exists(out + "/1.obj"));
        EXPECT_TRUE(QDir(out).removeRecursively());
    };
    ASSERT_TRUE(w.startBatch(in, out, 50, kBatchJoinSimilar));
    Finish(w);
    EXPECT_EQ(written, 1);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().startsWith(in + "\n1 file was reduced.\n2 files were skipped.\n"))
        << boxes.first().toStdString();
    EXPECT_TRUE(boxes.first().contains("3.obj: the output folder " + out + " cannot be written"));
}

TEST_F(BatchModeTest, AFolderWithoutModelFilesIsToldAndNothingRuns) {
    MainWindow w(model, parser, render);
    EXPECT_FALSE(w.startBatch(in, out, 50, kBatchNoJoin));
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.isEmpty(), 5000);
    EXPECT_EQ(boxes.first(), in + "\nThere are no model files in the folder (.wrl, .obj, .stl, "
                                  ".ply, .glb, .gltf, .fbx, .dae, .off or .3ds).");
    EXPECT_FALSE(w.batch().running);
}

// The dialog opens with what the last accepted batch used: its folders (as
// chosen, while they are there), its share and its joining. A refused or
// cancelled dialog keeps nothing.
TEST_F(BatchModeTest, TheDialogRemembersTheLastBatch) {
    {
        ReduceFilesDialog first;
        EXPECT_TRUE(first.joiningButton(kBatchNoJoin)->isChecked());
        first.chooseFolder = [&](const QString& title, const QString&) {
            return (title == "Choose Input Directory" ? in : out) + "/";
        };
        first.chooseInput();
        first.chooseOutput();
        first.slider()->setValue(30);
        first.joiningButton(kBatchJoinSimilar)->click();
        first.tryReduce();
        ASSERT_EQ(first.result(), QDialog::Accepted);
    }
    {
        ReduceFilesDialog cancelled;
        cancelled.slider()->setValue(80);
        cancelled.reject();
    }
    ReduceFilesDialog second;
    second.chooseFolder = [](const QString&, const QString&) {
        ADD_FAILURE() << "no folder needs choosing again";
        return QString();
    };
    EXPECT_EQ(second.inputFolder(), in);
    EXPECT_EQ(second.outputFolder(), out);
    EXPECT_EQ(second.removePercent(), 30u);
    EXPECT_EQ(second.sliderLabel()->text(), "30");
    EXPECT_TRUE(second.joiningButton(kBatchJoinSimilar)->isChecked());
    EXPECT_EQ(second.joining(), kBatchJoinSimilar);
    second.tryReduce();
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(second.result(), QDialog::Accepted);

    // An output folder that has gone since must be chosen again.
    QDir(out).removeRecursively();
    ReduceFilesDialog third;
    EXPECT_EQ(third.inputFolder(), in);
    EXPECT_TRUE(third.outputFolder().isEmpty());
    third.tryReduce();
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.isEmpty(), 5000);
    EXPECT_EQ(boxes.first(), "There is not chosen Input or Output path");
}

TEST_F(BatchModeTest, TheDialogAsksForBothFoldersAndTwoDifferentOnes) {
    QSettings().setValue("Settings/ModelsPath", in);
    QDir(dir.path()).mkpath("In");
    struct Case {
        const char* what;
        QString input, output;  // empty: not chosen
        const char* refusal;    // null: accepted
    } cases[] = {
        {"nothing chosen", "", "", "There is not chosen Input or Output path"},
        {"no output", in + "/", "", "There is not chosen Input or Output path"},
        {"the same folder", in + "/", in + "/", "Output path is the same as Input path"},
        {"another letter case is another folder", in + "/", dir.filePath("In") + "/", nullptr},
        {"two folders", in + "/", out + "/", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        // Each case starts as the very first batch: nothing remembered.
        QSettings().remove("Batch");
        ReduceFilesDialog dialog;
        EXPECT_TRUE(dialog.joiningButton(kBatchNoJoin)->isChecked());
        EXPECT_EQ(dialog.slider()->value(), 50);
        EXPECT_EQ(dialog.sliderLabel()->text(), "50");
        QString title;
        QString answer = c.input;
        dialog.chooseFolder = [&](const QString& t, const QString& start) {
            title = t;
            EXPECT_EQ(start, QSettings().value("Settings/ModelsPath").toString());
            return answer;
        };
        dialog.chooseInput();
        EXPECT_EQ(title, "Choose Input Directory");
        answer = c.output;
        dialog.chooseOutput();
        EXPECT_EQ(title, "Choose Output Directory");
        // Whole shares from 1 to 100, as mevix-cli batch takes them: 0
        // would reduce nothing.
        dialog.slider()->setValue(0);
        EXPECT_EQ(dialog.sliderLabel()->text(), "1");
        dialog.slider()->setValue(100);
        EXPECT_EQ(dialog.sliderLabel()->text(), "100");
        dialog.joiningButton(kBatchJoinAdjoining)->click();
        dialog.tryReduce();
        if (c.refusal) {
            QTRY_VERIFY_WITH_TIMEOUT(!boxes.isEmpty(), 5000);
            EXPECT_EQ(boxes.first(), c.refusal);
            EXPECT_NE(dialog.result(), QDialog::Accepted);
        } else {
            EXPECT_TRUE(boxes.isEmpty());
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(dialog.inputFolder(), in);
            EXPECT_EQ(dialog.outputFolder() + "/", c.output);
            EXPECT_EQ(dialog.removePercent(), 100u);
            EXPECT_EQ(dialog.joining(), kBatchJoinAdjoining);
            // The input folder chosen becomes the models folder.
            EXPECT_EQ(QSettings().value("Settings/ModelsPath").toString(), in);
        }
    }
}

}  // namespace
}  // namespace mevix::test
