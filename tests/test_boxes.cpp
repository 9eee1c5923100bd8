// The boxes over a real puzzle: creating and naming them from the menu, resizing by the
// borders within the limits, the hit tests, minimising to the bottom strip, dropping and
// dumping pieces, and the double click after a border drag.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/commands.h"
#include "board/blink.h"
#include "board/joining.h"
#include "board/moving.h"
#include "board/rendering.h"
#include "board/screen.h"
#include "boxes/boxes.h"
#include "container/making.h"
#include "container/picture.h"
#include "geometry/puzzle_model.h"
#include "geometry/random.h"
#include "geometry/turning.h"
#include "input/mouse.h"
#include "pieces/piece_commands.h"
#include "platform/graphics.h"
#include "platform/ui.h"
#include "resources/menus.h"
#include "services/sound.h"
#include "services/state_flags.h"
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

std::vector<int> sounds;
void HearSound(int resource) {
    sounds.push_back(resource);
}

bool SameRect(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Show(const Rect& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
           std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")";
}

// A 12-piece puzzle of a 400 x 300 picture in a window of 800 x 600, the boxes started.
class BoxesTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tempDir.Enter("boxes"));
        ResetGameForTest();
        ASSERT_TRUE(CreateTimerListForTest());
        SetTimerClock(FakeClock);
        SetClockTime(FakeClock);
        ASSERT_NO_FATAL_FAILURE(mainWindow.Open(kWindowWidth, kWindowHeight));
        SeedRandom(4321);
        const fs::path path = tempDir.Path() / "picture.bmp";
        ASSERT_NO_FATAL_FAILURE(LoadBmpPicture(path, 400, 300, SmoothPicture(400, 300)));
        ASSERT_EQ(MakePuzzle(12), 1);
        ASSERT_EQ(InitBoxes(), 1);
        // Every piece far to the right, out of the boxes' way.
        for (Piece& p : pieces)
            Away(p);
        ClearTestScript();
        sounds.clear();
        SetWaveObserver(HearSound);
        SetFlags(FlagSound);
    }
    void TearDown() override {
        SetWaveObserver(nullptr);
        ResetGameForTest();
        mainWindow.Close();
        tempDir.Leave();
    }

    // Box b made from the menu's path, named, then laid at r.
    static void MakeBox(int32_t b, const Rect& r, const std::string& name = "Edges") {
        ScriptDialogAnswer(name);
        ASSERT_EQ(CreateBox(b), 1);
        const Rect& at = boxes[b].rect;
        ASSERT_EQ(ResizeBox(b, r.left - at.left, r.top - at.top,
                            (r.right - r.left) - (at.right - at.left),
                            (r.bottom - r.top) - (at.bottom - at.top), true),
                  1);
        ASSERT_TRUE(SameRect(boxes[b].rect, r)) << Show(boxes[b].rect);
    }
    static void Mouse(int message, int x, int y) {
        OnMouse(message, PackMousePosition(x - scrollX, y - scrollY));
    }
    // Piece p's centre in board pixels.
    static void Centre(const Piece& p, int& x, int& y) {
        const Rect b = PieceBounds(p);
        x = (b.left + b.right) >> 1;
        y = (b.top + b.bottom) >> 1;
    }
    // Drags piece p by its home cell's centre so that it lies with its centre at (x, y).
    static void DragPieceTo(Piece& p, int x, int y) {
        const int gx = int(p.x) + p.homeWidth / 2, gy = int(p.y) + p.homeHeight / 2;
        int cx, cy;
        Centre(p, cx, cy);
        Mouse(MouseLeftDown, gx, gy);
        Mouse(MouseMove, gx + (x - cx), gy + (y - cy));
        Mouse(MouseLeftUp, gx + (x - cx), gy + (y - cy));
    }
    // Piece p back at its place far to the right, the board redrawn.
    static void Away(Piece& p) {
        p.x = 560 + (p.index % 2) * 110;
        p.y = 20 + (p.index / 2) * 90;
        RedrawWindowRect(ClientRect());
    }
    // Box 3 holding piece 4, and piece 5, its right neighbour, laid beside it on the board
    // and selected, as a drag leaves it just before its drop; box 3 selected.
    static void LayNeighbourBesideABoxedPiece() {
        ASSERT_NO_FATAL_FAILURE(MakeBox(3, {100, 100, 300, 350}));
        Piece &a = pieces[4], &b = pieces[5];
        DragPieceTo(a, 170, 220);
        ASSERT_EQ(a.box, 3);
        b.x = a.x - a.homeX + b.homeX;
        b.y = a.y - a.homeY + b.homeY;
        RedrawWindowRect(ClientRect());
        SelectPiece(b.index);
        SelectBox(3);
    }
    // How many pixels of the view differ from the same view drawn afresh from the model.
    static int PixelsUnlikeARedraw() {
        const std::vector<uint32_t> shown = AllPixels(backBuffer);
        RedrawWindowRect(ClientRect());
        const std::vector<uint32_t> drawn = AllPixels(backBuffer);
        const Rect view = OffsetRect(ClientRect(), scrollX, scrollY);
        int unlike = 0;
        for (int y = view.top; y < view.bottom; ++y)
            for (int x = view.left; x < view.right; ++x) {
                const size_t at = size_t(y) * size_t(backBuffer.Width()) + size_t(x);
                if (at < shown.size() && shown[at] != drawn[at]) ++unlike;
            }
        return unlike;
    }
    static int MinWidth() {
        return std::max(GetTextExtent("Ww").cx + 4 * 9, cellWidth + cellWidth / 2);
    }
    static int MinHeight() { return 15 + 15 + 2 + cellHeight + cellHeight / 2; }

    TempDir tempDir;
    TestMainWindow mainWindow;
};

} // namespace

