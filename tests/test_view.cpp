// The board view: scroll-bar layout and scrolling, board size, presenting, painting the
// background and the grayscale template with its cut lines, the board widget, the title
// and the window half of loading a picture.
#include <QAbstractSlider>
#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "board/background.h"
#include "board/board_window.h"
#include "board/rendering.h"
#include "board/screen.h"
#include "boxes/boxes.h"
#include "container/picture.h"
#include "dialogs/dialog_window_qt.h"
#include "dialogs/progress.h"
#include "geometry/piece_image.h"
#include "geometry/puzzle_model.h"
#include "geometry/random.h"
#include "geometry/tab_curves.h"
#include "platform/qt_bridge.h"
#include "platform/surface.h"
#include "platform/ui.h"
#include "services/settings.h"
#include "services/state_flags.h"
#include "tests/hooks/board.h"
#include "tests/hooks/boxes.h"
#include "tests/hooks/container.h"
#include "tests/hooks/dialogs.h"
#include "tests/hooks/geometry.h"
#include "tests/hooks/platform.h"
#include "tests/hooks/services.h"
#include "tests/support/test_support.h"
#include "view/board_widget.h"
#include "view/colour_dialog.h"

namespace fs = std::filesystem;

namespace {

// Marks pixels that must stay untouched.
constexpr uint32_t kBlack = 0;

// A distinct pixel for every point of a board below 4096 x 4096.
uint32_t Pattern(int x, int y) {
    // The constant bit keeps the value from being black. For (5, 3) the result is 0x803005: the
    // row shifted up by 12 bits, the column in the low bits.
    return 0x00800000u | uint32_t(y & 0xFFF) << 12 | uint32_t(x & 0xFFF);
}

uint32_t At(const DC& dc, int x, int y) {
    return PixelOf(dc, x, y);
}

void FillPattern(DC& dc, int shift = 0) {
    // A bitmap must be selected before the call, since the pointer is used without a check.
    Bitmap& b = *dc.GetBitmap();
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            b.Row(y)[x] = Pattern(x + shift, y);
}

void FillSolid(DC& dc, uint32_t pixel) {
    Bitmap& b = *dc.GetBitmap();
    // Treats the bitmap as one run of width times height pixels, so its rows must follow each
    // other without gaps.
    std::fill(b.Pixels(), b.Pixels() + size_t(b.Width()) * size_t(b.Height()), pixel);
}

// Every test runs in a fresh directory (its own puzzle.ini) with the view as at start-up.
class ViewTest : public testing::Test {
  protected:
    void SetUp() override {
        // The directory is entered before anything is reset, so that settings are read from and
        // written to the test's own puzzle.ini.
        ASSERT_TRUE(tempDir.Enter("view"));
        directory = tempDir.Path();
        ResetAll();
    }
    void TearDown() override {
        // The reset happens while the test's directory is still the current one, before it is
        // left.
        ResetAll();
        tempDir.Leave();
    }
    // Also called in the middle of tests that run several cases, so that a case does not inherit
    // flags, sizes or bitmaps from the one before.
    static void ResetAll() {
        ResetProgressDisplay();
        ResetView();
        ResetBackground();
        ResetRendering();
        ResetBoxes();
        ResetPicture();
        ResetPuzzleModel();
        ResetStateFlags();
        ClearTestScript();
        // Handles what is still queued, so that it cannot run later in the next test.
        PumpMessages();
    }
    // A 120 x 90 board widget in parent over a 400 x 300 board, its bars laid out:
    // bars[0] the horizontal one, bars[1] the vertical one.
    static void ShowBoardWidget(QWidget& parent, QWidget*& board, QScrollBar* (&bars)[2]) {
        // An ASSERT that fails in here leaves this helper only. Callers therefore wrap it in
        // ASSERT_NO_FATAL_FAILURE, or they would go on with null bars.
        board = CreateBoardWidget(&parent);
        ASSERT_EQ(GetWindowDC(), 1);
        ASSERT_EQ(InitViewDCs(), 1);
        parent.resize(120, 90);
        parent.show();
        PumpMessages();
        // Follows the showing on purpose: the resize event gives the board the size of the widget,
        // and this call then makes it larger so that bars are needed.
        ASSERT_EQ(ResizeBuffers(400, 300), 1);
        ASSERT_EQ(LayoutScrollBars(), 1);
        // The comparison is used as the index, false for the horizontal bar and true for the
        // vertical one.
        for (QScrollBar* bar : board->findChildren<QScrollBar*>())
            bars[bar->orientation() == Qt::Vertical] = bar;
        // The caller must pass the array filled with nulls, or a bar that was not found would go
        // unnoticed.
        ASSERT_TRUE(bars[0] && bars[1]);
    }
    // A test window of w x h over a board of bw x bh, bars laid out.
    static void Board(int w, int h, int bw, int bh) {
        // Gives the view a window DC without any widget. The background colour is read before the
        // buffers are made, and the bars are laid out last because they depend on both sizes.
        UseTestWindow(w, h);
        ReadBackgroundColor();
        ASSERT_EQ(InitViewDCs(), 1);
        ASSERT_EQ(ResizeBuffers(bw, bh), 1);
        ASSERT_EQ(LayoutScrollBars(), 1);
    }
    static void Picture(int w, int h, const std::vector<uint32_t>& pixels) {
        // The pixels are given row by row from the top, at most w * h of them, since the copy does
        // not check.
        pictureDC.Select(CreateBitmap(w, h));
        std::copy(pixels.begin(), pixels.end(), pictureDC.GetBitmap()->Pixels());
        // The size is kept apart from the bitmap, and the two must be set together. Some tests set
        // the size alone when no pixels are needed.
        pictureWidth = w;
        pictureHeight = h;
    }

