// The board: stacking order, dirty rectangle, composing and repairing against an
// independent per-pixel composition, the drag sprite and frame, joining, scatter and
// random turns for fixed seeds, and the box state the board reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "board/board_window.h"
#include "board/joining.h"
#include "board/rendering.h"
#include "board/screen.h"
#include "boxes/boxes.h"
#include "geometry/outline.h"
#include "geometry/piece_image.h"
#include "geometry/puzzle_model.h"
#include "geometry/random.h"
#include "geometry/turning.h"
#include "input/arrange.h"
#include "platform/ui.h"
#include "services/state_flags.h"
#include "tests/hooks/board.h"
#include "tests/hooks/boxes.h"
#include "tests/hooks/geometry.h"
#include "tests/hooks/platform.h"
#include "tests/hooks/services.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Pieces are numbered row by row, so index = row * 4 + column: piece 5 is in row 1, column 1, with
// 4, 6, 1 and 9 around it.
constexpr int kColumns = 4, kRows = 3, kPictureWidth = 160, kPictureHeight = 120; // 40 x 40
// The board is larger than the 320 x 240 test window, so a test can tell which of the two sizes a
// routine uses.
constexpr int kBoardWidth = 400, kBoardHeight = 300;
constexpr int kSeed = 7;
// Where the assembled puzzle lies on the board.
constexpr int kOriginX = 100, kOriginY = 80;
// Background pixels have the form 0x0080xxxx, so this mark cannot be mistaken for one. A buffer
// filled with it shows where a routine has painted background and where it has not.
constexpr uint32_t kSentinel = 0x00123456;

// The value changes by 7 per column and 13 per row, so a background copied one pixel off is
// noticed.
uint32_t BackgroundPixel(int x, int y) {
    return 0x00800000u | uint32_t((x * 7 + y * 13) & 0xFFFF);
}

uint32_t At(const DC& dc, int x, int y) {
    return PixelOf(dc, x, y);
}

// Inclusive board rectangle.
Rect Inclusive(int left, int top, int right, int bottom) {
    return {left, top, right, bottom};
}
// Right and bottom belong to the rectangle, as in all board rectangles here, so a width is right -
// left + 1.
bool Contains(const Rect& r, int x, int y) {
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

// A board picture computed pixel by pixel: the background, then every listed piece from
// the bottom of stackOrder up, each pixel as (D | mask) & image.
struct Board {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(kBoardWidth) * kBoardHeight);
    // Pixels lie row by row. There is no range check, so callers keep x and y inside the board.
    uint32_t& at(int x, int y) { return pixels[size_t(y) * kBoardWidth + size_t(x)]; }
};

// Where the mask is white, (D | mask) & image gives the image pixel; where the mask is black and
// the image white, it leaves D as it was. The piece is clipped at the board's edges alone, so a
// test for a smaller clip has to limit the area itself.
void ComposeInto(Board& board, const Piece& p) {
    const Rect b = PieceBounds(p);
    for (int py = 0; py < p.height; ++py)
        for (int px = 0; px < p.width; ++px) {
            const int x = b.left + px, y = b.top + py;
            if (x < 0 || y < 0 || x >= kBoardWidth || y >= kBoardHeight) continue;
            board.at(x, y) = (board.at(x, y) | At(*p.maskDC, px, py)) & At(*p.imageDC, px, py);
        }
}

// Builds the reference picture from the current positions, boxes and stackOrder, without calling
// the drawing code under test. It must therefore be called after the step that changes them. The
// predicate can leave out further pieces, but a piece in a box is left out in any case.
Board Expected(const std::function<bool(const Piece&)>& shown) {
    Board board;
    for (int y = 0; y < kBoardHeight; ++y)
        for (int x = 0; x < kBoardWidth; ++x)
            board.at(x, y) = BackgroundPixel(x, y);
    // The front of stackOrder is the top of the stack, so the walk goes from the back and later
    // pieces cover earlier ones.
    for (int i = pieceCount - 1; i >= 0; --i) {
        const Piece& p = pieces[size_t(stackOrder[size_t(i)])];
        if (p.box == -1 && shown(p)) ComposeInto(board, p);
    }
    return board;
}
Board ExpectedWithout(int32_t excluded) {
    return Expected([excluded](const Piece& p) { return p.index != excluded; });
}

// Pixels of dc that differ from expected inside r (inclusive), and, when outsideValue is
// given, pixels outside r that are not outsideValue.
int Mismatches(const DC& dc, Board& expected, const Rect& r, const uint32_t* outsideValue) {
    // The loops run over the board, so a rectangle reaching past it is harmless. Callers use that
    // when they pass the board's width and height as inclusive right and bottom to mean the whole
    // board.
    int bad = 0;
    for (int y = 0; y < kBoardHeight; ++y)
        for (int x = 0; x < kBoardWidth; ++x) {
            if (Contains(r, x, y))
                bad += At(dc, x, y) != expected.at(x, y);
            else if (outsideValue)
                bad += At(dc, x, y) != *outsideValue;
        }
    return bad;
}

void Fill(DC& dc, uint32_t pixel) {
    Bitmap& b = *dc.GetBitmap();
    std::fill(b.Pixels(), b.Pixels() + size_t(b.Width()) * b.Height(), pixel);
}

// Moves a piece so that its bounds start at (left, top).
void PlaceBounds(Piece& p, int left, int top) {
    // A piece's x and y are not its top-left corner: the extents are the offsets from them to the
    // bounds, so they are subtracted here.
    p.x = left - p.leftExtent;
    p.y = top - p.topExtent;
}
void PlaceHome(Piece& p, double dx = 0, double dy = 0) {
    // With equal shifts, two neighbours fit exactly; the difference between their shifts is the
    // error that joining has to judge. Fractions are kept.
    p.x = kOriginX + p.homeX + dx;
    p.y = kOriginY + p.homeY + dy;
}
// The assembled puzzle squeezed to 70 %: every piece overlaps its neighbours widely.
void PlaceCrowded() {
    // The distance between neighbours shrinks from 40 to 28 pixels, so the stacking order decides
    // many pixels.
    for (Piece& p : pieces) {
        p.x = kOriginX + p.homeX * 0.7;
        p.y = kOriginY + p.homeY * 0.7;
    }
}
// Far from the board and from each other: no neighbour in reach, nothing drawn.
void PlaceAway(Piece& p) {
    // Neighbours in a row stand 200 pixels apart, far beyond the snap tolerance of 10, and x =
    // 5000 is well past the board's 400 columns.
    p.x = 5000 + 200 * p.index;
    p.y = 5000;
}

// Gives each test a cut puzzle of 12 pieces, assembled on a 400 x 300 board and already drawn. The
// state it works on is global, so both SetUp and TearDown reset it.
class BoardTest : public testing::Test {
  protected:
    void SetUp() override {
        EnableTestScript();
        ClearTestScript();
        // The resets come before the cutting because they would throw away the new puzzle. The
        // buffers must be sized before the background is written, and the pieces placed before the
        // board is drawn.
        ResetPuzzleModel();
        ResetStateFlags();
        ResetRendering();
        ResetBoxes();
        ResetView();
        ClearReleaseHooks();
        CutPuzzle();
        UseTestWindow(320, 240);
        ASSERT_EQ(ResizeBuffers(kBoardWidth, kBoardHeight), 1);
        for (int y = 0; y < kBoardHeight; ++y)
            for (int x = 0; x < kBoardWidth; ++x)
                backgroundBuffer.GetBitmap()->Row(y)[x] = BackgroundPixel(x, y);
        for (Piece& p : pieces)
            PlaceHome(p);
        DrawWholeBoard();
    }
    void TearDown() override {
        ClearReleaseHooks();
        ResetRendering();
        ResetBoxes();
        ResetView();
        ResetPuzzleModel();
        ResetStateFlags();
        ClearTestScript();
    }

    // What the making driver does for a new puzzle, with the board's lists.
    static void CutPuzzle() {
        SetFlags(FlagFill);
        CutTestPuzzle({.pictureWidth = kPictureWidth,
                       .pictureHeight = kPictureHeight,
                       .columns = kColumns,
                       .rows = kRows,
                       .seed = kSeed,
                       .client = {0, 0, 320, 240},
                       .picture = TestPicture::Coordinates,
                       .boardLists = true});
        // With 40-pixel cells this is min(10, 10) = 10. Tests that want another tolerance must set
        // it after this call.
        snapTolerance = std::min(cellWidth / 4, 10);
        for (Piece& p : pieces)
            ASSERT_EQ(BuildPieceImage(p), 1) << "piece " << p.index;
    }

