#include "platform/image_files.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <new>

namespace {

void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = uint8_t(v & 0xFF);
    out[at + 1] = uint8_t((v >> 8) & 0xFF);
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    Put16(out, at, v & 0xFFFF);
    Put16(out, at + 2, v >> 16);
}

// Alpha over white, rounded.
uint8_t OverWhite(uint32_t channel, uint32_t alpha) {
    return uint8_t((channel * alpha + 255 * (255 - alpha) + 127) / 255);
}

// The decoders' own messages, collected while one picture is read.
struct Messages {
    bool damaged = false;
};
Messages* collecting = nullptr;

// libjpeg reports corrupt or missing data as warnings and goes on with grey blocks; only
// bytes skipped between segments leave the picture whole.
void CollectMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (!collecting || type == QtDebugMsg || type == QtInfoMsg) return;
    if (qstrcmp(context.category, "qt.gui.imageio.jpeg") != 0) return;
    if ((text.startsWith(QLatin1String("Corrupt JPEG data")) &&
         !text.contains(QLatin1String("extraneous bytes"))) ||
        text.startsWith(QLatin1String("Premature end")))
        collecting->damaged = true;
}

// Bytes per pixel of the widest format these decoders produce (16-bit RGBA PNG).
constexpr uint64_t kWidestPixel = 8;

} // namespace

ImageRefusal ConvertImageToBmp24(const uint8_t* data, size_t size, uint32_t maxSide,
                                 uint64_t maxPixels, std::vector<uint8_t>& bmp) {
    bmp.clear();
    if (size > size_t(INT32_MAX)) return ImageRefusal::TooLarge;
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer device;
    device.setData(bytes);
    if (!device.open(QIODevice::ReadOnly)) return ImageRefusal::NoMemory;

    Messages messages;
    collecting = &messages;
    const QtMessageHandler previous = qInstallMessageHandler(CollectMessage);
    struct Restore {
        QtMessageHandler handler;
        ~Restore() {
            qInstallMessageHandler(handler);
            collecting = nullptr;
        }
    } restore{previous};

    QImageReader reader(&device);
    const QByteArray format = reader.format();
    if (format != "png" && format != "jpeg") return ImageRefusal::NotAPicture;
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.isEmpty()) return ImageRefusal::NotAPicture;
    if (uint64_t(declared.width()) > maxSide || uint64_t(declared.height()) > maxSide ||
        uint64_t(declared.width()) * uint64_t(declared.height()) > maxPixels)
        return ImageRefusal::TooLarge;
    // The toolkit's own limit (128 MiB by default) would refuse pictures the size rule
    // takes; set it to what that rule lets through in the widest format.
    QImageReader::setAllocationLimit(int(std::min<uint64_t>(
        (maxPixels * kWidestPixel + (uint64_t(1) << 20) - 1) >> 20, INT32_MAX)));
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull() || messages.damaged) return ImageRefusal::Damaged;
    image = image.convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) return ImageRefusal::NoMemory;
    if (uint64_t(image.width()) * uint64_t(image.height()) >
        uint64_t(declared.width()) * uint64_t(declared.height()))
        return ImageRefusal::Damaged; // bigger than its header said

    const uint64_t width = uint64_t(image.width()), height = uint64_t(image.height());
    const uint64_t stride = (width * 3 + 3) & ~uint64_t(3);
    const uint64_t bitsSize = stride * height;
    constexpr uint32_t kHeaders = 14 + 40;
    if (bitsSize + kHeaders > UINT32_MAX) return ImageRefusal::TooLarge;

    try {
        bmp.assign(size_t(kHeaders + bitsSize), 0);
    } catch (const std::bad_alloc&) {
        return ImageRefusal::NoMemory;
    }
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
        uint8_t* dst = bmp.data() + kHeaders + (height - 1 - y) * stride; // bottom-up
        for (uint64_t x = 0; x < width; ++x) {
            const uint32_t p = src[x], a = p >> 24;
            *dst++ = OverWhite(p & 0xFF, a);
            *dst++ = OverWhite((p >> 8) & 0xFF, a);
            *dst++ = OverWhite((p >> 16) & 0xFF, a);
        }
    }
    return ImageRefusal::None;
}