// The menu: a name of 16 characters keeps 15, Create plays 5208, the eleventh box is
// refused with the warning; Dump and Destroy act on the selected box only.
TEST_F(BoxesTest, MenuCreatesNamesAndRefusesTheEleventhBox) {
    ScriptDialogAnswer("ABCDEFGHIJKLMNOP");
    OnCommand(CmdCreateBox);
    ASSERT_TRUE(IsBoxInUse(0));
    EXPECT_STREQ(boxes[0].name, "ABCDEFGHIJKLMNO");
    EXPECT_EQ(selectedBox, 0);
    EXPECT_EQ(boxOrder[0], 0);
    EXPECT_EQ(sounds, std::vector<int>{5208});

    ScriptDialogAnswer(std::nullopt); // Cancel: no box
    OnCommand(CmdCreateBox);
    EXPECT_FALSE(IsBoxInUse(1));

    for (int b = 1; b < kBoxCount; ++b) {
        ScriptDialogAnswer("box " + std::to_string(b));
        OnCommand(CmdCreateBox);
        ASSERT_TRUE(IsBoxInUse(b)) << b;
    }
    EXPECT_TRUE(ShownBoxes().empty());
    OnCommand(CmdCreateBox);
    ASSERT_EQ(ShownBoxes().size(), 1u);
    EXPECT_EQ(ShownBoxes()[0].text, "There are no free boxes");

    // Destroy acts on the selected box (9, the last made); with none selected nothing.
    OnCommand(CmdDestroyBox);
    EXPECT_FALSE(IsBoxInUse(9));
    EXPECT_EQ(selectedBox, -1);
    OnCommand(CmdDestroyBox);
    OnCommand(CmdDumpBox);
    for (int b = 0; b < 9; ++b)
        EXPECT_TRUE(IsBoxInUse(b)) << b;

    // While an animation runs the box commands are refused.
    busyCount.store(1);
    OnCommand(CmdCreateBox);
    busyCount.store(0);
    EXPECT_FALSE(IsBoxInUse(9));
}

