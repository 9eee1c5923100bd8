// Turning pieces: bitmaps pixel for pixel, fields with them, the remake round trip, and a
// turned group still fitting together by the placement rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "geometry/outline.h"
#include "geometry/piece_image.h"
#include "geometry/random.h"
#include "geometry/tab_curves.h"
#include "geometry/turning.h"
#include "platform/ui.h"
#include "services/errors.h"
#include "services/state_flags.h"
#include "tests/hooks/geometry.h"
#include "tests/hooks/platform.h"
#include "tests/hooks/services.h"
#include "tests/support/test_support.h"

namespace {

// Every field a turn may change, comparable as a whole.
struct Fields {
    // The order of these members is a contract: FieldsOf fills them by position, and so do the
    // expected tables in FieldsFollowEachTurnCode. Swapping two members of the same type still
    // compiles but compares the wrong fields.
    int32_t width, height, homeWidth, homeHeight;
    int32_t leftEdge, topEdge, rightEdge, bottomEdge;
    int32_t leftExtent, topExtent, rightExtent, bottomExtent;
    int32_t leftNeighbour, topNeighbour, rightNeighbour, bottomNeighbour;
    int32_t homeX, homeY, orientedPictureWidth, orientedPictureHeight;
    int32_t rotation;
    std::array<EdgePoint, 4> corners;
    friend bool operator==(const Fields&, const Fields&) = default;
};

// googletest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// Fields. Without it a failed comparison would print raw bytes instead of named values.
void PrintTo(const Fields& f, std::ostream* os) {
    *os << "size " << f.width << "x" << f.height << " home " << f.homeWidth << "x" << f.homeHeight
        << " at " << f.homeX << "," << f.homeY << " of " << f.orientedPictureWidth << "x"
        << f.orientedPictureHeight << " edges " << f.leftEdge << "," << f.topEdge << ","
        << f.rightEdge << "," << f.bottomEdge << " extents " << f.leftExtent << "," << f.topExtent
        << "," << f.rightExtent << "," << f.bottomExtent << " links " << f.leftNeighbour << ","
        << f.topNeighbour << "," << f.rightNeighbour << "," << f.bottomNeighbour << " rotation "
        << f.rotation << " corners";
    for (const EdgePoint& c : f.corners)
        *os << " (" << c.x << "," << c.y << ")";
}

// Copies the values, so a snapshot taken before a turn stays as it was while the piece changes.
// savedRotation and the position x, y are not part of it; a test that cares about them must check
// them separately.
Fields FieldsOf(const Piece& p) {
    return {p.width,
            p.height,
            p.homeWidth,
            p.homeHeight,
            p.leftEdge,
            p.topEdge,
            p.rightEdge,
            p.bottomEdge,
            p.leftExtent,
            p.topExtent,
            p.rightExtent,
            p.bottomExtent,
            p.leftNeighbour,
            p.topNeighbour,
            p.rightNeighbour,
            p.bottomNeighbour,
            p.homeX,
            p.homeY,
            p.orientedPictureWidth,
            p.orientedPictureHeight,
            p.rotation,
            {p.corners[0], p.corners[1], p.corners[2], p.corners[3]}};
}

// The size takes part in the comparison, so a 1 x 7 bitmap never equals a 7 x 1 one that holds the
// same values in the same order.
struct Pixels {
    int width = 0, height = 0;
    std::vector<uint32_t> values;
    friend bool operator==(const Pixels&, const Pixels&) = default;
};

// Copies the 32-bit values straight out of the bitmap's storage, so it suits colour bitmaps only;
// one-bit masks go through the DC overload.
Pixels PixelsOf(const Bitmap& b) {
    return {b.Width(), b.Height(),
            std::vector<uint32_t>(b.Pixels(), b.Pixels() + b.Width() * b.Height())};
}
// Read as colour, so that one-bit masks compare like colour ones.
Pixels PixelsOf(const DC& dc) {
    return {dc.Width(), dc.Height(), AllPixels(dc)};
}

// A piece as the model would have it upright: sizes from the home extents and overhangs,
// corners inside the bitmap, every other field distinct so that a field moved to the
// wrong place shows; the bitmaps hold distinct pixels, the mask other ones than the image.
// A one-bit mask (maskBits 1, as pieces are cut) holds an uneven pattern of black and
// white instead.
struct Shape {
    // A home size is one less than the pixels it spans, and extents are signed offsets from the
    // home sides: a negative left or top extent sticks out, a positive one cuts in, and right and
    // bottom work the other way round.
    int homeWidth, homeHeight;
    int leftExtent, topExtent, rightExtent, bottomExtent;
};

Piece MakePiece(const Shape& s, int maskBits = 32) {
    Piece p;
    p.homeWidth = s.homeWidth;
    p.homeHeight = s.homeHeight;
    p.leftExtent = s.leftExtent;
    p.topExtent = s.topExtent;
    p.rightExtent = s.rightExtent;
    p.bottomExtent = s.bottomExtent;
    // The + 1 turns the distance between first and last pixel into a count. For {20, 18, -3, 2, 4,
    // -1} this gives 20 + 4 + 3 + 1 = 28 wide and 18 - 1 - 2 + 1 = 16 high.
    p.width = s.homeWidth + s.rightExtent - s.leftExtent + 1;
    p.height = s.homeHeight + s.bottomExtent - s.topExtent + 1;
    p.leftEdge = 11, p.topEdge = 12, p.rightEdge = 13, p.bottomEdge = 14;
    p.leftNeighbour = 21, p.topNeighbour = 22, p.rightNeighbour = 23, p.bottomNeighbour = 24;
    p.homeX = 40, p.homeY = 60;
    p.orientedPictureWidth = 300, p.orientedPictureHeight = 200;
    // One corner lies on each side of the bitmap, at uneven fractions, so that no turn maps the
    // set onto itself by accident. A 28 x 16 piece gets (5,0), (27,4), (21,15) and (0,10). The
    // casts are needed because braces refuse to narrow an int.
    p.corners[0] = {int16_t(p.width / 5), 0};
    p.corners[1] = {int16_t(p.width - 1), int16_t(p.height / 4)};
    p.corners[2] = {int16_t(p.width * 3 / 4), int16_t(p.height - 1)};
    p.corners[3] = {0, int16_t(p.height * 2 / 3)};
    auto image = std::make_unique<Bitmap>(p.width, p.height);
    for (int i = 0; i < p.width * p.height; ++i)
        image->Pixels()[i] = 0x100000u + uint32_t(i);
    p.imageDC = std::make_unique<DC>(std::move(image));
    p.maskDC = std::make_unique<DC>(std::make_unique<Bitmap>(p.width, p.height, maskBits));
    for (int i = 0; i < p.width * p.height; ++i) {
        // The row number i / width shifts the pattern from row to row. Without it a width
        // divisible by 3 would give the same row again and again, and a vertical mix-up would go
        // unseen.
        const bool white = (i * 7 + i / p.width) % 3 == 0;
        // Drawing through SetPixel lets the same loop serve both mask depths. The 32-bit values
        // start at 0x800000, above every image value even for the 3000 x 1000 piece, so an image
        // copied into the mask by mistake shows.
        SetPixel(*p.maskDC, i % p.width, i / p.width,
                 maskBits == 1 ? (white ? Rgb(255, 255, 255) : Rgb(0, 0, 0))
                               : ColorFromPixel(0x800000u + uint32_t(i)));
    }
    return p;
}

// Bitmaps and fields are turned by separate calls that know nothing of each other here, so both
// must get the same code or the piece's sizes stop matching its bitmap. For an unknown code the
// pair together shows one box, not two.
void Turn(Piece& p, int code) {
    RotateBitmaps(p, code);
    RotateGeometry(p, code);
}

// Bitmaps of 1 x N and N x 1, odd and even sides, and one larger than a 32-pixel tile.
const Shape kShapes[] = {
    {0, 6, 0, 0, 0, 0},     // 1 x 7
    {9, 0, 0, 0, 0, 0},     // 10 x 1
    {20, 18, -3, 2, 4, -1}, // 28 x 16
    {21, 19, 0, -4, 0, 5},  // 22 x 29
    {70, 40, -5, -5, 6, 6}, // 82 x 52
    {2, 2, 0, 0, 0, 0},     // 3 x 3
};

// Repeats the size formula of MakePiece, so the trace names the bitmap size and not the home size:
// {0, 6, 0, 0, 0, 0} reads 1x7.
std::string ShapeName(const Shape& s) {
    return std::to_string(s.homeWidth + s.rightExtent - s.leftExtent + 1) + "x" +
           std::to_string(s.homeHeight + s.bottomExtent - s.topExtent + 1);
}

class TurningTest : public testing::Test {
  protected:
    // Forgets the boxes of earlier tests, since the tests here count what ShownBoxes returns.
    void SetUp() override { ClearTestScript(); }
};

TEST_F(TurningTest, TurnsThatAddUpToNoneGiveBackTheStart) {
    // Code 0 is the left quarter turn, 1 the right one and 4 the half turn. In {0, 4, 1, 4} the
    // rotation runs -90, 90, 180, 0, so the sequence also crosses the point where the angle wraps.
    const std::vector<std::vector<int>> sequences = {
        {0, 0, 0, 0}, {1, 1, 1, 1}, {4, 4}, {0, 1}, {1, 0}, {0, 4, 1, 4}, {0, 0, 4}, {1, 1, 4},
    };
    for (const Shape& shape : kShapes) {
        for (const std::vector<int>& codes : sequences) {
            for (int maskBits : {32, 1}) {
                SCOPED_TRACE(ShapeName(shape) + " codes " + testing::PrintToString(codes) +
                             " mask " + std::to_string(maskBits) + " bits");
                Piece p = MakePiece(shape, maskBits);
                const Fields fields = FieldsOf(p);
                const Pixels image = PixelsOf(*p.imageDC), mask = PixelsOf(*p.maskDC);
                for (int code : codes)
                    Turn(p, code);
                // Rotation is among the fields, so it must come back to exactly 0 and not to 360
                // or another equal angle.
                EXPECT_EQ(FieldsOf(p), fields);
                EXPECT_EQ(PixelsOf(*p.imageDC), image);
                EXPECT_EQ(PixelsOf(*p.maskDC), mask);
                // The pixels are compared as colours, which would not reveal a one-bit mask that
                // came back as a 32-bit one; the depth needs its own check.
                EXPECT_EQ(p.maskDC->GetBitmap()->BitsPerPixel(), maskBits);
            }
        }
    }
    EXPECT_TRUE(ShownBoxes().empty());
}

TEST_F(TurningTest, EveryPixelMovesByTheTurnRule) {
    struct Rule {
        int code;
        // Both functions take a pixel of the unturned w x h bitmap and give its place in the
        // turned one. In a 28 x 16 bitmap the left turn sends (5, 2) to x = 2, y = 28 - 1 - 5 =
        // 22.
        int (*toX)(int px, int py, int w, int h);
        int (*toY)(int px, int py, int w, int h);
        bool swapsSize;
    };
    const Rule rules[] = {
        {TurnLeft, [](int, int py, int, int) { return py; },
         [](int px, int, int w, int) { return w - 1 - px; }, true},
        {TurnRight, [](int, int py, int, int h) { return h - 1 - py; },
         [](int px, int, int, int) { return px; }, true},
        {TurnHalf, [](int px, int, int w, int) { return w - 1 - px; },
         [](int, int py, int, int h) { return h - 1 - py; }, false},
    };
    for (const Shape& shape : kShapes) {
        for (const Rule& rule : rules) {
            for (int maskBits : {32, 1}) {
                SCOPED_TRACE(ShapeName(shape) + " code " + std::to_string(rule.code) + " mask " +
                             std::to_string(maskBits) + " bits");
                Piece p = MakePiece(shape, maskBits);
                const Pixels image = PixelsOf(*p.imageDC), mask = PixelsOf(*p.maskDC);
                const int w = image.width, h = image.height;
                RotateBitmaps(p, rule.code);
                const Pixels turnedImage = PixelsOf(*p.imageDC), turnedMask = PixelsOf(*p.maskDC);
                const int tw = rule.swapsSize ? h : w, th = rule.swapsSize ? w : h;
                // These must be fatal: the loops below index the turned values by tw and th, and a
                // wrong size would read past the end.
                ASSERT_EQ(turnedImage.width, tw);
                ASSERT_EQ(turnedImage.height, th);
                ASSERT_EQ(turnedMask.width, tw);
                ASSERT_EQ(turnedMask.height, th);
                int misplaced = 0;
                for (int py = 0; py < h; ++py) {
                    for (int px = 0; px < w; ++px) {
                        // The row length is that of the turned bitmap. For (5, 2) in 28 x 16
                        // turned left, tw is 16 and the index is 22 * 16 + 2 = 354.
                        const int to = rule.toY(px, py, w, h) * tw + rule.toX(px, py, w, h);
                        // Misplaced pixels are counted and checked once, so that a wrong turn
                        // gives one failure per case and not thousands.
                        misplaced += turnedImage.values[to] != image.values[py * w + px];
                        misplaced += turnedMask.values[to] != mask.values[py * w + px];
                    }
                }
                EXPECT_EQ(misplaced, 0);
                EXPECT_EQ(p.maskDC->GetBitmap()->BitsPerPixel(), maskBits);
            }
        }
    }
}

TEST_F(TurningTest, AnglesStayWithinAHalfTurnEitherWay) {
    // The range is closed at both ends: 180 and -180 are both left as they are, and only angles
    // beyond them move by 360, as 181 to -179.
    const std::pair<int, int> normalised[] = {{0, 0},     {180, 180}, {-180, -180}, {181, -179},
                                              {270, -90}, {360, 0},   {-270, 90},   {-360, 0}};
    for (auto [angle, expected] : normalised)
        EXPECT_EQ(NormaliseAngle(angle), expected) << angle;

    // Half a turn adds 180 and then normalises: 90 becomes 270 and so -90, while 180 and -180 both
    // end at 0.
    const std::pair<int, int> afterHalfTurn[] = {
        {90, -90}, {-90, 90}, {180, 0}, {-180, 0}, {0, 180}};
    for (auto [rotation, expected] : afterHalfTurn) {
        Piece p = MakePiece(kShapes[2]);
        // Only the angle is planted; the bitmaps and other fields are still those of an upright
        // piece, which does not matter because the test looks at nothing but the rotation.
        p.rotation = rotation;
        Turn(p, TurnHalf);
        EXPECT_EQ(p.rotation, expected) << rotation;
    }
}

TEST_F(TurningTest, FieldsFollowEachTurnCode) {
    auto makeBase = [] {
        Piece p = MakePiece({20, 18, -3, 2, 4, -1}); // 28 x 16
        p.corners[0] = {1, 2};
        p.corners[1] = {26, 0};
        p.corners[2] = {27, 14};
        p.corners[3] = {0, 13};
        return p;
    };

    // Worked for the left turn: home x is the old y, 60, and home y is 300 - 40 - 20 = 240. The
    // extents -3, 2, 4, -1 become 2, -4, -1, 3: each side takes the next one's value, with the
    // sign flipped where the axis reverses. Corners go by (y, width - x), so (26, 0) becomes (0,
    // 2), and it moves from slot 1 to slot 0 because slots follow the sides.
    struct Case {
        int code;
        Fields expected;
    };
    // Picture 300 x 200, home cell 20 x 18 at (40, 60).
    const Case cases[] = {
        {TurnLeft, {16,  28,
                    18,  20,
                    12,  13,
                    14,  11,
                    2,   -4,
                    -1,  3,
                    22,  23,
                    24,  21,
                    60,  240,
                    200, 300,
                    -90, {EdgePoint{0, 2}, {14, 1}, {13, 28}, {2, 27}}}},
        {TurnRight, {16,  28,
                     18,  20,
                     14,  11,
                     12,  13,
                     1,   -3,
                     -2,  4,
                     24,  21,
                     22,  23,
                     122, 40,
                     200, 300,
                     90,  {EdgePoint{3, 0}, {14, 1}, {16, 26}, {2, 27}}}},
        {TurnHalf, {28,  16,
                    20,  18,
                    13,  14,
                    11,  12,
                    -4,  1,
                    3,   -2,
                    23,  24,
                    21,  22,
                    240, 122,
                    300, 200,
                    180, {EdgePoint{1, 2}, {28, 3}, {27, 14}, {2, 16}}}},
    };
    for (const Case& c : cases) {
        Piece p = makeBase();
        RotateGeometry(p, c.code);
        EXPECT_EQ(FieldsOf(p), c.expected) << "code " << c.code;
    }
}

TEST_F(TurningTest, RemakeRoundTripKeepsTheTurn) {
    // Both ways to a half turn are here because they store different angles: TurnHalf gives 180,
    // two left turns give -180.
    const std::vector<int> toTurn[] = {{}, {TurnLeft}, {TurnRight}, {TurnHalf}, {0, 0}};
    for (const Shape& shape : kShapes) {
        for (const std::vector<int>& codes : toTurn) {
            Piece p = MakePiece(shape);
            const Fields upright = FieldsOf(p);
            const Pixels uprightImage = PixelsOf(*p.imageDC), uprightMask = PixelsOf(*p.maskDC);
            for (int code : codes)
                Turn(p, code);
            const int turn = p.rotation;
            SCOPED_TRACE(ShapeName(shape) + " rotation " + std::to_string(turn));
            Fields turned = FieldsOf(p);
            const Pixels turnedImage = PixelsOf(*p.imageDC), turnedMask = PixelsOf(*p.maskDC);

            // Only the fields go back to upright; the angle moves into savedRotation. Until the
            // rebuild replaces the bitmaps, their size may disagree with the piece's width and
            // height.
            UnturnForRemake(p);
            EXPECT_EQ(p.savedRotation, turn);
            EXPECT_EQ(FieldsOf(p), upright);
            EXPECT_EQ(PixelsOf(*p.imageDC), turnedImage); // left for the rebuild

            // The rebuild cuts the bitmaps upright again.
            p.imageDC->Select(std::make_unique<Bitmap>(uprightImage.width, uprightImage.height));
            std::copy(uprightImage.values.begin(), uprightImage.values.end(),
                      p.imageDC->GetBitmap()->Pixels());
            p.maskDC->Select(std::make_unique<Bitmap>(uprightMask.width, uprightMask.height));
            std::copy(uprightMask.values.begin(), uprightMask.values.end(),
                      p.maskDC->GetBitmap()->Pixels());
            // A stale turn, as a restored record may hold, gives way to the saved one.
            if (turn != 0) p.rotation = 90;
            // Must turn the fresh bitmaps as well as the fields, and take the angle from
            // savedRotation: following the planted 90 would fail for every other turn.
            RestoreSavedTurn(p);

            if (turn == -180) turned.rotation = 180; // the same half turn, written the other way
            EXPECT_EQ(FieldsOf(p), turned);
            EXPECT_EQ(PixelsOf(*p.imageDC), turnedImage);
            EXPECT_EQ(PixelsOf(*p.maskDC), turnedMask);
        }
    }
}

TEST_F(TurningTest, UnknownCodeIsRefusedAndChangesNothing) {
    // The values lie between and just outside the valid codes 0, 1 and 4, so a range check in
    // place of an exact one would let 2 or 3 through.
    for (int code : {2, 3, 5, -1}) {
        ClearTestScript();
        Piece p = MakePiece(kShapes[2]);
        const Fields fields = FieldsOf(p);
        const Bitmap* image = p.imageDC->GetBitmap();
        const Pixels pixels = PixelsOf(*p.imageDC), mask = PixelsOf(*p.maskDC);
        Turn(p, code);
        std::vector<ShownBox> boxes = ShownBoxes();
        ASSERT_EQ(boxes.size(), 1u) << code;
        EXPECT_EQ(boxes[0].text, "Impossible rotate direction!");
        EXPECT_EQ(boxes[0].caption, std::nullopt);
        EXPECT_EQ(boxes[0].icon, BoxIcon::Stop);
        EXPECT_EQ(FieldsOf(p), fields) << code;
        // Compares the object itself: a refused turn must not even swap in an equal copy.
        EXPECT_EQ(p.imageDC->GetBitmap(), image);
        EXPECT_EQ(PixelsOf(*p.imageDC), pixels);
        EXPECT_EQ(PixelsOf(*p.maskDC), mask);
    }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces its sanitizers by macros, Clang through __has_feature. The query sits in a nested
// #if because a preprocessor without __has_feature could not parse the call even behind a
// defined() test.
#define JIGSAW_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define JIGSAW_SANITIZED 1
#endif
#endif

TEST_F(TurningTest, OutOfMemoryReportsAndKeepsTheBitmaps) {
#ifdef JIGSAW_SANITIZED
    GTEST_SKIP() << "sanitizers reserve address space of their own";
#else
    // 3000 x 1000 pixels: each new bitmap needs 12 MB that the address-space limit below
    // leaves no room for, while the box still has a few megabytes.
    Piece p = MakePiece({2999, 999, 0, 0, 0, 0});
    const Bitmap *image = p.imageDC->GetBitmap(), *mask = p.maskDC->GetBitmap();
    const Pixels pixels = PixelsOf(*p.imageDC);
    ReportError(nullptr, 98, 0); // the first box loads what boxes need, before the limit
    ClearTestScript();

    // The first number in statm is the process's whole virtual size in pages, the same measure
    // RLIMIT_AS caps. The limit is therefore set relative to current use: 8 MiB above it, while a
    // new bitmap needs 3000 * 1000 * 4 = 12,000,000 bytes.
    long pages = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    ASSERT_NE(statm, nullptr);
    ASSERT_EQ(std::fscanf(statm, "%ld", &pages), 1);
    std::fclose(statm);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
    // Only the soft limit is lowered. The hard limit stays, which is what allows an unprivileged
    // process to raise the soft one again afterwards.
    rlimit tight = saved;
    tight.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (8u << 20);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    RotateBitmaps(p, TurnLeft);
    // The limit is lifted before any result is looked at, because the pixel copy in the checks
    // needs 12 MB itself.
    ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);

    std::vector<ShownBox> boxes = ShownBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Cannot allocate memory !");
    EXPECT_EQ(p.imageDC->GetBitmap(), image);
    EXPECT_EQ(PixelsOf(*p.imageDC), pixels);
    // Image and mask must both be the old ones; a piece with only one of them turned would no
    // longer match itself.
    EXPECT_EQ(p.maskDC->GetBitmap(), mask);
#endif
}

// Four pieces of a 2 x 2 grid cut from one picture, with overhangs into their neighbours,
// turned alike and placed by the group rule (member position = trunc(leader position -
// leader home) + member home): together they must show the picture turned by the same
// rule as the bitmaps, every pixel of every piece in its one place.
TEST_F(TurningTest, TurnedGroupFitsTogetherByThePlacementRule) {
    constexpr int kPictureWidth = 45, kPictureHeight = 37, kCellWidth = 20, kCellHeight = 18;
    struct Cut {
        int column, row;
        int leftExtent, topExtent, rightExtent, bottomExtent;
    };
    // Where one piece is cut short its neighbour reaches over: the first piece ends at row 18 - 2
    // = 16 and the one below it starts at 18 - 3 = 15. Overlaps are harmless, as shared pixels
    // must land in the same place.
    const Cut cuts[] = {
        {0, 0, 0, 0, 3, -2}, {1, 0, 2, 0, 0, 4}, {0, 1, 0, -3, 2, 0}, {1, 1, -4, 3, 0, 0}};
    // The picture's pixel (x, y) holds y * width + x.
    auto makePiece = [&](const Cut& c) {
        Piece p;
        p.homeX = c.column * kCellWidth;
        p.homeY = c.row * kCellHeight;
        // The last column and row take the remainder, less one because a home size is last minus
        // first pixel: 45 - 20 - 1 = 24 wide and 37 - 18 - 1 = 18 high.
        p.homeWidth = c.column == 1 ? kPictureWidth - p.homeX - 1 : kCellWidth;
        p.homeHeight = c.row == 1 ? kPictureHeight - p.homeY - 1 : kCellHeight;
        p.leftExtent = c.leftExtent, p.topExtent = c.topExtent;
        p.rightExtent = c.rightExtent, p.bottomExtent = c.bottomExtent;
        p.width = p.homeWidth + p.rightExtent - p.leftExtent + 1;
        p.height = p.homeHeight + p.bottomExtent - p.topExtent + 1;
        p.orientedPictureWidth = kPictureWidth, p.orientedPictureHeight = kPictureHeight;
        auto image = std::make_unique<Bitmap>(p.width, p.height);
        for (int by = 0; by < p.height; ++by)
            for (int bx = 0; bx < p.width; ++bx)
                image->Row(by)[bx] = uint32_t((p.homeY + p.topExtent + by) * kPictureWidth +
                                              p.homeX + p.leftExtent + bx);
        // No mask is made, so RotateBitmaps has to turn a piece that has only an image.
        p.imageDC = std::make_unique<DC>(std::move(image));
        return p;
    };
    struct Rule {
        int code;
        std::pair<int, int> (*to)(int x, int y); // picture pixel -> turned picture pixel
    };
    const Rule rules[] = {
        {TurnLeft, [](int x, int y) { return std::pair(y, kPictureWidth - 1 - x); }},
        {TurnRight, [](int x, int y) { return std::pair(kPictureHeight - 1 - y, x); }},
        {TurnHalf,
         [](int x, int y) { return std::pair(kPictureWidth - 1 - x, kPictureHeight - 1 - y); }},
    };
    for (const Rule& rule : rules) {
        SCOPED_TRACE("code " + std::to_string(rule.code));
        std::vector<Piece> group;
        for (const Cut& c : cuts)
            group.push_back(makePiece(c));
        for (Piece& p : group)
            Turn(p, rule.code);
        const Piece& leader = group[3];
        for (Piece& p : group) {
            // Uses the homes as they are after the turn. After a left turn the leader's home is
            // (18, 1), so the offsets are trunc(115.7) = 115 and trunc(-42.2) = -42. The
            // fractional start and the negative y show whether truncation stays the same for all
            // members.
            p.x = std::trunc(133.7 - leader.homeX) + p.homeX;
            p.y = std::trunc(-41.2 - leader.homeY) + p.homeY;
        }
        // Every picture pixel must land where the turned picture has it, shifted alike for
        // all: the shift of the leader's first pixel.
        std::pair<int, int> shift;
        // The first pixel visited, in group[0], fixes the shift, and every later pixel of all four
        // pieces is held against it.
        bool haveShift = false;
        int misplaced = 0;
        std::vector<bool> covered(kPictureWidth * kPictureHeight);
        for (const Piece& p : group) {
            const Bitmap& b = *p.imageDC->GetBitmap();
            ASSERT_EQ(b.Width(), p.width);
            ASSERT_EQ(b.Height(), p.height);
            const int left = int(std::trunc(p.x)) + p.leftExtent;
            const int top = int(std::trunc(p.y)) + p.topExtent;
            for (int by = 0; by < b.Height(); ++by) {
                for (int bx = 0; bx < b.Width(); ++bx) {
                    const uint32_t v = b.Row(by)[bx];
                    covered[v] = true;
                    // Recovers the original place from the value: 961 is x = 961 % 45 = 16, y =
                    // 961 / 45 = 21, the first pixel of the last cut.
                    auto [tx, ty] = rule.to(int(v) % kPictureWidth, int(v) / kPictureWidth);
                    const std::pair<int, int> s{left + bx - tx, top + by - ty};
                    if (!haveShift) shift = s, haveShift = true;
                    misplaced += s != shift;
                }
            }
        }
        EXPECT_EQ(misplaced, 0);
        // Guards the check above, which says nothing about picture pixels that no piece contains.
        EXPECT_EQ(std::count(covered.begin(), covered.end(), false), 0) << "cut covers the picture";
    }
}

// A 3 x 3 puzzle cut for real (curves from a fixed seed), whose outlines are drawn by the
// rotation table of the curve plotter. Curved sides are compared on every piece; the
// whole outline on the middle piece, which has no straight side: straight runs follow the
// corner points, which a quarter turn moves by the (y, width - x) rule, a pixel off the
// pixel rule at one end.
class TurnedOutlineTest : public testing::Test {
  protected:
    static constexpr uint32_t kSeed = 7;
    static constexpr ColorRef kRed = Rgb(255, 0, 0);

