#include "render/texture_image.h"

#include <cstring>

#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include "engine/io/common/file_access.h"

namespace mevix {

bool TextureImage::Open(const char* path) {
    Destroy();
    QImageReader::setAllocationLimit(1024);  // MB; Qt's default (256) refuses 8k x 8k RGBA
    const QString name = QString::fromLocal8Bit(path);
    // The bytes come through one descriptor opened as a regular file without
    // blocking: a picture name that leads to a pipe, a device or a folder is
    // refused at once instead of holding the load.
    QByteArray bytes;
    {
        const int fd = OpenRegularFile(path);
        if (fd < 0) return false;
        QFile file;
        if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return false;
        }
        // No image file holds more than its decoded pixels.
        if (file.size() > qint64(kMaxTextureBytes)) return false;
        bytes = file.readAll();
    }
    const QByteArray suffix = QFileInfo(name).suffix().toLower().toLatin1();
    QImage decoded;
    // A texture's extension is often wrong (a JPEG named .png): the content
    // decides. TGA has no signature to recognise, so the extension is the
    // second try.
    for (bool byContent : {true, false}) {
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer, byContent ? QByteArray() : suffix);
        reader.setDecideFormatFromContent(byContent);
        // Refuse before decoding what no buffer could hold. The size is
        // known from the header for every common format; an image that does
        // not tell is bounded by the reader's own allocation limit.
        const QSize size = reader.size();
        if (size.isValid() &&
            uint64_t(size.width()) * uint64_t(size.height()) * 4 > kMaxTextureBytes)
            return false;
        decoded = reader.read();
        if (!decoded.isNull()) break;
    }
    // Qt's TGA decoder takes only files with the version 2 footer; older
    // writers leave it out. The same bytes with the footer appended decode.
    if (decoded.isNull() && suffix == "tga") {
        bytes.append(QByteArray(8, '\0'));  // no extension or developer area
        bytes.append("TRUEVISION-XFILE.", 17).append('\0');
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer, "tga");
        const QSize size = reader.size();
        if (size.isValid() &&
            uint64_t(size.width()) * uint64_t(size.height()) * 4 > kMaxTextureBytes)
            return false;
        decoded = reader.read();
    }
    if (decoded.isNull()) return false;
    if (uint64_t(decoded.width()) * uint64_t(decoded.height()) * 4 > kMaxTextureBytes) return false;
    alpha_ = decoded.hasAlphaChannel();
    image_ = decoded.convertToFormat(alpha_ ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    return !image_.isNull();
}

void TextureImage::PixelColour(int32_t x, int32_t y, uint8_t rgba[4]) const {
    // QImage's row 0 is the top of the picture.
    const uchar* row = image_.constScanLine(image_.height() - 1 - y);
    const int n = alpha_ ? 4 : 3;
    rgba[0] = row[n * x];
    rgba[1] = row[n * x + 1];
    rgba[2] = row[n * x + 2];
    rgba[3] = alpha_ ? row[n * x + 3] : 255;
}

uint64_t TextureImage::BufferBytes() const {
    return uint64_t(alpha_ ? 4 : 3) * uint64_t(image_.width()) * uint64_t(image_.height());
}

void TextureImage::CopyRows(uint8_t* out) const {
    const size_t rowBytes = size_t(alpha_ ? 4 : 3) * size_t(image_.width());
    const int h = image_.height();
    for (int y = 0; y < h; ++y)
        std::memcpy(out + rowBytes * size_t(y), image_.constScanLine(h - 1 - y), rowBytes);
}

void TextureImage::Destroy() {
    image_ = QImage();
    alpha_ = false;
}

}  // namespace mevix
