// The mouse handler over the real board: picking through masks, the drag sprite and its
// clamping, the drop, the position rules, the cursor bookkeeping and the piece menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "board/background.h"
#include "board/moving.h"
#include "board/rendering.h"
#include "board/screen.h"
#include "boxes/boxes.h"
#include "container/container_reader.h"
#include "container/making.h"
#include "container/picture.h"
#include "container/zoom.h"
#include "dialogs/progress.h"
#include "dialogs/small_dialogs.h"
#include "geometry/piece_image.h"
#include "geometry/puzzle_model.h"
#include "geometry/random.h"
#include "geometry/turning.h"
#include "input/arrange.h"
#include "input/mouse.h"
#include "platform/qt_bridge.h"
#include "platform/surface.h"
#include "platform/ui.h"
#include "services/state_flags.h"
#include "tests/hooks/input.h"
#include "tests/hooks/platform.h"
#include "tests/hooks/timers.h"
#include "tests/support/test_making_support.h"
#include "tests/support/test_support.h"
#include "timers/clock.h"
#include "timers/timer.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWindowWidth = 800, kWindowHeight = 600;

uint32_t fakeNow = 5000;
uint32_t FakeClock() {
    return fakeNow;
}

struct MenuCall {
    int x, y;
};
std::vector<MenuCall> menuCalls;
void RecordMenu(int x, int y) {
    menuCalls.push_back({x, y});
}

// A 12-piece puzzle of a 400 x 300 picture cut with a fixed seed in a window of 800 x 600.
class MouseTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tempDir.Enter("mouse"));
        directory = tempDir.Path();

        ResetGameForTest();
        ASSERT_TRUE(CreateTimerListForTest());
        SetTimerClock(FakeClock);
        SetClockTime(FakeClock);
        ASSERT_NO_FATAL_FAILURE(mainWindow.Open(kWindowWidth, kWindowHeight));
        SeedRandom(4321);
        const fs::path path = directory / "picture.bmp";
        ASSERT_NO_FATAL_FAILURE(LoadBmpPicture(path, 400, 300, SmoothPicture(400, 300)));
        ASSERT_EQ(MakePuzzle(12), 1);
        ASSERT_GE(columns, 2);
        ClearTestScript();
        menuCalls.clear();
        SetPieceMenuShower(RecordMenu);
    }
    void TearDown() override {
        ResetGameForTest();
        mainWindow.Close();
        tempDir.Leave();
    }

    // Lays every piece apart on a grid of 120-pixel cells, in stacking order 0, 1, 2...,
    // and recomposes the board.
    static void LayOutApart() {
        for (Piece& p : pieces) {
            p.x = 20 + (p.index % 6) * 120;
            p.y = 20 + (p.index / 6) * 160;
            stackOrder[size_t(p.index)] = p.index;
        }
        Recompose();
    }
    static void Recompose() { RedrawWindowRect(ClientRect()); }
    // A board point inside piece p where its mask is white (its home cell's centre).
    static void Inside(const Piece& p, int& x, int& y) {
        x = int(p.x) + p.homeWidth / 2;
        y = int(p.y) + p.homeHeight / 2;
    }
    static void Mouse(int message, int x, int y) {
        OnMouse(message, PackMousePosition(x - scrollX, y - scrollY));
    }
    static std::vector<uint32_t> ClientPixels() {
        std::vector<uint32_t> out;
        const Rect c = ClientRect();
        for (int y = c.top; y < c.bottom; ++y)
            for (int x = c.left; x < c.right; ++x)
                out.push_back(GetPixel(backBuffer, x + scrollX, y + scrollY));
        return out;
    }

    TempDir tempDir;
    fs::path directory;
    TestMainWindow mainWindow;
};

