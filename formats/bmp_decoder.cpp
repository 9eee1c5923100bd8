// BMP decoding. Every offset is checked against the BMP's file size before it is read;
// pixels are converted a row at a time.
#include "formats/bmp_decoder.h"

#include <algorithm>
#include <bit>

namespace {

// Turns the bytes of a BMP into 0x00RRGGBB pixels in two steps. ParseBmp checks the headers
// against the BMP's own file size and fills a BmpLayout; DecodeBmp then relies on that layout
// without checking it again, so it needs the same bytes and a layout for which ParseBmp returned
// true. Uncompressed pictures go through DecodeRows, which picks a row converter by bit depth.
// Run-length pictures go through RleDecoder, which checks bounds as it goes because the length of
// its data is known only by reading it. MakePalette stands apart and works on an info block alone.
uint16_t U16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The result is false in every case, so a failed check can record its reason and leave ParseBmp in
// one statement. Fields already filled in stay as they are.
bool Refuse(BmpLayout& layout, BmpRefusal why) {
    layout.refusal = why;
    return false;
}

bool IsInfoHeaderSize(uint32_t size) {
    // 40 and its later forms, whose first 40 bytes read alike (52 and 56 add the masks
    // the 108- and 124-byte forms also hold).
    return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

// BmpRgb passes at any depth because ParseBmp has already limited bitCount. The run-length forms
// are tied to the depth whose pixel packing RleDecoder assumes.
bool IsCompressionAllowed(uint32_t compression, int bitCount) {
    switch (compression) {
    case BmpRgb:
        return true;
    case BmpRle8:
        return bitCount == 8;
    case BmpRle4:
        return bitCount == 4;
    case BmpBitfields:
        return bitCount == 16 || bitCount == 32;
    default:
        return false;
    }
}

// One colour channel of a 16- or 32-bit pixel: its mask's bits, cut to at most 8, scaled
// to 0..255.
struct Channel {
    uint32_t mask = 0;
    int shift = 0; // down to bit 0
    int drop = 0;  // bits dropped below the top 8
    uint8_t scale[256] = {};

    // Builds the lookup table once per picture so that Of needs no division per pixel. For the
    // mask 0x3E0, shift is 5, bits is 5, drop is 0 and top is 31, so the stored value 16 becomes
    // (16 * 255 + 15) / 31 = 132. A ten-bit mask gives drop 2 and top 255.
    explicit Channel(uint32_t m) : mask(m) {
        // A zero mask would make bits 32 - 32 - 32 = -32 and the shift for top invalid. Leaving
        // here keeps scale all zero, so the channel reads as 0.
        if (!m) return;
        shift = std::countr_zero(m);
        int bits = 32 - std::countl_zero(m) - shift;
        drop = bits > 8 ? bits - 8 : 0;
        unsigned top = (1u << (bits - drop)) - 1;
        for (unsigned v = 0; v <= top; ++v)
            scale[v] = uint8_t((v * 255 + top / 2) / top);
    }
    // The index cannot exceed top: after both shifts at most bits - drop bits are left, which is
    // at most 8.
    uint32_t Of(uint32_t pixel) const { return scale[((pixel & mask) >> shift) >> drop]; }
};

struct Masks {
    Channel red, green, blue;
    explicit Masks(const BmpLayout& l) : red(l.redMask), green(l.greenMask), blue(l.blueMask) {}
    uint32_t Of(uint32_t p) const { return (red.Of(p) << 16) | (green.Of(p) << 8) | blue.Of(p); }
};

using ColorTable = std::array<uint32_t, 256>;

// DecodeRows calls this at every depth. Above 8 bits colorCount is 0, so nothing is read and the
// table stays black. Entries are stored blue, green, red; stepping by colorEntrySize skips the
// fourth byte where there is one.
ColorTable ReadColorTable(const uint8_t* data, const BmpLayout& layout) {
    ColorTable table{}; // entries past the colours used stay black
    const uint8_t* p = data + layout.colorOffset;
    for (int i = 0; i < layout.colorCount; ++i, p += layout.colorEntrySize)
        table[i] = (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    return table;
}

// The leftmost pixel is the highest bit of its byte: x = 10 reads bit 5 of src[1].
void Row1(const uint8_t* src, uint32_t* dst, int width, const ColorTable& table) {
    for (int x = 0; x < width; ++x)
        dst[x] = table[(src[x >> 3] >> (7 - (x & 7))) & 1];
}

void Row4(const uint8_t* src, uint32_t* dst, int width, const ColorTable& table) {
    int x = 0;
    for (; x + 2 <= width; x += 2, ++src) {
        dst[x] = table[*src >> 4];
        dst[x + 1] = table[*src & 15];
    }
    // An odd width leaves one pixel, held in the high half of the next byte. With width 5, two
    // bytes give four pixels and the third byte gives the last.
    if (x < width) dst[x] = table[*src >> 4];
}

void Row8(const uint8_t* src, uint32_t* dst, int width, const ColorTable& table) {
    for (int x = 0; x < width; ++x)
        dst[x] = table[src[x]];
}

void Row16(const uint8_t* src, uint32_t* dst, int width, const Masks& masks) {
    for (int x = 0; x < width; ++x)
        dst[x] = masks.Of(U16(src + 2 * x));
}

void Row24(const uint8_t* src, uint32_t* dst, int width) {
    // Blue, green, red in the file is 0x00RRGGBB read as a little-endian number; four
    // pixels are three 32-bit words.
    int x = 0;
    for (; x + 4 <= width; x += 4, src += 12) {
        const uint32_t a = U32(src), b = U32(src + 4), c = U32(src + 8);
        dst[x] = a & 0xFFFFFF;
        // The second pixel straddles two words: its blue is the top byte of a, its green and red
        // are the low half of b.
        dst[x + 1] = (a >> 24) | ((b & 0xFFFF) << 8);
        dst[x + 2] = (b >> 16) | ((c & 0xFF) << 16);
        dst[x + 3] = c >> 8;
    }
    for (; x < width; ++x, src += 3)
        dst[x] = uint32_t(src[0]) | (uint32_t(src[1]) << 8) | (uint32_t(src[2]) << 16);
}

void Row32(const uint8_t* src, uint32_t* dst, int width, const Masks& masks, bool plain) {
    // With the masks in these places each 8-bit channel scales to itself, so clearing the top byte
    // gives the same result as masks.Of without the lookups.
    if (plain) {
        for (int x = 0; x < width; ++x)
            dst[x] = U32(src + 4 * x) & 0xFFFFFF;
        return;
    }
    for (int x = 0; x < width; ++x)
        dst[x] = masks.Of(U32(src + 4 * x));
}

void DecodeRows(const uint8_t* data, const BmpLayout& l, Bitmap& bitmap) {
    const ColorTable table = ReadColorTable(data, l);
    const Masks masks(l);
    const bool plain32 = l.redMask == 0xFF0000 && l.greenMask == 0xFF00 && l.blueMask == 0xFF;
    for (int r = 0; r < l.height; ++r) {
        const uint8_t* src = data + l.bitsOffset + size_t(r) * l.stride;
        // Rows are stored bottom first unless topDown is set: in a picture of three rows, stored
        // row 0 goes to bitmap row 2.
        uint32_t* dst = bitmap.Row(l.topDown ? r : l.height - 1 - r);
        switch (l.bitCount) {
        case 1:
            Row1(src, dst, l.width, table);
            break;
        case 4:
            Row4(src, dst, l.width, table);
            break;
        case 8:
            Row8(src, dst, l.width, table);
            break;
        case 16:
            Row16(src, dst, l.width, masks);
            break;
        case 24:
            Row24(src, dst, l.width);
            break;
        case 32:
            Row32(src, dst, l.width, masks, plain32);
            break;
        }
    }
}

// Run-length data, bottom-up. Runs are clipped at the right edge (they do not wrap), and
// decoding stops at the end of bitmap, at the end of the data or above the top row.
class RleDecoder {
  public:
    RleDecoder(const uint8_t* data, const BmpLayout& l, Bitmap& bitmap)
        : p_(data + l.bitsOffset), end_(p_ + l.bitsSize), four_(l.compression == BmpRle4),
          width_(l.width), height_(l.height), bitmap_(bitmap), table_(ReadColorTable(data, l)) {}

    void Run() {
        // Each step starts with two bytes, so a single leftover byte ends decoding. Testing y_
        // here, before each step, is what lets Encoded and Absolute call Row without a check of
        // their own.
        while (end_ - p_ >= 2 && y_ < height_) {
            const uint8_t count = p_[0], value = p_[1];
            p_ += 2;
            if (count > 0) {
                Encoded(count, value);
                continue;
            }
            switch (value) {
            case 0: // end of line
                x_ = 0;
                ++y_;
                break;
            case 1: // end of bitmap
                return;
            case 2: // delta
                if (end_ - p_ < 2) return;
                // A delta moves right and up without drawing. It can carry y_ past the top row,
                // which the loop condition catches before anything is drawn.
                Advance(p_[0]);
                y_ += p_[1];
                p_ += 2;
                break;
            // The values 3 to 255 are themselves the number of pixels that follow.
            default:
                if (!Absolute(value)) return;
            }
        }
    }

  private:
    // y_ counts from the bottom row, so it must be below height_ here.
    uint32_t* Row() { return bitmap_.Row(height_ - 1 - y_); }
    // x never needs to pass the right edge: nothing is drawn there before the next line.
    void Advance(int n) { x_ = std::min(x_ + n, width_); }

    void Encoded(int count, uint8_t value) {
        // Never negative, because Advance keeps x_ at or below width_. At the right edge it is 0
        // and nothing is drawn, though the run is still consumed.
        int n = std::min(count, width_ - x_);
        uint32_t* row = Row() + x_;
        if (!four_) {
            std::fill(row, row + n, table_[value]);
        } else {
            // A 4-bit run alternates two colours, high half first: count 5 with value 0x12 draws
            // the entries 1, 2, 1, 2, 1.
            const uint32_t colours[2] = {table_[value >> 4], table_[value & 15]};
            for (int i = 0; i < n; ++i)
                row[i] = colours[i & 1];
        }
        Advance(count);
    }

    // count pixels given one by one, padded to a whole number of 16-bit words.
    bool Absolute(int count) {
        // Two pixels share a byte at 4 bits, so 5 pixels take 3 bytes, and the padding below makes
        // that 4.
        const ptrdiff_t bytes = four_ ? (count + 1) / 2 : count;
        const ptrdiff_t have = std::min(bytes, end_ - p_);
        // When the data ends early, the pixels whose bytes are present are still drawn, and the
        // false returned below then stops Run.
        const int pixels = int(std::min<ptrdiff_t>(count, four_ ? have * 2 : have));
        int n = std::min(pixels, width_ - x_);
        uint32_t* row = Row() + x_;
        for (int i = 0; i < n; ++i)
            row[i] = table_[four_ ? (i & 1 ? p_[i >> 1] & 15 : p_[i >> 1] >> 4) : p_[i]];
        Advance(pixels);
        if (have < bytes) return false;
        // The padding byte may be absent at the very end of the data; the limit keeps p_ from
        // passing end_.
        p_ += std::min(bytes + (bytes & 1), end_ - p_);
        return true;
    }

    // end_ is initialised from p_, so p_ has to stay declared before it.
    const uint8_t* p_;
    const uint8_t* const end_;
    const bool four_;
    const int width_, height_;
    Bitmap& bitmap_;
    const ColorTable table_;
    int x_ = 0, y_ = 0;
};

} // namespace

uint32_t BmpInfoSize(uint32_t headerSize, int bitCount) {
    const uint32_t colours = bitCount <= 8 ? 1u << bitCount : 0;
    if (headerSize == kBmpCoreHeaderSize) return kBmpCoreHeaderSize + 3 * colours;
    if (colours) return headerSize + 4 * colours;
    if (bitCount != 24 && headerSize == kBmpInfoHeaderSize) return kBmpInfoHeaderSize + 12;
    return headerSize;
}

bool ParseBmp(const uint8_t* data, size_t size, BmpLayout& layout) {
    // Clears what an earlier call left, so that after a refusal no stale field looks current.
    layout = BmpLayout{};
    if (size < kBmpFileHeaderSize) return Refuse(layout, BmpRefusal::Truncated);
    if (U16(data) != kBmpType) return Refuse(layout, BmpRefusal::NotBmp);
    layout.fileSize = U32(data + 2);
    layout.bitsOffset = U32(data + 10);
    // From here on the limit is the BMP's own size field and not size, so bytes that follow the
    // picture never count as part of it.
    if (layout.fileSize > size) return Refuse(layout, BmpRefusal::Truncated);
    const uint64_t fileSize = layout.fileSize;
    if (fileSize < kBmpFileHeaderSize + 4) return Refuse(layout, BmpRefusal::NotBmp);

    const uint8_t* h = data + kBmpFileHeaderSize;
    layout.headerSize = U32(h);
    const bool core = layout.headerSize == kBmpCoreHeaderSize;
    if (!core && !IsInfoHeaderSize(layout.headerSize)) return Refuse(layout, BmpRefusal::NotBmp);
    if (kBmpFileHeaderSize + uint64_t(layout.headerSize) > fileSize)
        return Refuse(layout, BmpRefusal::NotBmp);

    // 64 bits wide so that -2147483648 can be negated; the side limit then refuses it.
    int64_t height;
    uint32_t imageSize = 0, colorsUsed = 0;
    if (core) {
        layout.width = U16(h + 4);
        height = U16(h + 6);
        layout.bitCount = U16(h + 10);
        if (layout.bitCount != 1 && layout.bitCount != 4 && layout.bitCount != 8 &&
            layout.bitCount != 24)
            return Refuse(layout, BmpRefusal::NotBmp);
    } else {
        layout.width = int32_t(U32(h + 4));
        height = int32_t(U32(h + 8));
        layout.bitCount = U16(h + 14);
        layout.compression = U32(h + 16);
        imageSize = U32(h + 20);
        colorsUsed = U32(h + 32);
        const int b = layout.bitCount;
        if (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32)
            return Refuse(layout, BmpRefusal::NotBmp);
        if (!IsCompressionAllowed(layout.compression, b)) return Refuse(layout, BmpRefusal::NotBmp);
    }
    layout.topDown = height < 0;
    height = height < 0 ? -height : height;
    // RleDecoder draws from the bottom row upwards only.
    if (layout.topDown && layout.compression != BmpRgb && layout.compression != BmpBitfields)
        return Refuse(layout, BmpRefusal::NotBmp);
    if (layout.width <= 0 || layout.width > kBmpMaxSide || height == 0 || height > kBmpMaxSide ||
        uint64_t(layout.width) * uint64_t(height) > kBmpMaxPixels)
        return Refuse(layout, BmpRefusal::NotBmp);
    layout.height = int32_t(height);

    layout.infoSize = BmpInfoSize(layout.headerSize, layout.bitCount);
    // Room for the full colour table is required even if fewer colours are used: 14 + 40 + 1024 =
    // 1078 bytes at 8 bits with a 40-byte header.
    if (kBmpFileHeaderSize + uint64_t(layout.infoSize) > fileSize)
        return Refuse(layout, BmpRefusal::NotBmp);

    // The colours come after the header (and after the masks of a 40-byte header).
    uint64_t headersEnd = kBmpFileHeaderSize + uint64_t(layout.headerSize);
    if (layout.bitCount <= 8) {
        layout.colorOffset = uint32_t(headersEnd);
        layout.colorEntrySize = core ? 3 : 4;
        layout.colorCount = 1 << layout.bitCount;
        // Zero, or a count at or above the full table, means the full table. Pixels that name an
        // entry past a shorter one come out black.
        if (!core && colorsUsed > 0 && colorsUsed < uint32_t(layout.colorCount))
            layout.colorCount = int(colorsUsed);
        headersEnd += uint64_t(layout.colorCount) * layout.colorEntrySize;
    }
    // The infoSize check has made sure of these 12 bytes: a 40-byte header with its masks ends at
    // 14 + 52 = 66, and the longer headers end there or later.
    if (layout.compression == BmpBitfields) {
        // At 54 in both forms: after a 40-byte header, or inside the longer ones.
        layout.redMask = U32(data + 54);
        layout.greenMask = U32(data + 58);
        layout.blueMask = U32(data + 62);
        if (layout.headerSize == kBmpInfoHeaderSize) headersEnd += 12;
    } else if (layout.bitCount == 16) {
        layout.redMask = 0x7C00, layout.greenMask = 0x3E0, layout.blueMask = 0x1F;
    } else if (layout.bitCount == 32) {
        layout.redMask = 0xFF0000, layout.greenMask = 0xFF00, layout.blueMask = 0xFF;
    }
    // The pixels may not overlap the header, masks or colours in use. The upper limit also keeps
    // the subtraction below from wrapping.
    if (layout.bitsOffset < headersEnd || layout.bitsOffset > fileSize)
        return Refuse(layout, BmpRefusal::NotBmp);
    const uint64_t bitsRoom = fileSize - layout.bitsOffset;
    if (imageSize > bitsRoom) return Refuse(layout, BmpRefusal::NotBmp);

    // Rows are padded to whole 32-bit words: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4
    // words, 16 bytes.
    const uint64_t stride = (uint64_t(layout.width) * layout.bitCount + 31) / 32 * 4;
    layout.stride = uint32_t(stride);
    if (layout.compression == BmpRle8 || layout.compression == BmpRle4) {
        // An image size of zero means that the run data extends to the end of the file size.
        layout.bitsSize = imageSize ? imageSize : uint32_t(bitsRoom);
    } else {
        const uint64_t need = stride * uint64_t(layout.height);
        if (need > bitsRoom) return Refuse(layout, BmpRefusal::NotBmp);
        layout.bitsSize = uint32_t(need);
    }
    return true;
}

std::unique_ptr<Bitmap> DecodeBmp(const uint8_t* data, const BmpLayout& layout) {
    std::unique_ptr<Bitmap> bitmap = CreateBitmap(layout.width, layout.height);
    if (!bitmap) return nullptr;
    if (layout.compression == BmpRle8 || layout.compression == BmpRle4)
        RleDecoder(data, layout, *bitmap).Run();
    else
        DecodeRows(data, layout, *bitmap);
    return bitmap;
}

bool MakePalette(const uint8_t* info, size_t infoSize, BmpPalette& palette) {
    if (infoSize < kBmpCoreHeaderSize) return false;
    const uint32_t headerSize = U32(info);
    const bool core = headerSize == kBmpCoreHeaderSize;
    // The bit count of an info header occupies bytes 14 and 15.
    if (!core && infoSize < 16) return false;
    const int bitCount = core ? U16(info + 10) : U16(info + 14);
    if (!core && bitCount == 8) {
        if (uint64_t(headerSize) + 256 * 4 > infoSize) return false;
        const uint8_t* table = info + headerSize;
        for (int i = 0; i < 256; ++i, table += 4)
            palette[i] = PaletteEntry{table[2], table[1], table[0], 0};
        return true;
    }
    // The index is split into three bits of red, three of green and two of blue: 0xB6 is 5, 5, 2
    // and gives 182, 182, 170.
    for (int i = 0; i < 256; ++i)
        palette[i] = PaletteEntry{uint8_t(((i >> 5) & 7) * 255 / 7),
                                  uint8_t(((i >> 2) & 7) * 255 / 7), uint8_t((i & 3) * 255 / 3), 0};
    return true;
}
