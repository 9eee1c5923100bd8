// BMP decoding and the picture loader: every depth and header in both row orders, colour
// masks, run-length data with every escape, the info block and palette, the refusals and
// their messages, loading from inside a bigger file, and scaling to the zoom.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "board/board_window.h"
#include "board/screen.h"
#include "container/picture.h"
#include "formats/bmp_decoder.h"
#include "geometry/puzzle_model.h"
#include "platform/ui.h"
#include "services/bitmap_resources.h"
#include "services/state_flags.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
    Put16(b, at, v);
    Put16(b, at + 2, v >> 16);
}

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

TEST(BmpDecode, EveryDepthHeaderAndRowOrder) {
    const int width = 11, height = 3; // odd: partial bytes and row padding at every depth
    for (uint32_t header : {12u, 40u, 108u, 124u}) {
        for (int bitCount : {1, 4, 8, 16, 24, 32}) {
            for (bool topDown : {false, true}) {
                if (header == 12 && (bitCount == 16 || bitCount == 32 || topDown)) continue;
                SCOPED_TRACE("header " + std::to_string(header) + ", " + std::to_string(bitCount) +
                             " bits, " + (topDown ? "top-down" : "bottom-up"));
                BmpFixture s;
                s.headerSize = header;
                s.bitCount = bitCount;
                s.width = width;
                s.height = topDown ? -height : height;
                s.colours = TableColours();
                s.bits = PackRows(bitCount, width, height, topDown,
                                  [&](int x, int y) { return Stored(bitCount, x, y); });
                std::unique_ptr<Bitmap> b = Decode(MakeBmp(s));
                ASSERT_TRUE(b);
                ASSERT_EQ(b->Width(), width);
                ASSERT_EQ(b->Height(), height);
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        ASSERT_EQ(b->Row(y)[x], Expected(bitCount, Stored(bitCount, x, y)))
                            << "at " << x << ", " << y;
            }
        }
    }
}

TEST(BmpDecode, ColoursUsedShortensTheTable) {
    // Two colours in the table; indices beyond them decode black.
    BmpFixture s;
    s.bitCount = 8;
    s.width = 4;
    s.colours = {0x112233, 0x445566};
    s.colorsUsed = 2;
    s.bits = {0, 1, 2, 255};
    // The full 8-bit info block must still lie inside the file.
    s.bits.resize(1024 + 4, 0);
    std::unique_ptr<Bitmap> b = Decode(MakeBmp(s));
    ASSERT_TRUE(b);
    EXPECT_EQ(PixelsOf(*b), (std::vector<uint32_t>{0x112233, 0x445566, 0, 0}));
}

TEST(BmpDecode, FewerBytesThanTheFileSizeSays) {
    BmpFixture s;
    s.bits.resize(4, 0);
    const Bytes bmp = MakeBmp(s);
    BmpLayout layout;
    EXPECT_TRUE(ParseBmp(bmp.data(), bmp.size(), layout));
    EXPECT_FALSE(ParseBmp(bmp.data(), bmp.size() - 1, layout));
    EXPECT_EQ(layout.refusal, BmpRefusal::Truncated);
    EXPECT_FALSE(ParseBmp(bmp.data(), 13, layout));
    EXPECT_EQ(layout.refusal, BmpRefusal::Truncated);
}