TEST_F(MouseTest, PressOnATransparentCornerPicksThePieceBelow) {
    LayOutApart();
    // An inner piece (its corner lies outside it) above the last one.
    Piece& top = pieces[size_t(columns + 1)];
    Piece& below = pieces[size_t(pieceCount - 1)];
    const Rect bounds = PieceBounds(top);
    ASSERT_EQ(GetPixel(*top.maskDC, 0, 0), kMaskBackground); // the corner lies outside
    EXPECT_EQ(PieceAtPoint(bounds.left, bounds.top), -1);

    // The piece below reaches the corner with its inside.
    below.x = bounds.left - below.homeWidth / 2;
    below.y = bounds.top - below.homeHeight / 2;
    Recompose();
    EXPECT_EQ(PieceAtPoint(bounds.left, bounds.top), below.index);
    int tx = 0, ty = 0;
    Inside(top, tx, ty);
    EXPECT_EQ(PieceAtPoint(tx, ty), top.index);

    Mouse(MouseLeftDown, bounds.left, bounds.top);
    EXPECT_EQ(dragPiece, below.index);
    EXPECT_EQ(lastPiece, below.index);
    EXPECT_TRUE(HasFlags(FlagDragging));
    Mouse(MouseLeftUp, bounds.left, bounds.top);
    EXPECT_EQ(dragPiece, -1);
    EXPECT_FALSE(HasFlags(FlagDragging));

    busyCount.store(1); // an animation runs: nothing can be picked
    EXPECT_EQ(PieceAtPoint(tx, ty), -1);
    busyCount.store(0);
}

TEST_F(MouseTest, TheSpriteStopsAtTheBoardEdges) {
    struct Case {
        int dx, dy;
        int Rect::*side;
        int expected; // -1 on the left and top, the last column or row on the others
    };
    const Case cases[] = {
        {-5000, 0, &Rect::left, -1},
        {5000, 0, &Rect::right, boardWidth - 1},
        {0, -5000, &Rect::top, -1},
        {0, 5000, &Rect::bottom, boardHeight - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "delta " << c.dx << ", " << c.dy);
        LayOutApart();
        MoveGroup(5, 0, 0, false, true); // lifted into the sprite
        const Rect before = dragRect;
        MoveGroup(5, c.dx, c.dy, false, true);
        EXPECT_EQ(dragRect.*c.side, c.expected);
        EXPECT_EQ(dragRect.right - dragRect.left, before.right - before.left);
        // Against the edge already: a further push does not move it.
        MoveGroup(5, c.dx, c.dy, false, true);
        EXPECT_EQ(dragRect.*c.side, c.expected);
        MoveGroup(5, 0, 0, true, true);
    }
}

TEST_F(MouseTest, DraggingOutsideTheWindowClampsThePosition) {
    LayOutApart();
    const int right = ClientRect().Width() - (VerticalBar().exists ? scrollBarSize : 0);
    const int bottom = ClientRect().Height() - (HorizontalBar().exists ? scrollBarSize : 0);
    struct Case {
        int x, y, expectedX, expectedY; // client position in, board position stored
    };
    const Case cases[] = {
        {-7, -3, 0, 0},
        {30000, 12, right, 12},
        {12, 30000, 12, bottom},
        {-1, 30000, 0, bottom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "client " << c.x << ", " << c.y);
        OnMouse(MouseMove, PackMousePosition(c.x, c.y));
        EXPECT_EQ(lastMouseX, c.expectedX + scrollX);
        EXPECT_EQ(lastMouseY, c.expectedY + scrollY);
    }

    // During a drag against the left side the sprite stops one pixel beyond the edge.
    int x = 0, y = 0;
    Inside(pieces[0], x, y);
    Mouse(MouseLeftDown, x, y);
    ASSERT_EQ(dragPiece, 0);
    OnMouse(MouseMove, PackMousePosition(-400, y - scrollY));
    EXPECT_EQ(lastMouseX, scrollX);
    EXPECT_EQ(dragRect.left, -1);
    OnMouse(MouseLeftUp, PackMousePosition(-400, y - scrollY));
    EXPECT_EQ(PieceBounds(pieces[0]).left, 0);
}

