// Joining over real puzzles cut from a fixed seed: the tolerance, orientations, the
// tie-break, the joins of a drop and its alignment, the sounds of a completing drop, and
// the join blink on the timer list.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "board/background.h"
#include "board/blink.h"
#include "board/board_window.h"
#include "board/joining.h"
#include "board/moving.h"
#include "board/rendering.h"
#include "board/screen.h"
#include "boxes/boxes.h"
#include "container/making.h"
#include "container/picture.h"
#include "dialogs/progress.h"
#include "dialogs/small_dialogs.h"
#include "geometry/piece_image.h"
#include "geometry/puzzle_model.h"
#include "geometry/random.h"
#include "geometry/turning.h"
#include "input/mouse.h"
#include "platform/qt_bridge.h"
#include "platform/ui.h"
#include "services/sound.h"
#include "services/state_flags.h"
#include "tests/hooks/board.h"
#include "tests/hooks/timers.h"
#include "tests/support/test_making_support.h"
#include "tests/support/test_support.h"
#include "timers/clock.h"
#include "timers/timer.h"

namespace fs = std::filesystem;

namespace {

// A smooth picture, so that pieces differ from the background.
std::function<uint32_t(int, int)> Picture(int w, int h) {
    return [w, h](int x, int y) {
        return uint32_t(60 + (x + y) % 100) << 16 | uint32_t(40 + y * 150 / h) << 8 |
               uint32_t(40 + x * 150 / w);
    };
}

uint32_t fakeNow = 0;
uint32_t FakeClock() {
    return fakeNow;
}

// Every sound PlayWave is asked for, in order.
std::mutex soundsLock;
std::vector<int> sounds;
void RecordSound(int resource) {
    std::lock_guard lock(soundsLock);
    sounds.push_back(resource);
}

class JoiningTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tempDir.Enter("joining"));
        directory = tempDir.Path();
        ResetGameForTest();
        ASSERT_TRUE(CreateTimerListForTest());
        fakeNow = 1000;
        SetTimerClock(FakeClock);
        ASSERT_NO_FATAL_FAILURE(mainWindow.Open(800, 600));
        SeedRandom(2468);
        sounds.clear();
        SetWaveObserver(RecordSound);
    }
    void TearDown() override {
        SetWaveObserver(nullptr);
        ResetGameForTest();
        mainWindow.Close();
        tempDir.Leave();
    }

    // A puzzle of columns x rows cells of 60 x 60 (snapTolerance 10), upright.
    void Make(int c, int r) {
        const fs::path path = directory / "picture.bmp";
        ASSERT_NO_FATAL_FAILURE(LoadBmpPicture(path, 60 * c, 60 * r, Picture(60 * c, 60 * r)));
        ASSERT_EQ(MakePuzzle(c * r), 1);
        ASSERT_EQ(columns, c);
        ASSERT_EQ(rows, r);
        ASSERT_EQ(snapTolerance, 10);
        // The clock's timer (no clock window here) ends itself on its first pass.
        fakeNow += 10000;
        RunTimerPass();
        Loosen();
    }

    // Every piece apart from every other (100 pixels between cells), upright or as it is
    // turned, without groups or links, drawn on the board.
    static void Loosen() {
        for (Piece& p : pieces) {
            p.groupMembers.reset();
            p.leftNeighbour = p.rightNeighbour = p.topNeighbour = p.bottomNeighbour = -1;
            p.x = 40 + p.homeX + 100 * (p.index % columns);
            p.y = 40 + p.homeY + 100 * (p.index / columns);
        }
        RedrawBoard();
    }

    // Puts piece n where its true place lies relative to piece a, moved by (dx, dy).
    static void PlaceBeside(int32_t n, int32_t a, double dx, double dy) {
        Piece &p = pieces[size_t(n)], &q = pieces[size_t(a)];
        p.x = q.x - q.homeX + p.homeX + dx;
        p.y = q.y - q.homeY + p.homeY + dy;
    }

    static std::vector<int32_t> Members(int32_t n) {
        const Piece& p = pieces[size_t(n)];
        return p.groupMembers ? *p.groupMembers : std::vector<int32_t>{};
    }

    // The back buffer at the middle of the piece's bounds shows the piece, or not.
    static bool Shown(const Piece& p) {
        const Rect b = PieceBounds(p);
        const int x = (b.left + b.right) / 2, y = (b.top + b.bottom) / 2;
        return GetPixel(backBuffer, x, y) == GetPixel(*p.imageDC, x - b.left, y - b.top);
    }
    static bool ShowsBackground(const Piece& p) {
        const Rect b = PieceBounds(p);
        const int x = (b.left + b.right) / 2, y = (b.top + b.bottom) / 2;
        return GetPixel(backBuffer, x, y) == GetPixel(backgroundBuffer, x, y);
    }

    TempDir tempDir;
    fs::path directory;
    TestMainWindow mainWindow;
};

} // namespace

