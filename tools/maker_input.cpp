#include "tools/maker_input.h"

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

bool PictureToBmp(std::vector<uint8_t>& bytes, BmpLayout& layout, std::string& why,
                  uint64_t maxPixels) {
    const std::string tooLarge = "too large for the player: at most " +
                                 std::to_string(kBmpMaxSide) + " pixels a side and " +
                                 std::to_string(maxPixels) + " in all";
    const bool isBmp = bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
    if (!isBmp) {
        std::vector<uint8_t> converted;
        switch (ConvertImageToBmp24(bytes.data(), bytes.size(), uint32_t(kBmpMaxSide), maxPixels,
                                    converted)) {
        case ImageRefusal::None:
            break;
        case ImageRefusal::NotAPicture:
            why = "not a BMP, PNG or JPEG picture";
            return false;
        case ImageRefusal::TooLarge:
            why = tooLarge;
            return false;
        case ImageRefusal::Damaged:
            why = "the picture is damaged or cut short";
            return false;
        case ImageRefusal::NoMemory:
            why = "not enough memory";
            return false;
        }
        bytes.swap(converted);
    }
    if (!ParseBmp(bytes.data(), bytes.size(), layout)) {
        why = layout.refusal == BmpRefusal::Truncated ? "the BMP is shorter than its header says"
              : isBmp                                 ? "not a BMP the player can read"
                                                      : tooLarge;
        return false;
    }
    if (uint64_t(layout.width) * uint64_t(layout.height) > maxPixels) {
        why = tooLarge;
        return false;
    }
    // The player decodes a BMP into a bitmap of its size, which only memory can refuse; a
    // converted picture has already had that memory.
    if (isBmp && !CreateBitmap(layout.width, layout.height)) {
        why = "not enough memory";
        return false;
    }
    bytes.resize(layout.fileSize); // whatever follows the BMP is not part of it
    return true;
}
