#include "bmp_fixture.h"

#include <cmath>

void Put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
    Put16(b, at, v);
    Put16(b, at + 2, v >> 16);
}

Bytes MakeBmp(const BmpFixture& s) {
    const bool core = s.headerSize == 12;
    Bytes b(14 + s.headerSize, 0);
    b[0] = 'B', b[1] = 'M';
    Put32(b, 14, s.headerSize);
    if (core) {
        Put16(b, 18, uint32_t(s.width));
        Put16(b, 20, uint32_t(s.height));
        Put16(b, 22, 1);
        Put16(b, 24, uint32_t(s.bitCount));
    } else {
        Put32(b, 18, uint32_t(s.width));
        Put32(b, 22, uint32_t(s.height));
        Put16(b, 26, 1);
        Put16(b, 28, uint32_t(s.bitCount));
        Put32(b, 30, s.compression);
        Put32(b, 34, s.imageSize);
        Put32(b, 46, s.colorsUsed);
    }
    if (!s.masks.empty()) {
        if (s.headerSize == 40) b.resize(66, 0);
        for (int i = 0; i < 3; ++i)
            Put32(b, 54 + 4 * i, s.masks[i]);
    }
    if (s.bitCount <= 8) {
        const uint32_t n = s.colorsUsed ? s.colorsUsed : 1u << s.bitCount;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t c = i < s.colours.size() ? s.colours[i] : 0;
            b.insert(b.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
            if (!core) b.push_back(0);
        }
    }
    Put32(b, 10, uint32_t(b.size()));
    b.insert(b.end(), s.bits.begin(), s.bits.end());
    Put32(b, 2, uint32_t(b.size()));
    return b;
}

// The stored value (a colour index or a raw pixel) of every (x, y), top row first,
// packed as the BMP's padded rows in the file's row order.
Bytes PackRows(int bitCount, int width, int height, bool topDown,
               const std::function<uint32_t(int, int)>& value) {
    const size_t stride = (size_t(width) * bitCount + 31) / 32 * 4;
    Bytes bits(stride * height, 0);
    for (int r = 0; r < height; ++r) {
        uint8_t* row = bits.data() + r * stride;
        const int y = topDown ? r : height - 1 - r;
        for (int x = 0; x < width; ++x) {
            const uint32_t v = value(x, y);
            if (bitCount < 8) {
                const int bit = x * bitCount;
                row[bit / 8] |= uint8_t(v << (8 - bitCount - bit % 8));
            } else {
                for (int k = 0; k < bitCount / 8; ++k)
                    row[x * (bitCount / 8) + k] = uint8_t(v >> (8 * k));
            }
        }
    }
    return bits;
}

// Distinct colours for every index.
uint32_t TableColour(uint32_t i) {
    return ((i * 73 + 19) & 255) << 16 | ((i * 151 + 7) & 255) << 8 | ((i * 31 + 200) & 255);
}
std::vector<uint32_t> TableColours() {
    std::vector<uint32_t> c(256);
    for (uint32_t i = 0; i < 256; ++i)
        c[i] = TableColour(i);
    return c;
}

uint32_t Expand(uint32_t v, int bits) {
    const double top = double((1u << bits) - 1);
    return uint32_t(std::lround(v * 255.0 / top));
}

// The test image of a depth: what is stored at (x, y), and the colour it stands for.
uint32_t Stored(int bitCount, int x, int y) {
    switch (bitCount) {
    case 1:
    case 4:
    case 8:
        return uint32_t(x * 5 + y * 3) % (1u << bitCount);
    case 16: // 5-5-5 with the unused top bit set on odd columns
        return uint32_t(x & 1) << 15 | uint32_t((x * 7 + y * 3) & 31) << 10 |
               uint32_t((x * 3 + y * 11) & 31) << 5 | uint32_t((x + y * 5) & 31);
    case 24:
        return uint32_t((x * 40 + y) & 255) << 16 | uint32_t((y * 90 + x) & 255) << 8 |
               uint32_t(x * y & 255);
    default: // 32: a stray alpha byte that must not show
        return 0xAB000000u | uint32_t((x * 40 + y) & 255) << 16 |
               uint32_t((y * 90 + x) & 255) << 8 | uint32_t(x * y & 255);
    }
}
uint32_t Expected(int bitCount, uint32_t v) {
    switch (bitCount) {
    case 1:
    case 4:
    case 8:
        return TableColour(v);
    case 16:
        return Expand(v >> 10 & 31, 5) << 16 | Expand(v >> 5 & 31, 5) << 8 | Expand(v & 31, 5);
    default:
        return v & 0xFFFFFF;
    }
}

std::unique_ptr<Bitmap> Decode(const Bytes& bmp) {
    BmpLayout layout;
    if (!ParseBmp(bmp.data(), bmp.size(), layout)) return nullptr;
    return DecodeBmp(bmp.data(), layout);
}

std::vector<uint32_t> PixelsOf(const Bitmap& b) {
    return {b.Pixels(), b.Pixels() + size_t(b.Width()) * b.Height()};
}

uint32_t RleColour(uint32_t i) {
    return 0x800000u | i << 8 | i;
}

BmpFixture RleFixture(int bitCount, int width, int height, Bytes data) {
    BmpFixture s;
    s.bitCount = bitCount;
    s.compression = bitCount == 8 ? BmpRle8 : BmpRle4;
    s.width = width;
    s.height = height;
    for (uint32_t i = 0; i < (1u << bitCount); ++i)
        s.colours.push_back(RleColour(i));
    s.bits = std::move(data);
    return s;
}
