// Raster graphics: block transfers and their clipping, stretching, pixels, rectangles,
// lines and text, and the notices a window surface receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics.h"

namespace {

// Painted over a destination before a drawing call, so that a pixel the call writes stands out and
// one it leaves alone can be proved untouched. Most tests here follow that course: paint, draw
// once, then compare each pixel with a value worked out from the call's arguments.
constexpr uint32_t kSentinel = 0x00777777;

// A distinct pixel for every (x, y) of a small source, never the sentinel.
uint32_t Unique(int x, int y) {
    // y sits above ten bits of x, so two points stay distinct while both coordinates are from 0 to
    // 1023: (3, 2) gives 0x00100000 | 0x800 | 3 = 0x00100803. The sentinel has bit 22 set, which y
    // would reach only at 4096.
    return 0x00100000u | uint32_t(y) << 10 | uint32_t(x);
}

// Writes the rows directly and not through a drawing call, so an attached sink hears nothing of
// it. The rows are taken as 32-bit pixels; one-bit bitmaps have to be filled through SetPixel or
// BitBlt.
void Paint(DC& dc, const std::function<uint32_t(int, int)>& pixel) {
    for (int y = 0; y < dc.Height(); ++y)
        for (int x = 0; x < dc.Width(); ++x)
            dc.GetBitmap()->Row(y)[x] = pixel(x, y);
}

// Gives the raw pixel, red in the high byte, with no bounds check: the caller keeps x and y inside
// a colour bitmap.
uint32_t At(const DC& dc, int x, int y) {
    return dc.GetBitmap()->Row(y)[x];
}

// Copies the whole bitmap, so the result stays as it was when later calls draw. Pixel (x, y) is at
// index y * width + x, which relies on rows lying one after another without padding.
std::vector<uint32_t> Pixels(const DC& dc) {
    const Bitmap* b = dc.GetBitmap();
    return {b->Pixels(), b->Pixels() + size_t(b->Width()) * size_t(b->Height())};
}

// Records the notices, and what the pixels were when the change began.
struct RecordingSink final : SurfaceSink {
    // Hooks itself into the target and never unhooks, so nothing may be drawn on that DC once the
    // sink is gone. The tests declare the sink after the DC and draw only while both live.
    explicit RecordingSink(DC& target) : dc(target) { dc.sink = this; }
    void BeginChange() override {
        ++begins;
        // Pixels reads through the bitmap pointer, so a DC without a bitmap leaves the snapshot
        // empty.
        if (dc.GetBitmap()) atBegin = Pixels(dc);
    }
    void EndChange(const Rect& changed) override {
        ++ends;
        // Empty rectangles are kept too, so a test can tell a notice that nothing changed from no
        // notice at all.
        rects.push_back(changed);
    }
    DC& dc;
    int begins = 0, ends = 0;
    std::vector<Rect> rects;
    std::vector<uint32_t> atBegin;
};

// Prints left, top, right, bottom for failure messages; right and bottom are the first column and
// row outside.
std::string Show(const Rect& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
           std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")";
}

// The rectangle of pixels that differ from the sentinel; empty when none do.
Rect ChangedArea(const DC& dc, uint32_t unchanged) {
    // Starts inside out, with the left and top at the far edges, so that the first differing pixel
    // sets all four sides. On a 4 x 4 bitmap with only (2, 1) changed, {4, 4, 0, 0} becomes {2, 1,
    // 3, 2}.
    Rect r{dc.Width(), dc.Height(), 0, 0};
    for (int y = 0; y < dc.Height(); ++y)
        for (int x = 0; x < dc.Width(); ++x)
            if (At(dc, x, y) != unchanged)
                r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1),
                     std::max(r.bottom, y + 1)};
    // With no pixel found r is still inside out; returning the plain empty rectangle lets callers
    // compare with Rect{} by equality.
    return r.IsEmpty() ? Rect{} : r;
}

TEST(Graphics, RectangleHelpers) {
    // The larger left and top and the smaller right and bottom win: max(0, 2), max(0, 1), min(4,
    // 6), min(4, 3).
    EXPECT_EQ(IntersectRect({0, 0, 4, 4}, {2, 1, 6, 3}), (Rect{2, 1, 4, 3}));
    EXPECT_EQ(IntersectRect({0, 0, 4, 4}, {4, 0, 6, 4}), Rect{}); // touching is not meeting
    EXPECT_EQ(IntersectRect({0, 0, 4, 4}, {5, 5, 6, 6}), Rect{});
    EXPECT_EQ(OffsetRect({1, 2, 3, 4}, -1, 5), (Rect{0, 7, 2, 9}));
    // The left and top edges belong to the rectangle, the right and bottom ones do not: x 1 is
    // inside here, while x 3 and y 3 below are outside.
    EXPECT_TRUE(PtInRect({1, 1, 3, 3}, 1, 2));
    EXPECT_FALSE(PtInRect({1, 1, 3, 3}, 3, 2));
    EXPECT_FALSE(PtInRect({1, 1, 3, 3}, 2, 3));
    EXPECT_FALSE(PtInRect({1, 1, 3, 3}, 0, 1));
}

TEST(Graphics, CreateBitmapRefusesBadSizesAndStartsBlack) {
    // Beside zero and negative sides, two sizes whose pixel count does not fit an int: 65536 x
    // 32768 is 2^31, one more than INT_MAX. The product therefore has to be checked before it is
    // used as a size.
    const int sizes[][2] = {{0, 5}, {5, 0}, {-1, 3}, {3, -7}, {65536, 32768}, {INT_MAX, INT_MAX}};
    for (const auto& s : sizes)
        EXPECT_EQ(CreateBitmap(s[0], s[1]), nullptr) << s[0] << " x " << s[1];
    auto b = CreateBitmap(3, 2);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Width(), 3);
    EXPECT_EQ(b->Height(), 2);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(b->Pixels()[i], 0u);
}

TEST(Graphics, EachRopCombinesSourceAndDestination) {
    // Two source values in a pattern, so that a source read from the wrong column shows;
    // 37 columns cover the blocked loops and their tails.
    const uint32_t d = 0x0055AA0F, s1 = 0x00F0CC33, s2 = 0x000000FF;
    // with1 and with2 are the results over d for the sources s1 and s2. They are written out so
    // that the test does not repeat the code under test: for SrcPaint, 55|F0, AA|CC and 0F|33 give
    // F5, EE and 3F. The inverting rops must leave the top byte zero, and DstInvert gives one
    // value for both sources since it reads none.
    struct Case {
        Rop rop;
        uint32_t with1, with2;
    };
    const Case cases[] = {
        {Rop::SrcCopy, 0x00F0CC33, 0x000000FF},   {Rop::NotSrcCopy, 0x000F33CC, 0x00FFFF00},
        {Rop::SrcPaint, 0x00F5EE3F, 0x0055AAFF},  {Rop::SrcAnd, 0x00508803, 0x0000000F},
        {Rop::SrcInvert, 0x00A5663C, 0x0055AAF0}, {Rop::DstInvert, 0x00AA55F0, 0x00AA55F0},
    };
    // s2 falls on every third column and moves from row to row: columns 0, 3, 6 in row 0, then 1,
    // 4, 7 and 2, 5, 8. Reading one column or one row off therefore gives a wrong value somewhere.
    auto sourceAt = [&](int x, int y) { return (x + 2 * y) % 3 == 0 ? s2 : s1; };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.rop));
        DC src(CreateBitmap(37, 3)), dst(CreateBitmap(40, 5));
        Paint(src, sourceAt);
        Paint(dst, [&](int, int) { return d; });
        ASSERT_TRUE(BitBlt(dst, 2, 1, 37, 3, &src, 0, 0, c.rop));
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 40; ++x) {
                // The destination is larger than the copy on all four sides, leaving columns 0, 1
                // and 39 and rows 0 and 4 to show a write past the edge.
                bool inside = x >= 2 && x < 39 && y >= 1 && y < 4;
                uint32_t want = !inside ? d : sourceAt(x - 2, y - 1) == s1 ? c.with1 : c.with2;
                ASSERT_EQ(At(dst, x, y), want) << "at " << x << ", " << y;
            }
    }
}

