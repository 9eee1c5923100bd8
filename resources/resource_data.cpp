#include "resources/resource_data.h"

#include <cstdint>
#include <cstdlib>

#include "platform/resource_files.h"

// Generated from resources.qrc by the resource compiler.
int qInitResources_resources();

namespace {

uint32_t ReadU16(std::string_view b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8;
}
uint32_t ReadU32(std::string_view b, size_t at) {
    return ReadU16(b, at) | ReadU16(b, at + 2) << 16;
}

// Registers the compiled-in resource file once.
void RegisterResources() {
    static const int registered = qInitResources_resources();
    (void)registered;
}

} // namespace

std::string_view WaveResource(int id) {
    RegisterResources();
    switch (id) {
    case 5206:
        return ResourceBytes(":/sounds/5206.wav");
    case 5207:
        return ResourceBytes(":/sounds/5207.wav");
    case 5208:
        return ResourceBytes(":/sounds/5208.wav");
    case 5210:
        return ResourceBytes(":/sounds/5210.wav");
    case 5211:
        return ResourceBytes(":/sounds/5211.wav");
    default:
        return {};
    }
}

std::unique_ptr<Bitmap> LoadBitmapResource(std::string_view name) {
    RegisterResources();
    if (name == "boxcontrols") return DecodeBmp24(ResourceBytes(":/images/boxcontrols.bmp"));
    if (name == "mask") return DecodeBmp24(ResourceBytes(":/images/mask.bmp"));
    return nullptr;
}

std::unique_ptr<Bitmap> DecodeBmp24(std::string_view bytes) {
    constexpr size_t kFileHeader = 14, kInfoHeader = 40;
    constexpr int32_t kMaxSide = 1 << 15;
    if (bytes.size() < kFileHeader + kInfoHeader || bytes[0] != 'B' || bytes[1] != 'M')
        return nullptr;
    const uint32_t bitsOffset = ReadU32(bytes, 10);
    const uint32_t infoSize = ReadU32(bytes, 14);
    const int32_t width = int32_t(ReadU32(bytes, 18));
    const int32_t height = int32_t(ReadU32(bytes, 22)); // negative: rows stored top-down
    if (infoSize < kInfoHeader || ReadU16(bytes, 26) != 1 || ReadU16(bytes, 28) != 24 ||
        ReadU32(bytes, 30) != 0)
        return nullptr;
    if (width <= 0 || width > kMaxSide || height == 0 || height < -kMaxSide || height > kMaxSide)
        return nullptr;
    const int rows = std::abs(height);
    const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
    if (bitsOffset < kFileHeader + infoSize || bitsOffset > bytes.size() ||
        stride * size_t(rows) > bytes.size() - bitsOffset)
        return nullptr;

    std::unique_ptr<Bitmap> bitmap = CreateBitmap(width, rows);
    if (!bitmap) return nullptr;
    for (int y = 0; y < rows; ++y) {
        const int stored = height > 0 ? rows - 1 - y : y;
        const auto* src =
            reinterpret_cast<const uint8_t*>(bytes.data() + bitsOffset + stride * size_t(stored));
        uint32_t* dst = bitmap->Row(y);
        for (int x = 0; x < width; ++x, src += 3)
            dst[x] = uint32_t(src[0]) | uint32_t(src[1]) << 8 | uint32_t(src[2]) << 16;
    }
    return bitmap;
}

std::vector<std::string_view> MainIconPaths() {
    RegisterResources();
    return {":/images/MainIcon32.png", ":/images/MainIcon16.png"};
}