TEST(BmpDecode, ColourMasks) {
    struct Case {
        const char* name;
        uint32_t header;
        int bitCount;
        uint32_t compression;
        std::vector<uint32_t> masks;
        std::vector<uint32_t> stored;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {"5-6-5 after a 40-byte header",
         40,
         16,
         BmpBitfields,
         {0xF800, 0x07E0, 0x001F},
         {0xF800, 0x07E0, 0x001F, 0x8410},
         {0xFF0000, 0x00FF00, 0x0000FF, 0x848284}},
        {"5-6-5 inside a 108-byte header",
         108,
         16,
         BmpBitfields,
         {0xF800, 0x07E0, 0x001F},
         {0xF800, 0x07E0, 0x001F, 0x8410},
         {0xFF0000, 0x00FF00, 0x0000FF, 0x848284}},
        {"red and blue swapped, 124-byte header",
         124,
         32,
         BmpBitfields,
         {0x0000FF, 0x00FF00, 0xFF0000},
         {0xFF123456, 0x000000FF, 0x00FF0000, 0x80808080},
         {0x563412, 0xFF0000, 0x0000FF, 0x808080}},
        {"10-10-10 keeps the top 8 bits",
         40,
         32,
         BmpBitfields,
         {0x3FF00000, 0x000FFC00, 0x000003FF},
         {0x3FF00000, 0x000FFC00, 0x000003FF, 0x20080200},
         {0xFF0000, 0x00FF00, 0x0000FF, 0x808080}},
        {"a mask of 0 gives no channel",
         40,
         16,
         BmpBitfields,
         {0, 0x03E0, 0x001F},
         {0xFFFF, 0x7C00, 0x03E0, 0x0001},
         {0x00FFFF, 0x000000, 0x00FF00, 0x000008}},
        {"masks of an uncompressed 16-bit header are ignored",
         108,
         16,
         BmpRgb,
         {0xF800, 0x07E0, 0x001F},
         {0x7C00, 0x03E0, 0x001F, 0x8000},
         {0xFF0000, 0x00FF00, 0x0000FF, 0x000000}},
        {"masks of an uncompressed 32-bit header are ignored",
         124,
         32,
         BmpRgb,
         {0x0000FF, 0x00FF00, 0xFF0000},
         {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
         {0xFF0000, 0x00FF00, 0x0000FF, 0x000000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpFixture s;
        s.headerSize = c.header;
        s.bitCount = c.bitCount;
        s.compression = c.compression;
        s.masks = c.masks;
        s.width = int(c.stored.size());
        s.bits = PackRows(c.bitCount, s.width, 1, false, [&](int x, int) { return c.stored[x]; });
        std::unique_ptr<Bitmap> b = Decode(MakeBmp(s));
        ASSERT_TRUE(b);
        EXPECT_EQ(PixelsOf(*b), c.expected);
    }
}

// Colour of index i in the RLE tests, never black.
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

// The expected image from rows of colour indices, top row first; -1 is an unwritten
// (black) pixel.
std::vector<uint32_t> Image(const std::vector<std::vector<int>>& rows) {
    std::vector<uint32_t> out;
    for (const auto& row : rows)
        for (int i : row)
            out.push_back(i < 0 ? 0 : RleColour(uint32_t(i)));
    return out;
}

TEST(BmpDecode, Rle8EveryEscape) {
    const int _ = -1;
    struct Case {
        const char* name;
        Bytes data;
        uint32_t imageSize;
        std::vector<std::vector<int>> image; // top row first
    };
    const Case cases[] = {
        {"runs, absolute runs with padding, end of line, delta, clipping",
         {
             3, 1,               // bottom row: three of 1
             0, 3,  2, 3, 4, 0,  // absolute 2 3 4, padded to a word
             5, 5,               // five of 5: two fit, three are clipped and do not wrap
             0, 0,               // end of line
             0, 2,  2, 1,        // delta: right 2, up 1 (row 1 stays black)
             2, 6,               // two of 6 on row 2
             0, 0,               // end of line
             0, 4,  7, 8, 9, 10, // absolute, even: no padding
             0, 2,  0, 1,        // delta up past the top row: nothing more is drawn
             8, 11,              // would cover the whole top row
             0, 1,               // end of bitmap
         },
         0,
         {
             {7, 8, 9, 10, _, _, _, _},
             {_, _, 6, 6, _, _, _, _},
             {_, _, _, _, _, _, _, _},
             {1, 1, 1, 2, 3, 4, 5, 5},
         }},
        {"an absolute run past the right edge is clipped; delta beyond it draws nothing",
         {
             6, 1, 0,   4,  2, 3, 4, 5, // 1 x6, then 2 3 clip 4 5
             0, 2, 200, 0,  3, 9,       // far right: the run falls outside
             0, 0, 1,   12,             // next line starts at the left
             0, 1,
         },
         0,
         {
             {_, _, _, _, _, _, _, _},
             {_, _, _, _, _, _, _, _},
             {12, _, _, _, _, _, _, _},
             {1, 1, 1, 1, 1, 1, 2, 3},
         }},
        {"end of bitmap stops; the data after it is ignored",
         {2, 7, 0, 1, 8, 9, 0, 0, 8, 9},
         0,
         {
             {_, _, _, _, _, _, _, _},
             {_, _, _, _, _, _, _, _},
             {_, _, _, _, _, _, _, _},
             {7, 7, _, _, _, _, _, _},
         }},
        {"data cut off inside an absolute run gives what is there",
         {0, 6, 1, 2, 3},
         0,
         {
             {_, _, _, _, _, _, _, _},
             {_, _, _, _, _, _, _, _},
             {_, _, _, _, _, _, _, _},
             {1, 2, 3, _, _, _, _, _},
         }},
        {"a delta cut off ends the data",
         {4, 3, 0, 2, 1},
         0,
         {
             {_, _, _, _, _, _, _, _},
             {_, _, _, _, _, _, _, _},
             {_, _, _, _, _, _, _, _},
             {3, 3, 3, 3, _, _, _, _},
         }},
        {"the image size bounds the run data",
         {2, 4, 0, 0, 2, 5, 0, 1},
         4,
         {
             {_, _, _, _, _, _, _, _},
             {_, _, _, _, _, _, _, _},
             {_, _, _, _, _, _, _, _},
             {4, 4, _, _, _, _, _, _},
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpFixture s = RleFixture(8, 8, 4, c.data);
        s.imageSize = c.imageSize;
        std::unique_ptr<Bitmap> b = Decode(MakeBmp(s));
        ASSERT_TRUE(b);
        EXPECT_EQ(PixelsOf(*b), Image(c.image));
    }
}

TEST(BmpDecode, Rle4EveryEscape) {
    const int _ = -1;
    struct Case {
        const char* name;
        Bytes data;
        std::vector<std::vector<int>> image;
    };
    const Case cases[] = {
        {"nibble runs, absolute runs with and without padding, delta, clipping",
         {
             5, 0x12,                      // 1 2 1 2 1
             0, 3,    0x34, 0x50,          // 3 4 (5 clipped); two bytes: no padding
             0, 0,                         // end of line
             0, 5,    0x67, 0x89, 0xA0, 0, // 6 7 8 9 10; three bytes, padded
             0, 2,    1,    1,             // delta right 1, up 1: x 6 of the top row
             4, 0xBC,                      // 11, then clipped
             0, 1,
         },
         {
             {_, _, _, _, _, _, 11},
             {6, 7, 8, 9, 10, _, _},
             {1, 2, 1, 2, 1, 3, 4},
         }},
        {"a run of one and an odd absolute run take the high nibble first",
         {1, 0xDE, 0, 3, 0xF1, 0x20, 0, 0, 0, 0, 2, 0x0F, 0, 1},
         {
             {0, 15, _, _, _, _, _},
             {_, _, _, _, _, _, _},
             {13, 15, 1, 2, _, _, _},
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Bitmap> b = Decode(MakeBmp(RleFixture(4, 7, 3, c.data)));
        ASSERT_TRUE(b);
        EXPECT_EQ(PixelsOf(*b), Image(c.image));
    }
}

// ---- Files --------------------------------------------------------------------------------

class PictureFiles : public testing::Test {
  protected:
    void SetUp() override {
        ResetPicture();
        ResetPuzzleModel();
        ResetStateFlags();
        ClearTestScript();
        UseTestWindow(64, 48);
        path_ = (std::filesystem::temp_directory_path() /
                 ("test_bmp_" + std::to_string(getpid()) + ".bin"))
                    .string();
    }
    void TearDown() override {
        std::filesystem::remove(path_);
        ResetPicture();
        ResetView();
        ClearTestScript();
    }
    const char* Write(const Bytes& bytes) {
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path_.c_str();
    }
    std::string path_;
};

BmpFixture SmallPicture(int bitCount, uint32_t header = 40) {
    BmpFixture s;
    s.headerSize = header;
    s.bitCount = bitCount;
    s.width = 3;
    s.height = 2;
    s.colours = TableColours();
    s.bits = PackRows(bitCount, 3, 2, false, [&](int x, int y) { return Stored(bitCount, x, y); });
    return s;
}

TEST_F(PictureFiles, InfoBlockAndPalette) {
    enum PaletteKind { Fixed332, FromTable };
    struct Case {
        uint32_t header;
        int bitCount;
        uint32_t infoSize;
        PaletteKind palette;
    };
    const Case cases[] = {
        {40, 24, 40, Fixed332},    {40, 8, 1064, FromTable}, {40, 4, 104, Fixed332},
        {40, 1, 48, Fixed332},     {40, 16, 52, Fixed332},   {40, 32, 52, Fixed332},
        {12, 24, 12, Fixed332},    {12, 8, 780, Fixed332},   {12, 1, 18, Fixed332},
        {108, 8, 1132, FromTable}, {108, 24, 108, Fixed332}, {124, 32, 124, Fixed332},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("header " + std::to_string(c.header) + ", " + std::to_string(c.bitCount) +
                     " bits");
        BmpFixture s = SmallPicture(c.bitCount, c.header);
        s.bits.resize(s.bits.size() + 12, 0); // room for the 12 mask bytes of 16 and 32 bits
        const Bytes bmp = MakeBmp(s);
        ASSERT_EQ(LoadPicture(Write(bmp), 0), 1);
        ASSERT_EQ(pictureInfo.size(), c.infoSize);
        EXPECT_TRUE(std::equal(pictureInfo.begin(), pictureInfo.end(), bmp.begin() + 14));
        if (c.palette == FromTable) {
            for (int i = 0; i < 256; ++i) {
                const uint32_t t = TableColour(uint32_t(i));
                ASSERT_EQ(picturePalette[i],
                          (PaletteEntry{uint8_t(t >> 16), uint8_t(t >> 8), uint8_t(t), 0}))
                    << "entry " << i;
            }
        } else {
            EXPECT_EQ(picturePalette[0], (PaletteEntry{0, 0, 0, 0}));
            EXPECT_EQ(picturePalette[255], (PaletteEntry{255, 255, 255, 0}));
            EXPECT_EQ(picturePalette[0xB6], (PaletteEntry{182, 182, 170, 0})); // 101 101 10
            EXPECT_EQ(picturePalette[0x49], (PaletteEntry{72, 72, 85, 0}));    // 010 010 01
        }
    }
    EXPECT_TRUE(ShownBoxes().empty());
}

TEST_F(PictureFiles, LoadsFromInsideABiggerFile) {
    const BmpFixture s = SmallPicture(24);
    const Bytes bmp = MakeBmp(s);
    Bytes file(1000, 0x5A);
    file.insert(file.end(), bmp.begin(), bmp.end());
    file.insert(file.end(), 50, 0xA5); // what follows the picture is not its business
    zoom = layoutZoom = 2.0;
    scrollX = scrollY = 7;

    ASSERT_EQ(LoadPicture(Write(file), 1000), 1);
    EXPECT_EQ(picturePath, path_);
    EXPECT_EQ(pictureFileSize, bmp.size());
    ASSERT_EQ(pictureWidth, 3);
    ASSERT_EQ(pictureHeight, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(pictureDC.GetBitmap()->Row(y)[x], Expected(24, Stored(24, x, y)));
    ASSERT_TRUE(pictureBits);
    EXPECT_TRUE(std::equal(s.bits.begin(), s.bits.end(), pictureBits));
    EXPECT_EQ(zoom, 1.0);
    EXPECT_EQ(layoutZoom, 1.0);
    EXPECT_EQ(scrollX, 0);
    EXPECT_EQ(scrollY, 0);
    EXPECT_TRUE(HasFlags(FlagPictureShown));
}

TEST_F(PictureFiles, RecutKeepsTheZoom) {
    zoom = 2.0;
    layoutZoom = 4.0;
    SetFlags(FlagRecut);
    ASSERT_EQ(LoadPicture(Write(MakeBmp(SmallPicture(8))), 0), 1);
    EXPECT_EQ(zoom, 2.0);
    EXPECT_EQ(layoutZoom, 4.0);
    EXPECT_FALSE(HasFlags(FlagPictureShown));
    EXPECT_EQ(pictureWidth, 3);
}

TEST_F(PictureFiles, Refusals) {
    const std::string notDib = "This is not a DIB bitmap file!";
    const std::string cantRead = "Can't read file !";
    const Bytes good = MakeBmp(SmallPicture(24));
    struct Case {
        const char* name;
        std::function<void(Bytes&)> spoil;
        uint32_t offset;
        std::string message;
        BoxIcon icon;
    };
    const Case cases[] = {
        {"not BM", [](Bytes& b) { b[1] = 'A'; }, 0, notDib, BoxIcon::Warning},
        {"file size field below the file header", [](Bytes& b) { Put32(b, 2, 10); }, 0, notDib,
         BoxIcon::Warning},
        {"file size below 14 plus the info size",
         [](Bytes& b) {
             BmpFixture s = SmallPicture(8);
             s.colorsUsed = 2; // a short table: the 1064-byte info block leaves the file
             b = MakeBmp(s);
         },
         0, notDib, BoxIcon::Warning},
        {"bits offset past the end", [](Bytes& b) { Put32(b, 10, uint32_t(b.size()) + 1); }, 0,
         notDib, BoxIcon::Warning},
        {"bits offset inside the headers", [](Bytes& b) { Put32(b, 10, 30); }, 0, notDib,
         BoxIcon::Warning},
        {"bits shorter than the rows",
         [](Bytes& b) {
             b.pop_back();
             Put32(b, 2, uint32_t(b.size()));
         },
         0, notDib, BoxIcon::Warning},
        {"image size past the end", [](Bytes& b) { Put32(b, 34, 1000); }, 0, notDib,
         BoxIcon::Warning},
        {"width above 16384", [](Bytes& b) { Put32(b, 18, 16385); }, 0, notDib, BoxIcon::Warning},
        {"16384 x 16384 is beyond what we hold",
         [](Bytes& b) {
             Put32(b, 18, 16384);
             Put32(b, 22, 16384);
         },
         0, notDib, BoxIcon::Warning},
        {"negative width", [](Bytes& b) { Put32(b, 18, uint32_t(-3)); }, 0, notDib,
         BoxIcon::Warning},
        {"height 0", [](Bytes& b) { Put32(b, 22, 0); }, 0, notDib, BoxIcon::Warning},
        {"height of the most negative number", [](Bytes& b) { Put32(b, 22, 0x80000000u); }, 0,
         notDib, BoxIcon::Warning},
        {"2 bits per pixel", [](Bytes& b) { Put16(b, 28, 2); }, 0, notDib, BoxIcon::Warning},
        {"run-length 24 bits", [](Bytes& b) { Put32(b, 30, BmpRle8); }, 0, notDib,
         BoxIcon::Warning},
        {"JPEG inside", [](Bytes& b) { Put32(b, 30, 4); }, 0, notDib, BoxIcon::Warning},
        {"top-down run-length data",
         [](Bytes& b) {
             b = MakeBmp(RleFixture(8, 2, -2, {0, 1}));
         },
         0, notDib, BoxIcon::Warning},
        {"bits over the colour masks of a 40-byte header",
         [](Bytes& b) {
             BmpFixture s;
             s.bitCount = 16;
             s.compression = BmpBitfields;
             s.masks = {0xF800, 0x07E0, 0x001F};
             s.width = 8;
             s.bits.resize(16, 0);
             b = MakeBmp(s);
             Put32(b, 10, 54);
         },
         0, notDib, BoxIcon::Warning},
        {"a 64-byte header", [](Bytes& b) { Put32(b, 14, 64); }, 0, notDib, BoxIcon::Warning},
        {"file shorter than its size field", [](Bytes& b) { b.erase(b.end() - 3, b.end()); }, 0,
         cantRead, BoxIcon::Stop},
        {"header past the end of the file", [](Bytes&) {}, 100000, cantRead, BoxIcon::Stop},
        {"file header cut short", [](Bytes& b) { b.resize(10); }, 0, cantRead, BoxIcon::Stop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearTestScript();
        Bytes bmp = good;
        c.spoil(bmp);
        EXPECT_EQ(LoadPicture(Write(bmp), c.offset), 0);
        const std::vector<ShownBox> boxes = ShownBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.message);
        EXPECT_EQ(boxes[0].caption, std::nullopt);
        EXPECT_EQ(boxes[0].icon, c.icon);
        EXPECT_FALSE(pictureDC.GetBitmap());
        EXPECT_EQ(pictureWidth, 0);
        EXPECT_EQ(pictureBits, nullptr);
    }

    ClearTestScript();
    std::filesystem::remove(path_);
    EXPECT_EQ(LoadPicture(path_.c_str(), 0), 0);
    ASSERT_EQ(ShownBoxes().size(), 1u);
    EXPECT_EQ(ShownBoxes()[0].text, "Can't open file !");
}

TEST_F(PictureFiles, RefusedPictureReplacesTheOldOne) {
    ASSERT_EQ(LoadPicture(Write(MakeBmp(SmallPicture(24))), 0), 1);
    Bytes bad = MakeBmp(SmallPicture(24));
    bad[0] = 'X';
    EXPECT_EQ(LoadPicture(Write(bad), 0), 0);
    EXPECT_FALSE(pictureDC.GetBitmap());
    EXPECT_TRUE(pictureInfo.empty());
    EXPECT_EQ(pictureWidth, 0);
}

TEST_F(PictureFiles, StretchToTheZoom) {
    // 3 x 2 distinct pixels; destination pixel i takes source floor(i * 3 / width).
    struct Case {
        double zoom;
        int width, height;
        std::vector<int> columns, rows; // source column and row of each destination one
    };
    const Case cases[] = {
        {1.0, 3, 2, {0, 1, 2}, {0, 1}},
        {2.0, 6, 4, {0, 0, 1, 1, 2, 2}, {0, 0, 1, 1}},
        {1.5, 4, 3, {0, 0, 1, 2}, {0, 0, 1}}, // 4.5 and 3 truncate
        {0.5, 1, 1, {0}, {0}},
    };
    const char* path = Write(MakeBmp(SmallPicture(24)));
    for (const Case& c : cases) {
        SCOPED_TRACE("zoom " + std::to_string(c.zoom));
        ASSERT_EQ(LoadPicture(path, 0), 1);
        zoom = c.zoom;
        ASSERT_EQ(StretchPicture(), 1);
        ASSERT_EQ(pictureWidth, c.width);
        ASSERT_EQ(pictureHeight, c.height);
        ASSERT_EQ(pictureDC.Width(), c.width);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                EXPECT_EQ(pictureDC.GetBitmap()->Row(y)[x],
                          Expected(24, Stored(24, c.columns[x], c.rows[y])));
    }

    // At a quarter the picture has no pixels left: refused, the zoom-1 picture stays.
    ClearTestScript();
    ASSERT_EQ(LoadPicture(path, 0), 1);
    zoom = 0.25;
    EXPECT_EQ(StretchPicture(), 0);
    ASSERT_EQ(ShownBoxes().size(), 1u);
    EXPECT_EQ(ShownBoxes()[0].text, "Can't create bitmap !");
    EXPECT_EQ(pictureWidth, 3);
}

// ---- Bitmap resources ---------------------------------------------------------------

constexpr uint32_t kResourceWhite = 0xFFFFFF, kResourceBlack = 0;

TEST(Bitmaps, MaskIsOnePieceWhiteOnBlack) {
    std::unique_ptr<Bitmap> mask = LoadBitmapResource("mask");
    ASSERT_TRUE(mask);
    ASSERT_EQ(mask->Width(), 224);
    ASSERT_EQ(mask->Height(), 226);
    size_t white = 0, black = 0, other = 0;
    for (int y = 0; y < mask->Height(); ++y)
        for (int x = 0; x < mask->Width(); ++x) {
            const uint32_t p = mask->Row(y)[x];
            (p == kResourceWhite ? white : p == kResourceBlack ? black : other)++;
        }
    EXPECT_EQ(other, 0u);
    EXPECT_GT(white, 160u * 160u / 2);
    EXPECT_GT(black, 224u * 226u / 4);

    // The knob sticks out at the top and right, the blanks bite in at the bottom and
    // left: this catches rows or columns read the wrong way round.
    struct Probe {
        int x, y;
        uint32_t pixel;
    } probes[] = {
        {112, 113, kResourceWhite}, {0, 0, kResourceBlack},     {223, 225, kResourceBlack},
        {112, 8, kResourceWhite},   {112, 218, kResourceBlack}, {112, 185, kResourceBlack},
        {216, 113, kResourceWhite}, {8, 113, kResourceBlack},   {40, 113, kResourceBlack},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(mask->Row(p.y)[p.x], p.pixel) << "at " << p.x << ", " << p.y;
}

TEST(Bitmaps, BoxControlsAreThreeRaisedButtons) {
    std::unique_ptr<Bitmap> controls = LoadBitmapResource("boxcontrols");
    ASSERT_TRUE(controls);
    ASSERT_EQ(controls->Width(), 27);
    ASSERT_EQ(controls->Height(), 9);
    for (int button = 0; button < 3; ++button) {
        SCOPED_TRACE(button);
        const int x = button * 9;
        EXPECT_EQ(controls->Row(0)[x + 1], kResourceWhite); // lit from the top left
        EXPECT_NE(controls->Row(8)[x + 1], kResourceWhite); // shaded at the bottom right
        EXPECT_NE(controls->Row(1)[x + 8], kResourceWhite);
        EXPECT_EQ(controls->Row(1)[x + 1], 0xC0C0C0u); // face
    }
    EXPECT_EQ(controls->Row(4)[4], kResourceBlack);     // the cross of destroy
    EXPECT_EQ(controls->Row(6)[9 + 4], kResourceBlack); // the low bar of minimise
    EXPECT_EQ(controls->Row(3)[9 + 4], 0xC0C0C0u);
    EXPECT_EQ(controls->Row(2)[18 + 4], kResourceBlack); // the window of restore
    EXPECT_EQ(controls->Row(5)[18 + 4], 0xC0C0C0u);
}

TEST(Bitmaps, OtherNamesLoadNothing) {
    for (const char* name : {"", "Mask", "boxcontrols.bmp", "MainIcon", "nothing"})
        EXPECT_FALSE(LoadBitmapResource(name)) << name;
}

} // namespace