TEST(Graphics, BitBltClipsToBothBitmaps) {
    // Destination 8 x 6, source 5 x 4. changed is what the call may touch; every pixel
    // in it comes from the source at the call's offset, every other keeps the sentinel.
    struct Case {
        const char* name;
        int x, y, w, h, sx, sy;
        Rect changed;
    };
    // Clipping one side must move the other side's origin by the same amount. In the case cut on
    // the left, x -1 loses a column, so the source starts at 3 instead of 2 and has two of its
    // five columns left; its rows 1 to 3 give the height of three. The extreme cases catch sums
    // made in int: 1 + INT_MAX overflows, while INT_MIN + 1 + INT_MAX is exactly 0, so that block
    // ends just before column 0.
    const Case cases[] = {
        {"inside both", 2, 1, 3, 2, 1, 1, {2, 1, 5, 3}},
        {"negative destination origin", -2, -1, 4, 3, 0, 0, {0, 0, 2, 2}},
        {"negative source origin", 3, 2, 4, 3, -1, -2, {4, 4, 7, 5}},
        {"past the destination's right and bottom", 6, 4, 5, 4, 0, 0, {6, 4, 8, 6}},
        {"past the source's right and bottom", 0, 0, 5, 4, 3, 2, {0, 0, 2, 2}},
        {"cut on the left, then by the source", -1, 0, 8, 8, 2, 1, {0, 0, 2, 3}},
        {"larger than both", -3, -3, 20, 20, -1, -1, {0, 0, 3, 2}},
        {"zero width", 2, 2, 0, 3, 0, 0, {}},
        {"negative height", 2, 2, 3, -2, 0, 0, {}},
        {"source right of the source", 0, 0, 3, 3, 5, 0, {}},
        {"source left of the source", 0, 0, 3, 3, -3, 0, {}},
        {"source below the source", 0, 0, 3, 3, 0, 4, {}},
        {"destination right of the destination", 8, 0, 2, 2, 0, 0, {}},
        {"destination above the destination", 0, -2, 2, 2, 0, 0, {}},
        {"extreme extent", 1, 1, INT_MAX, INT_MAX, 0, 0, {1, 1, 6, 5}},
        {"extreme origin", INT_MIN + 1, 0, INT_MAX, 2, 0, 0, {}},
        {"extreme source origin", 0, 0, 4, 4, INT_MAX, INT_MAX, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DC src(CreateBitmap(5, 4)), dst(CreateBitmap(8, 6));
        Paint(src, Unique);
        Paint(dst, [](int, int) { return kSentinel; });
        RecordingSink sink(dst);
        // A block clipped away to nothing, or one with a zero or negative extent, still counts as
        // success.
        ASSERT_TRUE(BitBlt(dst, c.x, c.y, c.w, c.h, &src, c.sx, c.sy, Rop::SrcCopy));
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                // The source position is worked out only inside the changed rectangle. With the
                // extreme origins x - c.x would overflow, but their rectangles are empty and that
                // branch is not taken.
                uint32_t want =
                    PtInRect(c.changed, x, y) ? Unique(x - c.x + c.sx, y - c.y + c.sy) : kSentinel;
                ASSERT_EQ(At(dst, x, y), want) << "at " << x << ", " << y;
            }
        // The surface was locked before the first pixel changed and told exactly this.
        EXPECT_EQ(sink.atBegin, std::vector<uint32_t>(48, kSentinel));
        // One pair of notices comes even when nothing is drawn.
        EXPECT_EQ(sink.begins, 1);
        ASSERT_EQ(sink.rects.size(), 1u);
        // An empty rectangle may carry any coordinates, so when no change is expected any empty
        // one is accepted.
        EXPECT_TRUE(sink.rects[0] == c.changed || (c.changed.IsEmpty() && sink.rects[0].IsEmpty()))
            << Show(sink.rects[0]);
    }
}

namespace {

// A sprite's mask and image of different sizes, the mask in colour and as one bit (the drag
// sprite's and a piece's kind).
struct SpriteSources {
    // The mask is two columns and two rows smaller than the image, so the sprite ends where the
    // mask does. Code that clipped to the image alone would read past the mask.
    DC colourMask{CreateBitmap(24, 12)}, oneBitMask{CreateBitmap(24, 12, 1)},
        image{CreateBitmap(26, 14)};
    SpriteSources() {
        // White in the mask lets the image through, as (under | white) & image is the image; black
        // leaves under & image. The stripes put both kinds into each row.
        Paint(colourMask, [](int x, int y) { return (x + y) % 3 ? 0u : 0x00FFFFFFu; });
        // Swapping x and y keeps the image from being a plain inverse of the under, which the
        // tests fill with Unique. It is not white anywhere, so the AND also shows where the mask
        // is black: at (1, 0), 0x00100001 & 0x00EFFBFF leaves 1.
        Paint(image, [](int x, int y) { return 0x00FFFFFFu ^ Unique(y, x); });
        // The one-bit mask is converted from the colour one, which must be painted by now. It
        // holds only black and white, so nothing is lost and both masks must give the same sprite.
        BitBlt(oneBitMask, 0, 0, 24, 12, &colourMask, 0, 0, Rop::SrcCopy);
    }
};

} // namespace

