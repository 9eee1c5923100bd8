// Arranging the loose pieces in a grid and on a ring at the board's edge, the unlock
// question and the breaking of groups, and the margins Scatter keeps.
#include <QMainWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "board/joining.h"
#include "board/screen.h"
#include "boxes/boxes.h"
#include "container/making.h"
#include "geometry/puzzle_model.h"
#include "geometry/random.h"
#include "input/arrange.h"
#include "platform/qt_bridge.h"
#include "platform/ui.h"
#include "services/state_flags.h"
#include "tests/hooks/board.h"
#include "tests/hooks/platform.h"
#include "tests/hooks/timers.h"
#include "tests/support/test_making_support.h"
#include "tests/support/test_support.h"
#include "timers/timer.h"

namespace {

// The two spaces before the last word belong to the text, which is compared exactly.
constexpr const char* kUnlockQuestion = "Do you wish to unlock all  pieces";

struct Point {
    int x, y;
    friend bool operator==(const Point&, const Point&) = default;
    // Ordering by x, then y, lets the places go into a std::set, where two pieces on one place
    // would collapse into one.
    friend auto operator<=>(const Point&, const Point&) = default;
};

Point Place(const Piece& p) {
    return {int(p.x), int(p.y)};
}

// The loose pieces in the order they were placed: each went to the top in turn, so the
// last placed is frontmost.
std::vector<int32_t> PlacedOrder(const std::set<int32_t>& loose) {
    // Walks the stack from the back, index pieceCount - 1, to the front, index 0. Placing 5 and
    // then 2 leaves 2 before 5 in stackOrder, and the result is 5, 2.
    std::vector<int32_t> order;
    for (int j = pieceCount - 1; j >= 0; --j)
        if (loose.count(stackOrder[size_t(j)])) order.push_back(stackOrder[size_t(j)]);
    return order;
}

// Joins every piece from first to last into one group where they lie.
void JoinAll(int first, int last) {
    // The guard is held over the whole run of merges. Each later piece joins the group of first,
    // so JoinAll(0, 2) merges twice and makes a group of 3.
    TimerListGuard guard;
    for (int n = first + 1; n <= last; ++n)
        MergeGroups(pieces[size_t(first)], n);
}

// Checks the margin rule for a piece whose bounds were raw before the corrections: a side
// that was out moved in by m + 1 up to half a cell more, a side that was in stayed.
void ExpectInsideMargins(const Rect& raw, const Rect& b, int w, int h, int m) {
    // With a cell 103 wide halfW is 51, so a piece that was out on the left must end with its left
    // side from m + 1 to m + 52. A range is checked, since the exact extra is not known here. Left
    // is tested before right and top before bottom, so at most one correction is expected on each
    // axis.
    const int halfW = (cellWidth - 1) / 2, halfH = (cellHeight - 1) / 2;
    if (raw.left < m) {
        EXPECT_GE(b.left, m + 1);
        EXPECT_LE(b.left, m + 1 + halfW);
    } else if (raw.right > w - m) {
        EXPECT_LE(b.right, w - m - 1);
        EXPECT_GE(b.right, w - m - 1 - halfW);
    } else {
        EXPECT_EQ(b.left, raw.left);
    }
    if (raw.top < m) {
        EXPECT_GE(b.top, m + 1);
        EXPECT_LE(b.top, m + 1 + halfH);
    } else if (raw.bottom > h - m) {
        EXPECT_LE(b.bottom, h - m - 1);
        EXPECT_GE(b.bottom, h - m - 1 - halfH);
    } else {
        EXPECT_EQ(b.top, raw.top);
    }
}

// The ring place at angle theta before the margin corrections.
Point RingPlace(double theta) {
    // rho swells to 1.8 r0 where the cosine is 1 and to 1.2 r0 where the sine is 1, so the ring is
    // wider than high: with r0 at 100 it reaches 180 to the side and 120 up or down. Each offset
    // is cut to a whole pixel before the centre is added, and the expected places depend on that
    // order.
    const double r0 = 0.3846153846153846 * std::min(boardWidth, boardHeight);
    const double rho =
        r0 + std::fabs(0.2 * r0 * std::sin(theta)) + std::fabs(0.8 * r0 * std::cos(theta));
    return {int(rho * std::cos(theta)) + ((boardWidth - cellWidth) >> 1),
            int(rho * std::sin(theta)) + ((boardHeight - cellHeight) >> 1)};
}

Rect BoundsAt(const Piece& p, Point at) {
    // A scratch piece with the shape fields copied, so that PieceBounds answers for another place
    // without moving the real piece.
    Piece moved;
    moved.x = at.x;
    moved.y = at.y;
    moved.leftExtent = p.leftExtent;
    moved.topExtent = p.topExtent;
    moved.rightExtent = p.rightExtent;
    moved.bottomExtent = p.bottomExtent;
    moved.homeWidth = p.homeWidth;
    moved.homeHeight = p.homeHeight;
    moved.width = p.width;
    moved.height = p.height;
    return PieceBounds(moved);
}

class ArrangeTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tempDir.Enter("arrange"));
        ResetGameForTest();
        ASSERT_TRUE(CreateTimerListForTest());
        ASSERT_NO_FATAL_FAILURE(mainWindow.Open(1000, 700));
    }
    void TearDown() override {
        ResetGameForTest();
        mainWindow.Close();
        tempDir.Leave();
    }

    void MakeTestPuzzle(int w, int h, int count, uint32_t seed) {
        // A test may make several puzzles, so this starts from nothing: the reset drops the timer
        // list and the window set-up, which are put back before the picture loads. The main window
        // itself stays open from SetUp.
        ResetGameForTest();
        ASSERT_TRUE(CreateTimerListForTest());
        UseTestWindow(1000, 700);
        SetMainWindow(mainWindow.Window());
        ASSERT_NO_FATAL_FAILURE(
            LoadBmpPicture(tempDir.Path() / "picture.bmp", w, h, SmoothPicture(w, h)));
        SeedRandom(seed);
        ASSERT_EQ(MakePuzzle(count), 1);
        ClearTestScript();
    }

    TempDir tempDir;
    TestMainWindow mainWindow;
};

} // namespace

