// One decoded texture image, with the few operations the texture loading
// needs: open (the format is recognised from the content), validity, alpha,
// size, and pixels with y = 0 at the bottom row, which is where OpenGL puts
// texture coordinate t = 0.
#pragma once

#include <cstdint>

#include <QImage>

namespace mevix {

// The largest pixel buffer an image may need (4 bytes a pixel): what one
// memory tag can hold. A larger image is refused before it is decoded.
inline constexpr uint64_t kMaxTextureBytes = 0xFFFFFFFFull - 131072;

class TextureImage {
public:
    // Decodes the file; false (and not valid) for a missing, unreadable,
    // undecodable or too large image.
    bool Open(const char* path);
    bool IsValid() const { return !image_.isNull(); }
    bool HasAlpha() const { return alpha_; }
    int32_t Width() const { return image_.width(); }
    int32_t Height() const { return image_.height(); }
    // Red, green, blue and alpha of the pixel at (x, y), y = 0 the bottom row.
    void PixelColour(int32_t x, int32_t y, uint8_t rgba[4]) const;
    // Every row from the bottom up, tightly packed: 4 bytes a pixel with
    // alpha, 3 without; BufferBytes() of them.
    uint64_t BufferBytes() const;
    void CopyRows(uint8_t* out) const;
    void Destroy();

private:
    QImage image_;  // RGBA8888 with alpha, RGB888 without
    bool alpha_ = false;
};

}  // namespace mevix
