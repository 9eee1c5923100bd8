#include "making/maker_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/graphics.h"
#include "platform/image_files.h"

bool ReadInputFile(const std::string& path, uint64_t maxBytes, InputFile& file, std::string& why) {
    file = {};
    // Without blocking, so that a pipe in the file's place is refused, not waited on.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    struct stat status {};
    bool ok = fstat(fd, &status) == 0;
    if (!ok) {
        why = std::strerror(errno);
    } else if (S_ISDIR(status.st_mode)) {
        why = "it is a folder";
        ok = false;
    } else if (!S_ISREG(status.st_mode)) {
        why = "not a regular file";
        ok = false;
    } else if (uint64_t(status.st_size) > maxBytes) {
        why = "larger than " + std::to_string(maxBytes >> 20) + " MiB";
        ok = false;
    }
    file.device = status.st_dev;
    file.inode = status.st_ino;
    try {
        // The size may change meanwhile: read to the end, but never past the bound.
        if (ok) file.bytes.resize(size_t(status.st_size) + 1);
        size_t done = 0;
        while (ok) {
            if (done == file.bytes.size()) {
                if (done > maxBytes) {
                    why = "larger than " + std::to_string(maxBytes >> 20) + " MiB";
                    ok = false;
                    break;
                }
                file.bytes.resize(std::min<uint64_t>(maxBytes + 1, 2 * done + 4096));
            }
            const ssize_t n = read(fd, file.bytes.data() + done, file.bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                why = std::strerror(errno);
                ok = false;
            } else if (n == 0) {
                break;
            } else {
                done += size_t(n);
            }
        }
        if (ok) file.bytes.resize(done);
    } catch (const std::bad_alloc&) {
        why = "not enough memory";
        ok = false;
    }
    close(fd);
    if (!ok) file.bytes.clear();
    return ok;
}

namespace {

const char kNotAPicture[] = "not a BMP, PNG, JPEG, WebP, TIFF, HEIC or AVIF picture";

std::string TooLarge(uint64_t maxPixels) {
    return "too large for the player: at most " + std::to_string(kBmpMaxSide) +
           " pixels a side and " + std::to_string(maxPixels) + " in all";
}

bool IsBmp(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
}

PictureSize BoxOf(StoredSize size) {
    return size == StoredSize::Full ? kAnySize : kStoredBox;
}

// The BMP's headers checked as the player reads them, its size within the rule.
bool ParseStoredBmp(const std::vector<uint8_t>& bytes, bool asGiven, uint64_t maxPixels,
                    BmpLayout& layout, std::string& why) {
    if (!ParseBmp(bytes.data(), bytes.size(), layout)) {
        why = layout.refusal == BmpRefusal::Truncated ? "the BMP is shorter than its header says"
              : asGiven                               ? "not a BMP the player can read"
                                                      : TooLarge(maxPixels);
        return false;
    }
    if (uint64_t(layout.width) * uint64_t(layout.height) > maxPixels) {
        why = TooLarge(maxPixels);
        return false;
    }
    return true;
}

std::string WhyRefused(ImageRefusal refusal, uint64_t maxPixels) {
    switch (refusal) {
    case ImageRefusal::None:
        break;
    case ImageRefusal::NotAPicture:
        return kNotAPicture;
    case ImageRefusal::TooLarge:
        return TooLarge(maxPixels);
    case ImageRefusal::Damaged:
        return "the picture is damaged or cut short";
    case ImageRefusal::NoMemory:
        return "not enough memory";
    }
    return {};
}

// The BMP's pixels scaled down to target as a 24-bit BMP.
bool ScaleBmp(const std::vector<uint8_t>& bytes, const BmpLayout& layout, PictureSize target,
              std::vector<uint8_t>& scaled) {
    const std::unique_ptr<Bitmap> bitmap = DecodeBmp(bytes.data(), layout);
    Bmp24Writer writer;
    if (!bitmap || !writer.Start({uint32_t(layout.width), uint32_t(layout.height)}, target, scaled))
        return false;
    for (int y = 0; y < layout.height; ++y) {
        const uint32_t* src = bitmap->Row(y);
        uint8_t* dst = writer.NextRow();
        for (int x = 0; x < layout.width; ++x) {
            *dst++ = uint8_t(src[x]);
            *dst++ = uint8_t(src[x] >> 8);
            *dst++ = uint8_t(src[x] >> 16);
        }
        writer.RowDone();
    }
    return true;
}

} // namespace

bool PictureToBmp(std::vector<uint8_t>& bytes, BmpLayout& layout, std::string& why, StoredSize size,
                  uint64_t maxPixels) {
    std::vector<uint8_t> converted;
    if (IsBmp(bytes)) {
        if (!ParseStoredBmp(bytes, true, maxPixels, layout, why)) return false;
        const PictureSize own{uint32_t(layout.width), uint32_t(layout.height)};
        const PictureSize target = FitWithin(own, BoxOf(size));
        if (target == own) {
            // The player decodes a BMP into a bitmap of its size, which only memory can
            // refuse; a converted picture has already had that memory.
            if (!CreateBitmap(layout.width, layout.height)) {
                why = "not enough memory";
                return false;
            }
            bytes.resize(layout.fileSize); // whatever follows the BMP is not part of it
            return true;
        }
        if (!ScaleBmp(bytes, layout, target, converted)) {
            why = "not enough memory";
            return false;
        }
    } else {
        const ImageRefusal refusal = ConvertImageToBmp24(
            bytes.data(), bytes.size(), uint32_t(kBmpMaxSide), maxPixels, BoxOf(size), converted);
        if (refusal != ImageRefusal::None) {
            why = WhyRefused(refusal, maxPixels);
            return false;
        }
    }
    bytes.swap(converted);
    return ParseStoredBmp(bytes, false, maxPixels, layout, why);
}

bool StoredPictureSize(const std::vector<uint8_t>& bytes, StoredSize size, PictureSize& stored,
                       uint64_t& fileSize, std::string& why) {
    PictureSize own;
    if (IsBmp(bytes)) {
        BmpLayout layout;
        if (!ParseStoredBmp(bytes, true, kBmpMaxPixels, layout, why)) return false;
        own = {uint32_t(layout.width), uint32_t(layout.height)};
        stored = FitWithin(own, BoxOf(size));
        fileSize = stored == own ? layout.fileSize : Bmp24FileSize(stored);
        return true;
    }
    const ImageRefusal refusal = ReadImageSize(bytes.data(), bytes.size(), own);
    if (refusal != ImageRefusal::None) {
        why = WhyRefused(refusal, kBmpMaxPixels);
        return false;
    }
    if (own.width > uint32_t(kBmpMaxSide) || own.height > uint32_t(kBmpMaxSide) ||
        uint64_t(own.width) * own.height > kBmpMaxPixels) {
        why = TooLarge(kBmpMaxPixels);
        return false;
    }
    stored = FitWithin(own, BoxOf(size));
    fileSize = Bmp24FileSize(stored);
    return true;
}
