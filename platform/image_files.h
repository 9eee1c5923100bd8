#pragma once
// Pictures in PNG and JPEG, for the maker, which stores every picture as a BMP. Works
// without a display.

#include <cstddef>
#include <cstdint>
#include <vector>

enum class ImageRefusal {
    None,
    NotAPicture, // neither PNG nor JPEG, or its header cannot be read
    TooLarge,    // wider or taller than maxSide, or more than maxPixels in all
    Damaged,     // the decoder stopped short or reported corrupt data
    NoMemory,
};

// The PNG or JPEG picture in data as a complete 24-bit BMP file image (14-byte file
// header, 40-byte info header, bottom-up rows padded to four bytes, exact file size).
// The size is checked from the picture's header before anything is decoded. Transparent
// pixels are laid over white; a JPEG's orientation tag is applied. The toolkit's own
// messages are swallowed: the refusal says what went wrong. For one thread at a time:
// the toolkit's message handler and allocation limit are the process's.
ImageRefusal ConvertImageToBmp24(const uint8_t* data, size_t size, uint32_t maxSide,
                                 uint64_t maxPixels, std::vector<uint8_t>& bmp);