TEST_F(ArrangeTest, OneLoosePieceGoesToTheFirstPlace) {
    struct Case {
        const char* what;
        void (*arrange)();
    };
    for (const Case& c : {Case{"grid", ArrangeInGrid}, Case{"edge", ArrangeAtEdge}}) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(MakeTestPuzzle(721, 500, 35, 77));
        // Leaves piece 0 as the one loose piece: 1 to 34 form a single group, which the answer No
        // keeps together.
        JoinAll(1, pieceCount - 1);
        std::vector<Point> before;
        for (const Piece& p : pieces)
            before.push_back(Place(p));
        ScriptBoxAnswer(BoxNo);
        c.arrange();
        ASSERT_EQ(ShownBoxes().size(), 1u);
        EXPECT_EQ(ShownBoxes()[0].text, kUnlockQuestion);
        EXPECT_EQ(ShownBoxes()[0].buttons, BoxButtons::YesNo);
        const int m = scrollBarSize;
        if (c.arrange == ArrangeInGrid) {
            // 35 pieces of 721x500 make 7 columns and 5 rows, the divisors here. The scroll bar's
            // width comes off both sides of the board for the step but is not added to the places;
            // the piece is centred in its first step.
            const int sx = (boardWidth - 2 * m) / 7, sy = (boardHeight - 2 * m) / 5;
            EXPECT_EQ(Place(pieces[0]), (Point{(sx - cellWidth) >> 1, (sy - cellHeight) >> 1}));
            EXPECT_EQ(pieces[0].arranged, 0);
        } else {
            const Point ring = RingPlace(0);
            ExpectInsideMargins(BoundsAt(pieces[0], ring), PieceBounds(pieces[0]), boardWidth,
                                boardHeight, m);
            EXPECT_GT(pieces[0].x, (boardWidth - cellWidth) >> 1); // right of the centre
            EXPECT_EQ(pieces[0].arranged, 1);
        }
        EXPECT_EQ(stackOrder[0], 0); // on top
        for (int n = 1; n < pieceCount; ++n) {
            EXPECT_EQ(Place(pieces[size_t(n)]), before[size_t(n)]) << n;
            EXPECT_EQ(pieces[size_t(n)].GroupCount(), pieceCount - 1);
        }
        EXPECT_FALSE(HasAnyFlag(FlagBusy));
        EXPECT_EQ(CurrentCursor(), CursorKind::Arrow);
    }
}