// ComposeSprite is the copy, the OR and the AND of three block transfers in one pass: the
// same pixels wherever it is placed, each bitmap cutting it at its own edges.
TEST(Graphics, ComposeSpriteLeavesWhatThreeBlockTransfersWould) {
    // x, y, w and h place the sprite, ux and uy are the corner read in the under, sx and sy the
    // one read in both mask and image.
    struct Case {
        int x, y, w, h, ux, uy, sx, sy;
    };
    const Case cases[] = {
        {3, 4, 20, 9, 0, 0, 0, 0},     // inside everything
        {-5, -2, 20, 9, 7, 1, 0, 0},   // cut at the destination's left and top
        {30, 20, 20, 9, 2, 3, 1, 1},   // past the destination's right and bottom
        {0, 0, 40, 30, 15, 10, 0, 0},  // the under cuts it
        {2, 2, 20, 9, 0, 0, 14, 6},    // the sprite cuts it
        {1, 1, 20, 9, -3, -4, -2, -1}, // negative corners: the under's cut
        {1, 1, 20, 9, -1, -1, -3, -4}, // and the sprite's
        {0, 0, 40, 30, 0, 0, 0, 0},    // the mask is smaller than the image
    };
    // Smaller than the 40 x 30 destination, so that the under too can be the bitmap that cuts. In
    // the fourth case columns 15 to 29 and rows 10 to 19 of it remain, which makes 15 x 10 pixels.
    DC under(CreateBitmap(30, 20));
    Paint(under, Unique);
    const SpriteSources sources;
    const DC& image = sources.image;
    for (const Case& c : cases)
        for (const DC* maskKind : {&sources.colourMask, &sources.oneBitMask}) {
            const DC& mask = *maskKind;
            SCOPED_TRACE(testing::Message() << "at " << c.x << ", " << c.y << ", "
                                            << mask.GetBitmap()->BitsPerPixel() << "-bit mask");
            DC composed(CreateBitmap(40, 30)), expected(CreateBitmap(40, 30));
            for (DC* dc : {&composed, &expected})
                Paint(*dc, [](int, int) { return kSentinel; });
            ASSERT_TRUE(ComposeSprite(composed, c.x, c.y, c.w, c.h, under, c.ux, c.uy, mask, image,
                                      c.sx, c.sy));
            // The three transfers, each cut to what all four bitmaps hold.
            DC scratch(CreateBitmap(40, 30));
            // Outside the under's reach the scratch keeps the sentinel and the later OR and AND
            // work on that. Such pixels mean nothing and are left out below.
            Paint(scratch, [](int, int) { return kSentinel; });
            // The order matters: the under has to be in place before the mask whitens the sprite's
            // shape, and the image can be ANDed in only after that. Each transfer is clipped by
            // its own source alone.
            BitBlt(scratch, c.x, c.y, c.w, c.h, &under, c.ux, c.uy, Rop::SrcCopy);
            BitBlt(scratch, c.x, c.y, c.w, c.h, &mask, c.sx, c.sy, Rop::SrcPaint);
            BitBlt(scratch, c.x, c.y, c.w, c.h, &image, c.sx, c.sy, Rop::SrcAnd);
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x) {
                    const int u = x - c.x + c.ux, v = y - c.y + c.uy;
                    const int s = x - c.x + c.sx, t = y - c.y + c.sy;
                    // A pixel counts only if it lies in the requested block, in the under and in
                    // the mask. The mask's 24 x 12 stands for the image too, which is larger and
                    // read at the same corner.
                    const bool everywhere = x - c.x >= 0 && x - c.x < c.w && y - c.y >= 0 &&
                                            y - c.y < c.h && u >= 0 && u < 30 && v >= 0 && v < 20 &&
                                            s >= 0 && s < 24 && t >= 0 && t < 12;
                    if (everywhere) expected.GetBitmap()->Row(y)[x] = At(scratch, x, y);
                }
            EXPECT_EQ(Pixels(composed), Pixels(expected));
            // Without this a call that drew nothing would match an expected bitmap that is all
            // sentinel as well, and the case would prove nothing.
            EXPECT_NE(ChangedArea(composed, kSentinel), Rect{}); // every case draws something
        }
}

// ComposeOnto is the OR and the AND of two block transfers in one pass over what the
// destination holds, cut to where the mask and the image both have the pixel.
TEST(Graphics, ComposeOntoLeavesWhatTwoBlockTransfersWould) {
    // As in the test above but without an under: the destination's own pixels take that part, so
    // only the sources' corner sx, sy is given.
    struct Case {
        int x, y, w, h, sx, sy;
    };
    const Case cases[] = {
        {3, 4, 20, 9, 0, 0},    // inside everything
        {-5, -2, 20, 9, 0, 0},  // cut at the destination's left and top
        {30, 20, 20, 9, 1, 1},  // past the destination's right and bottom
        {2, 2, 20, 9, 14, 6},   // the sources cut it
        {1, 1, 20, 9, -3, -4},  // negative corners
        {0, 0, 40, 30, 5, 3},   // the mask is smaller than the image: both cut it
    };
    const SpriteSources sources;
    const DC& image = sources.image;
    for (const Case& c : cases)
        for (const DC* maskKind : {&sources.colourMask, &sources.oneBitMask}) {
            const DC& mask = *maskKind;
            SCOPED_TRACE(testing::Message() << "at " << c.x << ", " << c.y << ", "
                                            << mask.GetBitmap()->BitsPerPixel() << "-bit mask");
            DC composed(CreateBitmap(40, 30)), scratch(CreateBitmap(40, 30)),
                expected(CreateBitmap(40, 30));
            // All three start with the same pixels because the OR and the AND read the
            // destination; a flat colour would hide a read from the wrong place.
            for (DC* dc : {&composed, &scratch, &expected})
                Paint(*dc, Unique);
            ASSERT_TRUE(ComposeOnto(composed, c.x, c.y, c.w, c.h, mask, image, c.sx, c.sy));
            // Beyond the mask's edge but still within the image, scratch gets the AND without the
            // OR before it. In the last case the mask reaches 19 x 9 pixels and the image 21 x 11;
            // the strip between them must stay as it was in composed.
            BitBlt(scratch, c.x, c.y, c.w, c.h, &mask, c.sx, c.sy, Rop::SrcPaint);
            BitBlt(scratch, c.x, c.y, c.w, c.h, &image, c.sx, c.sy, Rop::SrcAnd);
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x) {
                    const int s = x - c.x + c.sx, t = y - c.y + c.sy;
                    const bool both = x - c.x >= 0 && x - c.x < c.w && y - c.y >= 0 &&
                                      y - c.y < c.h && s >= 0 && s < 24 && t >= 0 && t < 12;
                    // Pixels not covered by both sources keep their first value in expected, so
                    // the comparison also checks that nothing else was touched.
                    if (both) expected.GetBitmap()->Row(y)[x] = At(scratch, x, y);
                }
            EXPECT_EQ(Pixels(composed), Pixels(expected));
        }
}

TEST(Graphics, BitBltNeedsBitmapsButDstInvertNoSource) {
    DC empty, src(CreateBitmap(2, 2)), dst(CreateBitmap(2, 2));
    EXPECT_FALSE(BitBlt(empty, 0, 0, 2, 2, &src, 0, 0, Rop::SrcCopy));
    EXPECT_FALSE(BitBlt(dst, 0, 0, 2, 2, &empty, 0, 0, Rop::SrcCopy));
    // A missing source is refused for a rop that reads one, just as a DC without a bitmap is.
    EXPECT_FALSE(BitBlt(dst, 0, 0, 2, 2, nullptr, 0, 0, Rop::SrcPaint));
    // DstInvert reads no source, so null is allowed. The block is clipped to the single pixel (0,
    // 1): x -1 with width 2 leaves column 0, and y 1 with height 5 leaves row 1.
    EXPECT_TRUE(BitBlt(dst, -1, 1, 2, 5, nullptr, 0, 0, Rop::DstInvert));
    EXPECT_EQ(At(dst, 0, 0), 0u);
    EXPECT_EQ(At(dst, 0, 1), 0x00FFFFFFu);
    EXPECT_EQ(At(dst, 1, 1), 0u);
}

