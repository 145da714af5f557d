// mevix --snapshot as a user runs it: arguments, exit status, and pictures
// of the three kinds of model file people have.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "app/snapshot.h"

namespace mevix::test {
namespace {

// A row with ok false must give an error text, one with ok true an empty one. Options may stand
// before or after the model, and a ratio may carry a percent sign: 90% gives 90.
TEST(SnapshotArgsTest, OptionsAndTheirErrors) {
    const struct {
        QStringList args;
        bool ok;
        // Rows that must fail leave these at 0, since they are compared only after a successful
        // parse. A ratio of -1 means that no --ratio was given.
        int width = 0, height = 0, mode = 0, axes = 0, ratio = 0;
    } cases[] = {
        {{"--snapshot", "o.png", "m.obj"}, true, 800, 600, 4, 0, -1},
        {{"--snapshot", "o.png", "--size", "320x200", "--mode", "wireframe", "--axes", "3",
          "--ratio", "50", "m.obj"},
         true,
         320,
         200,
         1,
         3,
         50},
        {{"--snapshot", "o.png", "m.obj", "--mode", "vertices", "--ratio", "90%"},
         true,
         800,
         600,
         0,
         0,
         90},
        {{"--snapshot", "o.png"}, false},
        {{"--snapshot", "--size", "10x10", "m.obj"}, false},
        {{"--snapshot", "o.png", "--size", "10", "m.obj"}, false},
        {{"--snapshot", "o.png", "--size", "0x10", "m.obj"}, false},
        {{"--snapshot", "o.png", "--mode", "Smooth", "m.obj"}, false},
        {{"--snapshot", "o.png", "--axes", "6", "m.obj"}, false},
        {{"--snapshot", "o.png", "--ratio", "101", "m.obj"}, false},
        {{"--snapshot", "o.png", "--ratio"}, false},
        {{"--snapshot", "o.png", "--frame", "m.obj"}, false},
        {{"--snapshot", "o.png", "a.obj", "b.obj"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        SnapshotOptions o;
        const QString error = ParseSnapshotArgs(c.args, &o);
        EXPECT_EQ(error.isEmpty(), c.ok) << error.toStdString();
        if (!c.ok || !error.isEmpty()) continue;
        EXPECT_EQ(o.width, c.width);
        EXPECT_EQ(o.height, c.height);
        EXPECT_EQ(int(o.displayMode), c.mode);
        EXPECT_EQ(int(o.axesMode), c.axes);
        EXPECT_EQ(o.ratio, c.ratio);
    }
}

struct Outcome {
    int exitCode;
    QString stderrText;
};

// Runs the built program in its own process and waits up to 60 seconds for its end. The check is
// an EXPECT because a failing ASSERT cannot return from a function with a result.
Outcome Snapshot(const QStringList& args) {
    QProcess p;
    p.start(MEVIX_APP_PATH, QStringList{"--snapshot"} + args);
    EXPECT_TRUE(p.waitForFinished(60000));
    // A crashed process has no meaningful exit code; -1 keeps it from passing for success.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAllStandardError())};
}

// The dark blue behind the model, with a little slack so that rounding of a colour does not count
// as something drawn.
bool Background(QRgb c) {
    return qRed(c) <= 1 && qGreen(c) <= 1 && qBlue(c) >= 126 && qBlue(c) <= 129;
}

struct Counts {
    int lit = 0, reddish = 0;
};
Counts CountPixels(const QImage& image) {
    Counts n;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            n.lit += !Background(c);
            // Red must exceed twice each other channel by more than 20. The checker's red passes
            // (220 > 60), white does not (255 > 530 is false), no grey can, and the 20 keeps
            // nearly black pixels out.
            n.reddish += qRed(c) > 2 * qGreen(c) + 20 && qRed(c) > 2 * qBlue(c) + 20;
        }
    return n;
}

// A textured quad as real OBJ files come: the library and the picture
// beside the model, named relative to it.
void WriteTexturedObj(const QString& folder) {
    // Squares of 4 by 4 pixels: (0, 0) gives the sum 0 and is red, (4, 0) gives 1 and is white, so
    // half the picture is red.
    QImage checker(16, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            checker.setPixel(x, y, (x / 4 + y / 4) % 2 ? qRgb(255, 255, 255) : qRgb(220, 20, 20));
    ASSERT_TRUE(checker.save(folder + "/checker.png"));
    QFile mtl(folder + "/quad.mtl");
    ASSERT_TRUE(mtl.open(QIODevice::WriteOnly));
    mtl.write("newmtl checked\nKd 1 1 1\nmap_Kd checker.png\n");
    mtl.close();
    QFile obj(folder + "/quad.obj");
    ASSERT_TRUE(obj.open(QIODevice::WriteOnly));
    // Each corner pairs a vertex with a texture coordinate, both counted from 1. The destructor
    // closes the file on return, before the program is started to read it.
    obj.write(
        "mtllib quad.mtl\nv -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\n"
        "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl checked\nf 1/1 2/2 3/3 4/4\n");
}

TEST(SnapshotTest, PicturesOfEachKindOfModel) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteTexturedObj(dir.path());
    const struct {
        const char* name;
        QString model;
        QStringList options;
        bool textured;
    } cases[] = {
        {"native", MEVIX_TEST_DATA_DIR "/../../examples/sample.mevix", {}, false},
        {"native at 90 %, smooth",
         MEVIX_TEST_DATA_DIR "/../../examples/sample.mevix",
         {"--ratio", "90", "--mode", "smooth"},
         false},
        {"textured obj", dir.filePath("quad.obj"), {}, true},
        {"textured obj without textures", dir.filePath("quad.obj"), {"--mode", "flat"}, false},
        {"stl", MEVIX_TEST_DATA_DIR "/models/tetra.stl", {"--axes", "2"}, false},
        // Its one material has opacity 0 in the file.
        {"transparent dae", MEVIX_TEST_DATA_DIR "/import/clear_box.dae", {"--mode", "flat"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = dir.filePath(QString("%1.png").arg(c.name).replace(' ', '_'));
        // The picture's path must come first: Snapshot puts --snapshot before these arguments, and
        // that option takes the next word.
        QStringList args{out, "--size", "200x150"};
        args << c.options << c.model;
        const Outcome run = Snapshot(args);
        ASSERT_EQ(run.exitCode, 0) << run.stderrText.toStdString();
        QImage picture(out);
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), QSize(200, 150));
        const Counts n = CountPixels(picture);
        // More than 1500 of the 30000 pixels must differ from the background, so an empty view
        // fails.
        EXPECT_GT(n.lit, 200 * 150 / 20);
        // Checked both ways: the same quad must show its red squares in the default mode and lose
        // them in flat mode.
        EXPECT_EQ(n.reddish > 50, c.textured) << n.reddish;
    }
}

TEST(SnapshotTest, FailuresExitWithTheirStatus) {
    QTemporaryDir dir;
    const Outcome missing = Snapshot({dir.filePath("o.png"), dir.filePath("none.obj")});
    EXPECT_EQ(missing.exitCode, kSnapshotExitFailure);
    EXPECT_TRUE(missing.stderrText.contains("Cannot import")) << missing.stderrText.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("o.png")));

    // It does not matter that m.obj is not there: the unknown mode is refused with the usage
    // status, not that of a failed import.
    const Outcome usage = Snapshot({dir.filePath("o.png"), "--mode", "shaded", "m.obj"});
    EXPECT_EQ(usage.exitCode, kSnapshotExitUsage);
    EXPECT_TRUE(usage.stderrText.contains("Usage: mevix --snapshot"))
        << usage.stderrText.toStdString();

    // The picture test above loads the same tetra.stl, so what fails here is writing into a folder
    // that does not exist.
    const Outcome unwritable =
        Snapshot({dir.filePath("no/such/folder/o.png"), MEVIX_TEST_DATA_DIR "/models/tetra.stl"});
    EXPECT_EQ(unwritable.exitCode, kSnapshotExitFailure);
    EXPECT_TRUE(unwritable.stderrText.contains("Cannot write"))
        << unwritable.stderrText.toStdString();
}

}  // namespace
}  // namespace mevix::test
