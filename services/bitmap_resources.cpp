/*
 * Fetches the named BMP bytes, has ParseBmp fill in the layout and decodes by it; missing bytes or
 * a failed parse give null before any decoding.
 */
#include "services/bitmap_resources.h"

#include "formats/bmp_decoder.h"
#include "resources/resource_data.h"

std::unique_ptr<Bitmap> LoadBitmapResource(std::string_view name) {
    const std::string_view bytes = BitmapResource(name);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    BmpLayout layout;
    if (bytes.empty() || !ParseBmp(data, bytes.size(), layout)) return nullptr;
    return DecodeBmp(data, layout);
}