TEST(Graphics, OverlappingCopyWithinOneBitmapReadsTheSourceFirst) {
    // 300 columns: wider than the buffer that same-row copies go through.
    constexpr int W = 300, H = 9, sx = 3, sy = 3, w = W - 6, h = 3;
    // Moves down need the rows taken from the bottom, moves up from the top, and moves within a
    // row need a buffer or the right direction. Shifted by 3 and copied plainly from the left,
    // column 6 would take column 3's pixel, and column 9 would then read that instead of its own
    // source.
    const int shifts[][2] = {{2, 1}, {-2, -1}, {3, 0}, {-3, 0}, {0, 2}, {0, -2}, {0, 0}, {-1, 2}};
    // SrcInvert also reads the destination, so a pixel combined twice or with an already changed
    // source shows. With shift 0, 0 each pixel meets itself and must become 0.
    for (Rop rop : {Rop::SrcCopy, Rop::SrcInvert}) {
        for (const auto& shift : shifts) {
            int dx = shift[0], dy = shift[1];
            SCOPED_TRACE(testing::Message() << "rop " << int(rop) << " by " << dx << ", " << dy);
            DC dc(CreateBitmap(W, H));
            Paint(dc, Unique);
            ASSERT_TRUE(BitBlt(dc, sx + dx, sy + dy, w, h, &dc, sx, sy, rop));
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    bool inside =
                        x >= sx + dx && x < sx + dx + w && y >= sy + dy && y < sy + dy + h;
                    // Worked out for every pixel but used only inside the block. Outside it x - dx
                    // can be negative, where Unique gives no meaningful value.
                    uint32_t source = Unique(x - dx, y - dy);
                    uint32_t want = !inside               ? Unique(x, y)
                                    : rop == Rop::SrcCopy ? source
                                                          : Unique(x, y) ^ source;
                    ASSERT_EQ(At(dc, x, y), want) << "at " << x << ", " << y;
                }
        }
    }
}

// One-bit bitmaps against colour twins that hold the same black and white: every rop
// gives the same pixels, read back as colour, whichever side is the one-bit one, at
// places that start and end inside bytes and across more than one buffered chunk.
namespace {

// 7x + 13y alone leaves the same remainder by 3 as x + y and would repeat every three columns. The
// xor with x >> 2 breaks that rhythm, so bits shifted by a few places do not match by chance.
bool WhiteAt(int x, int y) {
    return ((x * 7 + y * 13) ^ (x >> 2)) % 3 == 0;
}

uint32_t BlackOrWhite(int x, int y) {
    return WhiteAt(x, y) ? 0x00FFFFFFu : 0u;
}

// A bitmap of the depth painted with pixel, through SetPixel so that one-bit ones convert.
std::unique_ptr<DC> Painted(int w, int h, int bits,
                            const std::function<uint32_t(int, int)>& pixel) {
    // pixel gives values with red high while SetPixel takes colours with red low, hence the
    // conversion. A one-bit bitmap keeps white and turns any other colour black.
    auto dc = std::make_unique<DC>(CreateBitmap(w, h, bits));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            SetPixel(*dc, x, y, ColorFromPixel(pixel(x, y)));
    return dc;
}

// What a one-bit bitmap keeps of a colour pixel.
uint32_t AsOneBit(uint32_t pixel) {
    // Only full white survives; a pixel one step short of it, such as 0x00FFFEFF, becomes black.
    return pixel == 0x00FFFFFFu ? pixel : 0u;
}

} // namespace

TEST(Graphics, OneBitBitmapsBlitLikeTheirColourTwins) {
    struct Case {
        int dstBits, srcBits, x, sx, w;
    };
    // x and sx differ within their bytes in most rows, so bits must be shifted; 8 from 16 for
    // width 8 is one whole byte. Two cases are clipped: x -2 leaves 15 columns read from 11, and
    // sx -3 leaves 37 columns written from 15.
    const Case cases[] = {
        {32, 1, 3, 5, 21},  {32, 1, 0, 0, 300}, {32, 1, -2, 9, 17}, {32, 1, 8, 16, 8},
        {1, 32, 5, 3, 21},  {1, 32, 0, 0, 300}, {1, 1, 7, 1, 9},    {1, 1, 1, 12, 290},
        {1, 1, 12, -3, 40}, {1, 1, 16, 5, 203}, // whole destination bytes, a part one at the end
    };
    constexpr int W = 310, H = 5;
    // All six rops run for each pair of depths, as a one-bit path may combine whole bytes where
    // the colour path combines pixels.
    const Rop rops[] = {Rop::SrcCopy, Rop::NotSrcCopy, Rop::SrcPaint,
                        Rop::SrcAnd,  Rop::SrcInvert,  Rop::DstInvert};
    for (const Case& c : cases) {
        for (Rop rop : rops) {
            SCOPED_TRACE(testing::Message()
                         << "depths " << c.dstBits << " <- " << c.srcBits << ", x " << c.x
                         << " from " << c.sx << ", width " << c.w << ", rop " << int(rop));
            // A colour destination keeps its colours where the source is black or white.
            auto dstPixel = [&](int x, int y) {
                // The coordinates are swapped against the source's pattern. With equal patterns on
                // both sides several rops would give the same pixels.
                return c.dstBits == 32 ? Unique(x, y) : BlackOrWhite(y, x);
            };
            auto srcPixel = [&](int x, int y) {
                return c.srcBits == 32 ? Unique(x, y) : BlackOrWhite(x, y);
            };
            auto dst = Painted(W, H, c.dstBits, dstPixel), src = Painted(W, H, c.srcBits, srcPixel);
            // The twins hold the same pixels at 32 bits, and the same call on them gives the
            // expected result. This test thus leans on the colour rops and clipping that the tests
            // above check against written-out values.
            auto wantDst = Painted(W, H, 32, dstPixel), wantSrc = Painted(W, H, 32, srcPixel);
            // Rows 2 to 4 go to rows 1 to 3, so a read from the destination's row number shows,
            // and rows 0 and 4 must stay as they were.
            ASSERT_TRUE(BitBlt(*dst, c.x, 1, c.w, 3, src.get(), c.sx, 2, rop));
            ASSERT_TRUE(BitBlt(*wantDst, c.x, 1, c.w, 3, wantSrc.get(), c.sx, 2, rop));
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const uint32_t want = At(*wantDst, x, y);
                    // The cut to one bit comes after the rop, not before. Copying 0x00100803
                    // inverted gives 0x00EFF7FC, which is not white and ends black; a source first
                    // reduced to black would have come out white.
                    ASSERT_EQ(PixelFromColor(GetPixel(*dst, x, y)),
                              c.dstBits == 1 ? AsOneBit(want) : want)
                        << "at " << x << ", " << y;
                }
        }
    }
}

