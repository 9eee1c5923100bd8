// The 24-bit BMP writer: its file read back by the player's decoder, area averages worked
// out by hand, and the size a picture is fitted to. Pure code: no Qt.
#include <gtest/gtest.h>

#include <vector>

#include "formats/bmp_decoder.h"
#include "platform/bmp_writer.h"

namespace {

using Grey = std::vector<std::vector<int>>; // rows of one value in every channel

// Writes source (grey rows) at target and decodes what was written.
Grey WriteAndDecode(const Grey& source, PictureSize target) {
    const PictureSize size{uint32_t(source[0].size()), uint32_t(source.size())};
    std::vector<uint8_t> bmp;
    Bmp24Writer writer;
    EXPECT_TRUE(writer.Start(size, target, bmp));
    for (const std::vector<int>& row : source) {
        uint8_t* p = writer.NextRow();
        for (int v : row)
            for (int c = 0; c < 3; ++c)
                *p++ = uint8_t(v);
        writer.RowDone();
    }
    EXPECT_EQ(bmp.size(), Bmp24FileSize(target));
    BmpLayout layout;
    EXPECT_TRUE(ParseBmp(bmp.data(), bmp.size(), layout));
    EXPECT_EQ(layout.bitCount, 24);
    EXPECT_EQ(layout.headerSize, 40u);
    EXPECT_FALSE(layout.topDown);
    const std::unique_ptr<Bitmap> bitmap = DecodeBmp(bmp.data(), layout);
    Grey out;
    for (int y = 0; bitmap && y < bitmap->Height(); ++y) {
        out.emplace_back();
        for (int x = 0; x < bitmap->Width(); ++x) {
            const uint32_t p = bitmap->Row(y)[x];
            EXPECT_EQ(p, (p & 0xFF) * 0x010101u) << "grey at " << x << ", " << y;
            out.back().push_back(int(p & 0xFF));
        }
    }
    return out;
}

TEST(Bmp24Writer, AveragesTheAreaEachPixelCovers) {
    struct Case {
        const char* name;
        Grey source;
        PictureSize target;
        Grey stored;
    };
    const Case cases[] = {
        {"same size: as given", {{1, 2, 3}, {4, 5, 6}}, {3, 2}, {{1, 2, 3}, {4, 5, 6}}},
        // 2.5 source pixels each: 10 + 20 + 30 / 2 over 2.5, and 30 / 2 + 40 + 50 over 2.5.
        {"five across to two", {{10, 20, 30, 40, 50}}, {2, 1}, {{18, 42}}},
        {"three across to two", {{0, 90, 180}}, {2, 1}, {{30, 150}}},
        // 4/3 source rows each: (0 + 60 / 3), (60 x 2/3 + 120 x 2/3), (120 / 3 + 180), / 4/3.
        {"four down to three", {{0}, {60}, {120}, {180}}, {1, 3}, {{15}, {90}, {165}}},
        {"checks of black and white to grey",
         {{0, 255, 0, 255}, {255, 0, 255, 0}, {0, 255, 0, 255}, {255, 0, 255, 0}},
         {2, 2},
         {{128, 128}, {128, 128}}},
        {"everything to one pixel", {{0, 30}, {60, 90}}, {1, 1}, {{45}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WriteAndDecode(c.source, c.target), c.stored);
    }
}

// Wider than a row's padding, over many rows: every source pixel counts as much as any.
TEST(Bmp24Writer, FlatPictureStaysFlatAtAnyScale) {
    const Grey flat(37, std::vector<int>(53, 201));
    for (PictureSize target : {PictureSize{53, 37}, PictureSize{52, 36}, PictureSize{17, 29},
                               PictureSize{1, 37}, PictureSize{53, 1}}) {
        SCOPED_TRACE(testing::Message() << target.width << " x " << target.height);
        EXPECT_EQ(WriteAndDecode(flat, target),
                  Grey(target.height, std::vector<int>(target.width, 201)));
    }
}

TEST(FitWithin, KeepsTheShapeWithinTheBox) {
    const PictureSize box{2560, 1600};
    struct Case {
        PictureSize picture, stored;
    };
    const Case cases[] = {
        {{721, 500}, {721, 500}},     // fits: kept
        {{2560, 1600}, {2560, 1600}}, // just fits
        {{2561, 1600}, {2560, 1599}}, // 1600 x 2560 / 2561 = 1599.4
        {{6000, 4000}, {2400, 1600}}, // landscape photo: its height decides
        {{4000, 6000}, {1067, 1600}}, // portrait: 4000 x 1600 / 6000 = 1066.7
        {{8000, 1000}, {2560, 320}},  // panorama: its width decides
        {{5120, 3200}, {2560, 1600}}, // the box's own shape
        {{16384, 3}, {2560, 1}},      // never below one pixel
        {{3, 16384}, {1, 1600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picture.width << " x " << c.picture.height);
        EXPECT_EQ(FitWithin(c.picture, box), c.stored);
    }
    EXPECT_EQ(FitWithin({16384, 16384}, kAnySize), (PictureSize{16384, 16384}));
}

} // namespace