    // The back buffer as the expected composition of every board piece.
    static void DrawWholeBoard() {
        // The background is copied first because composing a piece keeps what lies under its
        // outside pixels.
        BitBlt(backBuffer, 0, 0, kBoardWidth, kBoardHeight, &backgroundBuffer, 0, 0, Rop::SrcCopy);
        for (int i = pieceCount - 1; i >= 0; --i) {
            Piece& p = pieces[size_t(stackOrder[size_t(i)])];
            // The last argument is false because raising a piece would reorder stackOrder while it
            // is being walked.
            if (p.box == -1) DrawPiece(p, &backBuffer, false);
        }
        // Drawing has grown the dirty rectangle; emptying it lets a test see what its own calls
        // add.
        DirtyReset();
    }

    // The list ends at the first -1; entries after that are left from earlier repairs or unset and
    // must not be read.
    static std::vector<int32_t> DrawList() {
        std::vector<int32_t> list;
        for (size_t i = 0; redrawList[i] != -1; ++i)
            list.push_back(redrawList[i]);
        return list;
    }

    // Box b in use at rect with a picture filled with pixel.
    static void UseBox(int b, const Rect& rect, uint32_t pixel) {
        // Sets just what drawing needs. The piece count, the place in boxOrder and the pieces' box
        // numbers are left to the test.
        Box& box = boxes[b];
        box.free = 0;
        box.rect = rect;
        // The rectangle is inclusive, so the picture is one larger than the difference on both
        // axes.
        box.dc = std::make_unique<DC>(
            CreateBitmap(rect.right - rect.left + 1, rect.bottom - rect.top + 1));
        Fill(*box.dc, pixel);
    }
};

// ---- Stacking order and dirty rectangle ----------------------------------------------

// A kept buffer still holds the mark left in its memory; a new one starts black.
TEST_F(BoardTest, BuffersKeepTheirMemoryWhileTheNewSizeFitsInIt) {
    struct Case {
        int w, h;
        bool kept; // within the memory of the fixture's size
    };
    // What counts is the memory, 400 x 300 = 120000 pixels, and not the shape or the size last
    // used: 300 x 400 still fits, and full size fits again after the half size. 401 x 300 needs
    // 120300 and comes last because it replaces the memory.
    const Case cases[] = {
        {kBoardWidth / 2, kBoardHeight / 3, true}, {kBoardWidth, kBoardHeight, true},
        {kBoardHeight, kBoardWidth, true},         {0, 0, true},
        {kBoardWidth + 1, kBoardHeight, false},
    };
    constexpr uint32_t kMark = 0x123456;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        // The first pixel is the start of the memory whatever the row width, so the mark can be
        // found again after the shape changes.
        backBuffer.GetBitmap()->Row(0)[0] = kMark;
        backgroundBuffer.GetBitmap()->Row(0)[0] = kMark;
        ASSERT_EQ(ResizeBuffers(c.w, c.h), 1);
        // An empty size is raised to 1 x 1, so a bitmap exists in any case.
        const int w = std::max(c.w, 1), h = std::max(c.h, 1);
        EXPECT_EQ(boardWidth, w);
        EXPECT_EQ(boardHeight, h);
        for (const DC* dc : {&backBuffer, &backgroundBuffer}) {
            EXPECT_EQ(dc->Width(), w);
            EXPECT_EQ(dc->Height(), h);
            EXPECT_EQ(dc->GetBitmap()->Row(0)[0], c.kept ? kMark : 0u);
        }
    }
}