TEST_F(ArrangeTest, FourByNinePuzzleInLinesOfNine) {
    ASSERT_NO_FATAL_FAILURE(MakeTestPuzzle(900, 400, 36, 99));
    ASSERT_EQ(rows, 4);
    ASSERT_EQ(columns, 9);
    ArrangeInGrid();
    EXPECT_TRUE(ShownBoxes().empty()); // nothing grouped: no question
    const int m = scrollBarSize;
    const int sx = (boardWidth - 2 * m) / 9, sy = (boardHeight - 2 * m) / 4;
    const int x0 = (sx - cellWidth) >> 1, y0 = (sy - cellHeight) >> 1;
    std::set<int32_t> all;
    for (int n = 0; n < pieceCount; ++n)
        all.insert(n);
    const std::vector<int32_t> order = PlacedOrder(all);
    for (int k = 0; k < pieceCount; ++k) {
        SCOPED_TRACE(k);
        // Lines fill from left to right: k = 10 is the second place of the second line, one sx and
        // one sy from the first.
        EXPECT_EQ(Place(pieces[size_t(order[size_t(k)])]),
                  (Point{x0 + (k % 9) * sx, y0 + (k / 9) * sy}));
    }
}

TEST_F(ArrangeTest, FourByNinePuzzleOnTheRing) {
    ASSERT_NO_FATAL_FAILURE(MakeTestPuzzle(900, 400, 36, 99));
    ArrangeAtEdge();
    std::set<int32_t> all;
    for (int n = 0; n < pieceCount; ++n)
        all.insert(n);
    const std::vector<int32_t> order = PlacedOrder(all);
    double theta = 0;
    for (int k = 0; k < pieceCount; ++k) {
        SCOPED_TRACE(k);
        const Piece& p = pieces[size_t(order[size_t(k)])];
        ExpectInsideMargins(BoundsAt(p, RingPlace(theta)), PieceBounds(p), boardWidth, boardHeight,
                            scrollBarSize);
        EXPECT_EQ(p.arranged, 1);
        // The base step 7.03 / 36 is about 0.195, stretched by up to 0.03 where the sine is 1. The
        // 36 base steps alone add up to 7.03, past the 6.28 of a full turn, so the last pieces
        // come round to the start of the ring again.
        theta += std::fabs(0.03 * std::sin(theta)) + 7.03 / 36;
    }
    EXPECT_GT(theta, 2 * M_PI); // a little more than a full turn
}