TEST_F(JoiningTest, OffsetsOfTheToleranceDoNotJoinAndLessDoes) {
    Make(3, 2);
    struct Case {
        int32_t dropped, still; // still is dropped's left or top neighbour
        double dx, dy;
        bool joins;
    } const cases[] = {
        // across a vertical edge (1 right of 0), offset along and across it
        {1, 0, 10, 0, false},
        {1, 0, -10, 0, false},
        {1, 0, 9, 0, true},
        {1, 0, -9, 0, true},
        {1, 0, 0, 10, false},
        {1, 0, 0, -10, false},
        {1, 0, 0, 9, true},
        {1, 0, 0, -9, true},
        {1, 0, 9.9, -9.9, true},
        {1, 0, -9.5, 0, true}, // truncated toward zero: -9
        {1, 0, 10.5, 0, false},
        // across a horizontal edge (3 below 0)
        {3, 0, 10, 0, false},
        {3, 0, -10, 0, false},
        {3, 0, 9, 0, true},
        {3, 0, -9, 0, true},
        {3, 0, 0, 10, false},
        {3, 0, 0, -10, false},
        {3, 0, 0, 9, true},
        {3, 0, 0, -9, true},
        {3, 0, -9.5, 9.5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dropped << " by " << c.dx << ", " << c.dy);
        Loosen();
        PlaceBeside(c.dropped, c.still, c.dx, c.dy);
        const double x = pieces[size_t(c.dropped)].x;
        // Tested from either side of the edge, the answer is the same.
        EXPECT_EQ(LinkNeighbours(pieces[size_t(c.dropped)], true), c.joins ? c.still : -1);
        Loosen();
        PlaceBeside(c.dropped, c.still, c.dx, c.dy);
        EXPECT_EQ(LinkNeighbours(pieces[size_t(c.still)], true), c.joins ? c.dropped : -1);
        if (c.joins) {
            EXPECT_EQ(Members(c.still), (std::vector<int32_t>{c.dropped, c.still}));
            EXPECT_EQ(pieces[size_t(c.dropped)].x, x); // nothing moves
        } else {
            EXPECT_EQ(pieces[size_t(c.still)].GroupCount(), 0);
        }
    }
}