// Dragging each border by the given amount: accepted, cut to a limit, or refused; a
// piece in the box keeps its place relative to the box's top-left corner.
TEST_F(BoxesTest, BordersResizeWithinTheLimits) {
    const Rect start{100, 100, 300, 350};
    const int minW = MinWidth(), minH = MinHeight();
    const int clientW = ClientRect().Width(), clientH = ClientRect().Height();
    ASSERT_LT(minW, 200);
    ASSERT_LT(minH, 250);
    struct Case {
        const char* what;
        int border; // 0 left, 1 right, 2 top, 3 bottom
        int delta;
        std::function<Rect()> expected;
        bool byMouse = true; // else ResizeBox itself: the pointer stops at the window's edge
    };
    const std::vector<Case> cases = {
        {"left in", 0, 30,
         [] {
             return Rect{130, 100, 300, 350};
         }},
        {"left out", 0, -40,
         [] {
             return Rect{60, 100, 300, 350};
         }},
        {"left past the smallest width", 0, 120,
         [=] {
             return Rect{300 - minW, 100, 300, 350};
         }},
        {"right in", 1, -30,
         [] {
             return Rect{100, 100, 270, 350};
         }},
        {"right past the smallest width", 1, -150,
         [=] {
             return Rect{100, 100, 100 + minW, 350};
         }},
        {"right past the client width", 1, 900,
         [=] {
             return Rect{100, 100, 100 + clientW, 350};
         },
         false},
        {"top in", 2, 20,
         [] {
             return Rect{100, 120, 300, 350};
         }},
        {"top past the smallest height", 2, 200,
         [=] {
             return Rect{100, 350 - minH, 300, 350};
         }},
        {"bottom past the smallest height", 3, -200,
         [=] {
             return Rect{100, 100, 300, 100 + minH};
         }},
        {"bottom past the client height", 3, 900,
         [=] {
             return Rect{100, 100, 300, 100 + clientH};
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(MakeBox(0, start));
        Piece& p = pieces[3];
        DragPieceTo(p, 200, 220);
        ASSERT_EQ(p.box, 0);
        const double offX = p.x - boxes[0].rect.left, offY = p.y - boxes[0].rect.top;
        const int mx = c.border == 0 ? start.left : c.border == 1 ? start.right : 200;
        const int my = c.border == 2 ? start.top : c.border == 3 ? start.bottom : 220;
        const bool across = c.border <= 1;
        if (c.byMouse) {
            Mouse(MouseMove, mx, my);
            Mouse(MouseLeftDown, mx, my);
            Mouse(MouseMove, mx + (across ? c.delta : 0), my + (across ? 0 : c.delta));
            Mouse(MouseLeftUp, mx + (across ? c.delta : 0), my + (across ? 0 : c.delta));
        } else {
            EXPECT_EQ(ResizeBox(0, 0, 0, across ? c.delta : 0, across ? 0 : c.delta, true), 1);
            boxes[0].restoreRect = boxes[0].rect; // as the release of a border drag does
        }
        const Rect want = c.expected();
        EXPECT_TRUE(SameRect(boxes[0].rect, want))
            << Show(boxes[0].rect) << " wanted " << Show(want);
        EXPECT_EQ(p.x - boxes[0].rect.left, offX);
        EXPECT_EQ(p.y - boxes[0].rect.top, offY);
        // The restore rectangle is the one the drag ended with: a double click on the
        // title bar changes nothing.
        const Rect after = boxes[0].rect;
        Mouse(MouseLeftDoubleClick, after.left + 10, after.top + 5);
        EXPECT_TRUE(SameRect(boxes[0].rect, after)) << Show(boxes[0].rect);
        DestroyBox(0);
        ASSERT_EQ(p.box, -1);
        Away(p);
    }
}

// A box already at its smallest width refuses to shrink further and stays unchanged.
TEST_F(BoxesTest, ABoxAtItsSmallestSizeRefusesToShrink) {
    const Rect smallest{100, 100, 100 + MinWidth(), 100 + MinHeight()};
    ASSERT_NO_FATAL_FAILURE(MakeBox(2, smallest));
    struct Case {
        int dx, dy, dw, dh;
    };
    for (const Case& c :
         std::vector<Case>{{5, 0, -5, 0}, {0, 0, -1, 0}, {0, 5, 0, -5}, {0, 0, 0, -1}}) {
        EXPECT_EQ(ResizeBox(2, c.dx, c.dy, c.dw, c.dh, true), 0);
        EXPECT_TRUE(SameRect(boxes[2].rect, smallest)) << Show(boxes[2].rect);
    }
}

// Each hit test at points measured from a box's corners, and on a minimised box.
TEST_F(BoxesTest, HitTestsFindTheBoxPartUnderThePoint) {
    const Rect r{100, 100, 300, 350};
    ASSERT_NO_FATAL_FAILURE(MakeBox(4, r));
    struct Case {
        const char* what;
        int x, y;
        int atPoint, click, border;
    };
    const std::vector<Case> cases = {
        {"title bar", 150, 105, 4, 4, -1},
        {"interior", 200, 220, 4, -2, -1},
        {"footer", 150, 345, 4, -2, -1},
        {"left border, below the title", 100, 220, 4, -2, 0},
        {"right border, just outside", 302, 220, -1, -1, 1},
        {"top border, just above", 200, 98, -1, -1, 2},
        {"bottom border, just below", 200, 352, -1, -1, 3},
        {"a corner, off every border", 99, 99, -1, -1, -1},
        {"beside the box", 400, 220, -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BoxAtPoint(c.x, c.y), c.atPoint);
        int32_t which = 7;
        EXPECT_EQ(BoxBorderAt(c.x, c.y, which), c.border);
        EXPECT_EQ(which, c.border == -1 ? -1 : 4);
        EXPECT_EQ(BoxClick(c.x, c.y), c.click);
    }

    // Nothing is found while an animation runs, but the borders still are.
    busyCount.store(1);
    EXPECT_EQ(BoxAtPoint(200, 220), -1);
    EXPECT_EQ(BoxClick(150, 105), -1);
    int32_t which = -1;
    EXPECT_EQ(BoxBorderAt(100, 220, which), 0);
    busyCount.store(0);

    // Minimised: found by BoxAtPoint and BoxClick, never as a border.
    MinimiseBox(4);
    const Rect m = boxes[4].rect;
    EXPECT_EQ(m.right - m.left, 60);
    EXPECT_EQ(m.bottom - m.top, 14);
    EXPECT_EQ(BoxAtPoint(m.left + 10, m.top + 5), 4);
    EXPECT_EQ(BoxClick(m.left + 10, m.top + 5), 4);
    EXPECT_EQ(BoxBorderAt(m.left, m.top + 7, which), -1);
}

// The three title-bar buttons, on a normal and on a minimised box.
TEST_F(BoxesTest, TitleBarButtonsDestroyMinimiseAndRestore) {
    const Rect r{100, 100, 300, 350};
    struct Case {
        const char* what;
        bool minimisedFirst;
        int buttonLeft; // from the right side: W - 12 destroy, W - 24 restore, W - 34 minimise
        bool inUse, minimised;
        Rect rect; // empty: the bottom strip's
    };
    const std::vector<Case> cases = {
        {"destroy", false, 12, false, false, r},
        {"minimise", false, 34, true, true, {}},
        {"restore after minimise", true, 24, true, false, r},
        {"destroy while minimised does nothing", true, 12, true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(MakeBox(1, r));
        if (c.minimisedFirst) MinimiseBox(1);
        const Rect at = boxes[1].rect;
        EXPECT_EQ(BoxButtonClick(at.right - c.buttonLeft + 4, at.top + 7), 1);
        EXPECT_EQ(IsBoxInUse(1), c.inUse);
        EXPECT_EQ(boxes[1].minimised != 0, c.minimised);
        if (c.inUse && !c.minimised) {
            EXPECT_TRUE(SameRect(boxes[1].rect, c.rect)) << Show(boxes[1].rect);
        }
        if (c.minimised) {
            EXPECT_EQ(boxes[1].rect.right - boxes[1].rect.left, 60);
        }
        DestroyBox(1); // through the menu a minimised box is dumped and freed
        EXPECT_FALSE(IsBoxInUse(1));
    }
    EXPECT_EQ(BoxButtonClick(10, 10), 0);
}

// Every hit test at points where boxes overlap: a part of a box acts only where no box in
// front of it covers the point. Box 2 lies in front of box 1, whose buttons and upper
// right border it hides; minimised box 4 lies in front of box 3.
TEST_F(BoxesTest, HitTestsActOnlyWhereTheirBoxIsInFront) {
    constexpr int32_t kNone = -1;
    struct Case {
        const char* what;
        int x, y;
        int32_t atPoint;
        int border;
        int32_t borderBox;
        int32_t click; // BoxClick
        int32_t drop;  // BoxUnderPiece, with the piece's centre and the pointer at the point
        int button;    // BoxButtonClick
        int32_t destroyed, restored; // what the button did, to which box
    };
    const std::vector<Case> cases = {
        {"box 1's destroy button under box 2's interior", 292, 107, 2, -1, kNone, -2, 2, 0, kNone,
         kNone},
        {"box 1's minimise button under box 2's interior", 270, 107, 2, -1, kNone, -2, 2, 0, kNone,
         kNone},
        {"box 2's own destroy button", 442, 47, 2, -1, kNone, 2, kNone, 1, 2, kNone},
        {"box 1's right border under box 2", 300, 150, 2, -1, kNone, -2, 2, 0, kNone, kNone},
        {"box 1's right border below box 2", 300, 280, 1, 1, 1, -2, 1, 0, kNone, kNone},
        {"box 2's footer over box 1's interior", 250, 222, 2, -1, kNone, -2, kNone, 0, kNone,
         kNone},
        {"box 4's restore button over box 3", 363, 577, 4, -1, kNone, 4, kNone, 1, kNone, 4},
        {"the row under minimised box 4, in box 3", 343, 585, 3, -1, kNone, -2, kNone, 0, kNone,
         kNone},
    };
    Piece& dropped = pieces[11];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DestroyAllBoxes();
        ASSERT_NO_FATAL_FAILURE(MakeBox(3, {200, 400, 500, 590}));
        ASSERT_NO_FATAL_FAILURE(MakeBox(1, {100, 100, 300, 350}));
        ASSERT_NO_FATAL_FAILURE(MakeBox(2, {150, 40, 450, 230}));
        ASSERT_NO_FATAL_FAILURE(MakeBox(4, {600, 250, 780, 450}));
        MinimiseBox(4);
        ASSERT_TRUE(SameRect(boxes[4].rect, {323, 570, 383, 584})) << Show(boxes[4].rect);
        ASSERT_EQ(std::vector<int32_t>(boxOrder, boxOrder + 4), (std::vector<int32_t>{4, 2, 1, 3}));

        EXPECT_EQ(BoxAtPoint(c.x, c.y), c.atPoint);
        int32_t which = 7;
        EXPECT_EQ(BoxBorderAt(c.x, c.y, which), c.border);
        EXPECT_EQ(which, c.borderBox);
        const Rect b = PieceBounds(dropped);
        dropped.x += c.x - ((b.left + b.right) >> 1);
        dropped.y += c.y - ((b.top + b.bottom) >> 1);
        EXPECT_EQ(BoxUnderPiece(dropped.index, c.x, c.y), c.drop);
        Away(dropped);
        EXPECT_EQ(BoxClick(c.x, c.y), c.click);
        EXPECT_EQ(BoxButtonClick(c.x, c.y), c.button);
        for (const int32_t box : {1, 2, 3, 4}) {
            SCOPED_TRACE(testing::Message() << "box " << box);
            EXPECT_EQ(IsBoxInUse(box), box != c.destroyed);
            EXPECT_EQ(boxes[box].minimised != 0, box == 4 && box != c.restored);
        }
    }
}

// Minimised boxes 0 and 9 take their slots in the bottom strip of the view.
TEST_F(BoxesTest, MinimisedBoxesTakeTheirSlots) {
    ASSERT_TRUE(SameRect(ClientRect(), {0, 0, kWindowWidth, kWindowHeight}));
    ASSERT_GT(scrollBarSize, 0);
    const int bar = scrollBarSize;
    struct Case {
        int32_t box;
        bool bars; // a board larger than the view both ways
        // From the view's top-left corner; the slot width is a tenth of the view's right
        // side on the board, the vertical bar left out.
        std::function<int(int sx)> left;
        int top;
    };
    const std::vector<Case> cases = {
        {0, false, [](int) { return 3; }, 600 - 30},
        {9, false, [](int) { return 3 + 9 * 80; }, 600 - 30},
        {0, true, [](int) { return 3; }, 600 - 30 - bar},
        {9, true, [=](int sx) { return 3 + 9 * ((800 + sx - bar) / 10); }, 600 - 30 - bar},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "box " << c.box << (c.bars ? " with bars" : ""));
        ASSERT_EQ(
            ResizeBuffers(kWindowWidth + (c.bars ? 200 : 0), kWindowHeight + (c.bars ? 200 : 0)),
            1);
        ASSERT_EQ(LayoutScrollBars(), 1);
        ASSERT_EQ(VerticalBar().exists, c.bars);
        ASSERT_EQ(HorizontalBar().exists, c.bars);
        RedrawWindowRect(ClientRect());
        ASSERT_NO_FATAL_FAILURE(MakeBox(c.box, {100, 100, 300, 350}));
        MinimiseBox(c.box);
        const int left = scrollX + c.left(scrollX), top = scrollY + c.top;
        EXPECT_TRUE(SameRect(boxes[c.box].rect, {left, top, left + 60, top + 14}))
            << Show(boxes[c.box].rect) << " scrolled by " << scrollX << ", " << scrollY;
        EXPECT_TRUE(SameRect(boxes[c.box].restoreRect, {100, 100, 300, 350}));
        // Hide all leaves it; Show all gives back the rectangle it had.
        HideAllBoxes();
        EXPECT_EQ(boxes[c.box].rect.right - boxes[c.box].rect.left, 60);
        ShowAllBoxes();
        EXPECT_TRUE(SameRect(boxes[c.box].rect, {100, 100, 300, 350})) << Show(boxes[c.box].rect);
        EXPECT_EQ(boxes[c.box].minimised, 0);
        DestroyBox(c.box);
    }
}

// Drops by the centre of the dragged piece: into a box's interior, or onto the board.
TEST_F(BoxesTest, ADropGoesIntoABoxOnlyThroughItsInterior) {
    struct Case {
        const char* what;
        bool minimised;
        int x, y; // the piece's centre at the drop
        int32_t box;
    };
    const std::vector<Case> cases = {
        {"interior", false, 200, 220, 3},
        {"title bar", false, 200, 108, -1},
        {"beside", false, 330, 220, -1},
        {"over a minimised box", true, 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(MakeBox(3, {100, 100, 300, 350}));
        if (c.minimised) MinimiseBox(3);
        int x = c.x, y = c.y;
        if (c.minimised) {
            x = (boxes[3].rect.left + boxes[3].rect.right) / 2;
            y = boxes[3].rect.top + 10;
        }
        Piece& p = pieces[5];
        DragPieceTo(p, x, y);
        EXPECT_EQ(p.box, c.box);
        EXPECT_EQ(boxes[3].count, c.box == 3 ? 1 : 0);
        if (c.box == 3) {
            // Picked out again through the interior.
            DragPieceTo(p, 450, 450);
            EXPECT_EQ(p.box, -1);
            EXPECT_EQ(boxes[3].count, 0);
        }
        DestroyBox(3);
        Away(p);
    }
}

// Moving a box by its title bar carries its pieces; a piece on the board under the box
// can't be picked through it.
TEST_F(BoxesTest, ATitleBarDragMovesTheBoxWithItsPieces) {
    ASSERT_NO_FATAL_FAILURE(MakeBox(6, {100, 100, 300, 350}));
    Piece& inside = pieces[2];
    DragPieceTo(inside, 200, 220);
    ASSERT_EQ(inside.box, 6);
    const double x0 = inside.x, y0 = inside.y;
    Mouse(MouseLeftDown, 150, 105);
    Mouse(MouseMove, 170, 125);
    Mouse(MouseMove, 190, 145);
    Mouse(MouseLeftUp, 190, 145);
    EXPECT_TRUE(SameRect(boxes[6].rect, {140, 140, 340, 390})) << Show(boxes[6].rect);
    EXPECT_EQ(inside.x, x0 + 40);
    EXPECT_EQ(inside.y, y0 + 40);

    // The same piece is found beside the box and not under it.
    Piece& under = pieces[7];
    for (const int x : {450, 240}) {
        under.x = x - under.homeWidth / 2;
        under.y = 300 - under.homeHeight / 2;
        RedrawWindowRect(ClientRect());
        EXPECT_EQ(PieceAtPoint(x, 300) == under.index, x == 450) << x;
    }
}

// A dump brings pieces that lie partly above or left of the board in at half a cell,
// sounds 5210, restores a minimised box first and zeroes the footer's count. A group comes
// in whole, its outermost member at half a cell, and the board shows every piece where it
// now lies and nowhere else.
TEST_F(BoxesTest, DumpBringsPiecesOntoTheBoard) {
    struct Case {
        const char* what;
        int32_t piece, partner; // partner: joined beside piece, lower in the stack; or -1
        int left, top;          // where the bounds of the partner (or the piece) are put
        bool minimised;
    };
    // The partner lies nearer the board than the piece, so that bringing the partner in
    // alone would leave the piece still off the board.
    const std::vector<Case> cases = {
        {"left of the board", 4, -1, -20, 200, false},
        {"above the board", 4, -1, 150, -15, false},
        {"from a minimised box", 4, -1, -20, -15, true},
        {"a group left of the board", 4, 5, -20, 400, false},
        {"a group above the board", 6, 10, 350, -15, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(MakeBox(8, {100, 100, 300, 350}));
        Piece& p = pieces[size_t(c.piece)];
        Piece* partner = c.partner == -1 ? nullptr : &pieces[size_t(c.partner)];
        if (partner) {
            partner->x = p.x - p.homeX + partner->homeX;
            partner->y = p.y - p.homeY + partner->homeY;
            ASSERT_EQ(LinkNeighbours(*partner, true), p.index);
            AlignGroup(p.index, false);
            RedrawWindowRect(ClientRect());
        }
        DragPieceTo(p, 200, 220);
        ASSERT_EQ(p.box, 8);
        Piece& placed = partner ? *partner : p;
        const Rect b = PieceBounds(placed);
        const double dx = c.left - b.left, dy = c.top - b.top;
        ForEachMember(p, [=](Piece& m) {
            m.x += dx;
            m.y += dy;
        });
        const double x0 = placed.x, y0 = placed.y;
        if (partner) {
            // Brought in by the partner's place alone, the piece would still lie off the
            // board; and the dump, walking up from the bottom, meets the partner first.
            if (c.left < 0) {
                ASSERT_LT(PieceBounds(p).left + (cellWidth >> 1) - c.left, 0);
            }
            if (c.top < 0) {
                ASSERT_LT(PieceBounds(p).top + (cellHeight >> 1) - c.top, 0);
            }
            ASSERT_GT(std::find(stackOrder.begin(), stackOrder.end(), partner->index),
                      std::find(stackOrder.begin(), stackOrder.end(), p.index));
        }
        const double apartX = partner ? partner->x - p.x : 0;
        const double apartY = partner ? partner->y - p.y : 0;
        if (c.minimised) MinimiseBox(8);
        sounds.clear();
        DumpBox(8, true);
        EXPECT_EQ(p.box, -1);
        EXPECT_EQ(boxes[8].count, 0);
        EXPECT_EQ(boxes[8].minimised, 0);
        EXPECT_TRUE(IsBoxInUse(8));
        EXPECT_EQ(sounds, std::vector<int>{5210});
        if (partner) {
            EXPECT_EQ(partner->box, -1);
            EXPECT_EQ(partner->x - p.x, apartX);
            EXPECT_EQ(partner->y - p.y, apartY);
            if (c.left < 0) {
                EXPECT_EQ(PieceBounds(p).left, cellWidth >> 1);
                EXPECT_EQ(partner->y, y0);
            }
            if (c.top < 0) {
                EXPECT_EQ(PieceBounds(p).top, cellHeight >> 1);
                EXPECT_EQ(partner->x, x0);
            }
        } else if (c.minimised) {
            // It travelled to the slot and back with the box before it was dumped.
            EXPECT_EQ(p.x, cellWidth >> 1);
            EXPECT_EQ(p.y, cellHeight >> 1);
        } else {
            EXPECT_EQ(p.x, c.left < 0 ? double(cellWidth >> 1) : x0);
            EXPECT_EQ(p.y, c.top < 0 ? double(cellHeight >> 1) : y0);
        }
        EXPECT_EQ(PixelsUnlikeARedraw(), 0);
        DestroyBox(8);
        Away(p);
        if (partner) Away(*partner);
    }
}

// Sounds of box changes wait until the game lock is let go.
TEST_F(BoxesTest, BoxSoundsPlayAfterTheLockIsReleased) {
    ASSERT_NO_FATAL_FAILURE(MakeBox(5, {100, 100, 300, 350}));
    sounds.clear();
    {
        TimerListGuard guard;
        DumpBox(5, true);
        DestroyBox(5);
        EXPECT_TRUE(sounds.empty());
    }
    EXPECT_EQ(sounds, std::vector<int>{5210});
}

// A blink of a piece in a box selects that box, brings it to the front and draws the box
// without the piece, then with it.
TEST_F(BoxesTest, ABlinkInABoxShowsThatBox) {
    ASSERT_NO_FATAL_FAILURE(MakeBox(2, {100, 100, 300, 350}));
    Piece& p = pieces[6];
    DragPieceTo(p, 200, 220);
    ASSERT_EQ(p.box, 2);
    ASSERT_NO_FATAL_FAILURE(MakeBox(5, {400, 100, 550, 350}));
    ASSERT_EQ(selectedBox, 5);
    ASSERT_EQ(boxOrder[0], 5);
    const int x = int(p.x) + p.homeWidth / 2, y = int(p.y) + p.homeHeight / 2;
    const Rect b = PieceBounds(p);
    const uint32_t own = GetPixel(*p.imageDC, x - b.left, y - b.top) & 0x00FFFFFF;
    ASSERT_NE(own, 0x00C0C0C0u);
    struct Case {
        bool visible;
        uint32_t pixel;
    };
    for (const Case& c : std::vector<Case>{{false, 0x00C0C0C0u}, {true, own}}) {
        SCOPED_TRACE(c.visible);
        ShowPiece(p, c.visible, true);
        EXPECT_EQ(selectedBox, 2);
        EXPECT_EQ(boxOrder[0], 2);
        EXPECT_EQ(p.box, 2);
        EXPECT_EQ(GetPixel(backBuffer, x, y) & 0x00FFFFFF, c.pixel);
    }
}

// A piece turned inside its box goes back into it; the join sound it may owe plays only
// after the turn has let the lock go, never while it is held.
TEST_F(BoxesTest, ATurnInABoxKeepsThePieceThereAndItsSoundsOutsideTheLock) {
    ASSERT_NO_FATAL_FAILURE(MakeBox(1, {100, 100, 300, 350}));
    Piece& p = pieces[0];
    DragPieceTo(p, 200, 220);
    ASSERT_EQ(p.box, 1);
    sounds.clear();
    {
        TimerListGuard guard;
        PlayWhenUnlocked(5207);
        EXPECT_TRUE(sounds.empty());
    }
    EXPECT_EQ(sounds, std::vector<int>{5207});
    RotatePiece(p.index, TurnRight, true);
    EXPECT_EQ(p.box, 1);
    EXPECT_EQ(boxes[1].count, 1);
}

// A blink in one box on the real timer thread while the UI thread resizes another box by
// its border and then destroys it by its button; run under ThreadSanitizer this is the
// race check.
TEST_F(BoxesTest, ABlinkOnTheTimerThreadMeetsABorderDragAndTheDestroyButton) {
    ASSERT_NO_FATAL_FAILURE(MakeBox(1, {100, 100, 300, 350}));
    Piece& p = pieces[0];
    DragPieceTo(p, 200, 220);
    ASSERT_EQ(p.box, 1);
    ASSERT_NO_FATAL_FAILURE(MakeBox(0, {330, 100, 530, 350}));
    ResetTimersForTest();
    SetTimerClock(nullptr);
    ASSERT_EQ(Timer_Begin(), 1);
    ASSERT_EQ(BlinkPiece(p.index, 40, 2), 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int drags = 0, step = 5;
    while (busyCount.load() != 0 && std::chrono::steady_clock::now() < deadline) {
        const int x = boxes[0].rect.right, y = 220;
        Mouse(MouseMove, x, y);
        Mouse(MouseLeftDown, x, y);
        Mouse(MouseMove, x + step, y);
        Mouse(MouseLeftUp, x + step, y);
        step = -step;
        ++drags;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(busyCount.load(), 0);
    EXPECT_GT(drags, 0);
    EXPECT_EQ(boxes[0].rect.right - boxes[0].rect.left, drags % 2 ? 205 : 200);
    const Rect r = boxes[0].rect;
    EXPECT_EQ(BoxButtonClick(r.right - 8, r.top + 7), 1);
    Timer_End();
    EXPECT_FALSE(IsBoxInUse(0));
    EXPECT_TRUE(IsBoxInUse(1));
    EXPECT_EQ(p.box, 1);
    const int x = int(p.x) + p.homeWidth / 2, y = int(p.y) + p.homeHeight / 2;
    const Rect b = PieceBounds(p);
    EXPECT_EQ(GetPixel(backBuffer, x, y) & 0x00FFFFFF,
              GetPixel(*p.imageDC, x - b.left, y - b.top) & 0x00FFFFFF);
}

// A saved box read back (as Restart reads it) into a box whose picture was kept from its
// last use at another size: it stands at its saved rectangle with a picture of that size,
// even when it is as wide or as tall as the window or more, and is drawn whole.
TEST_F(BoxesTest, ARestoredBoxGetsAPictureOfItsOwnSize) {
    struct Case {
        const char* what;
        Rect saved;
        bool minimisedBefore; // the kept picture: of a minimised box, else of a small one
    };
    const std::vector<Case> cases = {
        {"smaller than the window", {100, 100, 300, 350}, true},
        {"as wide as the window", {0, 100, kWindowWidth, 350}, true},
        {"as tall as the window", {100, 0, 300, kWindowHeight}, false},
        {"larger both ways", {-50, -20, kWindowWidth + 100, kWindowHeight + 100}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(MakeBox(7, {400, 300, 600, 550}));
        if (c.minimisedBefore) MinimiseBox(7);
        DestroyBox(7); // its picture stays for the next use
        ASSERT_TRUE(boxes[7].dc && boxes[7].dc->GetBitmap());

        // What the reader does for a box record in use.
        SetFlags(FlagLoadingContainer);
        boxes[7].rect = c.saved;
        boxes[7].restoreRect = c.saved;
        SetBoxName(7, "Sky");
        boxes[7].count = 0;
        EXPECT_EQ(CreateBox(7), 1);
        ClearFlags(FlagLoadingContainer);
        RedrawWindowRect(ClientRect());

        ASSERT_TRUE(IsBoxInUse(7));
        EXPECT_TRUE(SameRect(boxes[7].rect, c.saved)) << Show(boxes[7].rect);
        EXPECT_EQ(boxes[7].dc->Width(), c.saved.right - c.saved.left + 1);
        EXPECT_EQ(boxes[7].dc->Height(), c.saved.bottom - c.saved.top + 1);
        // The interior's far corner, as far as the view reaches, is the box's grey.
        const int x = std::min(c.saved.right, kWindowWidth) - 5;
        const int y = std::min(c.saved.bottom - 17, kWindowHeight - 1) - 5;
        EXPECT_EQ(GetPixel(backBuffer, x, y) & 0x00FFFFFF, 0x00C0C0C0u) << x << ", " << y;
        DestroyBox(7);
    }
}

// A piece put into a box beside its neighbour there joins it and starts a blink of itself.
// The put holds the game lock until the box is drawn with both, so that the blink cannot
// draw on the same box picture in between; the join sound waits for the lock to go, and
// when it plays the box already shows the piece.
TEST_F(BoxesTest, APutInBoxHoldsTheLockUntilTheBoxIsDrawn) {
    ASSERT_NO_FATAL_FAILURE(LayNeighbourBesideABoxedPiece());
    Piece &a = pieces[4], &b = pieces[5];
    const int cx = int(b.x) + b.homeWidth / 2, cy = int(b.y) + b.homeHeight / 2;
    ASSERT_LT(cx, boxes[3].rect.right);
    const Rect bounds = PieceBounds(b);
    const uint32_t own = GetPixel(*b.imageDC, cx - bounds.left, cy - bounds.top) & 0x00FFFFFF;
    ASSERT_NE(own, 0x00C0C0C0u);
    static int atX, atY;        // b's centre in the box picture
    static int heardSound;      // the sound played
    static uint32_t heardPixel; // and the box picture at b's centre just then
    atX = cx - boxes[3].rect.left;
    atY = cy - boxes[3].rect.top;
    heardSound = 0;
    SetWaveObserver([](int resource) {
        heardSound = resource;
        heardPixel = GetPixel(*boxes[3].dc, atX, atY) & 0x00FFFFFF;
    });
    PutInBox(3, b.index, true);
    EXPECT_EQ(b.box, 3);
    EXPECT_EQ(a.GroupCount(), 2);
    EXPECT_EQ(boxes[3].count, 2);
    EXPECT_EQ(heardSound, 5207);
    EXPECT_EQ(heardPixel, own);
    EXPECT_EQ(GetPixel(backBuffer, cx, cy) & 0x00FFFFFF, own);
    // The blink hides the piece and shows it again, twice, and ends with it shown.
    ASSERT_EQ(busyCount.load(), 1);
    for (int pass = 0; pass < 20 && busyCount.load() != 0; ++pass) {
        fakeNow += kJoinBlinkInterval;
        RunTimerPass();
    }
    EXPECT_EQ(busyCount.load(), 0);
    EXPECT_EQ(GetPixel(backBuffer, cx, cy) & 0x00FFFFFF, own);
}

// The same put on the real timer thread, the blink left to run: under ThreadSanitizer this
// is the race check between the put and the blink's drawing in the box.
TEST_F(BoxesTest, APutInBoxWithAJoinMeetsItsBlinkOnTheTimerThread) {
    ASSERT_NO_FATAL_FAILURE(LayNeighbourBesideABoxedPiece());
    Piece &a = pieces[4], &b = pieces[5];
    ResetTimersForTest();
    SetTimerClock(nullptr);
    ASSERT_EQ(Timer_Begin(), 1);
    PutInBox(3, b.index, true);
    // Waited for without the lock, as the user would: the blink draws meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (busyCount.load() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Timer_End();
    EXPECT_EQ(busyCount.load(), 0);
    EXPECT_EQ(b.box, 3);
    EXPECT_EQ(a.GroupCount(), 2);
    EXPECT_EQ(boxes[3].count, 2);
    const int cx = int(b.x) + b.homeWidth / 2, cy = int(b.y) + b.homeHeight / 2;
    const Rect bounds = PieceBounds(b);
    EXPECT_EQ(GetPixel(backBuffer, cx, cy) & 0x00FFFFFF,
              GetPixel(*b.imageDC, cx - bounds.left, cy - bounds.top) & 0x00FFFFFF);
}

// Send to back redraws the last piece's box, box 1, in front of the selected box 2, whose
// title bar then lies under box 1's interior. A press on a board piece selects no box: box
// 2's title bar is repainted unselected under box 1, which stays whole, as a redraw shows it.
TEST_F(BoxesTest, TheOldSelectionsTitleBarStaysUnderTheBoxesInFront) {
    ASSERT_NO_FATAL_FAILURE(MakeBox(1, {100, 60, 300, 250}));
    Piece& p = pieces[0];
    DragPieceTo(p, 200, 150);
    ASSERT_EQ(p.box, 1);
    ASSERT_NO_FATAL_FAILURE(MakeBox(2, {100, 100, 300, 350}));
    SendToBack(p.index);
    ASSERT_EQ(boxOrder[0], 1);
    ASSERT_EQ(selectedBox, 2);
    ASSERT_EQ(PixelsUnlikeARedraw(), 0);
    int x, y;
    Centre(pieces[11], x, y);
    Mouse(MouseLeftDown, x, y);
    Mouse(MouseLeftUp, x, y);
    EXPECT_EQ(selectedBox, -1);
    EXPECT_EQ(boxOrder[0], 1);
    EXPECT_EQ(PixelsUnlikeARedraw(), 0);
}
