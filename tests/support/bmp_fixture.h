// BMP files made in code for the decoder's and the loader's tests: a fixture laid out as
// a writer would, rows packed at every depth, and the test image of each depth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "formats/bmp_decoder.h"
#include "platform/graphics.h"

using Bytes = std::vector<uint8_t>;

// A BMP as a test wants it; MakeBmp lays it out as a writer would.
struct BmpFixture {
    uint32_t headerSize = 40;
    int bitCount = 24;
    int width = 1, height = 1; // negative height: top-down
    uint32_t compression = BmpRgb;
    std::vector<uint32_t> colours; // 0x00RRGGBB, padded with black to the table's size
    uint32_t colorsUsed = 0;       // nonzero: the header's count, and the table this long
    std::vector<uint32_t> masks;   // red, green, blue, stored at 54 when given
    Bytes bits;
    uint32_t imageSize = 0;
};

// Little-endian fields written into b at the offset.
void Put16(Bytes& b, size_t at, uint32_t v);
void Put32(Bytes& b, size_t at, uint32_t v);

Bytes MakeBmp(const BmpFixture& s);

// The stored value (a colour index or a raw pixel) of every (x, y), top row first,
// packed as the BMP's padded rows in the file's row order.
Bytes PackRows(int bitCount, int width, int height, bool topDown,
               const std::function<uint32_t(int, int)>& value);

// Distinct colours for every index.
uint32_t TableColour(uint32_t i);
std::vector<uint32_t> TableColours(); // TableColour of 0 .. 255
// A bits-wide channel value scaled to 0 .. 255, rounded.
uint32_t Expand(uint32_t v, int bits);

// The test image of a depth: what is stored at (x, y), and the colour it stands for.
uint32_t Stored(int bitCount, int x, int y);
uint32_t Expected(int bitCount, uint32_t v);

// The decoder's bitmap of the file, or null when it is refused.
std::unique_ptr<Bitmap> Decode(const Bytes& bmp);
// Every pixel, top row first.
std::vector<uint32_t> PixelsOf(const Bitmap& b);

// The colour of index i in a run-length fixture's table.
uint32_t RleColour(uint32_t i);
// A run-length BMP of the depth (8 or 4) with RleColour's table and data as its bits.
BmpFixture RleFixture(int bitCount, int width, int height, Bytes data);