TEST_F(JoiningTest, DifferentOrientationsNeverJoin) {
    Make(3, 2);
    // Piece 1 turned, 0 upright: wherever 1 lies around 0, nothing joins.
    for (int code : {TurnLeft, TurnRight, TurnHalf}) {
        SCOPED_TRACE(code);
        Loosen();
        Piece &a = pieces[0], &b = pieces[1];
        RotateGeometry(b, code);
        const double spots[4][2] = {{a.x + a.homeWidth, a.y},
                                    {a.x - b.homeWidth, a.y},
                                    {a.x, a.y + a.homeHeight},
                                    {a.x, a.y - b.homeHeight}};
        for (const auto& spot : spots) {
            b.x = spot[0];
            b.y = spot[1];
            EXPECT_EQ(LinkNeighbours(b, true), -1);
            EXPECT_EQ(LinkNeighbours(a, true), -1);
        }
        RotateGeometry(b, code == TurnHalf ? TurnHalf : 1 - code); // back upright
    }
    // Both turned right, 1 lies below 0 and joins there.
    Loosen();
    RotateGeometry(pieces[0], TurnRight);
    RotateGeometry(pieces[1], TurnRight);
    pieces[1].x = pieces[0].x;
    pieces[1].y = pieces[0].y + pieces[0].homeHeight + 3;
    EXPECT_EQ(LinkNeighbours(pieces[1], true), 0);
    EXPECT_EQ(pieces[0].bottomNeighbour, 1);
    EXPECT_EQ(pieces[1].topNeighbour, 0);
}

TEST_F(JoiningTest, TheNearestSideJoinsFirstAndATieGoesLeftBeforeBottom) {
    Make(3, 2);
    // Piece 1 has 0 on its left and 4 below it.
    struct Case {
        double leftGap, bottomGap; // how far 0 and 4 lie from their places
        int32_t first, second;
    } const cases[] = {{3, 3, 0, 4}, {-2, 2, 0, 4}, {3, 2, 4, 0}, {1, -2, 0, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.leftGap << ", " << c.bottomGap);
        Loosen();
        PlaceBeside(0, 1, -c.leftGap, 0);
        PlaceBeside(4, 1, 0, c.bottomGap);
        Piece& p = pieces[1];
        EXPECT_EQ(LinkNeighbours(p, true), c.first);
        EXPECT_EQ(LinkNeighbours(p, true), c.second);
        EXPECT_EQ(LinkNeighbours(p, true), -1);
        EXPECT_EQ(p.GroupCount(), 3);
        EXPECT_EQ(p.leftNeighbour, 0);
        EXPECT_EQ(p.bottomNeighbour, 4);
        EXPECT_EQ(p.rightNeighbour, -1);
    }
}

TEST_F(JoiningTest, ADroppedGroupJoinsThroughItsFirstMemberInReachOnly) {
    Make(3, 2);
    // The group [4, 3, 1] (4 grabbed), linked inside as a drop leaves it, at fractional
    // offsets; 0 in reach of both 3 (above it) and 1 (left of it), 2 in reach of 1 (right
    // of it), 5 far away.
    MergeGroups(pieces[4], 3);
    MergeGroups(pieces[4], 1);
    ASSERT_EQ(Members(4), (std::vector<int32_t>{4, 3, 1}));
    pieces[4].x = 300.5;
    pieces[4].y = 250.25;
    AlignGroup(4, true);
    ASSERT_EQ(pieces[4].leftNeighbour, 3);
    ASSERT_EQ(pieces[4].topNeighbour, 1);
    for (int32_t m : {3, 1}) {
        pieces[size_t(m)].x += 0.5;
        pieces[size_t(m)].y += 0.25;
    }
    PlaceBeside(0, 3, -2.25, -3.5);
    PlaceBeside(2, 1, 4, 1);
    const double x0 = pieces[0].x, y0 = pieces[0].y, x2 = pieces[2].x, y2 = pieces[2].y;

    const JoinResult join = JoinOnDrop(pieces[4]);
    EXPECT_EQ(join.anchor, 0); // through 3, the first member tried
    EXPECT_TRUE(join.grew);
    EXPECT_EQ(Members(4), (std::vector<int32_t>{0, 4, 3, 1}));
    EXPECT_EQ(pieces[2].GroupCount(), 0);
    EXPECT_EQ(pieces[1].rightNeighbour, -1); // 1 did not even try
    EXPECT_EQ(pieces[1].leftNeighbour, -1);
    // The group is on top of the stack in array order, the last member topmost.
    EXPECT_EQ(std::vector<int32_t>(stackOrder.begin(), stackOrder.begin() + 4),
              (std::vector<int32_t>{1, 3, 4, 0}));

    AlignGroup(join.anchor, true); // as the drop finishes
    EXPECT_EQ(pieces[0].x, x0);    // the piece joined to stays, fraction and all
    EXPECT_EQ(pieces[0].y, y0);
    const int ox = int(x0 - pieces[0].homeX), oy = int(y0 - pieces[0].homeY);
    for (int32_t m : {4, 3, 1}) {
        EXPECT_EQ(pieces[size_t(m)].x, pieces[size_t(m)].homeX + ox) << m;
        EXPECT_EQ(pieces[size_t(m)].y, pieces[size_t(m)].homeY + oy) << m;
    }
    // 1 is only linked to 2: the side counts as solved, but 2 stays loose where it lay.
    EXPECT_EQ(pieces[1].rightNeighbour, 2);
    EXPECT_EQ(pieces[2].leftNeighbour, 1);
    EXPECT_EQ(pieces[2].GroupCount(), 0);
    EXPECT_EQ(pieces[2].x, x2);
    EXPECT_EQ(pieces[2].y, y2);
    EXPECT_EQ(pieces[1].leftNeighbour, 0);
    EXPECT_EQ(pieces[3].topNeighbour, 0);
}

