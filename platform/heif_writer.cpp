#include "platform/heif_writer.h"

#include <libheif/heif.h>

namespace {

heif_error Append(heif_context*, const void* data, size_t size, void* out) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(out);
    const auto* p = static_cast<const uint8_t*>(data);
    bytes->insert(bytes->end(), p, p + size);
    return {heif_error_Ok, heif_suberror_Unspecified, ""};
}

} // namespace

std::vector<uint8_t> EncodeHeif(const Bitmap& picture, HeifCodec codec, int quality,
                                int orientation) {
    const int w = picture.Width(), h = picture.Height();
    std::vector<uint8_t> file;
    heif_image* image = nullptr;
    if (heif_image_create(w, h, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image).code)
        return file;
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_encoding_options* options = heif_encoding_options_alloc();
    bool ok = heif_image_add_plane(image, heif_channel_interleaved, w, h, 8).code == 0;
    int stride = 0;
    uint8_t* rows = ok ? heif_image_get_plane(image, heif_channel_interleaved, &stride) : nullptr;
    for (int y = 0; rows && y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t p = picture.Row(y)[x];
            uint8_t* out = rows + size_t(y) * size_t(stride) + size_t(x) * 3;
            out[0] = uint8_t(p >> 16);
            out[1] = uint8_t(p >> 8);
            out[2] = uint8_t(p);
        }
    const heif_compression_format format =
        codec == HeifCodec::Hevc ? heif_compression_HEVC : heif_compression_AV1;
    ok = rows && options &&
         heif_context_get_encoder_for_format(context, format, &encoder).code == 0 &&
         heif_encoder_set_lossy_quality(encoder, quality).code == 0;
    if (ok) {
        options->image_orientation = heif_orientation(orientation);
        ok = heif_context_encode_image(context, image, encoder, options, nullptr).code == 0;
    }
    heif_writer writer{1, Append};
    if (ok) ok = heif_context_write(context, &writer, &file).code == 0;
    if (!ok) file.clear();
    if (encoder) heif_encoder_release(encoder);
    heif_encoding_options_free(options);
    heif_context_free(context);
    heif_image_release(image);
    return file;
}