TEST(Graphics, OverlappingBlitWithinOneOneBitBitmapReadsTheSourceFirst) {
    constexpr int W = 300, H = 9, sx = 3, sy = 3, w = W - 6, h = 3;
    // -9 moves by more than a byte and past the left edge: the block would start at -6, so six
    // columns are clipped and column 0 takes column 9. The other shifts stay within the bitmap.
    const int shifts[][2] = {{2, 1}, {-2, -1}, {3, 0}, {-9, 0}, {0, 2}, {0, 0}, {-1, 2}};
    for (Rop rop : {Rop::SrcCopy, Rop::SrcInvert}) {
        for (const auto& shift : shifts) {
            const int dx = shift[0], dy = shift[1];
            SCOPED_TRACE(testing::Message() << "rop " << int(rop) << " by " << dx << ", " << dy);
            // The colour copy serves as the reference; the colour test for overlapping copies
            // checks that path against computed pixels.
            auto bits = Painted(W, H, 1, BlackOrWhite), want = Painted(W, H, 32, BlackOrWhite);
            ASSERT_TRUE(BitBlt(*bits, sx + dx, sy + dy, w, h, bits.get(), sx, sy, rop));
            ASSERT_TRUE(BitBlt(*want, sx + dx, sy + dy, w, h, want.get(), sx, sy, rop));
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    ASSERT_EQ(PixelFromColor(GetPixel(*bits, x, y)), At(*want, x, y))
                        << "at " << x << ", " << y;
        }
    }
}