TEST_F(ArrangeTest, UnlockAnswerDecidesWhatIsArranged) {
    struct Case {
        const char* what;
        int answer;
    };
    for (const Case& c :
         {Case{"No keeps groups and boxes", BoxNo}, Case{"Yes breaks them", BoxYes}}) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(MakeTestPuzzle(721, 500, 35, 5));
        JoinAll(0, 2);   // a group on the board
        JoinAll(10, 11); // a group in a box
        ScriptDialogAnswer("box");
        ASSERT_EQ(CreateBox(0), 1);
        {
            TimerListGuard guard;
            // Box numbers and the box's count are kept in step by hand here, and the guard spans
            // both. Box 0 ends with the pair 10 and 11 and the single piece 20.
            pieces[10].box = pieces[11].box = 0;
            boxes[0].count = 2;
            pieces[20].box = 0; // a boxed piece of its own
            boxes[0].count = 3;
        }
        std::vector<Point> before;
        for (const Piece& p : pieces)
            before.push_back(Place(p));
        ScriptBoxAnswer(c.answer);
        ArrangeInGrid();
        ASSERT_EQ(ShownBoxes().size(), 1u);
        if (c.answer == BoxNo) {
            for (int n : {0, 1, 2, 10, 11, 20})
                EXPECT_EQ(Place(pieces[size_t(n)]), before[size_t(n)]) << n;
            EXPECT_EQ(pieces[0].GroupCount(), 3);
            EXPECT_EQ(pieces[10].box, 0);
            EXPECT_EQ(boxes[0].count, 3);
        } else {
            for (const Piece& p : pieces)
                EXPECT_EQ(p.GroupCount(), 0) << p.index;
            // The first member keeps its box; the other member leaves it for the grid.
            EXPECT_EQ(pieces[10].box, 0);
            EXPECT_EQ(pieces[11].box, -1);
            EXPECT_EQ(boxes[0].count, 2);
            EXPECT_EQ(Place(pieces[10]), before[10]);
            EXPECT_EQ(Place(pieces[20]), before[20]);
        }
        // Every loose piece sits on a grid place of its own.
        const int m = scrollBarSize;
        const int sx = (boardWidth - 2 * m) / 7, sy = (boardHeight - 2 * m) / 5;
        const int x0 = (sx - cellWidth) >> 1, y0 = (sy - cellHeight) >> 1;
        std::set<Point> places;
        for (const Piece& p : pieces) {
            if (p.groupMembers || p.box != -1) continue;
            EXPECT_EQ((int(p.x) - x0) % sx, 0) << p.index;
            EXPECT_EQ((int(p.y) - y0) % sy, 0) << p.index;
            places.insert(Place(p));
        }
        // No leaves 6 pieces out (0, 1, 2, 10, 11 and 20), so 29 are placed; Yes leaves out 10 and
        // 20, so 33 are. A set this large means no two share a place.
        EXPECT_EQ(places.size(), c.answer == BoxNo ? 35u - 6u : 35u - 2u);
    }
}

TEST_F(ArrangeTest, AskUnlockAllAsksOnlyWhenSomethingIsGrouped) {
    ASSERT_NO_FATAL_FAILURE(MakeTestPuzzle(721, 500, 35, 6));
    // With nothing grouped the answer is Yes without a box, so callers go on as if allowed.
    EXPECT_EQ(AskUnlockAll(), BoxYes);
    EXPECT_TRUE(ShownBoxes().empty());
    JoinAll(3, 4);
    ScriptBoxAnswer(BoxNo);
    EXPECT_EQ(AskUnlockAll(), BoxNo);
    ASSERT_EQ(ShownBoxes().size(), 1u);
    EXPECT_EQ(ShownBoxes()[0].text, kUnlockQuestion);
    EXPECT_EQ(ShownBoxes()[0].caption, std::optional<std::string>(""));
    EXPECT_EQ(ShownBoxes()[0].icon, BoxIcon::Question);
}

TEST_F(ArrangeTest, ScatterKeepsTheMargins) {
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(seed);
        ASSERT_NO_FATAL_FAILURE(MakeTestPuzzle(721, 500, 100, seed));
        {
            TimerListGuard guard;
            // Seeded again, as making the puzzle has already drawn from the state.
            SeedRandom(seed);
            Scatter();
        }
        const Rect client = ClientRect();
        const int w = std::max(pictureWidth, client.Width());
        const int h = std::max(pictureHeight, client.Height());
        const int m = scrollBarSize;
        int pushed = 0;
        for (const Piece& p : pieces) {
            const Rect b = PieceBounds(p);
            EXPECT_GE(b.left, m) << p.index;
            EXPECT_GE(b.top, m) << p.index;
            EXPECT_LE(b.right, w - m) << p.index;
            EXPECT_LE(b.bottom, h - m) << p.index;
            // Counts left sides in the band where a pushed piece lands, m + 1 to half a cell
            // further. A piece may also be drawn there, so just the presence of some is checked.
            if (b.left >= m + 1 && b.left <= m + 1 + cellWidth / 2) ++pushed;
        }
        EXPECT_GT(pushed, 0); // the range draws places left of the area too
    }
}
