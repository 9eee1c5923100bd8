#include "platform/heif_files.h"

#include <libheif/heif.h>

#include <algorithm>
#include <climits>

namespace {

struct Context {
    heif_context* context = heif_context_alloc();
    heif_image_handle* handle = nullptr;
    ~Context() {
        if (handle) heif_image_handle_release(handle);
        heif_context_free(context);
    }
};

ImageRefusal RefusalOf(const heif_error& error) {
    // Reported as a failed allocation, a size beyond the limit set.
    if (error.subcode == heif_suberror_Security_limit_exceeded) return ImageRefusal::TooLarge;
    switch (error.code) {
    case heif_error_Ok:
        return ImageRefusal::None;
    case heif_error_Memory_allocation_error:
        return ImageRefusal::NoMemory;
    case heif_error_Unsupported_filetype:
    case heif_error_Unsupported_feature:
        return ImageRefusal::NotAPicture;
    default:
        return ImageRefusal::Damaged;
    }
}

// Reads the boxes of data into c and takes its primary picture. The data stays the
// caller's: it must outlive c.
ImageRefusal Open(const uint8_t* data, size_t size, uint32_t maxSide, Context& c) {
    if (!c.context) return ImageRefusal::NoMemory;
    heif_context_set_maximum_image_size_limit(c.context, int(std::min<uint32_t>(maxSide, INT_MAX)));
    ImageRefusal refusal =
        RefusalOf(heif_context_read_from_memory_without_copy(c.context, data, size, nullptr));
    if (refusal == ImageRefusal::None)
        refusal = RefusalOf(heif_context_get_primary_image_handle(c.context, &c.handle));
    return refusal;
}

} // namespace

bool IsHeifPicture(const uint8_t* data, size_t size) {
    const heif_filetype_result type = heif_check_filetype(data, int(std::min<size_t>(size, 64)));
    return type == heif_filetype_yes_supported || type == heif_filetype_yes_unsupported;
}

ImageRefusal HeifSize(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height) {
    Context c;
    const ImageRefusal refusal = Open(data, size, UINT32_MAX, c);
    if (refusal != ImageRefusal::None) return refusal;
    const int w = heif_image_handle_get_width(c.handle), h = heif_image_handle_get_height(c.handle);
    if (w <= 0 || h <= 0) return ImageRefusal::NotAPicture;
    width = uint32_t(w);
    height = uint32_t(h);
    return ImageRefusal::None;
}

ImageRefusal DecodeHeif(const uint8_t* data, size_t size, uint32_t maxSide, uint64_t maxPixels,
                        HeifPixels& pixels) {
    pixels = {};
    Context c;
    ImageRefusal refusal = Open(data, size, maxSide, c);
    if (refusal != ImageRefusal::None) return refusal;
    const int w = heif_image_handle_get_width(c.handle), h = heif_image_handle_get_height(c.handle);
    if (w <= 0 || h <= 0) return ImageRefusal::NotAPicture;
    if (uint32_t(w) > maxSide || uint32_t(h) > maxSide || uint64_t(w) * uint64_t(h) > maxPixels)
        return ImageRefusal::TooLarge;

    const bool alpha = heif_image_handle_has_alpha_channel(c.handle);
    heif_decoding_options* options = heif_decoding_options_alloc();
    if (!options) return ImageRefusal::NoMemory;
    options->convert_hdr_to_8bit = 1; // deeper pictures come as 8 bits a channel
    heif_image* image = nullptr;
    refusal = RefusalOf(heif_decode_image(
        c.handle, &image, heif_colorspace_RGB,
        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options));
    heif_decoding_options_free(options);
    if (refusal != ImageRefusal::None) return refusal;
    std::shared_ptr<const void> owner(
        image, [](const void* p) { heif_image_release(static_cast<const heif_image*>(p)); });
    int stride = 0;
    const uint8_t* rows = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    // The codec's stream may say another size than the boxes did.
    if (!rows || stride <= 0 || heif_image_get_width(image, heif_channel_interleaved) != w ||
        heif_image_get_height(image, heif_channel_interleaved) != h ||
        heif_image_get_bits_per_pixel_range(image, heif_channel_interleaved) != 8)
        return ImageRefusal::Damaged;
    pixels = {uint32_t(w), uint32_t(h), alpha, rows, size_t(stride), std::move(owner)};
    return ImageRefusal::None;
}

std::vector<std::string> HeifNameFilters() {
    std::vector<std::string> filters;
    if (heif_have_decoder_for_format(heif_compression_HEVC))
        filters.insert(filters.end(), {"*.heic", "*.heif"});
    if (heif_have_decoder_for_format(heif_compression_AV1)) filters.push_back("*.avif");
    return filters;
}
