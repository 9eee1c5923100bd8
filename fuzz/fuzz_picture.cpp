// Any bytes as the maker's picture: a BMP that fits kept as it is, any other picture (or
// a BMP too large for the box) stored as a 24-bit BMP, scaled down to fit. Whatever is
// taken must be a BMP the player reads, of the size it says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/bmp_decoder.h"
#include "making/maker_input.h"

namespace {

// Headers can claim a big picture in a few bytes; a cap keeps runs quick. The size rule
// itself is the same code with the real limit.
constexpr uint64_t kFuzzMaxPixels = uint64_t(1) << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    BmpLayout given;
    const bool isBmp = size >= 2 && data[0] == 'B' && data[1] == 'M';
    const bool keptAsIs = isBmp && ParseBmp(data, size, given) &&
                          FitWithin({uint32_t(given.width), uint32_t(given.height)}, kStoredBox) ==
                              PictureSize{uint32_t(given.width), uint32_t(given.height)};
    BmpLayout layout;
    std::string why;
    if (!PictureToBmp(bytes, layout, why, StoredSize::Fitted, kFuzzMaxPixels)) {
        if (why.empty()) std::abort();
        return 0;
    }
    BmpLayout again;
    if (!ParseBmp(bytes.data(), bytes.size(), again) || bytes.size() != again.fileSize ||
        again.width != layout.width || again.height != layout.height || again.width <= 0 ||
        again.height <= 0 || uint64_t(again.width) * uint64_t(again.height) > kFuzzMaxPixels ||
        again.width > int32_t(kStoredBox.width) || again.height > int32_t(kStoredBox.height))
        std::abort();
    if (!keptAsIs && (again.bitCount != 24 || again.headerSize != 40 || again.topDown))
        std::abort();
    if (keptAsIs && (bytes.size() > size || !std::equal(bytes.begin(), bytes.end(), data)))
        std::abort(); // a BMP that fits is stored as it came
    if (!DecodeBmp(bytes.data(), again)) std::abort();
    return 0;
}