TEST(Graphics, OneBitBitmapsKeepWhiteAsWhiteAndEverythingElseAsBlack) {
    // 13 columns: rows end inside a byte, and nothing spills into the next row.
    DC dc(CreateBitmap(13, 3, 1));
    ASSERT_NE(dc.GetBitmap(), nullptr);
    EXPECT_EQ(dc.GetBitmap()->BitsPerPixel(), 1);
    EXPECT_EQ(GetPixel(dc, 12, 2), Rgb(0, 0, 0)); // starts black
    // SetPixel returns the colour the bitmap really holds afterwards, not the one asked for: full
    // white here, and black for the near white in the next line.
    EXPECT_EQ(SetPixel(dc, 12, 0, Rgb(255, 255, 255)), Rgb(255, 255, 255));
    EXPECT_EQ(SetPixel(dc, 11, 0, Rgb(255, 254, 255)), Rgb(0, 0, 0));
    // Clipped to columns 0 to 12 of row 1. The fill after it turns columns 3 and 4 black again,
    // inside a byte whose other bits must stay white.
    FillRect(dc, {-4, 1, 20, 2}, Rgb(255, 255, 255));
    FillRect(dc, {3, 1, 5, 2}, Rgb(1, 2, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 13; ++x) {
            // White is left at the pixel set in row 0 and in row 1 outside columns 3 and 4. Row 2
            // stays black, which shows that the fill did not run on past the end of its row.
            const bool white = (y == 0 && x == 12) || (y == 1 && (x < 3 || x >= 5));
            EXPECT_EQ(GetPixel(dc, x, y), white ? Rgb(255, 255, 255) : Rgb(0, 0, 0))
                << x << ", " << y;
        }
    // Thirteen columns need two bytes, so bit 13 exists in memory, yet the width decides what is a
    // pixel.
    EXPECT_EQ(GetPixel(dc, 13, 0), kInvalidColor);
    EXPECT_EQ(SetPixel(dc, 0, 3, Rgb(255, 255, 255)), kInvalidColor);
}

TEST(Graphics, ReshapeTakesASizeWithinTheBitmapsMemoryOnly) {
    // fits is whether the new shape needs no more bytes than the first one. At one bit a row takes
    // whole bytes: 80 x 5 needs 10 x 5 = 50 and fits, 41 x 10 needs 6 x 10 = 60 and does not. In
    // colour 41 x 10 needs 1640 bytes of the 1600.
    struct Case {
        int bits, w, h;
        bool fits;
    };
    // Both made 40 x 10: 1600 bytes of colour, 5 x 10 bytes and a spare one of one-bit.
    const Case cases[] = {
        {32, 20, 20, true}, {32, 400, 1, true},  {32, 41, 10, false}, {32, 0, 5, false},
        {1, 80, 5, true},   {1, 400, 1, true},   {1, 41, 10, false},  {1, 5, -1, false},
        {32, 1, 1, true},   {1, 1600, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.w << " x " << c.h);
        auto dc = Painted(40, 10, c.bits, BlackOrWhite);
        EXPECT_EQ(dc->GetBitmap()->Reshape(c.w, c.h), c.fits);
        // A refused shape must leave the old width and height in place.
        EXPECT_EQ(dc->Width(), c.fits ? c.w : 40);
        EXPECT_EQ(dc->Height(), c.fits ? c.h : 10);
        if (c.fits) { // drawing and reading stay inside the new size
            FillRect(*dc, {0, 0, c.w, c.h}, Rgb(255, 255, 255));
            EXPECT_EQ(GetPixel(*dc, c.w - 1, c.h - 1), Rgb(255, 255, 255));
            EXPECT_EQ(GetPixel(*dc, c.w, 0), kInvalidColor);
        }
    }
}

TEST(Graphics, StretchBltScalesMirrorsAndClips) {
    // Source 6 x 4 of unique pixels onto a destination of 8 x 5. cols[i] and rows[j] give
    // the source column and row that destination pixel (i, j) takes; -1: untouched.
    struct Case {
        const char* name;
        int x, y, w, h, sx, sy, sw, sh;
        std::vector<int> cols, rows;
    };
    // For the cases that draw nothing: no destination column has a source.
    const std::vector<int> none(8, -1);
    // Destination pixel i takes source pixel floor(i * source size / destination size), counted
    // from the unclipped start. Three onto seven gives offsets 0, 0, 0, 1, 1, 2, 2 from column 2;
    // from x -2 the first visible pixel is i = 2 and takes 2 * 3 / 6 = 1. A negative extent runs
    // back from its origin, so 4 with -4 covers 3 down to 0, and two negatives on an axis cancel
    // out.
    const Case cases[] = {
        {"twice up", 0, 0, 6, 4, 0, 0, 3, 2, {0, 0, 1, 1, 2, 2, -1, -1}, {0, 0, 1, 1, -1}},
        {"halved", 0, 0, 3, 2, 0, 0, 6, 4, {0, 2, 4, -1, -1, -1, -1, -1}, {0, 2, -1, -1, -1}},
        {"three onto seven",
         1,
         0,
         7,
         1,
         2,
         1,
         3,
         1,
         {-1, 2, 2, 2, 3, 3, 4, 4},
         {1, -1, -1, -1, -1}},
        {"mirrored by the destination",
         4,
         0,
         -4,
         1,
         0,
         0,
         4,
         1,
         {3, 2, 1, 0, -1, -1, -1, -1},
         {0, -1, -1, -1, -1}},
        {"mirrored by the source",
         0,
         0,
         4,
         1,
         4,
         0,
         -4,
         1,
         {3, 2, 1, 0, -1, -1, -1, -1},
         {0, -1, -1, -1, -1}},
        {"both negative: upright",
         4,
         3,
         -4,
         -3,
         4,
         3,
         -4,
         -3,
         {0, 1, 2, 3, -1, -1, -1, -1},
         {0, 1, 2, -1, -1}},
        {"mirrored vertically",
         0,
         0,
         1,
         4,
         0,
         4,
         1,
         -4,
         {0, -1, -1, -1, -1, -1, -1, -1},
         {3, 2, 1, 0, -1}},
        {"negative destination origin",
         -2,
         0,
         6,
         1,
         0,
         0,
         3,
         1,
         {1, 1, 2, 2, -1, -1, -1, -1},
         {0, -1, -1, -1, -1}},
        {"source partly outside",
         0,
         0,
         8,
         1,
         -1,
         0,
         8,
         1,
         {-1, 0, 1, 2, 3, 4, 5, -1},
         {0, -1, -1, -1, -1}},
        {"source entirely outside", 0, 0, 4, 4, 6, 0, 2, 2, none, {-1, -1, -1, -1, -1}},
        {"zero source width", 0, 0, 4, 4, 0, 0, 0, 2, none, {-1, -1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DC src(CreateBitmap(6, 4)), dst(CreateBitmap(8, 5));
        Paint(src, Unique);
        Paint(dst, [](int, int) { return kSentinel; });
        // Nothing to draw, as with a zero source width, is still success, and the scaling must not
        // divide by it.
        ASSERT_TRUE(StretchBlt(dst, c.x, c.y, c.w, c.h, src, c.sx, c.sy, c.sw, c.sh, Rop::SrcCopy));
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 8; ++x) {
                // A pixel is drawn only if both its column and its row have a source; a -1 in
                // either keeps the sentinel.
                bool drawn = c.cols[x] >= 0 && c.rows[y] >= 0;
                uint32_t want = drawn ? Unique(c.cols[x], c.rows[y]) : kSentinel;
                ASSERT_EQ(At(dst, x, y), want) << "at " << x << ", " << y;
            }
    }
}

TEST(Graphics, StretchBltAppliesTheRop) {
    // The second destination row is not drawn on and shows a rop reaching beyond the stretched
    // block.
    DC src(CreateBitmap(2, 1)), dst(CreateBitmap(4, 2));
    Paint(src, [](int x, int) { return x ? 0x000000F0u : 0x00000F00u; });
    for (Rop rop : {Rop::SrcPaint, Rop::SrcAnd, Rop::SrcInvert, Rop::NotSrcCopy, Rop::DstInvert}) {
        SCOPED_TRACE(int(rop));
        // Painted anew for each rop, since the one before has changed the destination that the
        // next one reads.
        Paint(dst, [](int, int) { return 0x00000FF0u; });
        ASSERT_TRUE(StretchBlt(dst, 0, 0, 4, 1, src, 0, 0, 2, 1, rop));
        uint32_t left = 0x00000F00, right = 0x000000F0, d = 0x00000FF0;
        // The expected value for one source pixel. Over d 0xFF0, the left 0xF00 gives 0xFF0 for
        // SrcPaint, 0xF00 for SrcAnd and 0x0F0 for SrcInvert. The default stands for DstInvert,
        // the one rop of the list not named; the masks keep the top byte zero.
        auto apply = [&](uint32_t s) {
            switch (rop) {
            case Rop::SrcPaint:
                return d | s;
            case Rop::SrcAnd:
                return d & s;
            case Rop::SrcInvert:
                return d ^ s;
            case Rop::NotSrcCopy:
                return ~s & 0x00FFFFFFu;
            default:
                return ~d & 0x00FFFFFFu;
            }
        };
        // Two source pixels onto four: columns 0 and 1 take the left one, 2 and 3 the right one.
        const uint32_t want[4] = {apply(left), apply(left), apply(right), apply(right)};
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(At(dst, x, 0), want[x]) << x;
            EXPECT_EQ(At(dst, x, 1), d) << x;
        }
    }
}

TEST(Graphics, PixelsOutsideTheBitmapAreInvalid) {
    DC dc(CreateBitmap(3, 2)), empty;
    Paint(dc, [](int, int) { return kSentinel; });
    // One step beyond each edge, and a pair of extremes that would overflow if the position in
    // memory were worked out before the range is checked.
    const int outside[][2] = {{-1, 0}, {0, -1}, {3, 0}, {0, 2}, {INT_MIN, INT_MAX}};
    for (const auto& p : outside) {
        EXPECT_EQ(GetPixel(dc, p[0], p[1]), kInvalidColor) << p[0] << ", " << p[1];
        EXPECT_EQ(SetPixel(dc, p[0], p[1], Rgb(1, 2, 3)), kInvalidColor) << p[0] << ", " << p[1];
    }
    // The refused SetPixel calls must have written nothing.
    EXPECT_EQ(Pixels(dc), std::vector<uint32_t>(6, kSentinel));
    EXPECT_EQ(GetPixel(empty, 0, 0), kInvalidColor);
    EXPECT_EQ(SetPixel(empty, 0, 0, 0), kInvalidColor);

    // Colour references keep red low; pixels keep it high.
    EXPECT_EQ(SetPixel(dc, 2, 1, Rgb(0x12, 0x34, 0x56)), Rgb(0x12, 0x34, 0x56));
    EXPECT_EQ(At(dc, 2, 1), 0x00123456u);
    EXPECT_EQ(GetPixel(dc, 2, 1), Rgb(0x12, 0x34, 0x56));
    // Clipped to column 0, rows 0 and 1: the right edge 1 is outside, so column 1 keeps the
    // sentinel.
    FillRect(dc, {-5, -5, 1, 9}, Rgb(0xAB, 0, 0));
    EXPECT_EQ(GetPixel(dc, 0, 1), Rgb(0xAB, 0, 0));
    EXPECT_EQ(At(dc, 1, 0), kSentinel);
}

TEST(Graphics, RectangleOutlinesInBlackAndFillsTheInside) {
    // Rectangle (1, 1)..(6, 5) on 8 x 7: outline on x 1 and 5, y 1 and 4.
    const char* rectangle[] = {
        "........", //
        ".#####..", //
        ".#ooo#..", //
        ".#ooo#..", //
        ".#####..", //
        "........", //
        "........",
    };
    // Both shapes share the outline; without a brush the cells marked o must keep what was there.
    for (bool brush : {true, false}) {
        SCOPED_TRACE(brush ? "Rectangle" : "FrameRectangle");
        DC dc(CreateBitmap(8, 7));
        Paint(dc, [](int, int) { return kSentinel; });
        if (brush)
            Rectangle(dc, 1, 1, 6, 5, Rgb(255, 255, 255));
        else
            FrameRectangle(dc, 1, 1, 6, 5);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 8; ++x) {
                char kind = rectangle[y][x];
                uint32_t want = kind == '#' ? 0u : kind == 'o' && brush ? 0x00FFFFFFu : kSentinel;
                ASSERT_EQ(At(dc, x, y), want) << "at " << x << ", " << y;
            }
    }
    // Cut by the bitmap: only what lies inside is drawn; an empty one draws nothing.
    DC dc(CreateBitmap(4, 4));
    Paint(dc, [](int, int) { return kSentinel; });
    // The outline lies on columns and rows -2 and 2, so only its right and bottom sides are
    // visible. Clipping before outlining would wrongly draw black along column 0 and row 0. The
    // next call has left equal to right and must draw nothing.
    Rectangle(dc, -2, -2, 3, 3, Rgb(0, 0, 255));
    Rectangle(dc, 3, 3, 3, 9, Rgb(0, 0, 255));
    const char* cut[] = {"oo#.", "oo#.", "###.", "...."};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            uint32_t want = cut[y][x] == '#' ? 0u : cut[y][x] == 'o' ? 0x000000FFu : kSentinel;
            ASSERT_EQ(At(dc, x, y), want) << "at " << x << ", " << y;
        }
}