TEST_F(MouseTest, ADragLeavesTheBoardAsAFreshRedrawWould) {
    for (bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast drag" : "normal drag");
        if (fast) SetFlags(FlagFastDrag);
        LayOutApart();
        // A piece overlapping piece 3 from below, so that the repair has work to do.
        pieces[4].x = pieces[3].x + 20;
        pieces[4].y = pieces[3].y + 15;
        Recompose();
        int x = 0, y = 0;
        Inside(pieces[3], x, y);
        Mouse(MouseLeftDown, x, y);
        ASSERT_EQ(dragPiece, 3);
        for (int step = 1; step <= 5; ++step)
            Mouse(MouseMove, x + 11 * step, y + 70 * step);
        Mouse(MouseLeftUp, x + 55, y + 350);
        EXPECT_EQ(stackOrder[0], 3);
        EXPECT_EQ(int(pieces[3].x), 20 + 3 * 120 + 55);

        const std::vector<uint32_t> dragged = ClientPixels();
        Recompose();
        EXPECT_EQ(dragged, ClientPixels());
        ClearFlags(FlagFastDrag);
    }
}

// A plain drag's sprite floats over the window: through every step the back buffer keeps
// the board without the group, and the window shows the sprite laid over it. What draws
// on the board meanwhile (a repaint of the window, a redraw of the pieces under the sprite)
// shows under the sprite and leaves no trace of the group behind it; the drop lays the
// sprite on the board.
TEST_F(MouseTest, ADragSpriteFloatsOverTheBoardWithoutTheGroup) {
    struct Case {
        const char* name;
        bool turned;   // the members turned before the lift
        bool offBoard; // an animation's steps, which are not clamped to the board
    };
    const Case cases[] = {
        {"overlapping pieces", false, false},
        {"turned pieces", true, false},
        {"partly off the board", false, true},
    };
    struct Step {
        int dx, dy;
    };
    // Small and diagonal steps, steps longer than the sprite, and back across the edges.
    const Step steps[] = {{1, 0},    {0, 1},    {-3, 2},      {7, -5}, {40, 25},   {-90, -70},
                          {300, 10}, {-5, 280}, {-700, -500}, {2, 3},  {650, 480}, {-1, -1}};
    auto copy = [](const DC& from) {
        auto to = std::make_unique<DC>(CreateBitmap(from.Width(), from.Height()));
        BitBlt(*to, 0, 0, from.Width(), from.Height(), &from, 0, 0, Rop::SrcCopy);
        return to;
    };
    auto same = [](const DC& a, const DC& b) {
        for (int y = 0; y < a.Height(); ++y)
            for (int x = 0; x < a.Width(); ++x)
                if (GetPixel(a, x, y) != GetPixel(b, x, y)) return false;
        return true;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayOutApart();
        // Members 0..3 piled on one another and over pieces 6 and 7 of the next row.
        auto members = std::make_shared<std::vector<int32_t>>(std::vector<int32_t>{0, 1, 2, 3});
        for (int32_t m : *members) {
            Piece& p = pieces[size_t(m)];
            p.groupMembers = members;
            p.x = 60 + 35 * m;
            p.y = 120 + 20 * m;
            if (c.turned) {
                RotateBitmaps(p, m % 2 ? TurnRight : TurnHalf);
                RotateGeometry(p, m % 2 ? TurnRight : TurnHalf);
            }
        }
        Recompose();
        if (c.offBoard) busyCount.store(1);

        // The window shows the board scrolled, and cut at its right and bottom.
        scrollX = 31;
        scrollY = 17;
        MoveGroup(2, 0, 0, false, true); // lifted into the sprite
        // The board without the group: what lay under the sprite put back.
        const std::unique_ptr<DC> bare = copy(backBuffer), shown = copy(*windowDC);
        Rect at = dragRect;
        const int w = at.right - at.left + 1, h = at.bottom - at.top + 1;
        BitBlt(*bare, at.left, at.top, w, h, dragUnder.get(), 0, 0, Rop::SrcCopy);
        // The window from the board without the group, the sprite at dragRect over it.
        auto showSpan = [&](const Rect& span) {
            const std::unique_ptr<DC> board = copy(*bare);
            BitBlt(*board, at.left, at.top, w, h, dragMask.get(), 0, 0, Rop::SrcPaint);
            BitBlt(*board, at.left, at.top, w, h, dragImage.get(), 0, 0, Rop::SrcAnd);
            BitBlt(*shown, span.left - scrollX, span.top - scrollY, span.right - span.left + 1,
                   span.bottom - span.top + 1, board.get(), span.left, span.top, Rop::SrcCopy);
        };
        int furthestLeft = at.left;
        for (const Step& step : steps) {
            SCOPED_TRACE(testing::Message() << "step " << step.dx << ", " << step.dy);
            MoveGroup(2, step.dx, step.dy, false, true);
            const Rect from = at;
            at = OffsetRect(at, dragRect.left - at.left, dragRect.top - at.top);
            ASSERT_EQ(dragRect, at);
            furthestLeft = std::min(furthestLeft, at.left);
            ASSERT_TRUE(same(backBuffer, *bare));
            // Presented: what the old and the new rectangle span.
            showSpan({std::min(from.left, at.left), std::min(from.top, at.top),
                      std::max(from.right, at.right), std::max(from.bottom, at.bottom)});
            ASSERT_TRUE(same(*windowDC, *shown));
        }
        EXPECT_EQ(c.offBoard, furthestLeft < -1); // unclamped, the sprite left the board

        // Back over the other pieces, then the window repainted, and the board under the
        // sprite redrawn and presented from its pieces, the carried ones among them.
        MoveGroup(2, 700 - dragRect.left, 150 - dragRect.top, false, true);
        at = dragRect;
        OnPaint(ClientRect());
        showSpan(OffsetRect(ClientRect(), scrollX, scrollY));
        EXPECT_TRUE(same(*windowDC, *shown)) << "repainted";
        RedrawWindowRect(ClientRect());
        Present(at);
        EXPECT_TRUE(same(backBuffer, *bare)) << "redrawn";
        EXPECT_TRUE(same(*windowDC, *shown)) << "redrawn";
        MoveGroup(2, -300, -40, false, true);
        at = dragRect;
        showSpan(OffsetRect(ClientRect(), scrollX, scrollY));
        EXPECT_TRUE(same(*windowDC, *shown)) << "moved on after the redraw";

        // Dropped far from any neighbour: the group lies on the board, above the others.
        MoveGroup(2, 0, 0, true, true);
        busyCount.store(0);
        ASSERT_EQ(dragRect, at);
        EXPECT_TRUE(same(*windowDC, *shown)) << "dropped";
        const std::unique_ptr<DC> dropped = copy(*bare);
        BitBlt(*dropped, at.left, at.top, w, h, dragMask.get(), 0, 0, Rop::SrcPaint);
        BitBlt(*dropped, at.left, at.top, w, h, dragImage.get(), 0, 0, Rop::SrcAnd);
        EXPECT_TRUE(same(backBuffer, *dropped)) << "dropped";
        scrollX = scrollY = 0;
    }
}

