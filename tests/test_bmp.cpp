// The picture loader and the bitmap resources: the info block and palette, the refusals
// and their messages, loading from inside a bigger file, and scaling to the zoom. The
// decoder itself is tested in test_formats.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "tests/hooks/board.h"
#include "tests/hooks/container.h"
#include "tests/hooks/geometry.h"
#include "tests/hooks/platform.h"
#include "tests/hooks/services.h"
#include "tests/support/bmp_fixture.h"

namespace {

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
    // The small 24-bit picture, decoded.
    static void ExpectSmallPicture() {
        ASSERT_EQ(pictureWidth, 3);
        ASSERT_EQ(pictureHeight, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(pictureDC.GetBitmap()->Row(y)[x], Expected(24, Stored(24, x, y)));
    }
    std::string path_;
};

// bmp at offset 1000 of a file, after bytes of another kind.
Bytes AtOffset1000(const Bytes& bmp) {
    Bytes file(1000 + bmp.size(), 0x5A);
    std::copy(bmp.begin(), bmp.end(), file.begin() + 1000);
    return file;
}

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
    Bytes file = AtOffset1000(bmp);
    file.insert(file.end(), 50, 0xA5); // what follows the picture is not its business
    zoom = layoutZoom = 2.0;
    scrollX = scrollY = 7;

    ASSERT_EQ(LoadPicture(Write(file), 1000), 1);
    EXPECT_EQ(picturePath, path_);
    EXPECT_EQ(pictureFileSize, bmp.size());
    ASSERT_NO_FATAL_FAILURE(ExpectSmallPicture());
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

// The bytes are not kept: a stretch works from the decoded picture, even with the file
// gone; a picture stretched already is read again from the file for the next stretch.
TEST_F(PictureFiles, StretchNeedsNoBytesButAStretchedPictureIsReadAgain) {
    const char* path = Write(MakeBmp(SmallPicture(24)));
    ASSERT_EQ(LoadPicture(path, 0), 1);
    std::filesystem::remove(path_);
    zoom = 2.0;
    ASSERT_EQ(StretchPicture(), 1);
    ASSERT_EQ(pictureWidth, 6);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(pictureDC.GetBitmap()->Row(y)[x], Expected(24, Stored(24, x / 2, y / 2)));
    EXPECT_TRUE(ShownBoxes().empty());

    // From zoom 2 to 1.5 the source is the file, not the stretched picture: gone, refused.
    zoom = 1.5;
    EXPECT_EQ(StretchPicture(), 0);
    ASSERT_EQ(ShownBoxes().size(), 1u);
    EXPECT_EQ(ShownBoxes()[0].text, "Can't open file !");

    // Written again, it is read: 4.5 x 3 truncates to 4 x 3, columns 0 0 1 2.
    ClearTestScript();
    Write(MakeBmp(SmallPicture(24)));
    ASSERT_EQ(StretchPicture(), 1);
    ASSERT_EQ(pictureWidth, 4);
    ASSERT_EQ(pictureHeight, 3);
    const int columns[] = {0, 0, 1, 2}, rows[] = {0, 0, 1};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(pictureDC.GetBitmap()->Row(y)[x],
                      Expected(24, Stored(24, columns[x], rows[y])));
    EXPECT_TRUE(ShownBoxes().empty());
}

// A picture read ahead is what the next load of that path and offset takes, once; with
// the file gone meanwhile the load still has it.
TEST_F(PictureFiles, PrefetchedPictureIsTakenByTheLoadOfItsPlaceOnce) {
    const BmpFixture s = SmallPicture(24);
    const Bytes bmp = MakeBmp(s);
    Bytes file = AtOffset1000(bmp);
    const char* path = Write(file);
    PrefetchPicture(path, 1000);
    EXPECT_TRUE(ShownBoxes().empty());
    DropPrefetchedPicture();
    PrefetchPicture(path, 1000);
    WaitForPrefetchedPicture();
    std::filesystem::remove(path_);

    ASSERT_EQ(LoadPicture(path, 1000), 1);
    EXPECT_EQ(pictureFileSize, bmp.size());
    ASSERT_NO_FATAL_FAILURE(ExpectSmallPicture());
    EXPECT_TRUE(ShownBoxes().empty());

    EXPECT_EQ(LoadPicture(path, 1000), 0); // read for itself now: the file is gone
    ASSERT_EQ(ShownBoxes().size(), 1u);
    EXPECT_EQ(ShownBoxes()[0].text, "Can't open file !");
}

// Read ahead from another place, or not readable, the load reads for itself and reports as
// without the read ahead, which says nothing.
TEST_F(PictureFiles, PrefetchOfAnotherPlaceOrThatFailsLeavesTheLoadAsEver) {
    const Bytes bmp = MakeBmp(SmallPicture(24));
    Bytes file = AtOffset1000(bmp);
    const char* path = Write(file);
    PrefetchPicture(path, 0); // no BMP there
    ASSERT_EQ(LoadPicture(path, 1000), 1);
    EXPECT_EQ(pictureWidth, 3);
    EXPECT_TRUE(ShownBoxes().empty());

    Bytes bad = bmp;
    bad[0] = 'X';
    Write(bad);
    PrefetchPicture(path, 0);
    EXPECT_EQ(LoadPicture(path, 0), 0);
    ASSERT_EQ(ShownBoxes().size(), 1u);
    EXPECT_EQ(ShownBoxes()[0].text, "This is not a DIB bitmap file!");
    EXPECT_FALSE(pictureDC.GetBitmap());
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