TEST(Graphics, LinesStopBeforeTheirEndPoint) {
    struct Case {
        const char* name;
        int x0, y0, x1, y1;
        std::vector<std::pair<int, int>> pixels; // exactly these are drawn
    };
    // The longer axis advances one pixel at a time and the other is rounded to the nearest. For
    // the shallow line the heights 0, 0.4, 0.8, 1.2 and 1.6 give rows 0, 0, 1, 1 and 2; the steep
    // one does the same with the axes swapped. A line from outside still counts its steps from its
    // true start.
    const Case cases[] = {
        {"right", 1, 2, 5, 2, {{1, 2}, {2, 2}, {3, 2}, {4, 2}}},
        {"left", 5, 2, 1, 2, {{5, 2}, {4, 2}, {3, 2}, {2, 2}}},
        {"down", 3, 0, 3, 3, {{3, 0}, {3, 1}, {3, 2}}},
        {"up", 3, 3, 3, 0, {{3, 3}, {3, 2}, {3, 1}}},
        {"diagonal", 0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}}},
        {"anti-diagonal", 4, 0, 1, 3, {{4, 0}, {3, 1}, {2, 2}}},
        {"shallow", 0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
        {"steep", 0, 0, 2, 5, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}}},
        {"from outside", -2, 1, 2, 1, {{0, 1}, {1, 1}}},
        {"a point", 2, 2, 2, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DC dc(CreateBitmap(6, 5));
        Paint(dc, [](int, int) { return kSentinel; });
        MoveTo(dc, c.x0, c.y0);
        LineTo(dc, c.x1, c.y1, Rgb(255, 0, 0));
        // The pen moves to the end point even though that pixel is not drawn, so a following
        // LineTo starts there.
        EXPECT_EQ(dc.penX, c.x1);
        EXPECT_EQ(dc.penY, c.y1);
        std::vector<uint32_t> want(30, kSentinel);
        for (auto [x, y] : c.pixels)
            want[y * 6 + x] = 0x00FF0000;
        EXPECT_EQ(Pixels(dc), want);
    }
}

TEST(Graphics, AClosedPathOfLinesIsTheFrameRectangle) {
    // Each side stops short of its corner and the next side starts there.
    DC lines(CreateBitmap(9, 7)), frame(CreateBitmap(9, 7));
    Paint(lines, [](int, int) { return kSentinel; });
    Paint(frame, [](int, int) { return kSentinel; });
    MoveTo(lines, 1, 1);
    // These are the corner pixels themselves. The frame below is given edges that lie one past
    // them, hence 8 and 6 for the corner (7, 5). LineTo is called without a colour and has to
    // match the frame's black.
    for (auto [x, y] : {std::pair{7, 1}, {7, 5}, {1, 5}, {1, 1}})
        LineTo(lines, x, y);
    FrameRectangle(frame, 1, 1, 8, 6);
    EXPECT_EQ(Pixels(lines), Pixels(frame));
    EXPECT_EQ(ChangedArea(lines, kSentinel), (Rect{1, 1, 8, 6}));
}

TEST(Graphics, TextWidthsAreProportionalWithEqualDigits) {
    EXPECT_GE(FontHeight(), 12);
    EXPECT_LE(FontHeight(), 14);
    EXPECT_GT(FontAscent(), FontHeight() / 2);
    EXPECT_LT(FontAscent(), FontHeight());
    EXPECT_EQ(GetTextExtent("").cx, 0);
    EXPECT_EQ(GetTextExtent("Ww").cy, FontHeight());
    EXPECT_LE(2 * GetTextExtent("i").cx, GetTextExtent("W").cx);
    EXPECT_LT(GetTextExtent("l").cx, GetTextExtent("m").cx);
    // Equal digit widths keep a running number from shifting the text after it.
    int digit = GetTextExtent("0").cx;
    for (char c = '1'; c <= '9'; ++c)
        EXPECT_EQ(GetTextExtent(std::string(1, c)).cx, digit) << c;
    // Widths add up character by character, with nothing added or taken away between neighbours;
    // the split text below checks the same.
    EXPECT_EQ(GetTextExtent("000:00").cx, 5 * digit + GetTextExtent(":").cx);
    EXPECT_EQ(GetTextExtent("Pieces: 12").cx,
              GetTextExtent("Pieces").cx + GetTextExtent(": 12").cx);
}

TEST(Graphics, EveryGlyphInksOnlyInsideItsBox) {
    // Each printable character, and a byte outside that range, alone: some ink in the
    // text colour, and nothing outside the extent box, whose last column is blank.
    std::string chars;
    for (int c = 33; c < 127; ++c)
        chars += char(c);
    chars += char(0xC9);
    chars += char(7);
    for (char c : chars) {
        SCOPED_TRACE(testing::Message() << "byte " << int(uint8_t(c)));
        // The text goes to (5, 4), which leaves room on every side for stray ink to be seen.
        DC dc(CreateBitmap(24, 20));
        Paint(dc, [](int, int) { return kSentinel; });
        // An opaque background would fill the whole box and hide where the ink itself lies.
        dc.bkMode = BkMode::Transparent;
        dc.textColor = Rgb(0, 0, 200);
        std::string text(1, c);
        TextOut(dc, 5, 4, text);
        Size extent = GetTextExtent(text);
        Rect ink = ChangedArea(dc, kSentinel);
        EXPECT_FALSE(ink.IsEmpty());
        // The ink may reach at most the last column but one of the extent. That blank column is
        // what separates a glyph from the next one.
        EXPECT_TRUE(ink.left >= 5 && ink.top >= 4 && ink.right <= 5 + extent.cx - 1 &&
                    ink.bottom <= 4 + extent.cy)
            << Show(ink) << " for an extent of " << extent.cx;
        // Ink is fully on or off: a pixel is the sentinel or the text colour, 200 being 0xC8 in
        // the low byte, with no shades between.
        for (uint32_t p : Pixels(dc))
            ASSERT_TRUE(p == kSentinel || p == 0x000000C8u);
    }
    DC dc(CreateBitmap(8, 16));
    Paint(dc, [](int, int) { return kSentinel; });
    dc.bkMode = BkMode::Transparent;
    TextOut(dc, 0, 0, " ");
    // A space moves on by its width but leaves no ink.
    EXPECT_EQ(ChangedArea(dc, kSentinel), Rect{});
}

TEST(Graphics, TextSitsOnTheBaselineAndDescends) {
    DC dc(CreateBitmap(20, 20));
    dc.bkMode = BkMode::Transparent;
    dc.textColor = Rgb(255, 255, 255);
    TextOut(dc, 0, 0, "H");
    // The new bitmap is black, so 0 counts as unchanged and the white text shows. The bottom is
    // exclusive: the last row of H is FontAscent() - 1, just above the baseline.
    EXPECT_EQ(ChangedArea(dc, 0).bottom, FontAscent());
    // H has to be wiped first, or its ink would count in the area measured for g.
    Paint(dc, [](int, int) { return 0u; });
    TextOut(dc, 0, 0, "g");
    EXPECT_GT(ChangedArea(dc, 0).bottom, FontAscent());
}

