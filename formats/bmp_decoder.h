#pragma once
// BMP pictures: the headers read and checked against the BMP's own file size, the pixels
// decoded into a 0x00RRGGBB bitmap, and the info block and palette the loader keeps.
// Pure functions over the bytes of a whole BMP (file header included): no files, no
// globals, and nothing is ever read outside the BMP's bytes or written outside the bitmap.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/graphics.h"

constexpr uint32_t kBmpFileHeaderSize = 14;
constexpr uint16_t kBmpType = 0x4D42; // "BM"
constexpr uint32_t kBmpCoreHeaderSize = 12;
constexpr uint32_t kBmpInfoHeaderSize = 40;

// The largest picture we take: a side of 16384 and 256 MiB of 32-bit pixels.
constexpr int32_t kBmpMaxSide = 16384;
constexpr uint64_t kBmpMaxPixels = (uint64_t(256) << 20) / 4;

enum BmpCompression : uint32_t { BmpRgb = 0, BmpRle8 = 1, BmpRle4 = 2, BmpBitfields = 3 };

enum class BmpRefusal {
    None,
    NotBmp,    // headers wrong, unsupported or pointing outside the file size
    Truncated, // fewer bytes than the file-size field says
};

// What the headers of a BMP say, once checked. Offsets count from the start of the BMP.
struct BmpLayout {
    uint32_t fileSize = 0;         // the file-size field
    uint32_t bitsOffset = 0;       // where the pixel bits start
    uint32_t bitsSize = 0;         // bytes of pixel bits (run data for RLE) inside the file size
    uint32_t headerSize = 0;       // 12 (core), 40, 52, 56, 108 or 124
    uint32_t infoSize = 0;         // bytes of info header and colour table that form the info block
    int32_t width = 0, height = 0; // height positive
    bool topDown = false;
    int bitCount = 0; // 1, 4, 8, 16, 24 or 32
    uint32_t compression = BmpRgb;
    uint32_t redMask = 0, greenMask = 0, blueMask = 0; // 16 and 32 bits per pixel
    uint32_t colorOffset = 0; // the colour table (1, 4 and 8 bits per pixel)
    int colorCount = 0;       // its entries that decoding uses
    int colorEntrySize = 0;   // 3 (core) or 4
    uint32_t stride = 0;      // bytes per row of uncompressed bits
    BmpRefusal refusal = BmpRefusal::None;
};

// Reads and checks the headers of the BMP at data, of which size bytes are available.
// False, with layout.refusal saying why, when the BMP cannot be decoded within its bytes.
bool ParseBmp(const uint8_t* data, size_t size, BmpLayout& layout);
// Decodes the pixels of a BMP that ParseBmp accepted, rows top to bottom. Pixels that
// RLE data skips or never reaches stay black. Null when memory runs out.
std::unique_ptr<Bitmap> DecodeBmp(const uint8_t* data, const BmpLayout& layout);

// The size of the info block: core header 12 + 3 x 2^bits (none at 24 bits); info headers
// 52 at 16 and 32 bits for the 40-byte form (the header and three colour masks), the
// header alone at 16, 24 and 32 bits otherwise, the header and 4 x 2^bits at 1, 4 and 8.
uint32_t BmpInfoSize(uint32_t headerSize, int bitCount);

struct PaletteEntry {
    uint8_t red = 0, green = 0, blue = 0, flags = 0;
    friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};
using BmpPalette = std::array<PaletteEntry, 256>;

// The picture's 256-entry logical palette from its info block: an info header at 8 bits
// per pixel gives the colour table's 256 entries; every other form the fixed 3-3-2
// palette. False when the block is too short for its own header or colour table.
bool MakePalette(const uint8_t* info, size_t infoSize, BmpPalette& palette);
