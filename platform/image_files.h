#pragma once
// Pictures in PNG, JPEG, WebP, TIFF, HEIC and AVIF, for the maker, which stores every
// picture as a BMP. Works without a display.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/bmp_writer.h"

enum class ImageRefusal {
    None,
    NotAPicture, // none of these formats, or its header cannot be read
    TooLarge,    // wider or taller than maxSide, or more than maxPixels in all
    Damaged,     // the decoder stopped short or reported corrupt data
    NoMemory,
};

// The picture's size as it is shown (its orientation applied), read from its header
// without decoding it.
ImageRefusal ReadImageSize(const uint8_t* data, size_t size, PictureSize& shown);

// The picture in data as a complete 24-bit BMP file image (see Bmp24Writer), scaled down by
// area averaging to FitWithin (its shown size, box): kAnySize keeps every pixel. The size
// is checked from the picture's header before anything is decoded; a JPEG is decoded at a
// half, a quarter or an eighth of its size where its sides divide so and that is still no
// smaller than the BMP. Transparent pixels are laid over white; the orientation a JPEG,
// TIFF, HEIC or AVIF file carries is applied; of an animated WebP the first frame is taken,
// of a HEIC or AVIF the primary picture. The toolkit's own messages on the reading thread
// are swallowed: the refusal says what went wrong; other threads' messages go on as ever.
// For one reading thread at a time: the toolkit's allocation limit is the process's.
ImageRefusal ConvertImageToBmp24(const uint8_t* data, size_t size, uint32_t maxSide,
                                 uint64_t maxPixels, PictureSize box, std::vector<uint8_t>& bmp);

// The file-name patterns of the pictures the maker reads here ("*.png", ...), BMP's own
// included, for a file dialog's filter.
std::vector<std::string> ReadablePictureNameFilters();
