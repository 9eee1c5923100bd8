// Any bytes through the BMP decoder: the headers checked, the palette made from the info
// block and the pixels decoded, as the loader does.
#include <cstddef>
#include <cstdint>

#include "formats/bmp_decoder.h"

namespace {

// Run-length data can claim a big picture in a few bytes; a cap keeps runs quick. The
// size checks themselves are the parser's and run before it.
constexpr uint64_t kFuzzMaxPixels = uint64_t(1) << 22;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BmpLayout layout;
    if (!ParseBmp(data, size, layout)) return 0;
    BmpPalette palette;
    MakePalette(data + kBmpFileHeaderSize, layout.infoSize, palette);
    if (uint64_t(layout.width) * uint64_t(layout.height) <= kFuzzMaxPixels) DecodeBmp(data, layout);
    return 0;
}
