#include "platform/image_files.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/heif_files.h"

namespace {

// Alpha over white, rounded.
uint8_t OverWhite(uint32_t channel, uint32_t alpha) {
    return uint8_t((channel * alpha + 255 * (255 - alpha) + 127) / 255);
}

// The decoders' own messages, collected while one picture is read, by the thread that
// reads it: pictures may be read on several threads at once.
struct Messages {
    bool damaged = false;
};
thread_local Messages* collecting = nullptr;
// The handler in place before ours, which every message of a thread not reading a picture
// goes to; none stands for the toolkit's own output (also for a message that comes while
// ours is being put in place).
std::atomic<QtMessageHandler> passedOn{nullptr};

// libjpeg reports corrupt or missing data as warnings and goes on with grey blocks; only
// bytes skipped between segments leave the picture whole.
void CollectMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (!collecting) {
        if (const QtMessageHandler handler = passedOn.load())
            handler(type, context, text);
        else
            qt_message_output(type, context, text);
        return;
    }
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    if (qstrcmp(context.category, "qt.gui.imageio.jpeg") != 0) return;
    if ((text.startsWith(QLatin1String("Corrupt JPEG data")) &&
         !text.contains(QLatin1String("extraneous bytes"))) ||
        text.startsWith(QLatin1String("Premature end")))
        collecting->damaged = true;
}

// The reading thread's toolkit messages swallowed and collected while it lives. The handler
// is the whole process's: the first of the readers at a time puts it in place, and the last
// puts the one before it back.
struct Collecting {
    Messages messages;
    Collecting() {
        {
            std::lock_guard lock(mutex);
            if (readers++ == 0) passedOn = qInstallMessageHandler(CollectMessage);
        }
        collecting = &messages;
    }
    ~Collecting() {
        collecting = nullptr;
        std::lock_guard lock(mutex);
        if (--readers == 0) qInstallMessageHandler(passedOn.load());
    }
    Collecting(const Collecting&) = delete;
    Collecting& operator=(const Collecting&) = delete;

    static inline std::mutex mutex;
    static inline int readers = 0; // under mutex
};

// Bytes per pixel of the widest format these decoders produce (16-bit RGBA PNG).
constexpr uint64_t kWidestPixel = 8;

// The formats read through the toolkit's image readers, with their file-name patterns.
struct ToolkitFormat {
    const char* name;
    std::vector<std::string> patterns;
};
const ToolkitFormat kToolkitFormats[] = {
    {"png", {"*.png"}},
    {"jpeg", {"*.jpg", "*.jpeg"}},
    {"webp", {"*.webp"}},
    {"tiff", {"*.tif", "*.tiff"}},
};

bool IsToolkitFormat(const QByteArray& format) {
    return std::any_of(std::begin(kToolkitFormats), std::end(kToolkitFormats),
                       [&](const ToolkitFormat& f) { return format == f.name; });
}

// The reader over data with its header read.
struct Reader {
    QBuffer device;
    QImageReader reader;
    QSize declared;      // as stored
    bool turned = false; // shown a quarter turn from the stored rows

    // NotAPicture when it is none of the formats, Damaged when it is one whose header
    // cannot be read (a TIFF keeps its header at the end).
    ImageRefusal Open(const uint8_t* data, size_t size) {
        device.setData(
            QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
        if (!device.open(QIODevice::ReadOnly)) return ImageRefusal::NoMemory;
        reader.setDevice(&device);
        if (!IsToolkitFormat(reader.format())) return ImageRefusal::NotAPicture;
        declared = reader.size();
        if (!declared.isValid() || declared.isEmpty()) return ImageRefusal::Damaged;
        reader.setAutoTransform(true);
        turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
        return ImageRefusal::None;
    }
    PictureSize Shown() const {
        const PictureSize stored{uint32_t(declared.width()), uint32_t(declared.height())};
        return turned ? PictureSize{stored.height, stored.width} : stored;
    }
};

bool Fits(PictureSize size, uint32_t maxSide, uint64_t maxPixels) {
    return size.width <= maxSide && size.height <= maxSide &&
           uint64_t(size.width) * size.height <= maxPixels;
}

// The largest of libjpeg's reductions (8, 4, 2, else 1) that divides the stored picture
// exactly, so that the decoder's size is the one asked for, and leaves it no smaller than
// target (in the stored rows' direction).
int JpegDivisor(QSize stored, PictureSize target) {
    for (int d : {8, 4, 2})
        if (stored.width() % d == 0 && stored.height() % d == 0 &&
            uint32_t(stored.width() / d) >= target.width &&
            uint32_t(stored.height() / d) >= target.height)
            return d;
    return 1;
}

// Starts writer over a source of size, stored at target.
ImageRefusal StartBmp(Bmp24Writer& writer, PictureSize source, PictureSize target,
                      std::vector<uint8_t>& bmp) {
    if (Bmp24FileSize(target) > UINT32_MAX) return ImageRefusal::TooLarge;
    return writer.Start(source, target, bmp) ? ImageRefusal::None : ImageRefusal::NoMemory;
}

ImageRefusal HeifToBmp24(const uint8_t* data, size_t size, uint32_t maxSide, uint64_t maxPixels,
                         PictureSize box, std::vector<uint8_t>& bmp) {
    HeifPixels pixels;
    const ImageRefusal refusal = DecodeHeif(data, size, maxSide, maxPixels, pixels);
    if (refusal != ImageRefusal::None) return refusal;
    const PictureSize source{pixels.width, pixels.height};
    Bmp24Writer writer;
    if (const ImageRefusal r = StartBmp(writer, source, FitWithin(source, box), bmp);
        r != ImageRefusal::None)
        return r;
    const size_t step = pixels.alpha ? 4 : 3;
    for (uint32_t y = 0; y < source.height; ++y) {
        const uint8_t* src = pixels.rows + y * pixels.stride;
        uint8_t* dst = writer.NextRow();
        for (uint32_t x = 0; x < source.width; ++x, src += step, dst += 3) {
            const uint32_t a = pixels.alpha ? src[3] : 255;
            dst[0] = OverWhite(src[2], a);
            dst[1] = OverWhite(src[1], a);
            dst[2] = OverWhite(src[0], a);
        }
        writer.RowDone();
    }
    return ImageRefusal::None;
}

} // namespace