    TempDir tempDir;
    fs::path directory;
};

// ---- Scroll-bar layout and scrolling ---------------------------------------------------

TEST(ScrollLayout, BarsCornerRangesAndMiddlePositions) {
    // Client of cw x ch, board of bw x bh and bars t thick go in. The rest is expected back.
    struct Case {
        const char* name;
        int cw, ch, bw, bh, t;
        bool bars;
        Rect h, v;             // places
        // The maximum is the scroll range plus the page, and the position is half the maximum.
        // With a range of 14 and a page of 2 this gives 16 and 8.
        int hMax, hPage, hPos; // horizontal range
        int vMax, vPage, vPos; // vertical range
    };
    // Both bars appear as soon as the board exceeds the client one way. The expected pages equal a
    // fifth of the range, rounded down and at least 1: 1213 gives 242 and 14 gives 2. In the last
    // case the ranges are 101 - 100 + 1 - 2 = 0 and 0 + 1 - 2 = -1, so the maxima are 1 and 0.
    const Case cases[] = {
        {"board equals the client", 800, 600, 800, 600, 15, false, {}, {}, 0, 0, 0, 0, 0, 0},
        {"client larger", 800, 600, 700, 500, 15, false, {}, {}, 0, 0, 0, 0, 0, 0},
        // Range 801 - 800 + 15 - 2 = 14, page 2; vertical 0 + 15 - 2 = 13, page 2.
        {"one pixel wider",
         800,
         600,
         801,
         600,
         15,
         true,
         {0, 585, 800, 600},
         {785, 0, 800, 585},
         16,
         2,
         8,
         15,
         2,
         7},
        {"one pixel taller",
         800,
         600,
         800,
         601,
         15,
         true,
         {0, 585, 785, 600},
         {785, 0, 800, 600},
         15,
         2,
         7,
         16,
         2,
         8},
        {"much larger",
         800,
         600,
         2000,
         1500,
         15,
         true,
         {0, 585, 785, 600},
         {785, 0, 800, 585},
         1213 + 242,
         242,
         (1213 + 242) >> 1,
         913 + 182,
         182,
         (913 + 182) >> 1},
        // Range 0 and -1 still give a page of 1.
        {"thin bars",
         100,
         80,
         101,
         80,
         1,
         true,
         {0, 79, 100, 80},
         {99, 0, 100, 79},
         1,
         1,
         0,
         0,
         1,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScrollLayout l = ComputeScrollLayout(c.cw, c.ch, c.bw, c.bh, c.t);
        EXPECT_EQ(l.horizontal.exists, c.bars);
        EXPECT_EQ(l.vertical.exists, c.bars);
        EXPECT_EQ(l.corner, c.bars);
        // Without bars the places and ranges have no meaning and are not compared.
        if (!c.bars) continue;
        EXPECT_EQ(l.horizontal.place, c.h);
        EXPECT_EQ(l.vertical.place, c.v);
        // The corner is the t x t square at the lower right, where neither bar's range of motion
        // is needed.
        EXPECT_EQ(l.cornerPlace, (Rect{c.cw - c.t, c.ch - c.t, c.cw, c.ch}));
        // A new bar's track position starts at the same value as its position.
        EXPECT_EQ((std::vector<int>{l.horizontal.maximum, l.horizontal.page, l.horizontal.position,
                                    l.horizontal.trackPosition}),
                  (std::vector<int>{c.hMax, c.hPage, c.hPos, c.hPos}));
        EXPECT_EQ((std::vector<int>{l.vertical.maximum, l.vertical.page, l.vertical.position}),
                  (std::vector<int>{c.vMax, c.vPage, c.vPos}));
    }
}

TEST(ScrollMoves, ClampedAtBothEndsWithTheStripThatComesIntoView) {
    ScrollBarState bar;
    bar.exists = true;
    bar.maximum = 16;
    bar.page = 2; // the thumb runs over 0 .. 14
    // The input is a bar position and a scroll code. The output is whether anything happens, the
    // new position and the part of the window to compose again.
    struct Case {
        const char* name;
        bool vertical;
        int position, track, code;
        bool apply;
        int next;
        // In window coordinates and one pixel wider than the move on both sides. Moving down by d
        // in an 80 high window gives rows 80 - d - 1 up to 81, so d = 1 starts at 78 and d = 6 at
        // 73. Moving up by d gives -1 up to d + 1.
        Rect strip;
    };
    // A line moves by 1 and a page by the page size, 2. From 13 a page down would reach 15 and is
    // cut to 14, and its strip is measured from the real move of 1. A line or page request that
    // cannot move is refused, while a thumb request applies even in place.
    const Case cases[] = {
        {"line down", true, 8, 0, ScrollLineDown, true, 9, {0, 78, 100, 81}},
        {"line up", true, 8, 0, ScrollLineUp, true, 7, {0, -1, 100, 2}},
        {"page down", true, 8, 0, ScrollPageDown, true, 10, {0, 77, 100, 81}},
        {"page up", true, 8, 0, ScrollPageUp, true, 6, {0, -1, 100, 3}},
        {"page down clamped", true, 13, 0, ScrollPageDown, true, 14, {0, 78, 100, 81}},
        {"line down at the end", true, 14, 0, ScrollLineDown, false, 0, {}},
        {"line up at the start", true, 0, 0, ScrollLineUp, false, 0, {}},
        {"page up at the start", false, 0, 0, ScrollPageUp, false, 0, {}},
        {"thumb past the end", true, 8, 20, ScrollThumbPosition, true, 14, {0, 73, 100, 81}},
        {"thumb before the start", false, 8, -3, ScrollThumbPosition, true, 0, {-1, 0, 9, 80}},
        {"thumb in place still redraws",
         true,
         8,
         8,
         ScrollThumbPosition,
         true,
         8,
         {0, 79, 100, 81}},
        {"thumb track is ignored", true, 8, 3, ScrollThumbTrack, false, 0, {}},
        {"to the end is ignored", true, 8, 0, 7, false, 0, {}},
        {"line right", false, 8, 0, ScrollLineDown, true, 9, {98, 0, 101, 80}},
        {"line left", false, 8, 0, ScrollLineUp, true, 7, {-1, 0, 2, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bar.position = c.position;
        bar.trackPosition = c.track;
        const ScrollMove m = ComputeScroll(bar, c.vertical, c.code, 100, 80);
        EXPECT_EQ(m.apply, c.apply);
        // The position and the strip of a refused move are not to be used, so they are not
        // compared.
        if (!c.apply) continue;
        EXPECT_EQ(m.position, c.next);
        EXPECT_EQ(m.strip, c.strip);
    }
    // A bar that does not exist refuses a request that an existing one would accept.
    EXPECT_FALSE(ComputeScroll(ScrollBarState{}, true, ScrollLineDown, 100, 80).apply);
}

TEST_F(ViewTest, LayoutSetsTheScrollPositionOrZero) {
    // Starts away from 0, so that the zeros below must come from the layout.
    scrollX = scrollY = 5;
    Board(100, 80, 100, 80);
    EXPECT_FALSE(HorizontalBar().exists);
    EXPECT_FALSE(HasCornerBox());
    EXPECT_EQ(scrollX, 0);
    EXPECT_EQ(scrollY, 0);

    // One pixel too wide is enough to bring both bars and the corner.
    ASSERT_EQ(ResizeBuffers(101, 80), 1);
    ASSERT_EQ(LayoutScrollBars(), 1);
    EXPECT_TRUE(HorizontalBar().exists);
    EXPECT_TRUE(VerticalBar().exists);
    EXPECT_TRUE(HasCornerBox());
    // The view starts in the middle of the board because it takes over the bar's position.
    EXPECT_EQ(scrollX, HorizontalBar().position);
    EXPECT_EQ(scrollY, VerticalBar().position);
}

// A size from the file near the limits of int would overflow the layout's sums.
TEST_F(ViewTest, ScrollBarSizeIsClampedBeforeTheLayout) {
    // The text in the file and the size to come out: values above the limit become the limit,
    // negative ones become 0, and 40 passes unchanged.
    const std::pair<const char*, int> cases[] = {
        {"2147483647", kMaxScrollBarSize}, {"-2147483648", 0}, {"-1", 0}, {"40", 40}};
    for (const auto& [text, size] : cases) {
        SCOPED_TRACE(text);
        // Written before Board(), which is where the size is read. The temporary stream closes at
        // the end of the statement, so the text is on disk by then.
        std::ofstream(directory / "puzzle.ini") << "[Scroll Bar]\nsize=" << text << "\n";
        Board(800, 600, 1600, 1200);
        EXPECT_EQ(scrollBarSize, size);
        ASSERT_TRUE(VerticalBar().exists);
        ASSERT_TRUE(HorizontalBar().exists);
        // With a size of 0 the bars still exist but their places have no area, for example (800,
        // 0) to (800, 600).
        EXPECT_EQ(VerticalBar().place, (Rect{800 - size, 0, 800, 600 - size}));
        EXPECT_EQ(HorizontalBar().place, (Rect{0, 600 - size, 800 - size, 600}));
        // Forgets the size that was read, so that the next round reads its own file.
        ResetAll();
    }
}

TEST_F(ViewTest, ScrollingRecomposesOnlyTheStripAndShowsTheBoardAtTheNewPlace) {
    Board(100, 80, 300, 200);
    // The two buffers differ everywhere, so a pixel of the back buffer tells by its value whether
    // it was composed again.
    FillPattern(backgroundBuffer);
    FillSolid(backBuffer, kBlack);
    const int y0 = scrollY;
    OnScroll(true, ScrollLineDown);
    ASSERT_EQ(scrollY, y0 + 1);
    EXPECT_EQ(VerticalBar().position, y0 + 1);
    // The window strip (0, 78) .. (100, 81) at the new scroll position, and nothing else.
    for (int y = 0; y < 200; ++y) {
        // Window rows 78 to 80 are moved to board rows by adding the new scroll position y0 + 1.
        const bool inStrip = y >= y0 + 1 + 78 && y < y0 + 1 + 81;
        // The first and last column of the window, and the one just right of it, which must stay
        // black.
        for (int x : {scrollX, scrollX + 99, scrollX + 100})
            ASSERT_EQ(At(backBuffer, x, y), inStrip && x < scrollX + 100 ? Pattern(x, y) : kBlack)
                << x << "," << y;
    }
    // The whole window is shown from the back buffer at the new position.
    FillPattern(backBuffer);
    OnScroll(false, ScrollPageDown);
    for (int y : {0, 79})
        for (int x : {0, 99})
            EXPECT_EQ(At(*windowDC, x, y), Pattern(x + scrollX, y + scrollY));

    // Line after line down stops at maximum - page; the window never shows beyond the board.
    for (int i = 0; i < 400; ++i)
        OnScroll(true, ScrollLineDown);
    EXPECT_EQ(scrollY, VerticalBar().maximum - VerticalBar().page);
    // The lowest board row to be seen above the horizontal bar is still on the board.
    EXPECT_LE(scrollY + 80 - scrollBarSize, boardHeight);
    for (int i = 0; i < 400; ++i)
        OnScroll(false, ScrollLineUp);
    EXPECT_EQ(scrollX, 0);
}

// ---- Board size and buffers --------------------------------------------------------------

TEST_F(ViewTest, BoardSizeCoversTheUnarrangedPiecesTheClientAndThePicture) {
    UseTestWindow(200, 100);
    // The odd width shows the rounding in the margin expected below: half a cell is 20 across and
    // 15 down.
    cellWidth = 41;
    cellHeight = 30;
    EXPECT_EQ(ComputeBoardSize(), (Size{200, 100})); // no pieces
    pictureWidth = 250;
    pictureHeight = 90;
    // Width and height are chosen separately: 250 comes from the picture and 100 from the client.
    EXPECT_EQ(ComputeBoardSize(), (Size{250, 100}));

    pieceCount = 3;
    pieces.resize(3);
    // Extents are offsets of the outline from the home rectangle. A piece at x reaches from x +
    // leftExtent to x + homeWidth + rightExtent.
    auto place = [](Piece& p, double x, double y, int arranged) {
        p.x = x;
        p.y = y;
        p.homeWidth = 40;
        p.homeHeight = 30;
        p.leftExtent = p.topExtent = -5;
        p.rightExtent = p.bottomExtent = 4;
        p.arranged = arranged;
    };
    place(pieces[0], 300.9, 10, 0); // right 300 + 40 + 4 = 344
    place(pieces[1], 20, 150.5, 0); // bottom 150 + 30 + 4 = 184
    place(pieces[2], 900, 900, 1);  // arranged: left out
    // The rightmost and lowest edges come from different pieces, and half a cell is added to each.
    // The fractions .9 and .5 are cut off, not rounded.
    EXPECT_EQ(ComputeBoardSize(), (Size{344 + 20, 184 + 15}));
    // Computing the size leaves the bounds of the loose pieces in dirtyRect: left 20 - 5 = 15 and
    // top 10 - 5 = 5. A caller that still needs the old rectangle must save it first.
    EXPECT_EQ(dirtyRect, (Rect{15, 5, 344, 184}));

    // With no loose piece the bounds count for nothing, and the client and the picture alone
    // decide again.
    place(pieces[0], 0, 0, 1);
    place(pieces[1], 0, 0, 1);
    EXPECT_EQ(ComputeBoardSize(), (Size{250, 100})); // every piece arranged
}

TEST_F(ViewTest, ShrinkingKeepsTheBuffersGrowingReplacesThem) {
    QWidget parent;
    QWidget* board = CreateBoardWidget(&parent);
    ASSERT_EQ(GetWindowDC(), 1);
    ASSERT_EQ(InitViewDCs(), 1);
    parent.resize(300, 200);
    parent.show();
    PumpMessages();
    // The board widget fills its parent, so the tests resize the parent to resize the board.
    ASSERT_EQ(board->size(), QSize(300, 200));
    EXPECT_EQ(ClientRect(), (Rect{0, 0, 300, 200}));
    EXPECT_EQ(boardWidth, 300);
    EXPECT_EQ(windowDC->Width(), 300);
    // Kept for comparing addresses: the same pointer after shrinking means that the buffer was not
    // made anew.
    const Bitmap* first = backBuffer.GetBitmap();

    parent.resize(200, 150);
    PumpMessages();
    EXPECT_EQ(backBuffer.GetBitmap(), first);
    // The board keeps its larger size although the window is smaller, which is why bars appear.
    EXPECT_EQ(boardWidth, 300);
    // The board is now wider than the window: the bars lie over the client area.
    auto bars = board->findChildren<QScrollBar*>();
    ASSERT_EQ(bars.size(), 2);
    for (QScrollBar* bar : bars) {
        EXPECT_TRUE(bar->isVisible());
        // The Qt bars must lie where the computed layout puts them, so the geometry is compared
        // with the bar states and not with fixed numbers.
        const ScrollBarState& s =
            bar->orientation() == Qt::Vertical ? VerticalBar() : HorizontalBar();
        EXPECT_EQ(bar->geometry(),
                  QRect(s.place.left, s.place.top, s.place.Width(), s.place.Height()));
    }

    // 320 is more than the 300 the buffers have, so growing cannot be met by the old ones.
    parent.resize(320, 150);
    PumpMessages();
    EXPECT_EQ(boardWidth, 320);
    EXPECT_EQ(boardHeight, 150); // the board follows the client when nothing needs more
    for (QScrollBar* bar : bars)
        EXPECT_FALSE(bar->isVisible());

    // The widget tests release the window DC before they destroy the widget. Keep that order.
    ReleaseWindowDC();
    DestroyBoardWidget();
    EXPECT_EQ(BoardWidget(), nullptr);
}

// A window being shown: the size Qt lays it out at first makes no buffers; a size after the
// hold is followed at once; syncing takes the widget's size only when the board lacks it.
TEST_F(ViewTest, HeldSizesMakeNoBuffersAndSyncTakesTheWidgetsSizeOnce) {
    // Both cases end with the board at the widget's size. They differ in whether a resize event
    // brings it or SyncBoardSize has to fetch it.
    struct Case {
        const char* name;
        bool resizedAfterHold;
    } cases[] = {{"the window manager's size came", true}, {"no size came after showing", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget parent;
        QWidget* board = CreateBoardWidget(&parent);
        ASSERT_EQ(GetWindowDC(), 1);
        ASSERT_EQ(InitViewDCs(), 1);
        ReadBackgroundColor();
        // Set before the first resize and show, because those already send the sizes that are to
        // be ignored.
        HoldBoardSize(true);
        parent.resize(300, 200);
        parent.show();
        PumpMessages();
        ASSERT_EQ(board->size(), QSize(300, 200));
        // The widget has a size but the view knows of none yet, so the client is empty and neither
        // DC has a bitmap.
        EXPECT_EQ(ClientRect(), (Rect{0, 0, 0, 0}));
        EXPECT_EQ(backBuffer.GetBitmap(), nullptr);
        EXPECT_EQ(windowDC->GetBitmap(), nullptr);
        SyncBoardSize(); // still held
        EXPECT_EQ(backBuffer.GetBitmap(), nullptr);

        HoldBoardSize(false);
        EXPECT_EQ(backBuffer.GetBitmap(), nullptr); // lifting applies nothing
        // Without a resize after the hold, the size that was ignored earlier is the one the board
        // must end with.
        const QSize shown = c.resizedAfterHold ? QSize(320, 240) : QSize(300, 200);
        if (c.resizedAfterHold) {
            parent.resize(shown);
            PumpMessages();
            EXPECT_EQ(ClientRect(), (Rect{0, 0, 320, 240}));
        }
        // In the first case the resize event has done the work already. In the second this call is
        // the one that takes over 300 x 200.
        SyncBoardSize();
        EXPECT_EQ(ClientRect(), (Rect{0, 0, shown.width(), shown.height()}));
        ASSERT_NE(backBuffer.GetBitmap(), nullptr);
        EXPECT_EQ(boardWidth, shown.width());
        ASSERT_EQ(windowDC->Width(), shown.width());
        // The last pixel of the last row, so the painting must have covered the whole window.
        EXPECT_EQ(windowDC->GetBitmap()->Row(shown.height() - 1)[shown.width() - 1],
                  PixelFromColor(backgroundColor)); // the empty board painted

        // In sync already: nothing is painted again.
        windowDC->GetBitmap()->Row(0)[0] = 0x123456;
        SyncBoardSize();
        EXPECT_EQ(windowDC->GetBitmap()->Row(0)[0], 0x123456u);

        ReleaseWindowDC();
        DestroyBoardWidget();
        // The second case must start with no buffers, or the null checks above would not hold.
        ResetAll();
    }
}

TEST_F(ViewTest, BoardWidgetScrollsByItsBarsAndForwardsTheMouse) {
    QWidget parent;
    QWidget* board = nullptr;
    // Filled with nulls, as ShowBoardWidget needs for its check that both bars were found.
    QScrollBar* bars[2] = {};
    ASSERT_NO_FATAL_FAILURE(ShowBoardWidget(parent, board, bars));
    QScrollBar* vertical = bars[1];
    EXPECT_EQ(vertical->value(), scrollY);

    const int y0 = scrollY;
    // Goes through Qt's slider action, as a click on the arrow does, and must end as one line of
    // scrolling.
    vertical->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(scrollY, y0 + 1);
    vertical->triggerAction(QAbstractSlider::SliderToMinimum); // not a request we answer
    EXPECT_EQ(scrollY, y0 + 1);
    // Qt would have moved its slider to the minimum. The widget puts it back, so bar and view do
    // not drift apart.
    EXPECT_EQ(vertical->value(), y0 + 1);
    // Two steps are needed: the first sets where the slider stands, and the action then makes the
    // bar report it.
    vertical->setSliderPosition(3); // a thumb let go at 3
    vertical->triggerAction(QAbstractSlider::SliderMove);
    EXPECT_EQ(scrollY, 3);

    std::vector<std::string> seen;
    // Records the message number and the position, so one comparison covers order, kind and
    // coordinates.
    SetMouseHandler([&seen](MouseMessage m, int x, int y) {
        seen.push_back(std::to_string(int(m)) + "@" + std::to_string(x) + "," + std::to_string(y));
    });
    // A move is sent with no button held. For the other types the button is passed as held as
    // well.
    auto send = [board](QEvent::Type type, Qt::MouseButton button, QPoint at) {
        QMouseEvent e(type, QPointF(at), board->mapToGlobal(QPointF(at)), button,
                      type == QEvent::MouseMove ? Qt::NoButton : button, Qt::NoModifier);
        QCoreApplication::sendEvent(board, &e);
    };
    send(QEvent::MouseMove, Qt::NoButton, {5, 6});
    send(QEvent::MouseButtonPress, Qt::LeftButton, {7, 8});
    send(QEvent::MouseButtonRelease, Qt::LeftButton, {9, 10});
    send(QEvent::MouseButtonDblClick, Qt::LeftButton, {11, 12});
    send(QEvent::MouseButtonPress, Qt::RightButton, {13, 14});
    send(QEvent::MouseButtonRelease, Qt::RightButton, {15, 16});  // not forwarded
    send(QEvent::MouseButtonPress, Qt::MiddleButton, {17, 18});   // not forwarded
    send(QEvent::MouseButtonDblClick, Qt::RightButton, {19, 20}); // not forwarded
    // The right button's press is forwarded as message 4, but its release and double click are
    // not, nor is the middle button.
    EXPECT_EQ(seen, (std::vector<std::string>{"0@5,6", "1@7,8", "2@9,10", "3@11,12", "4@13,14"}));
    // The handler refers to the local list, so it must be removed before the test ends. The move
    // after it also shows that a missing handler is allowed.
    SetMouseHandler(nullptr);
    send(QEvent::MouseMove, Qt::NoButton, {1, 1}); // nobody listens: ignored
    ReleaseWindowDC();
    DestroyBoardWidget();
}

// A 120 x 90 window over a 400 x 300 board: the vertical bar's thumb runs over 0 .. 223, the
// horizontal one's over 0 .. 293. A notch scrolls three wheel lines of 20 pixels.
TEST_F(ViewTest, WheelScrollsThroughTheBarsRequestsClampedAndKeepsWhatIsShortOfAPixel) {
    enum Target { OverBoard, OverHorizontalBar, OverVerticalBar };
    // One wheel event: how far the wheel turned, the keys and buttons held, and the widget that
    // receives it.
    struct Turn {
        int x, y; // eighths of a degree
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
        Target target = OverBoard;
        Qt::MouseButtons buttons = Qt::NoButton;
    };
    struct Case {
        const char* name;
        std::vector<Turn> turns;
        // Both axes are checked in each case, so a turn that leaks to the other axis fails.
        int scrollX, scrollY; // after the turns, from (100, 100)
        uint32_t flags = 0;
        int lines = 3;
    };
    // A notch is 120 eighths and scrolls 3 * 20 = 60 pixels, so one eighth is half a pixel. Two of
    // them reach 101. After one down and two up, the half pixel down is dropped and the two halves
    // up make 99. With one wheel line a notch is 20 pixels. Four sideways notches would reach 340
    // and stop at 293.
    const Case cases[] = {
        {"a notch towards the user shows what lies below", {{0, -120}}, 100, 160},
        {"a notch away shows what lies above", {{0, 120}}, 100, 40},
        {"two notches", {{0, -120}, {0, -120}}, 100, 220},
        {"clamped at the end", {{0, -120}, {0, -120}, {0, -120}}, 100, 223},
        {"clamped at the start", {{0, 120}, {0, 120}}, 100, 0},
        {"with Shift across", {{0, -120, Qt::ShiftModifier}}, 160, 100},
        {"with Shift back across", {{0, 120, Qt::ShiftModifier}}, 40, 100},
        {"a sideways wheel", {{-120, 0}, {-120, 0}, {-120, 0}, {-120, 0}}, 293, 100},
        {"over the horizontal bar across", {{0, -120, {}, OverHorizontalBar}}, 160, 100},
        {"over the vertical bar a notch, not a line", {{0, -120, {}, OverVerticalBar}}, 100, 160},
        {"eighths add up to a notch", std::vector<Turn>(8, Turn{0, -15}), 100, 160},
        {"two eighths make a pixel", {{0, -1}, {0, -1}}, 100, 101},
        {"a turn back drops what was short of a pixel", {{0, -1}, {0, 1}, {0, 1}}, 100, 99},
        {"the desktop's wheel lines", {{0, -120}}, 100, 120, 0, 1},
        {"not while a group is dragged", {{0, -120}, {-120, 0}}, 100, 100, FlagDragging},
        {"not while the board is made", {{0, -120}, {-120, 0}}, 100, 100, FlagMaking},
        {"not while the left button holds a box",
         {{0, -120, {}, OverBoard, Qt::LeftButton}, {0, -120, {}, OverVerticalBar, Qt::LeftButton}},
         100,
         100},
        {"the right button held is no hold", {{0, -120, {}, OverBoard, Qt::RightButton}}, 100, 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget parent;
        QWidget* board = nullptr;
        QScrollBar* bars[2] = {};
        ASSERT_NO_FATAL_FAILURE(ShowBoardWidget(parent, board, bars));
        // false is the horizontal bar, true the vertical one. Starting both at 100 leaves room in
        // either direction.
        SetScrollPosition(false, 100);
        SetScrollPosition(true, 100);
        FillPattern(backgroundBuffer); // the strips that scroll in are recomposed from it
        // The same pattern as in the background, so what is scrolled in and what was there already
        // can be checked with one formula.
        FillPattern(backBuffer);
        // Set after the widget is laid out, so the flags affect the wheel events alone.
        SetFlags(c.flags);
        QApplication::setWheelScrollLines(c.lines);
        for (const Turn& t : c.turns) {
            // Sent straight to the board or to a bar: the wheel over a bar must scroll the view by
            // notches as well.
            QWidget* to = t.target == OverBoard ? board : bars[t.target == OverVerticalBar];
            const QPointF at(5, 5);
            QWheelEvent e(at, to->mapToGlobal(at), QPoint(), QPoint(t.x, t.y), t.buttons,
                          t.modifiers, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(to, &e);
        }
        // The wheel lines belong to the whole application, so the usual 3 is put back before any
        // check can end the test.
        QApplication::setWheelScrollLines(3);
        EXPECT_EQ(scrollX, c.scrollX);
        EXPECT_EQ(scrollY, c.scrollY);
        // The Qt bars must follow the wheel, and also stay put when the turn is refused.
        EXPECT_EQ(bars[0]->value(), scrollX);
        EXPECT_EQ(bars[1]->value(), scrollY);
        // Scrolled, the window shows the board at the new place.
        if (scrollX != 100 || scrollY != 100) {
            EXPECT_EQ(At(*windowDC, 7, 9), Pattern(scrollX + 7, scrollY + 9));
        }
        ClearFlags(c.flags);
        ReleaseWindowDC();
        DestroyBoardWidget();
        ResetAll();
    }
}

// ---- Presenting ------------------------------------------------------------------------------

TEST_F(ViewTest, PresentCopiesTheInclusiveRectangleToItsScrolledPlace) {
    Board(50, 40, 120, 100);
    FillPattern(backBuffer);
    FillSolid(*windowDC, kBlack);
    // Set directly, without scrolling, so that Present is the first to copy anything to the black
    // window.
    scrollX = 10;
    scrollY = 20;
    Present(Rect{15, 25, 17, 26}); // 3 x 2 pixels
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x) {
            // Board columns 15 to 17 less 10 are window columns 5 to 7, and board rows 25 to 26
            // less 20 are rows 5 to 6. Right and bottom are part of the rectangle here.
            const bool inside = x >= 5 && x <= 7 && y >= 5 && y <= 6;
            ASSERT_EQ(At(*windowDC, x, y), inside ? Pattern(x + 10, y + 20) : kBlack)
                << x << "," << y;
        }
    // Without a rectangle, the dirty one.
    DirtyReset();
    // Both corners are the same point, which with inclusive bounds is a dirty area of one pixel.
    // It lands at (40 - 10, 30 - 20) = (30, 10).
    DirtyAdd(40, 30, 40, 30);
    Present();
    EXPECT_EQ(At(*windowDC, 30, 10), Pattern(40, 30));
    EXPECT_EQ(At(*windowDC, 31, 10), kBlack);
    EXPECT_TRUE(ShownBoxes().empty());

    // A copy that fails is reported by a Stop box and does not end the program.
    backBuffer.Select(nullptr); // nothing to copy from
    Present(Rect{0, 0, 5, 5});
    ASSERT_EQ(ShownBoxes().size(), 1u);
    EXPECT_EQ(ShownBoxes()[0].text, "BitBlt failed!");
    EXPECT_EQ(ShownBoxes()[0].icon, BoxIcon::Stop);
}

TEST_F(ViewTest, RedrawWindowRectComposesBoardPiecesInStackingOrderInsideTheRectangle) {
    Board(60, 40, 60, 40);
    // Background, empty back buffer and the three pieces have different colours, so a pixel tells
    // which layer was drawn last.
    FillSolid(backgroundBuffer, 0x0000FF);
    FillSolid(backBuffer, kBlack);
    // Three 10 x 10 square pieces; 1 over 0; 2 lies in a box.
    pieceCount = 3;
    pieces.resize(3);
    const uint32_t colours[3] = {0x112233, 0x445566, 0x778899};
    const double places[3][2] = {{10, 10}, {15, 15}, {12, 12}};
    for (int i = 0; i < 3; ++i) {
        Piece& p = pieces[size_t(i)];
        p.index = i;
        p.x = places[i][0];
        p.y = places[i][1];
        p.width = p.height = p.homeWidth = p.homeHeight = 10;
        p.rightExtent = p.bottomExtent = -1; // bounds x .. x + 9
        // White throughout the mask: all pixels of the square belong to the piece and are taken
        // from its image.
        p.maskDC = std::make_unique<DC>(CreateBitmap(10, 10));
        FillSolid(*p.maskDC, 0xFFFFFF);
        p.imageDC = std::make_unique<DC>(CreateBitmap(10, 10));
        FillSolid(*p.imageDC, colours[i]);
    }
    pieces[2].box = 4;
    // The front of the list is the top of the stack. Piece 1 stands before piece 0 and must cover
    // it where they overlap.
    stackOrder = {2, 1, 0};

    // Here right and bottom are exclusive, unlike in Present. Piece 1 reaches from column 15 to 24
    // and is cut after column 19.
    RedrawWindowRect({0, 0, 20, 40});              // columns 0 .. 19
    EXPECT_EQ(At(backBuffer, 5, 5), 0x0000FFu);    // background
    // Pieces 0 and 2 both cover this point. Piece 2 is first in the list, so its colour would show
    // if being in a box did not keep it out.
    EXPECT_EQ(At(backBuffer, 12, 12), colours[0]); // not the boxed piece
    EXPECT_EQ(At(backBuffer, 16, 16), colours[1]); // 1 over 0
    // The last composed column and the last row of piece 1, so the cut must not take a pixel too
    // many.
    EXPECT_EQ(At(backBuffer, 19, 24), colours[1]);
    EXPECT_EQ(At(backBuffer, 20, 16), kBlack); // outside the rectangle
    EXPECT_EQ(At(backBuffer, 30, 5), kBlack);

    SetFlags(FlagMaking); // while making only the background
    RedrawWindowRect({0, 0, 60, 40});
    // The same point showed piece 1 before. The pieces are still there, and the flag alone keeps
    // them out.
    EXPECT_EQ(At(backBuffer, 16, 16), 0x0000FFu);
    EXPECT_EQ(At(backBuffer, 30, 5), 0x0000FFu);
}

TEST_F(ViewTest, BackgroundCopyIsFollowedByThePeekOverlayWhilePeeking) {
    Board(30, 20, 30, 20);
    FillPattern(backgroundBuffer);
    // Static because the lambda below captures nothing, and set to 0 on its own line so that a
    // repeated run starts afresh.
    static int overlays;
    overlays = 0;
    peekOverlay = [] { ++overlays; };
    CopyBackground({0, 0, 30, 20}, true);
    EXPECT_EQ(overlays, 0);
    // The last pixel of the board, so the copy went all the way to the corner.
    EXPECT_EQ(At(backBuffer, 29, 19), Pattern(29, 19));
    SetFlags(FlagPeeking);
    CopyBackground({0, 0, 5, 5}, false);
    EXPECT_EQ(overlays, 1);
}

// ---- Background, template and cut lines ------------------------------------------------------

TEST_F(ViewTest, BackgroundColourFromTheSettingsLowBytesOnly) {
    WriteSetting(kSettingBackgroundColor.red, 300); // 300 & 0xFF = 44
    WriteSetting(kSettingBackgroundColor.blue, 7);
    ReadBackgroundColor();
    // Green is not in the settings and takes its default of 128, while red and blue come from the
    // file.
    EXPECT_EQ(backgroundColor, Rgb(44, 128, 7));
    ASSERT_TRUE(backgroundBrush);
    // The brush is made along with the colour and must not keep an older one.
    EXPECT_EQ(*backgroundBrush, backgroundColor);
}

TEST_F(ViewTest, PicturePlaceCentresInTheLargerOfVisibleAreaAndBoard) {
    struct Case {
        int bw, bh, pw, ph;
        BoardPoint expected;
    };
    // Half of what is left over goes to the left and the top: (100 - 40) / 2 = 30. With 41 the
    // remainder is 59, and shifting gives 29. With the larger board it is (300 - 40) / 2 = 130
    // across.
    const Case cases[] = {
        {100, 80, 40, 20, {30, 30}},
        {100, 80, 41, 21, {29, 29}},   // halves by shifting
        {300, 200, 40, 20, {130, 90}}, // the board is larger than the visible area
        {100, 80, 500, 400, {0, 0}},   // larger than both: never negative
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bw) + "x" + std::to_string(c.bh));
        Board(100, 80, c.bw, c.bh);
        // The size alone decides the place, so no bitmap is selected.
        pictureWidth = c.pw;
        pictureHeight = c.ph;
        EXPECT_EQ(PicturePlace(), c.expected);
    }
}

TEST_F(ViewTest, TemplateGreysByTheWeightsAndIsDrawnCentredWithItsBorder) {
    // A 6 x 4 picture: its inner 4 x 2 pixels survive the border line.
    const uint32_t red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF, white = 0xFFFFFF;
    const uint32_t mixed = 0x0A141E; // 10, 20, 30
    // Grey all round, so that the border drawn over the outer pixels can be told from the picture.
    std::vector<uint32_t> pixels(24, 0x808080);
    const uint32_t inner[8] = {red, green, blue, white, kBlack, mixed, 0x010203, 0xFEFDFC};
    // Eight values go into two rows of four, one pixel in from the edge. For i = 5 the index is 2
    // * 6 + 2 = 14, which is column 2 of row 2.
    for (int i = 0; i < 8; ++i)
        pixels[size_t((1 + i / 4) * 6 + 1 + i % 4)] = inner[i];
    struct Case {
        const char* name;
        int r, g, b, total; // -1: absent from the settings
        int greys[8];
    };
    // A grey is the weighted sum divided by the total, rounded down. With the defaults the mixed
    // pixel gives (50 + 60 + 30) / 9 = 15. With a total of 4 red gives 1275 / 4 = 318, which
    // leaves 62 in a byte.
    const Case cases[] = {
        {"defaults 5, 3, 1 / 9", -1, -1, -1, -1, {141, 85, 28, 255, 0, 15, 1, 253}},
        {"blue alone", 0, 0, 1, 1, {0, 0, 255, 255, 0, 30, 3, 252}},
        {"a total of 0 is r + g + b", 1, 1, 1, 0, {85, 85, 85, 255, 0, 20, 2, 253}},
        // 1275 / 4 = 318 and 2295 / 4 = 573 keep their low byte only.
        {"a small total wraps", 5, 3, 1, 4, {62, 191, 63, 61, 0, 35, 3, 58}},
    };
    curveColor = Rgb(255, 0, 255);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetAll();
        fs::remove("puzzle.ini");
        // In the first case nothing is written, so the built-in weights are what is tested.
        if (c.r >= 0) {
            WriteSetting(kSettingGrayRed, c.r);
            WriteSetting(kSettingGrayGreen, c.g);
            WriteSetting(kSettingGrayBlue, c.b);
            WriteSetting(kSettingGrayTotal, c.total);
        }
        // Set after the reset, so that it holds for the template built in this round. This colour
        // reads the same in both byte orders.
        curveColor = Rgb(255, 0, 255);
        Board(20, 10, 20, 10);
        Picture(6, 4, pixels);
        SetFlags(FlagAutoSolving); // no progress display
        BuildGrayTemplate();
        ASSERT_TRUE(HasFlags(FlagGrayTemplate));
        ASSERT_EQ(templateDC.Width(), 6);
        // Multiplying by 0x010101 puts the same grey into all three channels.
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(At(templateDC, 1 + i % 4, 1 + i / 4), uint32_t(c.greys[i]) * 0x010101u)
                << "pixel " << i;
        // The border replaces the outermost row and column on all four sides and does not lie
        // around the picture, so the template keeps the picture's size.
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(At(templateDC, x, 0), 0xFF00FFu);
            EXPECT_EQ(At(templateDC, x, 3), 0xFF00FFu);
        }
        EXPECT_EQ(At(templateDC, 0, 1), 0xFF00FFu);
        EXPECT_EQ(At(templateDC, 5, 2), 0xFF00FFu);
    }

    // Painted: the colour everywhere, the template at (7, 3) over it.
    backgroundColor = Rgb(1, 2, 3);
    // The template of the last case is still there. A 6 x 4 template on a 20 x 10 board is centred
    // at (14 / 2, 6 / 2) = (7, 3).
    PaintBackground(true);
    EXPECT_EQ(At(backgroundBuffer, 0, 0), 0x010203u);
    EXPECT_EQ(At(backgroundBuffer, 19, 9), 0x010203u);
    // Directly left of the template, so it must be plain background. One pixel further the border
    // begins.
    EXPECT_EQ(At(backgroundBuffer, 6, 3), 0x010203u);
    EXPECT_EQ(At(backgroundBuffer, 7, 3), 0xFF00FFu);
    EXPECT_EQ(At(backgroundBuffer, 8, 4), At(templateDC, 1, 1));
    // The board was recomposed and shown with the template on it.
    EXPECT_EQ(At(*windowDC, 8, 4), At(templateDC, 1, 1));

    // The picture shown over the template while making.
    SetFlags(FlagPictureShown);
    PaintBackground(false);
    // The board point (8, 4) is the picture's (1, 1), which is red and no longer its grey.
    EXPECT_EQ(At(backgroundBuffer, 8, 4), red);
}

TEST_F(ViewTest, TemplateHiddenAndShownAgainIsNotRecomputed) {
    Board(20, 10, 20, 10);
    Picture(2, 2, {0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000});
    SetFlags(FlagAutoSolving);
    BuildGrayTemplate();
    // Kept to show by its address that hiding and showing again leaves the same bitmap in place.
    const Bitmap* built = templateDC.GetBitmap();
    EXPECT_EQ(At(backBuffer, 9, 4), 0); // a 2 x 2 picture is all border: curveColor black
    HideGrayTemplate();
    EXPECT_FALSE(HasFlags(FlagGrayTemplate));
    EXPECT_EQ(templateDC.GetBitmap(), built);
    // Hiding repaints the board at once, so the place shows plain background again.
    EXPECT_EQ(At(backBuffer, 9, 4), PixelFromColor(backgroundColor));
    // Written behind the view's back. If it is still there after the next call, the template was
    // shown and not computed again.
    FillSolid(templateDC, 0x123456); // what a recomputation would overwrite
    BuildGrayTemplate();
    EXPECT_TRUE(HasFlags(FlagGrayTemplate));
    EXPECT_EQ(templateDC.GetBitmap(), built);
    EXPECT_EQ(At(templateDC, 0, 0), 0x123456u);
    EXPECT_EQ(At(backBuffer, 9, 4), 0x123456u);
}

TEST_F(ViewTest, TemplateWithProgressCompletesOrStops) {
    Board(200, 150, 200, 150);
    std::vector<uint32_t> pixels(size_t(100 * 120), 0x00FF00);
    Picture(100, 120, pixels);
    // FlagAutoSolving is not set here, so the progress display runs and messages are handled
    // during the work.
    BuildGrayTemplate(); // with the progress display
    EXPECT_TRUE(HasFlags(FlagGrayTemplate));
    EXPECT_FALSE(HasFlags(FlagBusy));
    // Pure green under the default weights: 255 * 3 / 9 = 85.
    EXPECT_EQ(At(templateDC, 50, 50), 85u * 0x010101u);
    EXPECT_EQ(progressDisplay.progressWindow.load(), nullptr);
    EXPECT_TRUE(ShownBoxes().empty());

    // Stop pressed while it runs: no template, the option off.
    ResetAll();
    Board(200, 150, 200, 150);
    Picture(100, 120, pixels);
    QTimer stopper; // presses Stop once the display is up and stepping
    // Runs inside BuildGrayTemplate while that handles messages. It does nothing until the display
    // has its window and DC, since a Stop has no target before.
    QObject::connect(&stopper, &QTimer::timeout, [&stopper] {
        DialogWindow* w = progressDisplay.progressWindow;
        if (!w || !ProgressWindowDC()) return;
        // Stopped first, so that handling the command cannot start this a second time.
        stopper.stop();
        SendCommand(AsWidget(w), kProgressStopControl);
    });
    stopper.start(0);
    BuildGrayTemplate();
    // A running timer here would mean that Stop was not pressed and the checks below prove
    // nothing.
    EXPECT_FALSE(stopper.isActive());
    EXPECT_FALSE(HasFlags(FlagGrayTemplate));
    // The half-finished template is thrown away, so a later call cannot take it for a complete
    // one.
    EXPECT_FALSE(templateDC.GetBitmap());
    EXPECT_FALSE(HasFlags(FlagBusy));
    // The cursor has to return to the arrow on the stopped path too.
    EXPECT_EQ(CurrentCursor(), CursorKind::Arrow);
}

TEST_F(ViewTest, TemplateOfAnEmptyPictureIsOnlyTheFlag) {
    Board(20, 10, 20, 10);
    // The picture has no size here. The option is switched on all the same, so code that sees the
    // flag must still check for a bitmap.
    BuildGrayTemplate();
    EXPECT_TRUE(HasFlags(FlagGrayTemplate));
    EXPECT_FALSE(templateDC.GetBitmap());
}

// The seams of the solution run exactly where the pieces' outlines run.
TEST_F(ViewTest, CutLinesAreThePiecesOutlines) {
    const int cw = 40, ch = 36;
    columns = 4;
    rows = 3;
    cellWidth = cw;
    cellHeight = ch;
    // 4 * 40 + 3 = 163 wide and 3 * 36 + 2 = 110 high, so the pieces at the right and lower edges
    // are larger than a cell.
    pictureWidth = columns * cw + 3; // the last column and row take the leftovers
    pictureHeight = rows * ch + 2;
    pictureDC.Select(CreateBitmap(pictureWidth, pictureHeight));
    // One colour that differs from the curve colour, so a picture pixel is not mistaken for a
    // line.
    FillSolid(pictureDC, 0x204060);
    curveColor = Rgb(255, 0, 255);
    // A fixed seed gives the same tabs in each run. It must be set before the grid is cut.
    SeedRandom(1234);
    CutTestGrid(Rect{0, 0, 640, 480});
    for (Piece& p : pieces)
        ASSERT_EQ(BuildPieceImage(p), 1);

    DC lines(CreateBitmap(pictureWidth, pictureHeight));
    DrawCutLines(lines, 0, 0);
    // Every outline pixel of every piece at home, in picture coordinates.
    std::vector<bool> outline(size_t(pictureWidth * pictureHeight), false);
    for (const Piece& p : pieces) {
        // The piece's bitmap starts at its extents, not at its home corner, because tabs stick out
        // of the cell. Adding them turns bitmap positions into picture positions.
        const int left = p.homeX + p.leftExtent, top = p.homeY + p.topExtent;
        // A pixel counts if the mask has it inside the piece and the image has it in the curve
        // colour. Neighbours may mark the same pixel, which does no harm in a set of flags.
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                if (At(*p.maskDC, x, y) == 0xFFFFFF && At(*p.imageDC, x, y) == 0xFF00FF)
                    outline[size_t((top + y) * pictureWidth + left + x)] = true;
    }
    int drawn = 0;
    for (int y = 0; y < pictureHeight; ++y)
        for (int x = 0; x < pictureWidth; ++x) {
            const bool line = At(lines, x, y) == 0xFF00FF;
            drawn += line;
            // Compared both ways: a line without an outline fails, and so does an outline without
            // a line.
            ASSERT_EQ(line, bool(outline[size_t(y * pictureWidth + x)])) << x << "," << y;
        }
    // Keeps the comparison from passing on two empty images. The bound is 2 * (163 + 110) = 546
    // pixels.
    EXPECT_GT(drawn, 2 * (pictureWidth + pictureHeight));

    // Offset: the same lines moved.
    DC moved(CreateBitmap(pictureWidth + 10, pictureHeight + 5));
    // Drawn into a larger bitmap, so that the shifted lines still fit.
    DrawCutLines(moved, 10, 5);
    for (int y = 0; y < pictureHeight; ++y)
        for (int x = 0; x < pictureWidth; ++x)
            ASSERT_EQ(At(moved, x + 10, y + 5), At(lines, x, y)) << x << "," << y;
}

TEST_F(ViewTest, ChosenBackgroundRepaintsAndIsKeptWithTheCustomColours) {
    Board(40, 30, 40, 30);
    WriteSetting(kSettingCustomColor, 0, 0x0000FF);
    // Board() has called this once already, before the setting was written, so it is called again
    // to read the new value.
    ASSERT_EQ(InitViewDCs(), 1); // reads the custom colours
    EXPECT_EQ(customColours[0], 0x0000FFu);

    ScriptDialogAnswer(std::nullopt); // Cancel: nothing changes
    ChooseBackground();
    EXPECT_EQ(backgroundColor, Rgb(128, 128, 128));
    // Equal to the default, so this alone does not tell whether something was stored. The next
    // line asks for the raw text and gets "none", which shows that Cancel wrote nothing.
    EXPECT_EQ(ReadSetting(kSettingBackgroundColor.red), 128);
    EXPECT_EQ(ReadSettingString("Background Color", "r", 16, "none"), "none");

    ScriptDialogAnswer("#102030 @2"); // the colour, also added as custom colour 2
    ChooseBackground();
    // The text gives red, green and blue in this order as two hex digits each.
    EXPECT_EQ(backgroundColor, Rgb(0x10, 0x20, 0x30));
    EXPECT_EQ(ReadSetting(kSettingBackgroundColor.red), 0x10);
    EXPECT_EQ(ReadSetting(kSettingBackgroundColor.green), 0x20);
    EXPECT_EQ(ReadSetting(kSettingBackgroundColor.blue), 0x30);
    // Colour 0 was there before the dialog and must survive when the custom colours are written
    // back.
    EXPECT_EQ(ReadSetting(kSettingCustomColor, 0), 0x0000FF);
    EXPECT_EQ(ReadSetting(kSettingCustomColor, 2), int(Rgb(0x10, 0x20, 0x30)));
    EXPECT_EQ(ReadSetting(kSettingCustomColor, 15), 0);
    // The last pixel of the buffer and the first one of the window: the new colour was painted
    // throughout and also shown.
    EXPECT_EQ(At(backgroundBuffer, 39, 29), 0x102030u);
    EXPECT_EQ(At(*windowDC, 0, 0), 0x102030u);
}

// What goes to Qt is opaque, as a backing store with alpha (Wayland's) keeps it: the
// surface painted into one and a bitmap's image, every pixel with its colour and 0xFF above.
TEST_F(ViewTest, ImagesHandedToQtAreOpaque) {
    UseTestWindow(9, 7);
    FillRect(*windowDC, {0, 0, 9, 7}, Rgb(0x12, 0x34, 0x56));
    // Starts fully transparent, so that a pixel not painted stays 0 and one painted without alpha
    // would be noticed.
    QImage store(9, 7, QImage::Format_ARGB32_Premultiplied);
    store.fill(Qt::transparent);
    {
        QPainter painter(&store);
        PaintSurface(*windowDC, painter, QRect(1, 2, 6, 4));
    }
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) {
            // The rectangle starts at (1, 2) and is 6 x 4, so it covers columns 1 to 6 and rows 2
            // to 5. Nothing outside may be touched.
            const bool painted = x >= 1 && x < 7 && y >= 2 && y < 6;
            EXPECT_EQ(store.pixel(x, y), painted ? 0xFF123456u : 0u) << x << "," << y;
        }
    const QImage image = ImageOfBitmap(*windowDC->GetBitmap(), 1.0);
    ASSERT_EQ(image.size(), QSize(9, 7));
    // Reads the raw pixels and not pixel(), which could fill in the alpha byte for a format that
    // ignores it.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(reinterpret_cast<const uint32_t*>(image.constScanLine(y))[x], 0xFF123456u);
}

// ---- The title ------------------------------------------------------------------------------

TEST_F(ViewTest, TitleFollowsThePictureAndTheGrid) {
    struct Case {
        int pw, ph, c, r, n;
        const char* title;
    };
    // The picture part needs both sides above 0, so 721 x 0 gives nothing. The grid part does not
    // depend on the picture, and without one the text starts with the semicolon.
    const Case cases[] = {
        {0, 0, 0, 0, 0, ""},
        {721, 500, 0, 0, 0, " - Puzzle 721x500"},
        {721, 0, 0, 0, 0, ""},
        {721, 500, 19, 13, 247, " - Puzzle 721x500; Picture 19x13 (247)."},
        {0, 0, 19, 13, 247, "; Picture 19x13 (247)."},
    };
    for (const Case& c : cases) {
        // The title is made from these globals when it is asked for, so setting them is enough.
        pictureWidth = c.pw;
        pictureHeight = c.ph;
        columns = c.c;
        rows = c.r;
        pieceCount = c.n;
        EXPECT_EQ(TitleText(), c.title);
    }
    UpdateTitle(); // without a main window: nothing to set
    QWidget main;
    SetMainWindow(&main);
    UpdateTitle();
    // The globals still hold the last case, so this is the title that must reach the window.
    EXPECT_EQ(main.windowTitle().toStdString(), "; Picture 19x13 (247).");
    // The widget is a local and must not stay registered as the main window when the test ends.
    SetMainWindow(nullptr);
}

// ---- Loading a picture ------------------------------------------------------------------------

// A 24-bit bottom-up BMP of w x h pixels from a function of (x, y).
std::string WriteBmp(const fs::path& path, int w, int h, uint32_t (*pixel)(int, int)) {
    // The name is relative, so the file lands in the directory that the fixture has entered.
    WriteTestFile(path, MakeTestBmp(w, h, pixel));
    return path.string();
}

TEST_F(ViewTest, LoadedPictureIsShownOnTheBoardAndNamedInTheTitle) {
    // A different colour at each point of the picture, so a shifted or flipped picture would be
    // found.
    const std::string path =
        WriteBmp("picture.bmp", 30, 20, [](int x, int y) { return Pattern(x, y) & 0xFFFFFF; });
    QWidget main;
    SetMainWindow(&main);
    Board(200, 150, 200, 150);
    // The scroll position, the template flag and the bitmap are leftovers of an earlier picture
    // that loading has to clear away.
    scrollX = 4;
    SetFlags(FlagGrayTemplate);
    templateDC.Select(CreateBitmap(5, 5)); // the old picture's template goes
    ASSERT_EQ(LoadPicture(path.c_str(), 0), 1);
    EXPECT_FALSE(templateDC.GetBitmap());
    EXPECT_EQ(main.windowTitle().toStdString(), " - Puzzle 30x20");
    EXPECT_TRUE(HasFlags(FlagPictureShown));
    EXPECT_EQ(scrollX, 0);
    // The picture is smaller than the client, so the board does not change its size.
    EXPECT_EQ(boardWidth, 200);
    // Centred: (85, 65) on the board and, unscrolled, in the window.
    EXPECT_EQ(At(backBuffer, 85, 65), Pattern(0, 0) & 0xFFFFFF);
    // The picture's last pixel: 85 + 29 = 114 across and 65 + 19 = 84 down.
    EXPECT_EQ(At(backBuffer, 114, 84), Pattern(29, 19) & 0xFFFFFF);
    // Window and board coordinates agree here because the view is unscrolled: 100 - 85 = 15 and 70
    // - 65 = 5.
    EXPECT_EQ(At(*windowDC, 100, 70), Pattern(15, 5) & 0xFFFFFF);
    EXPECT_EQ(At(*windowDC, 84, 65), PixelFromColor(backgroundColor));
    SetMainWindow(nullptr);

    // Without a window nothing is loaded: error 102, and success.
    ResetAll();
    // The reset took the window away. The call still returns 1, so a caller cannot tell from the
    // result that no picture was loaded.
    ASSERT_EQ(LoadPicture(path.c_str(), 0), 1);
    EXPECT_FALSE(pictureDC.GetBitmap());
    ASSERT_EQ(ShownBoxes().size(), 1u);
    EXPECT_EQ(ShownBoxes()[0].text, "Unable to get Device Context !");
}

} // namespace