TEST_F(BoardTest, ChangeLastBringsOnePieceToTheTopKeepingTheOthersInOrder) {
    struct Case {
        const char* name;
        int32_t piece;
        std::vector<int32_t> order;
    };
    const std::vector<int32_t> start{3, 1, 4, 0, 5, 9, 2, 6, 8, 7, 11, 10};
    const Case cases[] = {
        {"top piece", 3, start},
        {"bottom piece", 10, {10, 3, 1, 4, 0, 5, 9, 2, 6, 8, 7, 11}},
        {"middle piece", 5, {5, 3, 1, 4, 0, 9, 2, 6, 8, 7, 11, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts again from the same order, since the call changes it in place.
        stackOrder = start;
        Puzzle_ChangeLast(c.piece);
        EXPECT_EQ(stackOrder, c.order);
    }
    // Moving the top piece onto itself, like the other cases, must not raise the error message
    // tested next.
    EXPECT_TRUE(ShownBoxes().empty());
}

TEST_F(BoardTest, ChangeLastOfAMissingPieceReportsAndChangesNothing) {
    // Piece 11 stands twice in place of 10, so the list keeps its full length and the search fails
    // by value, not by size.
    std::vector<int32_t> order{3, 1, 4, 0, 5, 9, 2, 6, 8, 7, 11, 11}; // 10 is missing
    stackOrder = order;
    Puzzle_ChangeLast(10);
    EXPECT_EQ(stackOrder, order);
    const std::vector<ShownBox> shown = ShownBoxes();
    // Stops here if no message was shown, since the next lines read the first one.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Error found!");
    EXPECT_EQ(shown[0].caption, "Puzzle_ChangeLast. Line 1228.");
    EXPECT_EQ(shown[0].icon, BoxIcon::Stop);
}

TEST_F(BoardTest, DirtyRectangleStartsEmptyAndGrowsToTheUnion) {
    DirtyReset();
    // Empty means left beyond right and top beyond bottom. With such extreme values a plain
    // minimum and maximum makes the first added rectangle the result, with no special case.
    EXPECT_EQ(dirtyRect, Inclusive(100000, 100000, -100000, -100000));
    EXPECT_TRUE(DirtyIsEmpty());
    // The negative left is kept: adding does not clip to the board.
    DirtyAdd(-5, 7, 20, 30);
    EXPECT_EQ(dirtyRect, Inclusive(-5, 7, 20, 30));
    // The union takes each side by itself: top sinks to -2 and bottom grows to 40, while left -5
    // and right 20 stay.
    DirtyAdd(Inclusive(0, -2, 10, 40));
    EXPECT_EQ(dirtyRect, Inclusive(-5, -2, 20, 40));
    DirtyAdd(Inclusive(3, 3, 3, 3)); // inside: no change
    EXPECT_EQ(dirtyRect, Inclusive(-5, -2, 20, 40));
    EXPECT_FALSE(DirtyIsEmpty());
}

// ---- Composing ---------------------------------------------------------------------------

TEST_F(BoardTest, DrawPieceComposesMaskThenImageInsideItsClipOnly) {
    Piece& p = pieces[5];
    PlaceBounds(p, 30, 40);
    const Rect bounds = PieceBounds(p);
    // The whole bounds, an inset on all four sides, and a single column. The first is passed as a
    // null clip below, which must act like the bounds.
    const Rect clips[] = {
        bounds, Inclusive(bounds.left + 5, bounds.top + 7, bounds.right - 3, bounds.bottom - 11),
        Inclusive(bounds.left + 12, bounds.top, bounds.left + 12, bounds.bottom)};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("clip " + std::to_string(i));
        Fill(backBuffer, kSentinel);
        DirtyReset();
        DrawPiece(p, &backBuffer, false, i == 0 ? nullptr : &clips[i]);
        // The dirty rectangle must grow by the clipped area, not by the whole piece.
        EXPECT_EQ(dirtyRect, clips[i]);
        Board expected;
        std::fill(expected.pixels.begin(), expected.pixels.end(), kSentinel);
        // The reference is composed over the whole piece, but it is compared only inside the clip;
        // outside, the buffer must still hold the sentinel, so drawing past the clip is caught.
        ComposeInto(expected, p);
        EXPECT_EQ(Mismatches(backBuffer, expected, clips[i], &kSentinel), 0);
    }
    // The piece has an inside and an outside, so the comparison above sees both.
    int inside = 0;
    // Counts the white mask pixels, which belong to the piece. A count of zero or of the full area
    // would mean one half of the composition rule was not tested.
    for (int py = 0; py < p.height; ++py)
        for (int px = 0; px < p.width; ++px)
            inside += At(*p.maskDC, px, py) == 0x00FFFFFF;
    EXPECT_GT(inside, 0);
    EXPECT_LT(inside, p.width * p.height);
}

TEST_F(BoardTest, DrawPieceWithoutDestinationOnlyGrowsTheDirtyRectangle) {
    Fill(backBuffer, kSentinel);
    DirtyReset();
    // The null destination turns off the painting alone: the piece is still raised to the top and
    // its bounds still become dirty.
    DrawPiece(pieces[7], nullptr, true);
    EXPECT_EQ(dirtyRect, PieceBounds(pieces[7]));
    EXPECT_EQ(stackOrder[0], 7);
    Board none;
    std::fill(none.pixels.begin(), none.pixels.end(), kSentinel);
    EXPECT_EQ(Mismatches(backBuffer, none, Inclusive(0, 0, kBoardWidth, kBoardHeight), nullptr), 0);
}

// ---- Repairing ---------------------------------------------------------------------------

TEST_F(BoardTest, RepairInACrowdDrawsEachPieceOnlyInsideTheArea) {
    // Overlapping pieces together with a shuffled stack make a wrong drawing order visible in the
    // pixels.
    PlaceCrowded();
    stackOrder = {6, 1, 9, 5, 0, 11, 2, 10, 4, 8, 3, 7};
    for (int32_t n : {5, 6, 2}) {
        SCOPED_TRACE("piece " + std::to_string(n));
        DrawWholeBoard();
        // With the old picture wiped out, the repair has to bring back the background as well as
        // the pieces, and anything painted outside its area shows.
        Fill(backBuffer, kSentinel);
        DirtyReset();
        RepairArea(pieces[size_t(n)], false);
        Rect r = PieceBounds(pieces[size_t(n)]);
        // A repair covers the piece's bounds plus one more column on the left and one more row on
        // top. Right and bottom stay.
        r.left -= 1;
        r.top -= 1;
        Board expected = ExpectedWithout(n);
        EXPECT_EQ(Mismatches(backBuffer, expected, r, &kSentinel), 0);
        EXPECT_EQ(dirtyRect.left, r.left);
        EXPECT_EQ(dirtyRect.top, r.top);
        EXPECT_GE(dirtyRect.right, r.right);
        EXPECT_GE(dirtyRect.bottom, r.bottom);
        // The draw list is in stacking order and holds every true neighbour around.
        std::vector<int32_t> list = DrawList();
        // Picks the listed pieces in stackOrder's sequence. The two lists are equal only if the
        // repair listed them top to bottom and none twice.
        std::vector<int32_t> inStack;
        for (int32_t k : stackOrder)
            if (std::count(list.begin(), list.end(), k)) inStack.push_back(k);
        EXPECT_EQ(list, inStack);
        EXPECT_EQ(std::count(list.begin(), list.end(), n), 0);
        // Guards against an empty or tiny list, which would pass the order check without proving
        // anything.
        EXPECT_GE(list.size(), 3u);
    }
}

TEST_F(BoardTest, RepairWithNoNeighbourNearPaintsTheBackgroundOnly) {
    for (Piece& p : pieces)
        PlaceAway(p);
    PlaceBounds(pieces[4], 150, 120);
    DrawWholeBoard();
    // Piece 4 is the one piece on the board, so after its removal the whole board must be
    // background and the draw list must end at once.
    RepairArea(pieces[4], false);
    EXPECT_EQ(redrawList[0], -1);
    Board background = ExpectedWithout(4);
    Rect r = PieceBounds(pieces[4]);
    EXPECT_EQ(
        Mismatches(backBuffer, background, Inclusive(0, 0, kBoardWidth, kBoardHeight), nullptr), 0);
    EXPECT_EQ(dirtyRect, Inclusive(r.left - 1, r.top - 1, r.right, r.bottom));
}

TEST_F(BoardTest, RepairCandidatesAreTestedWithBoundsGrownByOnePixel) {
    // P's area is its bounds with left and top lowered by one; a piece whose bounds lie
    // just one pixel beyond that is still a candidate, two pixels beyond is not.
    struct Case {
        // The shifts put Q's left-top corner relative to P's bounds; the cases compute them from
        // the area's edges and Q's own size.
        const char* name;
        int dx, dy; // Q's bounds' left-top relative to the area
        bool candidate;
    };
    // With all other pieces out of reach, the draw list can hold piece 10 or nothing.
    for (Piece& p : pieces)
        PlaceAway(p);
    Piece& p = pieces[5];
    Piece& q = pieces[10];
    PlaceBounds(p, 150, 120);
    const Rect b = PieceBounds(p);
    const Rect area{b.left - 1, b.top - 1, b.right, b.bottom};
    const int qw = q.width, qh = q.height;
    // With P's left at 150 the area starts at 149: Q ending at 148 is a candidate, Q ending at 147
    // is not. On the right, where the area is not grown, Q may start one past P's last column but
    // not two. The other axis has shift 0, so one direction decides.
    const Case cases[] = {
        {"touching on the right", area.right + 1 - b.left, 0, true},
        {"gap on the right", area.right + 2 - b.left, 0, false},
        {"touching on the left", area.left - 1 - (qw - 1) - b.left, 0, true},
        {"gap on the left", area.left - 2 - (qw - 1) - b.left, 0, false},
        {"touching below", 0, area.bottom + 1 - b.top, true},
        {"gap below", 0, area.bottom + 2 - b.top, false},
        {"touching above", 0, area.top - 1 - (qh - 1) - b.top, true},
        {"gap above", 0, area.top - 2 - (qh - 1) - b.top, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaceBounds(q, b.left + c.dx, b.top + c.dy);
        DrawWholeBoard();
        RepairArea(p, false);
        // The list is checked by itself because the pixels cannot show the difference: a touching
        // piece adds nothing inside the area.
        EXPECT_EQ(DrawList(), c.candidate ? std::vector<int32_t>{10} : std::vector<int32_t>{});
        Board expected = ExpectedWithout(5);
        EXPECT_EQ(
            Mismatches(backBuffer, expected, Inclusive(0, 0, kBoardWidth, kBoardHeight), nullptr),
            0);
    }
}

TEST_F(BoardTest, RepairSkipsBoxedAndStampedPieces) {
    DrawWholeBoard();
    pieces[6].box = 3; // stored inside the area, but in a box
    // Piece 1 has no group, so the stamp marks it alone. The true passed to RepairArea makes the
    // repair leave out stamped pieces.
    StampGroup(pieces[1]);
    Fill(backBuffer, kSentinel);
    RepairArea(pieces[5], true);
    std::vector<int32_t> list = DrawList();
    EXPECT_EQ(std::count(list.begin(), list.end(), 6), 0);
    EXPECT_EQ(std::count(list.begin(), list.end(), 1), 0);
    // Piece 4 is neither boxed nor stamped, so it has to be listed; this shows that the two
    // absences above are not due to an empty list.
    EXPECT_GT(std::count(list.begin(), list.end(), 4), 0);
    Rect r = PieceBounds(pieces[5]);
    r.left -= 1;
    r.top -= 1;
    // Piece 6 needs no mention, because Expected leaves boxed pieces out by itself.
    Board expected = Expected([](const Piece& p) { return p.index != 5 && p.index != 1; });
    EXPECT_EQ(Mismatches(backBuffer, expected, r, &kSentinel), 0);
}

TEST_F(BoardTest, WhileAutoSolvingPieceZerosGroupStaysAboveTheBoxes) {
    // A box over the top-left corner of the puzzle; piece 0 and its group lie under it.
    MergeGroups(pieces[0], 1);
    const Rect b0 = PieceBounds(pieces[0]);
    const Rect boxRect{b0.left - 10, b0.top - 10, b0.right + 30, b0.bottom + 5};
    const uint32_t boxPixel = 0x00ABCDEF;
    for (bool solving : {false, true}) {
        SCOPED_TRACE(solving ? "auto solving" : "not solving");
        UseBox(2, boxRect, boxPixel);
        // Swaps boxes 0 and 2 in the starting order, so box 2 is in front and no number appears
        // twice.
        boxOrder[0] = 2;
        boxOrder[2] = 0;
        if (solving)
            SetFlags(FlagAutoSolving);
        else
            ClearFlags(FlagAutoSolving);
        DrawWholeBoard();
        // The given rectangle replaces piece 4's own bounds as the area to repair; it is grown by
        // one on the left and top just the same.
        RepairArea(pieces[4], false, &boxRect);
        const Rect area{boxRect.left - 1, boxRect.top - 1, boxRect.right, boxRect.bottom};
        Board expected = ExpectedWithout(4);
        // The box covers the pieces first. While auto solving, the group is then composed again
        // over it, which is the difference between the two passes.
        for (int y = boxRect.top; y <= boxRect.bottom; ++y)
            for (int x = boxRect.left; x <= boxRect.right; ++x)
                expected.at(x, y) = boxPixel;
        if (solving)
            for (int32_t n : {1, 0}) { // bottom to top
                const Piece& p = pieces[size_t(n)];
                // Only the part that lies inside the repaired area is composed.
                Board over = expected;
                // ComposeInto clips to the board, not to the area, so the piece is drawn on a copy
                // and the area alone is taken over. Each piece starts from the result of the one
                // before, so 0 ends above 1.
                ComposeInto(over, p);
                for (int y = area.top; y <= area.bottom; ++y)
                    for (int x = area.left; x <= area.right; ++x)
                        expected.at(x, y) = over.at(x, y);
            }
        EXPECT_EQ(Mismatches(backBuffer, expected, area, nullptr), 0);
    }
}

TEST_F(BoardTest, EraseGroupAndShowPieceRepairAndRecompose) {
    MergeGroups(pieces[5], 6);
    // Stamping gives both members the current moveCounter, so the group can be told from the
    // pieces that stay; piece 4 must not get it.
    StampGroup(pieces[5]);
    EXPECT_EQ(pieces[5].moveStamp, moveCounter);
    EXPECT_EQ(pieces[6].moveStamp, moveCounter);
    EXPECT_NE(pieces[4].moveStamp, moveCounter);
    DirtyReset();
    EraseGroup(5);
    // Neither member may be left in the other's place: they are neighbours, so repairing under one
    // could bring the other back.
    Board without = Expected([](const Piece& p) { return p.index != 5 && p.index != 6; });
    EXPECT_EQ(Mismatches(backBuffer, without, Inclusive(0, 0, kBoardWidth, kBoardHeight), nullptr),
              0);

    DrawWholeBoard();
    // A false second argument takes the piece off the picture and repairs what lay under it; true
    // puts it back and raises it.
    ShowPiece(pieces[9], false, true);
    Board hidden = ExpectedWithout(9);
    EXPECT_EQ(Mismatches(backBuffer, hidden, Inclusive(0, 0, kBoardWidth, kBoardHeight), nullptr),
              0);
    ShowPiece(pieces[9], true, true);
    EXPECT_EQ(stackOrder[0], 9);
    // Built after the call, because piece 9 is now on top and the reference follows the new
    // stackOrder.
    Board shown = Expected([](const Piece&) { return true; });
    EXPECT_EQ(Mismatches(backBuffer, shown, Inclusive(0, 0, kBoardWidth, kBoardHeight), nullptr),
              0);
}

TEST_F(BoardTest, RedrawBoardComposesEveryBoardPieceBottomToTop) {
    PlaceCrowded();
    stackOrder = {6, 1, 9, 5, 0, 11, 2, 10, 4, 8, 3, 7};
    pieces[3].box = 1; // boxes draw their own pieces
    // The old pieces are cleared away first, so each piece seen afterwards was drawn by
    // RedrawBoard.
    BitBlt(backBuffer, 0, 0, kBoardWidth, kBoardHeight, &backgroundBuffer, 0, 0, Rop::SrcCopy);
    RedrawBoard();
    Board expected = Expected([](const Piece&) { return true; });
    EXPECT_EQ(Mismatches(backBuffer, expected, Inclusive(0, 0, kBoardWidth, kBoardHeight), nullptr),
              0);
    // The busy flag must be off and the arrow cursor set when the call returns, and the stacking
    // order must not have changed by the drawing.
    EXPECT_FALSE(HasFlags(FlagBusy));
    EXPECT_EQ(CurrentCursor(), CursorKind::Arrow);
    EXPECT_EQ(stackOrder, (std::vector<int32_t>{6, 1, 9, 5, 0, 11, 2, 10, 4, 8, 3, 7}));
}

// ---- The drag sprite and the frame -----------------------------------------------------

TEST_F(BoardTest, DragSpriteHoldsTheGroupWithTheGrabbedPieceOnTopOrItAlone) {
    ASSERT_EQ(CreateDragDCs(), 1);
    MergeGroups(pieces[1], 0);
    MergeGroups(pieces[1], 5);
    // Set beforehand so the check below can see that building the sprite clears the mark for the
    // whole group.
    pieces[0].arranged = pieces[1].arranged = pieces[5].arranged = 1;
    // The grabbed piece's outline differs from the others' where their outlines meet.
    lastPiece = 0;
    // Without this outline, neighbouring pieces could look the same at their shared edge and a
    // wrong order in the sprite would go unseen.
    DrawPieceOutline(pieces[0], *pieces[0].imageDC, 0, 0, lastPieceColor, false);
    for (bool grabbedOnly : {false, true}) {
        SCOPED_TRACE(grabbedOnly ? "grabbed only" : "whole group");
        // BuildDragImage takes its rectangle from dirtyRect, so the group's union has to be
        // collected there first. The grabbed-only pass uses the same wide rectangle.
        DirtyReset();
        for (int32_t m : {0, 1, 5})
            DirtyAdd(PieceBounds(pieces[size_t(m)]));
        const Rect span = dirtyRect;
        BuildDragImage(0, grabbedOnly, true);
        EXPECT_EQ(dragRect, span);
        EXPECT_EQ(pieces[1].arranged + pieces[0].arranged + pieces[5].arranged, 0);
        // The sprite put on the background by the composition rule.
        Board expected = Expected([](const Piece&) { return false; });
        Board sprite = expected;
        // The grabbed piece is composed last and so lies on top of 1 and 5; in the second pass it
        // is the only one.
        for (int32_t m : {1, 5})
            if (!grabbedOnly) ComposeInto(expected, pieces[size_t(m)]);
        ComposeInto(expected, pieces[0]);
        for (int y = span.top; y <= span.bottom; ++y)
            for (int x = span.left; x <= span.right; ++x) {
                const int sx = x - span.left, sy = y - span.top;
                // The sprite has its own origin at the span's top-left, so board positions are
                // shifted by it. Both pictures start from the same background, so transparent
                // parts must let it through.
                sprite.at(x, y) =
                    (sprite.at(x, y) | At(*dragMask, sx, sy)) & At(*dragImage, sx, sy);
            }
        int bad = 0;
        for (int y = span.top; y <= span.bottom; ++y)
            for (int x = span.left; x <= span.right; ++x)
                bad += sprite.at(x, y) != expected.at(x, y);
        EXPECT_EQ(bad, 0);
    }
}

TEST_F(BoardTest, DragBitmapsAreKeptWhileTheSizeStaysAndReplacedOnlyWhenAsked) {
    ASSERT_EQ(CreateDragDCs(), 1);
    DirtyReset();
    DirtyAdd(PieceBounds(pieces[2]));
    BuildDragImage(2, true, true);
    const Bitmap* first = dragImage->GetBitmap();
    ASSERT_NE(first, nullptr);
    const Rect firstRect = dragRect;

    DirtyReset();
    // The same size at another place: the bitmap must be reused while dragRect follows, since 17
    // and -9 leave width and height unchanged.
    DirtyAdd(OffsetRect(firstRect, 17, -9));
    BuildDragImage(2, true, false);
    EXPECT_EQ(dragImage->GetBitmap(), first);
    EXPECT_EQ(dragRect, OffsetRect(firstRect, 17, -9));

    const Rect moved = dragRect;
    DirtyReset();
    DirtyAdd(Inclusive(0, 0, 10, 10));
    // With false a new size is refused as a whole: neither the bitmap nor dragRect changes, so the
    // two still match.
    BuildDragImage(2, true, false); // another size, not taken
    EXPECT_EQ(dragImage->GetBitmap(), first);
    EXPECT_EQ(dragRect, moved);
    BuildDragImage(2, true, true);
    EXPECT_EQ(dragRect, Inclusive(0, 0, 10, 10));
    // The inclusive rectangle 0 to 10 holds 11 columns and 11 rows, and the sprite's bitmaps must
    // take that size together.
    EXPECT_EQ(dragImage->Width(), 11);
    EXPECT_EQ(dragMask->Height(), 11);
    EXPECT_EQ(dragUnder->Width(), 11);
}

TEST_F(BoardTest, FrameIsDrawnOnItsBorderAndRestoredExactly) {
    ASSERT_EQ(CreateDragDCs(), 1);
    stackOrder = {6, 1, 9, 5, 0, 11, 2, 10, 4, 8, 3, 7};
    DrawWholeBoard();
    Board before = Expected([](const Piece&) { return true; });
    DirtyReset();
    // PrepareFrame reads this rectangle and puts the frame one pixel outside it: 120 to 190
    // becomes 119 to 191, 73 columns, and 90 to 150 becomes 89 to 151, 63 rows.
    DirtyAdd(Inclusive(120, 90, 190, 150));
    PrepareFrame();
    EXPECT_EQ(frameRect, Inclusive(119, 89, 191, 151));
    EXPECT_EQ(frameEdges->Width(), 73);
    EXPECT_EQ(frameEdges->Height(), 63);
    // The pixels must be saved before the frame is drawn, or restoring would bring the black line
    // back.
    SaveFrameEdges();
    DrawFrame();
    int bad = 0;
    for (int y = 0; y < kBoardHeight; ++y)
        for (int x = 0; x < kBoardWidth; ++x) {
            // The border is one pixel wide and black; pixels enclosed by it, like those outside,
            // must be untouched.
            const bool onFrame =
                Contains(frameRect, x, y) && (x == frameRect.left || x == frameRect.right ||
                                              y == frameRect.top || y == frameRect.bottom);
            bad += At(backBuffer, x, y) != (onFrame ? 0u : before.at(x, y));
        }
    EXPECT_EQ(bad, 0);
    DirtyReset();
    // Restoring marks the whole frame rectangle dirty, so the erased line also reaches the screen.
    RestoreFrameEdges();
    EXPECT_EQ(dirtyRect, frameRect);
    EXPECT_EQ(Mismatches(backBuffer, before, Inclusive(0, 0, kBoardWidth, kBoardHeight), nullptr),
              0);
}

TEST_F(BoardTest, ReleasingThePuzzleFreesTheDragBuffersButARecutKeepsThem) {
    ASSERT_EQ(CreateDragDCs(), 1);
    DirtyReset();
    DirtyAdd(PieceBounds(pieces[0]));
    BuildDragImage(0, false, true);
    // The flag makes the first release keep the drag buffers. The second one, without it, must
    // free all four even though a release has already run.
    SetFlags(FlagRecut);
    ReleasePuzzle();
    EXPECT_TRUE(dragImage && dragImage->GetBitmap());
    ClearFlags(FlagRecut);
    ReleasePuzzle();
    EXPECT_FALSE(dragUnder || dragMask || dragImage || frameEdges);
    EXPECT_EQ(pieceCount, 0);
}

// ---- Joining -------------------------------------------------------------------------------

class JoinTest : public BoardTest {
  protected:
    // With all pieces out of reach, a test brings back the few it needs, and nothing else can
    // join.
    void SetUp() override {
        BoardTest::SetUp();
        for (Piece& p : pieces)
            PlaceAway(p);
    }
    static std::vector<int32_t> JoinUntilNothing(int32_t n) {
        std::vector<int32_t> joined;
        // A piece has four sides, so four joins and the closing -1 make five calls at most; the
        // sixth bounds the loop if -1 never comes.
        for (int i = 0; i < 6; ++i) {
            joined.push_back(LinkNeighbours(pieces[size_t(n)], true));
            if (joined.back() == -1) break;
        }
        return joined;
    }
};

TEST_F(JoinTest, TheToleranceIsStrictAndOffsetsAreTruncated) {
    struct Case {
        double dx, dy;
        bool joins;
    };
    for (int tol : {10, 4}) {
        const double t = tol;
        // At tolerance 10 an offset of 9 joins and 10 does not. Fractions are cut toward zero
        // first, so 9.5 counts as 9 and joins, while -10.5 counts as -10 and does not. The axes
        // are judged apart: 9 and 9 join although the straight distance is more than 12.
        const Case cases[] = {
            {0, 0, true},         {t - 1, 0, true},   {t, 0, false},        {1 - t, 0, true},
            {-t, 0, false},       {0, t - 1, true},   {0, t, false},        {0, -t, false},
            {0, 1 - t, true},     {t - 0.5, 0, true}, {-t - 0.5, 0, false}, {t - 1, t - 1, true},
            {t - 0.25, t, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE("tolerance " + std::to_string(tol) + ", offset " + std::to_string(c.dx) +
                         ", " + std::to_string(c.dy));
            // A join changes groups and links, so each case needs a newly cut puzzle.
            ResetPuzzleModel();
            CutPuzzle();
            for (Piece& p : pieces)
                PlaceAway(p);
            // This has to follow CutPuzzle, which sets the tolerance itself.
            snapTolerance = tol;
            PlaceHome(pieces[0]);
            PlaceHome(pieces[1], c.dx, c.dy);
            const int32_t joined = LinkNeighbours(pieces[1], true);
            EXPECT_EQ(joined, c.joins ? 0 : -1);
            // A loose piece has no member list and counts 0, not 1; the first join makes it 2.
            EXPECT_EQ(pieces[1].GroupCount(), c.joins ? 2 : 0);
            EXPECT_EQ(pieces[1].leftNeighbour, c.joins ? 0 : -1);
            EXPECT_EQ(pieces[0].rightNeighbour, c.joins ? 1 : -1);
            EXPECT_EQ(pieces[0].groupMembers, pieces[1].groupMembers);
            // Joining moves nothing.
            EXPECT_EQ(pieces[1].x, kOriginX + pieces[1].homeX + c.dx);
        }
    }
}

TEST_F(JoinTest, OnlyPiecesInTheSameOrientationJoin) {
    PlaceHome(pieces[0]);
    Piece& p = pieces[1];
    // The bitmaps and the geometry are turned by separate calls and must both be turned, or the
    // picture and the outline would disagree.
    RotateBitmaps(p, TurnHalf);
    RotateGeometry(p, TurnHalf);
    // Wherever the turned piece lies near piece 0, nothing joins.
    int joins = 0;
    // Steps of 3 pixels are finer than the tolerance of 10, so a wrongly accepted place within
    // this range would be hit.
    for (int dy = -45; dy <= 45; dy += 3)
        for (int dx = -90; dx <= 90; dx += 3) {
            p.x = pieces[0].x + dx;
            p.y = pieces[0].y + dy;
            joins += LinkNeighbours(p, true) != -1;
        }
    EXPECT_EQ(joins, 0);
    // Turned the same way, they join where the placement rule puts them.
    RotateBitmaps(pieces[0], TurnHalf);
    RotateGeometry(pieces[0], TurnHalf);
    // The true place is the neighbour's offset from its home, cut to whole pixels, plus the
    // piece's own home. Both homes are read after the turn.
    p.x = int(pieces[0].x - pieces[0].homeX) + p.homeX;
    p.y = int(pieces[0].y - pieces[0].homeY) + p.homeY;
    EXPECT_EQ(LinkNeighbours(p, true), 0);
    EXPECT_EQ(p.rightNeighbour, 0); // the turned piece meets it on its right side
}

TEST_F(JoinTest, OneSidePerCallNearestFirstTiesGoLeftRightTopBottom) {
    // Piece 5 (row 1, column 1) has neighbours 4 left, 6 right, 1 above, 9 below. Each
    // lies off its true place by the given shift; an entry of -1 is not near.
    struct Case {
        const char* name;
        // Distances in pixels from the true place, moved outwards from piece 5 so that neighbours
        // do not slide over it.
        int shiftLeft, shiftRight, shiftTop, shiftBottom;
        std::vector<int32_t> joined;
    };
    // A smaller distance wins, and equal ones fall back on the order left, right, top, bottom.
    // With 5, 1, 3 and 4 the joins go right, top, bottom, left, which is 6, 1, 9, 4.
    const Case cases[] = {
        {"left ties with bottom", 2, -1, -1, 2, {4, 9, -1}},
        {"right ties with top", -1, 2, 2, -1, {6, 1, -1}},
        {"top ties with bottom", -1, -1, 2, 2, {1, 9, -1}},
        {"bottom nearer than left", 3, -1, -1, 2, {9, 4, -1}},
        {"all four tie", 1, 1, 1, 1, {4, 6, 1, 9, -1}},
        {"right nearest", 5, 1, 3, 4, {6, 1, 9, 4, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetPuzzleModel();
        CutPuzzle();
        for (Piece& p : pieces)
            PlaceAway(p);
        PlaceHome(pieces[5]);
        // Shifts along the axis across the shared edge.
        if (c.shiftLeft >= 0) PlaceHome(pieces[4], -c.shiftLeft, 0);
        if (c.shiftRight >= 0) PlaceHome(pieces[6], c.shiftRight, 0);
        if (c.shiftTop >= 0) PlaceHome(pieces[1], 0, -c.shiftTop);
        if (c.shiftBottom >= 0) PlaceHome(pieces[9], 0, c.shiftBottom);
        EXPECT_EQ(JoinUntilNothing(5), c.joined);
        // The closing -1 stands for piece 5 itself: {4, 9, -1} has three entries, and the group
        // has three members.
        EXPECT_EQ(pieces[5].GroupCount(), int(c.joined.size()));
    }
}

TEST_F(JoinTest, RecordingLinksEveryNeighbourInReachWithoutJoining) {
    PlaceHome(pieces[5]);
    PlaceHome(pieces[4], -3, 1);
    PlaceHome(pieces[6], 2, 0);
    PlaceHome(pieces[9], 0, 5);
    pieces[6].box = 2; // in a box: linked, but never joined
    // With false the call links all four sides at once and in both directions, instead of joining
    // one side. It returns -1 because nothing joined.
    EXPECT_EQ(LinkNeighbours(pieces[5], false), -1);
    EXPECT_EQ(pieces[5].GroupCount(), 0);
    EXPECT_EQ(pieces[5].leftNeighbour, 4);
    EXPECT_EQ(pieces[5].rightNeighbour, 6);
    EXPECT_EQ(pieces[5].topNeighbour, -1);
    EXPECT_EQ(pieces[5].bottomNeighbour, 9);
    EXPECT_EQ(pieces[4].rightNeighbour, 5);
    EXPECT_EQ(pieces[6].leftNeighbour, 5);
    EXPECT_EQ(pieces[9].topNeighbour, 5);

    for (Piece& p : pieces)
        p.leftNeighbour = p.rightNeighbour = p.topNeighbour = p.bottomNeighbour = -1;
    EXPECT_EQ(JoinUntilNothing(5), (std::vector<int32_t>{4, 9, -1}));
    EXPECT_EQ(pieces[5].rightNeighbour, -1);
}

TEST_F(JoinTest, MergedGroupsShareOneListInJoiningOrder) {
    MergeGroups(pieces[0], 1);
    MergeGroups(pieces[4], 5);
    MergeGroups(pieces[4], 8);
    // Piece 5 brings 4 and 8 along, so {4, 5, 8} is appended to {0, 1} and all five then share one
    // list.
    MergeGroups(pieces[1], 5); // 5's whole group follows 0's
    const std::vector<int32_t> members{0, 1, 4, 5, 8};
    for (int32_t m : members) {
        SCOPED_TRACE("member " + std::to_string(m));
        ASSERT_TRUE(pieces[size_t(m)].groupMembers);
        EXPECT_EQ(pieces[size_t(m)].groupMembers, pieces[0].groupMembers);
        EXPECT_EQ(pieces[size_t(m)].GroupCount(), 5);
    }
    EXPECT_EQ(*pieces[0].groupMembers, members);
    // Merging within a group must change nothing, or members would appear twice.
    MergeGroups(pieces[8], 1); // already one group
    EXPECT_EQ(*pieces[0].groupMembers, members);
    EXPECT_EQ(pieces[2].GroupCount(), 0);
}

TEST_F(JoinTest, AlignGroupPutsMembersAtWholePixelOffsetsFromTheAnchor) {
    // The anchor's fraction matters: its offset is 107.75 and 76.5, which is cut to 107 and 76 for
    // the members.
    PlaceHome(pieces[5], 7.75, -3.5);
    PlaceHome(pieces[6], 9.25, -1);
    PlaceHome(pieces[9], 4, -8.9);
    // Piece 1 lies 4.75 and 6.5 pixels off the anchor, inside the tolerance of 10, but is not
    // merged.
    PlaceHome(pieces[1], 3, 3);
    MergeGroups(pieces[5], 6);
    MergeGroups(pieces[5], 9);
    AlignGroup(5, true);
    const int ox = int(pieces[5].x - pieces[5].homeX), oy = int(pieces[5].y - pieces[5].homeY);
    // The anchor itself keeps its fraction; the others come to it.
    EXPECT_EQ(pieces[5].x, kOriginX + pieces[5].homeX + 7.75);
    for (int32_t m : {6, 9}) {
        SCOPED_TRACE("member " + std::to_string(m));
        EXPECT_EQ(pieces[size_t(m)].x, pieces[size_t(m)].homeX + ox);
        EXPECT_EQ(pieces[size_t(m)].y, pieces[size_t(m)].homeY + oy);
    }
    // Relinking recorded the sides now in place, and piece 1, loose but in reach.
    EXPECT_EQ(pieces[5].rightNeighbour, 6);
    EXPECT_EQ(pieces[5].bottomNeighbour, 9);
    EXPECT_EQ(pieces[5].topNeighbour, 1);
    // Being linked as a neighbour does not make piece 1 a member of the group.
    EXPECT_EQ(pieces[1].GroupCount(), 0);
    // A piece without a group stays where it is.
    const double x = pieces[1].x;
    AlignGroup(1, true);
    EXPECT_EQ(pieces[1].x, x);
}

// ---- Scatter and random turns ------------------------------------------------------------

TEST_F(BoardTest, ScatterIsTheSameForASeedAndKeepsTheMargin) {
    // Scatter uses this size as the margin on the sides, so it is fixed here rather than taken
    // from the system.
    scrollBarSize = 15;
    // Worked out apart from this program with the generator's formula: the client
    // area (320 x 240) is larger than the picture, so W = 320 and H = 240. Seed 3 moves
    // pieces in from all four sides.
    struct Golden {
        uint32_t seed;
        std::vector<std::pair<double, double>> places;
    };
    const Golden golden[] = {
        {1,
         {{23, 168},
          {249, 84},
          {238, 38},
          {42, 164},
          {258, 33},
          {131, 75},
          {62, 38},
          {31, 164},
          {22, 113},
          {252, 102},
          {101, 166},
          {26, 127}}},
        {3,
         {{23, 173},
          {246, 17},
          {103, 57},
          {40, 89},
          {63, 72},
          {98, 170},
          {38, 49},
          {21, 38},
          {62, 178},
          {91, 111},
          {27, 176},
          {209, 35}}},
    };
    for (const Golden& g : golden) {
        SCOPED_TRACE("seed " + std::to_string(g.seed));
        SeedRandom(g.seed);
        Scatter();
        std::vector<std::pair<double, double>> places;
        for (const Piece& p : pieces)
            places.emplace_back(p.x, p.y);
        // Pieces are read in index order, so the draws must also be spent on them in that order to
        // match.
        EXPECT_EQ(places, g.places);
    }
    // These seeds have no worked-out places except 1 and 3; they check the margin and that a run
    // can be repeated.
    for (uint32_t seed : {1u, 2u, 3u, 77u, 2024u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        SeedRandom(seed);
        Scatter();
        std::vector<std::pair<double, double>> first;
        for (const Piece& p : pieces) {
            first.emplace_back(p.x, p.y);
            // The bounds are tested, not x and y, since tabs reach beyond the piece's position.
            // The limits come from the 320 x 240 client area, not from the larger board.
            const Rect b = PieceBounds(p);
            EXPECT_GE(b.left, 15) << "piece " << p.index;
            EXPECT_GE(b.top, 15) << "piece " << p.index;
            EXPECT_LE(b.right, 320 - 15) << "piece " << p.index;
            EXPECT_LE(b.bottom, 240 - 15) << "piece " << p.index;
        }
        // The next draw is kept to prove that both runs use up the same number of draws.
        const int next = Rand();
        SeedRandom(seed);
        // This run starts from the already scattered pieces, so equal results also show that the
        // old places have no influence.
        Scatter();
        for (const Piece& p : pieces)
            EXPECT_EQ(std::make_pair(p.x, p.y), first[size_t(p.index)]);
        EXPECT_EQ(Rand(), next);
    }
}

TEST_F(BoardTest, RotateRandomlyTurnsInPlaceAsTheSeedSays) {
    struct Golden {
        uint32_t seed;
        int passes;
        std::vector<int32_t> rotations;
    };
    // Worked out apart from this program: an odd draw turns, a second draw mod 3 picks
    // left, right or upside.
    const Golden golden[] = {
        {5, 1, {0, -90, -90, 0, -90, 0, 0, 0, -90, 0, 0, 180}},
        {5, 2, {-90, 0, -90, 180, -90, 180, -90, -90, -180, 0, 180, 180}},
        {31, 1, {90, 180, 180, 180, 90, 0, 0, 90, 0, 0, 0, 180}},
    };
    for (const Golden& g : golden) {
        SCOPED_TRACE("seed " + std::to_string(g.seed) + ", passes " + std::to_string(g.passes));
        // Turns accumulate in the pieces, so each case starts from a new puzzle.
        ResetPuzzleModel();
        CutPuzzle();
        std::vector<std::pair<double, double>> places;
        for (Piece& p : pieces) {
            // The fractions would be lost if turning rounded the position; below, x and y must be
            // exactly the same.
            PlaceHome(p, 0.5, 0.25);
            places.emplace_back(p.x, p.y);
        }
        SeedRandom(g.seed);
        RotateRandomly(g.passes, false);
        std::vector<int32_t> rotations;
        for (size_t i = 0; i < pieces.size(); ++i) {
            rotations.push_back(pieces[i].rotation);
            EXPECT_EQ(pieces[i].x, places[i].first) << "piece " << i;
            EXPECT_EQ(pieces[i].y, places[i].second) << "piece " << i;
        }
        EXPECT_EQ(rotations, g.rotations);
    }
}

TEST_F(BoardTest, TurnsOnTopKeepTheCentreOfEachPieceAndComposeIt) {
    std::vector<Rect> before;
    for (Piece& p : pieces) {
        // Spreads the pieces in four columns and three rows, 98 pixels apart: piece 6 starts at
        // left 201, top 103.
        PlaceBounds(p, 5 + (p.index % 4) * 98, 5 + (p.index / 4) * 98);
        before.push_back(PieceBounds(p));
    }
    DrawWholeBoard();
    SeedRandom(5);
    // The same draws as the first row for seed 5 above, but with true the pieces are also raised
    // and painted, and the centre is kept instead of x and y.
    RotateRandomly(1, true);
    const std::vector<int32_t> rotations{0, -90, -90, 0, -90, 0, 0, 0, -90, 0, 0, 180};
    for (const Piece& p : pieces) {
        SCOPED_TRACE("piece " + std::to_string(p.index));
        EXPECT_EQ(p.rotation, rotations[size_t(p.index)]);
        const Rect b = PieceBounds(p), a = before[size_t(p.index)];
        // Left plus right is twice the centre, so a difference of 1 allows half a pixel, which a
        // change between odd and even sizes can cost.
        EXPECT_LE(std::abs(b.left + b.right - a.left - a.right), 1);
        EXPECT_LE(std::abs(b.top + b.bottom - a.top - a.bottom), 1);
    }
    // Pieces are turned in index order and piece 11 does turn, so it was raised last.
    EXPECT_EQ(stackOrder[0], 11); // the last piece turned
    Board expected = Expected([](const Piece&) { return true; });
    EXPECT_EQ(Mismatches(backBuffer, expected, Inclusive(0, 0, kBoardWidth, kBoardHeight), nullptr),
              0);
}

// ---- Boxes ----------------------------------------------------------------------------------

TEST_F(BoardTest, BoxesStartFreeInOrderAndReadTheSelectedColour) {
    TempDir dir;
    ASSERT_TRUE(dir.Enter("boxes"));
    std::ofstream("puzzle.ini") << "[Last Box Color]\nr=10\ng=20\nb=30\n";
    const int ok = InitBoxes();
    // The directory is left before the first assertion, because a failing ASSERT returns at once
    // and would skip this step.
    dir.Leave();

    ASSERT_EQ(ok, 1);
    EXPECT_EQ(lastBoxBrush, Rgb(10, 20, 30));
    EXPECT_EQ(selectedBox, -1);
    for (int i = 0; i < kBoxCount; ++i) {
        EXPECT_EQ(boxOrder[i], i);
        EXPECT_EQ(boxes[i].free, 1);
        EXPECT_EQ(boxes[i].number, i);
        EXPECT_EQ(boxes[i].count, 0);
    }
    EXPECT_EQ(boxControls.Width(), 27);
    EXPECT_EQ(boxControls.Height(), 9);
    // No box in use: laying the boxes over anything draws nothing.
    DrawWholeBoard();
    // All boxes are still free, so even a request covering the whole board must leave the pixels
    // alone.
    DrawBoxesOver(Inclusive(0, 0, kBoardWidth, kBoardHeight), true);
    Board board = Expected([](const Piece&) { return true; });
    EXPECT_EQ(Mismatches(backBuffer, board, Inclusive(0, 0, kBoardWidth, kBoardHeight), nullptr),
              0);
    FreeBoxes();
    EXPECT_FALSE(boxControls.GetBitmap());
}

// An array of the four sides gives one comparison, and a failure prints all four numbers.
std::array<int, 4> Sides(const Rect& r) {
    return {r.left, r.top, r.right, r.bottom};
}

TEST(BoxResizeTest, SizesAreCutToTheLimitsOrRefusedUnlessMinimised) {
    // Least width max(20 + 4 * 9, 40 + 40 / 2) = 60, least height 15 + 15 + 2 + 30 + 30 / 2
    // = 77; at most the client area's 400 x 300.
    constexpr BoxLimits kLimits{{0, 0, 400, 300}, 20, 40, 30};
    constexpr Rect kBox{100, 50, 200, 150}; // 100 x 100
    struct Case {
        const char* what;
        Rect rect;
        // dx and dy move the top-left corner, dw and dh change the size. Pulling the left side in
        // by 30 is therefore 30 with -30: left goes from 100 to 130 and right stays at 200.
        int dx, dy, dw, dh;
        bool minimised;
        BoxLimits limits;
        // A refused change must hand back the rectangle as it came in. Shrinking from above the
        // limit is cut to it, while shrinking from the limit or below is refused, and growing
        // mirrors this at the client size.
        bool accepted;
        Rect expected;
    };
    // clang-format off
    const Case cases[] = {
        {"right side out, within",
         kBox, 0, 0, 50, 0, false, kLimits, true, {100, 50, 250, 150}},
        {"left side in, within",
         kBox, 30, 0, -30, 0, false, kLimits, true, {130, 50, 200, 150}},
        {"a plain move",
         kBox, -7, 9, 0, 0, false, kLimits, true, {93, 59, 193, 159}},
        {"top down to exactly the least height",
         kBox, 0, 23, 0, -23, false, kLimits, true, {100, 73, 200, 150}},
        {"right side in past the least width: cut",
         kBox, 0, 0, -60, 0, false, kLimits, true, {100, 50, 160, 150}},
        {"left side in past the least width: cut, right side stays",
         kBox, 60, 0, -60, 0, false, kLimits, true, {140, 50, 200, 150}},
        {"a cut near side moves by the size over the least, not by its own move",
         kBox, 5, 0, -70, 0, false, kLimits, true, {140, 50, 200, 150}},
        {"bottom up past the least height: cut",
         kBox, 0, 0, 0, -50, false, kLimits, true, {100, 50, 200, 127}},
        {"both sizes cut at once",
         kBox, 0, 0, -80, -80, false, kLimits, true, {100, 50, 160, 127}},
        {"shrinking at exactly the least width: refused",
         {100, 50, 160, 150}, 0, 0, -1, 0, false, kLimits, false, {100, 50, 160, 150}},
        {"shrinking below the least width: refused",
         {100, 50, 150, 150}, 0, 0, -1, 0, false, kLimits, false, {100, 50, 150, 150}},
        {"growing below the least width",
         {100, 50, 150, 150}, 0, 0, 5, 0, false, kLimits, true, {100, 50, 155, 150}},
        {"no change below the least size",
         {100, 50, 150, 100}, 0, 0, 0, 0, false, kLimits, true, {100, 50, 150, 100}},
        {"a refused height refuses the width too",
         {100, 50, 200, 127}, 0, 0, 10, -5, false, kLimits, false, {100, 50, 200, 127}},
        {"right side out to exactly the client width",
         {0, 0, 380, 100}, 0, 0, 20, 0, false, kLimits, true, {0, 0, 400, 100}},
        {"right side out past the client width: cut",
         {0, 0, 380, 100}, 0, 0, 50, 0, false, kLimits, true, {0, 0, 400, 100}},
        {"left side out past the client width: cut, right side stays",
         {10, 0, 390, 100}, -50, 0, 50, 0, false, kLimits, true, {-10, 0, 390, 100}},
        {"bottom down past the client height: cut",
         {0, 0, 100, 280}, 0, 0, 0, 40, false, kLimits, true, {0, 0, 100, 300}},
        {"growing at exactly the client width: refused",
         {0, 0, 400, 100}, 0, 0, 1, 0, false, kLimits, false, {0, 0, 400, 100}},
        {"growing at exactly the client height: refused",
         {0, 0, 100, 300}, 0, 0, 0, 1, false, kLimits, false, {0, 0, 100, 300}},
        {"minimised: no least size",
         kBox, -40, 180, -40, -86, true, kLimits, true, {60, 230, 120, 244}},
        {"minimised: no greatest size",
         kBox, 0, 0, 500, 400, true, kLimits, true, {100, 50, 700, 550}},
        {"no client area: no limits",
         kBox, 0, 0, -90, 0, false, {{0, 0, 0, 0}, 20, 40, 30}, true, {100, 50, 110, 150}},
        {"a wide text sets the least width",
         kBox, 0, 0, -50, 0, false, {{0, 0, 400, 300}, 30, 40, 30}, true, {100, 50, 166, 150}},
        {"odd cells: halves rounded down",
         kBox, 0, 0, -100, -100, false, {{0, 0, 400, 300}, 20, 41, 31}, true, {100, 50, 161, 128}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BoxResize got =
            ComputeBoxResize(c.rect, c.dx, c.dy, c.dw, c.dh, c.minimised, c.limits);
        EXPECT_EQ(got.accepted, c.accepted);
        EXPECT_EQ(Sides(got.rect), Sides(c.expected));
    }
}

TEST_F(BoardTest, BoxesAreLaidOverBackToFrontInsideTheAreaOnly) {
    UseBox(3, Inclusive(40, 40, 140, 120), 0x00FF0000);
    UseBox(7, Inclusive(100, 90, 200, 160), 0x000000FF);
    // Box 7 moves to the front and boxes 0 to 6 go back one place, so their order among themselves
    // stays.
    std::rotate(boxOrder, boxOrder + 7, boxOrder + 8); // 7 in front
    DrawWholeBoard();
    Board expected = Expected([](const Piece&) { return true; });
    const Rect area = Inclusive(60, 50, 180, 140);
    for (int y = area.top; y <= area.bottom; ++y)
        for (int x = area.left; x <= area.right; ++x) {
            // Box 7 is asked first because it covers box 3 where they overlap, in columns 100 to
            // 140 and rows 90 to 120.
            if (Contains(boxes[7].rect, x, y))
                expected.at(x, y) = 0x000000FF;
            else if (Contains(boxes[3].rect, x, y))
                expected.at(x, y) = 0x00FF0000;
        }
    DirtyReset();
    // The area cuts through both boxes, and the comparison runs over the whole board, so a box
    // drawn past the area is caught.
    DrawBoxesOver(area, false);
    EXPECT_EQ(Mismatches(backBuffer, expected, Inclusive(0, 0, kBoardWidth, kBoardHeight), nullptr),
              0);
    EXPECT_EQ(boxOrder[0], 7);
}

TEST_F(BoardTest, BoxContentsAreTheBoxesPiecesOnGreyInsideTheInterior) {
    const Rect r = Inclusive(150, 100, 260, 200);
    UseBox(4, r, 0x00336699);
    Piece& p = pieces[5];
    p.box = 4;
    // Sticking out on the left and at the bottom lets the test see that the piece is clipped by
    // the box.
    PlaceBounds(p, r.left - 8, r.bottom - 30); // across the left border and the footer
    DrawWholeBoard();
    DirtyReset();
    // The last argument brings the box to the front of boxOrder.
    DrawBoxContents(4, r, true);
    EXPECT_EQ(boxOrder[0], 4);

    // The interior: columns left + 1 .. right - 1, rows top + 15 .. bottom - 17.
    const Rect interior = Inclusive(r.left + 1, r.top + 15, r.right - 1, r.bottom - 17);
    // For this box the interior is columns 151 to 259 and rows 115 to 183. It becomes grey; the
    // rest keeps the colour the box was filled with.
    Board picture;
    for (int y = r.top; y <= r.bottom; ++y)
        for (int x = r.left; x <= r.right; ++x)
            picture.at(x, y) = Contains(interior, x, y) ? 0x00C0C0C0 : 0x00336699;
    Board withPiece = picture;
    // The piece is composed whole here and cut to the interior when the pixels are taken over
    // below.
    ComposeInto(withPiece, p);
    // Pieces are composed up to the interior's last row and one row less than the box.
    const Rect pieceArea = Inclusive(r.left + 1, r.top + 15, r.right - 1, r.bottom - 17);
    // Piece 5 is in the box, so the board's own picture is built without it.
    Board expected = Expected([](const Piece&) { return true; });
    for (int y = r.top; y <= r.bottom; ++y)
        for (int x = r.left; x <= r.right; ++x)
            expected.at(x, y) = Contains(pieceArea, x, y) ? withPiece.at(x, y) : picture.at(x, y);
    EXPECT_EQ(Mismatches(backBuffer, expected, Inclusive(0, 0, kBoardWidth, kBoardHeight), nullptr),
              0);
}

TEST_F(BoardTest, DestroyingAllBoxesPutsTheirPiecesBackOnTheBoard) {
    const Rect r = Inclusive(20, 150, 130, 260);
    UseBox(6, r, 0x00445566);
    boxes[6].count = 2;
    selectedBox = 6;
    for (Piece& p : pieces)
        PlaceAway(p);
    pieces[2].box = 6;
    // Its bounds start left of the board, so it has to be pushed in when the box is destroyed;
    // piece 7 lies fully on the board and must stay where it is.
    PlaceBounds(pieces[2], -15, 170); // partly left of the board
    pieces[7].box = 6;
    PlaceBounds(pieces[7], 40, 190);
    PlaceBounds(pieces[9], 60, 200); // on the board, under the box
    DrawWholeBoard();
    // The box has to be in the back buffer beforehand, or its removal could not be seen in the
    // pixels.
    DrawBoxesOver(r, false);

    DestroyAllBoxes();
    EXPECT_EQ(boxes[6].free, 1);
    EXPECT_EQ(boxes[6].count, 0);
    EXPECT_EQ(selectedBox, -1);
    EXPECT_EQ(pieces[2].box, -1);
    EXPECT_EQ(pieces[7].box, -1);
    // It is the piece's position that is set, not the left edge of its bounds: 40 / 2 = 20.
    EXPECT_EQ(pieces[2].x, cellWidth / 2); // half a cell from the edge
    EXPECT_EQ(PieceBounds(pieces[7]).left, 40);
    EXPECT_TRUE(boxes[6].dc); // kept for the next box
    // The reference now includes 2 and 7, whose box is -1 again, and piece 9, which the box had
    // covered.
    Board expected = Expected([](const Piece&) { return true; });
    EXPECT_EQ(Mismatches(backBuffer, expected, Inclusive(0, 0, kBoardWidth, kBoardHeight), nullptr),
              0);
}

TEST_F(BoardTest, ReleasingThePuzzleEmptiesTheBoxesAndForgetsTheSelection) {
    ASSERT_EQ(InitBoxes(), 1);
    UseBox(1, Inclusive(200, 50, 300, 150), 0x00778899);
    boxes[1].count = 1;
    selectedBox = 1;
    // The piece sits in the box when the puzzle is released, so the count must be cleared along
    // with the pieces; nothing is put back on the board.
    pieces[11].box = 1;
    ReleasePuzzle();
    EXPECT_EQ(boxes[1].count, 0);
    EXPECT_EQ(boxes[1].free, 0);      // emptied, not destroyed
    EXPECT_EQ(boxes[1].minimised, 1); // and hidden
    EXPECT_EQ(selectedBox, -1);
    EXPECT_EQ(pieceCount, 0);
}

} // namespace
