// The BMP decoder: every depth and header in both row orders, the colours-used count, short
// files, colour masks, and run-length data with every escape. Pure code over bytes: no Qt.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "formats/bmp_decoder.h"
#include "tests/support/bmp_fixture.h"

namespace {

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

} // namespace