ImageRefusal ReadImageSize(const uint8_t* data, size_t size, PictureSize& shown) {
    if (IsHeifPicture(data, size)) return HeifSize(data, size, shown.width, shown.height);
    if (size > size_t(INT32_MAX)) return ImageRefusal::TooLarge;
    Collecting quiet;
    Reader r;
    if (const ImageRefusal refusal = r.Open(data, size); refusal != ImageRefusal::None)
        return refusal;
    shown = r.Shown();
    return ImageRefusal::None;
}

ImageRefusal ConvertImageToBmp24(const uint8_t* data, size_t size, uint32_t maxSide,
                                 uint64_t maxPixels, PictureSize box, std::vector<uint8_t>& bmp) {
    bmp.clear();
    if (IsHeifPicture(data, size)) return HeifToBmp24(data, size, maxSide, maxPixels, box, bmp);
    if (size > size_t(INT32_MAX)) return ImageRefusal::TooLarge;
    // The toolkit's own limit (128 MiB by default) would refuse pictures the size rule
    // takes; set it to what that rule lets through in the widest format. The JPEG reader
    // takes its bound from it as it reads the header.
    QImageReader::setAllocationLimit(int(
        std::min<uint64_t>((maxPixels * kWidestPixel + (uint64_t(1) << 20) - 1) >> 20, INT32_MAX)));
    Collecting quiet;
    Reader r;
    if (const ImageRefusal refusal = r.Open(data, size); refusal != ImageRefusal::None)
        return refusal;
    const PictureSize shown = r.Shown();
    if (!Fits(shown, maxSide, maxPixels)) return ImageRefusal::TooLarge;

    const PictureSize target = FitWithin(shown, box);
    const int divisor =
        r.reader.format() == "jpeg"
            ? JpegDivisor(r.declared, r.turned ? PictureSize{target.height, target.width} : target)
            : 1;
    if (divisor > 1) r.reader.setScaledSize(r.declared / divisor);
    QImage image = r.reader.read();
    if (image.isNull() || quiet.messages.damaged) return ImageRefusal::Damaged;
    const PictureSize source{shown.width / divisor, shown.height / divisor};
    if (uint32_t(image.width()) != source.width || uint32_t(image.height()) != source.height)
        return ImageRefusal::Damaged; // not the size its header said
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) return ImageRefusal::NoMemory;

    Bmp24Writer writer;
    if (const ImageRefusal refusal = StartBmp(writer, source, target, bmp);
        refusal != ImageRefusal::None)
        return refusal;
    for (uint32_t y = 0; y < source.height; ++y) {
        // RGB32 has its alpha byte at 0xFF: over white, it is the colour itself.
        const auto* src = reinterpret_cast<const uint32_t*>(image.constScanLine(int(y)));
        uint8_t* dst = writer.NextRow();
        for (uint32_t x = 0; x < source.width; ++x) {
            const uint32_t p = src[x], a = p >> 24;
            *dst++ = OverWhite(p & 0xFF, a);
            *dst++ = OverWhite((p >> 8) & 0xFF, a);
            *dst++ = OverWhite((p >> 16) & 0xFF, a);
        }
        writer.RowDone();
    }
    return ImageRefusal::None;
}

std::vector<std::string> ReadablePictureNameFilters() {
    std::vector<std::string> filters{"*.bmp"};
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    for (const ToolkitFormat& format : kToolkitFormats)
        if (readable.contains(format.name))
            filters.insert(filters.end(), format.patterns.begin(), format.patterns.end());
    const std::vector<std::string> heif = HeifNameFilters();
    filters.insert(filters.end(), heif.begin(), heif.end());
    return filters;
}