TEST(Graphics, OpaqueTextFillsItsBoxTransparentKeepsTheBackground) {
    const uint32_t ink = 0x00FF0000, paper = 0x0000FF00;
    for (BkMode mode : {BkMode::Opaque, BkMode::Transparent}) {
        DC dc(CreateBitmap(40, 20));
        Paint(dc, [](int, int) { return kSentinel; });
        dc.bkMode = mode;
        dc.textColor = ColorFromPixel(ink);
        dc.bkColor = ColorFromPixel(paper);
        TextOut(dc, 3, 2, "Ab1%");
        Size extent = GetTextExtent("Ab1%");
        int inked = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x) {
                bool inBox = x >= 3 && x < 3 + extent.cx && y >= 2 && y < 2 + extent.cy;
                uint32_t p = At(dc, x, y);
                if (!inBox)
                    ASSERT_EQ(p, kSentinel) << "at " << x << ", " << y;
                else
                    ASSERT_TRUE(p == ink || p == (mode == BkMode::Opaque ? paper : kSentinel))
                        << "at " << x << ", " << y;
                inked += p == ink;
            }
        // A box filled with background alone would pass the checks above; this makes sure that
        // text was drawn.
        EXPECT_GT(inked, 20);
    }
}

TEST(Graphics, TextAlignmentPlacesTheBox) {
    // Opaque text shows its box; it must lie where the alignment says, cut to the bitmap.
    // An odd width, so that centring has a half pixel to round.
    const char* text = "Ok 100%";
    const int w = GetTextExtent(text).cx, h = FontHeight(), a = FontAscent();
    // With an even width the centring cases would not test the rounding. For w = 2k + 1 the box
    // starts k columns left of x and ends k + 1 right of it. A changed text or font has to keep
    // the width odd.
    ASSERT_EQ(w % 2, 1);
    struct Case {
        const char* name;
        unsigned align;
        int x, y;
        Rect box;
    };
    // The boxes are already cut to 60 x 40. The cases meant to be uncut need a width of at most
    // 50, as the text at x 10 must end by 60 and the one ending at 50 must not start before 0.
    const Case cases[] = {
        {"left top", AlignLeft | AlignTop, 10, 5, {10, 5, 10 + w, 5 + h}},
        {"right: ends before x", AlignRight | AlignTop, 50, 5, {50 - w, 5, 50, 5 + h}},
        {"centre", AlignCenter | AlignTop, 30, 0, {30 - w / 2, 0, 30 - w / 2 + w, h}},
        {"baseline", AlignLeft | AlignBaseline, 0, 20, {0, 20 - a, w, 20 - a + h}},
        {"bottom", AlignRight | AlignBottom, 60, 30, {60 - w, 30 - h, 60, 30}},
        {"cut on the left and top", AlignLeft | AlignTop, -3, -4, {0, 0, w - 3, h - 4}},
        {"cut on the right", AlignCenter | AlignTop, 60, 1, {60 - w / 2, 1, 60, 1 + h}},
        {"cut through a glyph on the right", AlignLeft | AlignTop, 57, 1, {57, 1, 60, 1 + h}},
        {"outside", AlignRight | AlignTop, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DC dc(CreateBitmap(60, 40));
        Paint(dc, [](int, int) { return kSentinel; });
        RecordingSink sink(dc);
        dc.textAlign = c.align;
        dc.bkMode = BkMode::Opaque;
        dc.bkColor = Rgb(255, 255, 255);
        TextOut(dc, c.x, c.y, text);
        EXPECT_EQ(ChangedArea(dc, kSentinel), c.box) << Show(ChangedArea(dc, kSentinel));
        // One TextOut gives one notice for the whole text, not one for each character, and it
        // gives one even when the box lies outside.
        ASSERT_EQ(sink.rects.size(), 1u);
        EXPECT_TRUE(sink.rects[0] == c.box || (c.box.IsEmpty() && sink.rects[0].IsEmpty()));
    }
}

TEST(Graphics, EveryDrawingCallTellsTheSurfaceWhatChanged) {
    struct Case {
        const char* name;
        // Runs on an 8 x 8 bitmap; changed is the area after clipping, with right and bottom
        // exclusive.
        std::function<void(DC&)> draw;
        Rect changed;
    };
    // The StretchBlt case captures this DC by reference, so it has to outlive the table.
    DC src(CreateBitmap(4, 4));
    Paint(src, Unique);
    const Case cases[] = {
        {"SetPixel", [](DC& dc) { SetPixel(dc, 3, 2, Rgb(1, 1, 1)); }, {3, 2, 4, 3}},
        {"SetPixel outside", [](DC& dc) { SetPixel(dc, 10, 2, Rgb(1, 1, 1)); }, {}},
        {"FillRect",
         [](DC& dc) {
             // The rectangle is given by its edges, so 3 is the right edge and not a width:
             // columns 0 to 2 and rows 2 to 7 remain.
             FillRect(dc, {-1, 2, 3, 20}, Rgb(1, 1, 1));
         },
         {0, 2, 3, 8}},
        {"Rectangle", [](DC& dc) { Rectangle(dc, 1, 1, 5, 4, Rgb(1, 1, 1)); }, {1, 1, 5, 4}},
        {"FrameRectangle", [](DC& dc) { FrameRectangle(dc, 2, 2, 9, 9); }, {2, 2, 8, 8}},
        {"LineTo",
         [](DC& dc) {
             // Only LineTo gives notice, so the pair counts as one change. The end point (6, 2) is
             // not drawn; the last pixel is (5, 3), which makes the area end at column 6 and start
             // at row 3.
             MoveTo(dc, 1, 6);
             LineTo(dc, 6, 2, Rgb(1, 1, 1));
         },
         {1, 3, 6, 7}},
        {"StretchBlt",
         [&](DC& dc) { StretchBlt(dc, -1, 5, 6, 6, src, 0, 0, 2, 2, Rop::SrcCopy); },
         {0, 5, 5, 8}},
        {"BitBlt DstInvert",
         [](DC& dc) { BitBlt(dc, 6, 6, 5, 5, nullptr, 0, 0, Rop::DstInvert); },
         {6, 6, 8, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DC dc(CreateBitmap(8, 8));
        Paint(dc, [](int, int) { return kSentinel; });
        RecordingSink sink(dc);
        c.draw(dc);
        EXPECT_EQ(sink.begins, 1);
        // BeginChange must come before the first write, when all 64 pixels still hold the
        // sentinel.
        EXPECT_EQ(sink.atBegin, std::vector<uint32_t>(64, kSentinel));
        ASSERT_EQ(sink.rects.size(), 1u);
        EXPECT_TRUE(sink.rects[0] == c.changed || (c.changed.IsEmpty() && sink.rects[0].IsEmpty()))
            << Show(sink.rects[0]);
        // The area told must be the area that really changed, neither wider nor narrower. This
        // works because no case draws in the sentinel's colour.
        EXPECT_EQ(ChangedArea(dc, kSentinel), c.changed);
    }
}

} // namespace