// What takes the board from under a drag while the sprite floats draws the carried piece
// with the others: the board is then what a fresh redraw gives, and so it is after the drag
// goes on and drops the piece.
TEST_F(MouseTest, WhatTakesTheBoardFromUnderADragDrawsTheCarriedPieceToo) {
    struct Case {
        const char* name;
        void (*action)();
    };
    const Case cases[] = {
        {"arranged in a grid", ArrangeInGrid},
        {"cut again at another zoom", [] { ASSERT_EQ(ZoomTo(2.0, 0, 0), 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(ZoomTo(1.0, 0, 0), 1);
        LayOutApart();
        int x = 0, y = 0;
        Inside(pieces[3], x, y);
        Mouse(MouseLeftDown, x, y);
        ASSERT_EQ(dragPiece, 3);
        Mouse(MouseMove, x + 30, y + 20); // the sprite floats
        ASSERT_EQ(floatingSprite.piece, 3);
        ASSERT_NO_FATAL_FAILURE(c.action());
        EXPECT_EQ(floatingSprite.piece, -1);
        const std::vector<uint32_t> after = ClientPixels();
        Recompose();
        EXPECT_EQ(after, ClientPixels());
        // The drag goes on from the board as it is now, and the drop leaves nothing of the
        // board before.
        Mouse(MouseMove, x + 90, y + 60);
        Mouse(MouseMove, x + 150, y + 40);
        Mouse(MouseLeftUp, x + 150, y + 40);
        const std::vector<uint32_t> dropped = ClientPixels();
        Recompose();
        EXPECT_EQ(dropped, ClientPixels()) << "dropped";
    }
}

TEST_F(MouseTest, AReleaseWithoutAMoveStillJoins) {
    LayOutApart();
    // Piece 1 lies two pixels right of and one below its place next to piece 0.
    Piece &left = pieces[0], &right = pieces[1];
    ASSERT_EQ(right.leftEdge, left.rightEdge);
    right.x = left.x + left.homeWidth + 2.5;
    right.y = left.y + 1.25;
    Recompose();
    int x = 0, y = 0;
    Inside(right, x, y);
    Mouse(MouseLeftDown, x, y);
    Mouse(MouseLeftUp, x, y);
    EXPECT_EQ(busyCount.load(), 1); // the join blink runs
    for (int tick = 0; tick < 6; ++tick) {
        fakeNow += 100;
        RunTimerPass();
    }
    EXPECT_EQ(busyCount.load(), 0);
    EXPECT_EQ(right.GroupCount(), 2);
    EXPECT_EQ(left.GroupCount(), 2);
    // The dropped piece snaps to the one lying still.
    EXPECT_EQ(left.x, 20);
    EXPECT_EQ(right.x - right.homeX, left.x - left.homeX);
    EXPECT_EQ(right.y - right.homeY, left.y - left.homeY);
}

TEST_F(MouseTest, EachCursorIsSetOncePerChange) {
    LayOutApart();
    const int start = MouseCursorChanges();
    Mouse(MouseMove, 5, 5);
    Mouse(MouseMove, 6, 6);
    EXPECT_EQ(MouseCursorChanges(), start); // the arrow is up from the start

    SetFlags(FlagBusy);
    Mouse(MouseMove, 7, 7);
    Mouse(MouseMove, 8, 8);
    EXPECT_EQ(MouseCursorChanges(), start + 1);
    EXPECT_EQ(CurrentCursor(), CursorKind::Wait);
    ClearFlags(FlagBusy);

    // A whole drag over the bare board: back to the arrow once, and no more.
    int x = 0, y = 0;
    Inside(pieces[2], x, y);
    Mouse(MouseLeftDown, x, y);
    for (int step = 1; step <= 4; ++step)
        Mouse(MouseMove, x + step, y + step);
    Mouse(MouseLeftUp, x + 4, y + 4);
    EXPECT_EQ(MouseCursorChanges(), start + 2);
    EXPECT_EQ(CurrentCursor(), CursorKind::Arrow);
}

TEST_F(MouseTest, TheRightButtonOpensTheMenuOnlyForALastPiece) {
    LayOutApart();
    lastPiece = -1;
    int x = 0, y = 0;
    Inside(pieces[2], x, y);
    Mouse(MouseRightDown, x, y);
    EXPECT_TRUE(menuCalls.empty());

    Mouse(MouseLeftDown, x, y);
    Mouse(MouseLeftUp, x, y);
    ASSERT_EQ(lastPiece, 2);
    Mouse(MouseRightDown, 3, 4); // wherever the click is, the menu is for the last piece
    ASSERT_EQ(menuCalls.size(), 1u);
    EXPECT_EQ(menuCalls[0].x, 3 - scrollX);
    EXPECT_EQ(menuCalls[0].y, 4 - scrollY);
    EXPECT_EQ(lastPiece, 2);
}

TEST_F(MouseTest, AutoSolveIgnoresTheMouseAndUnknownMessagesAreReported) {
    LayOutApart();
    int x = 0, y = 0;
    Inside(pieces[2], x, y);
    SetFlags(FlagAutoSolving);
    Mouse(MouseLeftDown, x, y);
    Mouse(0x0207, x, y);
    EXPECT_EQ(buttonDown, 0);
    EXPECT_TRUE(ShownBoxes().empty());
    ClearFlags(FlagAutoSolving);

    Mouse(0x0207, x, y);
    ASSERT_EQ(ShownBoxes().size(), 1u);
    EXPECT_EQ(ShownBoxes()[0].text, "Unknown mouse message!");
    EXPECT_EQ(ShownBoxes()[0].title, "Error");
}

} // namespace