TEST_F(JoiningTest, AGrabbedPieceJoinsOnAllFourSides) {
    Make(3, 3);
    // Piece 4 in the middle; 3 nearest, so the anchor, the others a little further.
    pieces[3].x = 100.5;
    pieces[3].y = 200.5;
    PlaceBeside(4, 3, 1.7, 0.2);
    PlaceBeside(1, 4, 2, -3);
    PlaceBeside(5, 4, -3, 2);
    PlaceBeside(7, 4, 3, 3);
    const double x3 = pieces[3].x, y3 = pieces[3].y;
    const JoinResult join = JoinOnDrop(pieces[4]);
    EXPECT_EQ(join.anchor, 3);
    EXPECT_TRUE(join.grew);
    EXPECT_EQ(pieces[4].GroupCount(), 5);
    for (int32_t n : {0, 2, 6, 8})
        EXPECT_EQ(pieces[size_t(n)].GroupCount(), 0) << n;

    AlignGroup(join.anchor, true);
    EXPECT_EQ(pieces[3].x, x3);
    EXPECT_EQ(pieces[3].y, y3);
    for (int32_t m : {4, 1, 5, 7}) {
        const Piece& p = pieces[size_t(m)];
        EXPECT_EQ(p.x, p.homeX + int(x3 - pieces[3].homeX)) << m;
        EXPECT_EQ(p.y, p.homeY + int(y3 - pieces[3].homeY)) << m;
    }

    // Nothing in reach: no anchor, no growth, no sound due.
    Loosen();
    SetFlags(FlagSound);
    const JoinResult none = JoinOnDrop(pieces[4]);
    EXPECT_EQ(none.anchor, -1);
    EXPECT_FALSE(none.grew);
    EXPECT_EQ(DropSound(4, none), 0);
}

