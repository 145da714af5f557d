// Texture images: formats recognised by content, rows the right way up,
// names looked for where real files keep them, and images too large for
// the pixel buffer refused without decoding.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>

#include "render/texture_image.h"
#include "tests/render/gl_fixture.h"
#include "tests/support/stuck_pipe.h"

namespace mevix::test {
namespace {

// A 2 x 2 picture: top row red and green, bottom row blue and white.
QImage Corners() {
    QImage image(2, 2, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(1, 0, qRgb(0, 255, 0));
    image.setPixel(0, 1, qRgb(0, 0, 255));
    image.setPixel(1, 1, qRgb(255, 255, 255));
    return image;
}

// An uncompressed true-colour TGA as older programs write it, without the
// version 2 footer, by hand (Qt does not write TGA): rows from the bottom
// up, pixels as blue, green, red.
QByteArray Tga(const QImage& image) {
    QByteArray out(18, '\0');
    out[2] = 2;
    out[12] = static_cast<char>(image.width());
    out[14] = static_cast<char>(image.height());
    out[16] = 24;
    for (int y = image.height() - 1; y >= 0; --y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            out.append(static_cast<char>(qBlue(c)));
            out.append(static_cast<char>(qGreen(c)));
            out.append(static_cast<char>(qRed(c)));
        }
    return out;
}

TEST(TextureImageTest, FormatsAreRecognisedFromTheContent) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage picture = Corners();
    const struct {
        const char* file;
        const char* format;  // written as, null for the hand-made TGA
    } cases[] = {{"a.png", "PNG"},   {"b.bmp", "BMP"},   {"c.tif", "TIFF"},
                 {"d.webp", "WEBP"}, {"e.tga", nullptr}, {"png_named.jpg", "PNG"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = dir.filePath(c.file);
        if (c.format) {
            // Lossless WebP keeps the colours exact.
            ASSERT_TRUE(picture.save(path, c.format, 100));
        } else {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(Tga(picture));
        }
        TextureImage image;
        ASSERT_TRUE(image.Open(path.toLocal8Bit().constData()));
        ASSERT_TRUE(image.IsValid());
        EXPECT_EQ(image.Width(), 2);
        EXPECT_EQ(image.Height(), 2);
        // y = 0 is the bottom row.
        uint8_t rgba[4];
        image.PixelColour(0, 0, rgba);
        EXPECT_TRUE(rgba[2] > 200 && rgba[0] < 50) << int(rgba[0]) << " " << int(rgba[2]);
        image.PixelColour(0, 1, rgba);
        EXPECT_TRUE(rgba[0] > 200 && rgba[2] < 50) << int(rgba[0]) << " " << int(rgba[2]);
        // The buffer holds the rows from the bottom up as well.
        std::vector<uint8_t> rows(image.BufferBytes());
        image.CopyRows(rows.data());
        const int n = image.HasAlpha() ? 4 : 3;
        EXPECT_EQ(rows.size(), size_t(4 * n));
        EXPECT_GT(rows[2], 200);          // bottom left: blue
        EXPECT_GT(rows[2 * n + 0], 200);  // top left: red
        EXPECT_GT(rows[3 * n + 1], 200);  // top right: green
    }
}

// A PNG whose header claims 100,000 x 100,000 pixels (40 GB as RGBA) is
// refused from its header, before anything is decoded.
TEST(TextureImageTest, ImagesTooLargeForTheBufferAreRefused) {
    TextureImage image;
    EXPECT_FALSE(image.Open(MEVIX_TEST_DATA_DIR "/render/huge_header.png"));
    EXPECT_FALSE(image.IsValid());
    EXPECT_FALSE(image.Open(MEVIX_TEST_DATA_DIR "/render/no_such_file.png"));
}

// A picture name that leads to a pipe no one writes to, or to a folder, is
// refused at once: the load does not wait for a writer.
TEST(TextureImageTest, OnlyRegularFilesAreRead) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.png"));
    test::StuckPipe pipe(dir.filePath("pipe.png").toStdString());
    ASSERT_TRUE(pipe.made());
    TextureImage image;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(image.Open(dir.filePath("pipe.png").toLocal8Bit().constData()));
    EXPECT_FALSE(image.Open(dir.filePath("folder.png").toLocal8Bit().constData()));
    pipe.finish();
    EXPECT_FALSE(pipe.released()) << "the picture's open waited in the pipe";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(TexturePathTest, NamesAreLookedForWhereRealFilesKeepThem) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath("maps"));
    for (const char* f : {"maps/wood.png", "beside.png"}) {
        QFile file(dir.filePath(f));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const std::string folder = dir.path().toStdString();
    const struct {
        const char* name;
        std::string found;  // empty: not found
    } cases[] = {
        {"maps/wood.png",
         folder + "/maps/wood.png"},  // beside the model, not in the current folder
        {"maps\\wood.png", folder + "/maps/wood.png"},     // written on another system
        {"C:\\work\\beside.png", folder + "/beside.png"},  // a folder of the machine it came from
        {"/nowhere/beside.png", folder + "/beside.png"},
        {"missing.png", ""},
        {"maps", ""},  // a folder is not an image
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string got =
            ResolveTexturePath(c.name, uint32_t(std::strlen(c.name)), folder, false);
        EXPECT_EQ(got, c.found);
    }
    // The current folder is not the model's: a name is never read from it.
    const QString here = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.filePath("maps")));
    EXPECT_EQ(ResolveTexturePath("wood.png", 8, "/elsewhere", false), "");
    QDir::setCurrent(here);
}

}  // namespace
}  // namespace mevix::test