    void SetUp() override {
        ResetPuzzleModel();
        ResetStateFlags();
        SetFlags(FlagFill);
        // Seeding comes before the pieces are made, so that each run cuts the same curves and a
        // failure can be repeated.
        SeedRandom(kSeed);
        columns = 3, rows = 3, cellWidth = 30, cellHeight = 28, pieceCount = 9;
        pictureWidth = 95, pictureHeight = 90; // last column 34 wide, last row 33 high
        pictureDC.Select(CreateBitmap(pictureWidth, pictureHeight));
        for (int i = 0; i < pictureWidth * pictureHeight; ++i)
            pictureDC.GetBitmap()->Pixels()[i] = 0x404040u + uint32_t(i); // never black
        pieces.resize(size_t(pieceCount));
        for (int n = 0; n < pieceCount; ++n)
            InitPiece(pieces[n], {0, 0, 800, 600}, n % columns, n / columns, n);
        // A fatal failure in SetUp keeps the test body from running on pieces that have no image.
        for (int n = 0; n < pieceCount; ++n)
            ASSERT_EQ(BuildPieceImage(pieces[n]), 1) << n;
    }
    void TearDown() override {
        ResetPuzzleModel();
        ResetStateFlags();
    }

    // The piece's curved sides in red on white, as the piece lies now.
    static std::unique_ptr<Bitmap> CurvedSides(const Piece& p) {
        // The canvas takes the piece's present size, so after a quarter turn it is already the
        // swapped one.
        DC dc(CreateBitmap(p.width, p.height));
        FillRect(dc, {0, 0, p.width, p.height}, Rgb(255, 255, 255));
        // Indexed by the side constants, whose order is left, right, top, bottom, unlike the left,
        // top, right, bottom of the fields. An edge of -1 has no curve and is skipped.
        const int32_t sides[4] = {p.leftEdge, p.rightEdge, p.topEdge, p.bottomEdge};
        for (int side = SideLeft; side <= SideBottom; ++side)
            if (sides[side] != -1)
                DrawEdgeCurve(sides[side], &dc, 0, 0, kRed, CurveDraw, p.index, side, false);
        return dc.Release();
    }
    // Where the bitmap holds the colour: 1, elsewhere 0.
    static std::vector<uint8_t> Where(const Bitmap& b, ColorRef color) {
        // Reduces a bitmap to positions, so that an outline in black can be compared with the same
        // outline drawn in red.
        std::vector<uint8_t> at(size_t(b.Width()) * size_t(b.Height()));
        for (size_t i = 0; i < at.size(); ++i)
            at[i] = b.Pixels()[i] == PixelFromColor(color);
        return at;
    }
};

TEST_F(TurnedOutlineTest, TurnedOutlineMatchesTheTurnedBitmap) {
    const std::vector<int> turns[] = {{TurnLeft}, {TurnRight}, {TurnHalf}, {TurnLeft, TurnLeft}};
    for (const std::vector<int>& codes : turns) {
        for (int n = 0; n < pieceCount; ++n) {
            SCOPED_TRACE("seed " + std::to_string(kSeed) + " piece " + std::to_string(n) +
                         " codes " + testing::PrintToString(codes));
            Piece& p = pieces[n];
            // Only the image is set, and only RotateBitmaps is called on it; its geometry stays at
            // the defaults and is not used. The drawing must be made before p itself is turned.
            Piece upright; // carries the upright drawing through the same turns
            upright.imageDC = std::make_unique<DC>(CurvedSides(p));
            for (int code : codes) {
                RotateBitmaps(upright, code);
                Turn(p, code);
            }
            // The left side is drawn anew from the turned piece's fields, the right side is the
            // upright drawing turned pixel by pixel.
            EXPECT_EQ(PixelsOf(*CurvedSides(p)), PixelsOf(*upright.imageDC->GetBitmap()));

            if (n == 4) {
                DC redrawn(CreateBitmap(p.width, p.height));
                DrawPieceOutline(p, redrawn, 0, 0, kRed, false);
                // The picture holds no black, so black in the piece's image marks the outline.
                const std::vector<uint8_t> outline = Where(*p.imageDC->GetBitmap(), Rgb(0, 0, 0));
                // Without a lower bound two empty outlines would compare equal and the test would
                // pass on nothing.
                ASSERT_GT(std::count(outline.begin(), outline.end(), 1), 2 * p.width);
                EXPECT_EQ(Where(*redrawn.GetBitmap(), kRed), outline);
            }
            // The pieces are shared by all the turn sequences, so each is brought back upright by
            // undoing its turns, last one first. 1 - code swaps left (0) and right (1); a half
            // turn undoes itself.
            for (auto code = codes.rbegin(); code != codes.rend(); ++code)
                Turn(p, *code == TurnHalf ? TurnHalf : 1 - *code);
        }
    }
}

} // namespace