TEST_F(JoiningTest, ACompletingDropPlaysTheJoinThenTheCompletionSound) {
    struct Case {
        const char* name;
        int c, r;
        bool sound;
        std::vector<int> heard;
    } const cases[] = {{"2 x 1, sound on", 2, 1, true, {5207, 5206}},
                       {"2 x 1, sound off", 2, 1, false, {}},
                       {"3 x 1, not complete", 3, 1, true, {5207}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetGameForTest();
        ASSERT_TRUE(CreateTimerListForTest());
        UseTestWindow(800, 600);
        ASSERT_TRUE(InitViewDCs());
        Make(c.c, c.r);
        if (c.sound) SetFlags(FlagSound);
        sounds.clear();
        PlaceBeside(1, 0, 4, -2);
        const JoinResult join = JoinOnDrop(pieces[1]);
        EXPECT_EQ(join.anchor, 0);
        EXPECT_TRUE(sounds.empty()); // nothing plays while the board may be locked
        PlayDropSound(1, join);
        EXPECT_EQ(sounds, c.heard);
    }
}

TEST_F(JoiningTest, ADropThroughMoveGroupCompletesThePuzzleAudibly) {
    Make(2, 1);
    SetFlags(FlagSound);
    lastPiece = 1;
    PlaceBeside(1, 0, 30, 20);
    RedrawBoard();
    MoveGroup(1, -27, -18, false, true); // dragged to 3, 2 off its place
    MoveGroup(1, 0, 0, true, true);      // and let go
    EXPECT_EQ(sounds, (std::vector<int>{5207, 5206}));
    EXPECT_EQ(pieces[0].GroupCount(), 2);
    EXPECT_EQ(pieces[1].x, pieces[0].x + pieces[0].homeWidth);
    EXPECT_EQ(pieces[1].y, pieces[0].y);
    EXPECT_EQ(busyCount.load(), 1); // the join blink of the last piece is running
    for (int i = 0; i < 5; ++i) {
        fakeNow += 75;
        RunTimerPass();
    }
    EXPECT_EQ(busyCount.load(), 0);
    EXPECT_TRUE(Shown(pieces[1]));
}

TEST_F(JoiningTest, TheJoinBlinkHidesAndShowsThePieceAndEnds) {
    Make(3, 2);
    Piece& p = pieces[4];
    ASSERT_TRUE(Shown(p));
    ASSERT_EQ(BlinkPiece(4), 1);
    EXPECT_EQ(busyCount.load(), 1);

    fakeNow += 74; // not yet due
    RunTimerPass();
    EXPECT_TRUE(Shown(p));
    const bool expected[] = {false, true, false, true};
    for (bool shown : expected) {
        fakeNow += 75;
        RunTimerPass();
        EXPECT_EQ(Shown(p), shown);
        EXPECT_EQ(ShowsBackground(p), !shown);
        EXPECT_EQ(busyCount.load(), 1);
    }
    fakeNow += 75;
    RunTimerPass();
    EXPECT_EQ(busyCount.load(), 0);
    // Gone: later passes neither draw nor lower the count again.
    for (int i = 0; i < 3; ++i) {
        fakeNow += 75;
        RunTimerPass();
    }
    EXPECT_EQ(busyCount.load(), 0);
    EXPECT_TRUE(Shown(p));
}

// The blink on the real timer thread while the UI thread drags and drops another piece
// under the timer list's lock; run under ThreadSanitizer this is the race check.
TEST_F(JoiningTest, ABlinkOnTheTimerThreadMeetsADragOnTheUiThread) {
    Make(3, 2);
    ResetTimersForTest();
    SetTimerClock(nullptr);
    ASSERT_EQ(Timer_Begin(), 1);
    ASSERT_EQ(BlinkPiece(0, 40, 2), 1);
    PlaceBeside(2, 1, 10, 10);
    // Back and forth for as long as the blink runs (the deadline only guards a hang).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int moves = 0;
    while (busyCount.load() != 0 && std::chrono::steady_clock::now() < deadline) {
        MoveGroup(2, -3, -2, false, true);
        MoveGroup(2, 3, 2, false, true);
        moves += 2;
        // Mouse messages come apart; without a pause the lock would rarely pass over.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(busyCount.load(), 0);
    EXPECT_GT(moves, 0);
    MoveGroup(2, 0, 0, true, true); // 10, 10 off its place: no join
    Timer_End();
    EXPECT_TRUE(Shown(pieces[0]));
    EXPECT_TRUE(Shown(pieces[2]));
    EXPECT_EQ(pieces[2].GroupCount(), 0);
}
