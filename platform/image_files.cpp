#include "platform/image_files.h"

#include <QImage>
#include <QImageReader>
#include <QString>

#include <cstdint>

namespace {

void Put16(std::string& out, size_t at, uint32_t v) {
    out[at] = char(v & 0xFF);
    out[at + 1] = char((v >> 8) & 0xFF);
}

void Put32(std::string& out, size_t at, uint32_t v) {
    Put16(out, at, v & 0xFFFF);
    Put16(out, at + 2, v >> 16);
}

// Alpha over white, rounded.
uint8_t OverWhite(uint32_t channel, uint32_t alpha) {
    return uint8_t((channel * alpha + 255 * (255 - alpha) + 127) / 255);
}

} // namespace

std::string ConvertImageToBmp24(const std::string& path) {
    QImageReader reader(QString::fromLocal8Bit(path.data(), qsizetype(path.size())));
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) return {};
    image = image.convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) return {};

    const uint64_t width = uint64_t(image.width()), height = uint64_t(image.height());
    const uint64_t stride = (width * 3 + 3) & ~uint64_t(3);
    const uint64_t bitsSize = stride * height;
    constexpr uint32_t kHeaders = 14 + 40;
    if (bitsSize + kHeaders > UINT32_MAX || width > INT32_MAX || height > INT32_MAX) return {};

    std::string bmp(size_t(kHeaders + bitsSize), '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    Put32(bmp, 2, uint32_t(bmp.size()));
    Put32(bmp, 10, kHeaders);
    Put32(bmp, 14, 40);
    Put32(bmp, 18, uint32_t(width));
    Put32(bmp, 22, uint32_t(height));
    Put16(bmp, 26, 1);  // planes
    Put16(bmp, 28, 24); // bits per pixel; compression 0
    Put32(bmp, 34, uint32_t(bitsSize));
    Put32(bmp, 38, 2835); // 72 dots per inch
    Put32(bmp, 42, 2835);

    for (uint64_t y = 0; y < height; ++y) {
        const auto* src = reinterpret_cast<const uint32_t*>(image.constScanLine(int(y)));
        char* dst = bmp.data() + kHeaders + (height - 1 - y) * stride; // bottom-up
        for (uint64_t x = 0; x < width; ++x) {
            const uint32_t p = src[x], a = p >> 24;
            *dst++ = char(OverWhite(p & 0xFF, a));
            *dst++ = char(OverWhite((p >> 8) & 0xFF, a));
            *dst++ = char(OverWhite((p >> 16) & 0xFF, a));
        }
    }
    return bmp;
}
