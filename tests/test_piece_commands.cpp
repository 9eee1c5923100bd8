// The piece commands over real puzzles cut from a fixed seed: turning a piece and a
// group, unlocking, sending to the back, turning the right way up, and their wiring.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "app/commands.h"
#include "board/background.h"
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
#include "pieces/piece_commands.h"
#include "platform/qt_bridge.h"
#include "platform/ui.h"
#include "resources/menus.h"
#include "services/state_flags.h"
#include "tests/hooks/board.h"
#include "tests/hooks/timers.h"
#include "tests/support/test_making_support.h"
#include "tests/support/test_support.h"
#include "timers/clock.h"
#include "timers/timer.h"

namespace fs = std::filesystem;

namespace {

// A picture whose pixels all differ enough to tell pieces and turns apart.
std::function<uint32_t(int, int)> Picture(int w, int h) {
    return [w, h](int x, int y) {
        return uint32_t((x * 3 + y * 5) % 256) << 16 | uint32_t(y * 255 / h) << 8 |
               uint32_t(x * 255 / w);
    };
}

int SumX(const Piece& p) {
    const Rect b = PieceBounds(p);
    return b.left + b.right;
}
int SumY(const Piece& p) {
    const Rect b = PieceBounds(p);
    return b.top + b.bottom;
}

// The piece across the given side's edge, found by the shared edge number; -1 at a border.
int32_t TrueNeighbour(const Piece& p, int edge, bool wantLeftOrTop, bool vertical) {
    if (edge == -1) return -1;
    for (const Piece& q : pieces) {
        if (q.index == p.index) continue;
        const int other = vertical ? (wantLeftOrTop ? q.rightEdge : q.leftEdge)
                                   : (wantLeftOrTop ? q.bottomEdge : q.topEdge);
        if (other == edge) return q.index;
    }
    return -1;
}

class PieceCommandsTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tempDir.Enter("commands"));
        directory = tempDir.Path();
        ResetGameForTest();
        ASSERT_TRUE(CreateTimerListForTest());
        ASSERT_NO_FATAL_FAILURE(mainWindow.Open(800, 600));
        SeedRandom(4321);
    }
    void TearDown() override {
        ResetGameForTest();
        mainWindow.Close();
        tempDir.Leave();
    }

    // A puzzle of columns x rows cells of 60 x 60 (the question unanswered: upright).
    void Make(int c, int r) {
        const fs::path path = directory / "picture.bmp";
        ASSERT_NO_FATAL_FAILURE(LoadBmpPicture(path, 60 * c, 60 * r, Picture(60 * c, 60 * r)));
        ASSERT_EQ(MakePuzzle(c * r), 1);
        ASSERT_EQ(columns, c);
        ASSERT_EQ(rows, r);
    }

    // Pieces at their places in the picture moved by (ox, oy), everything joined, or
    // apart (100 pixels between cells) when loose.
    static void Lay(int ox, int oy, bool joined) {
        for (Piece& p : pieces) {
            const int gap = joined ? 0 : 100;
            p.x = ox + p.homeX + gap * (p.index % columns);
            p.y = oy + p.homeY + gap * (p.index / columns);
        }
        if (joined)
            for (Piece& p : pieces)
                while (LinkNeighbours(p, true) != -1) {
                }
        RedrawBoard();
    }
    // Joins the given pieces, which must lie at their places relative to each other.
    static void Join(const std::vector<int32_t>& group) {
        for (size_t i = 1; i < group.size(); ++i)
            MergeGroups(pieces[size_t(group[0])], group[i]);
        AlignGroup(group[0], true);
    }

    // Every pair of true neighbours in the same group touches exactly, as a join leaves
    // them, in whatever orientation the group lies.
    static void ExpectGroupTouching(const Piece& p) {
        ASSERT_TRUE(p.groupMembers);
        for (int32_t m : *p.groupMembers) {
            const Piece& a = pieces[size_t(m)];
            const auto inGroup = [&](int32_t n) {
                return n != -1 && std::count(p.groupMembers->begin(), p.groupMembers->end(), n);
            };
            const int32_t right = TrueNeighbour(a, a.rightEdge, false, true);
            if (inGroup(right)) {
                EXPECT_EQ(pieces[size_t(right)].x, a.x + a.homeWidth) << m << " right";
                EXPECT_EQ(pieces[size_t(right)].y, a.y) << m << " right";
            }
            const int32_t below = TrueNeighbour(a, a.bottomEdge, false, false);
            if (inGroup(below)) {
                EXPECT_EQ(pieces[size_t(below)].x, a.x) << m << " below";
                EXPECT_EQ(pieces[size_t(below)].y, a.y + a.homeHeight) << m << " below";
            }
        }
    }

    // The back buffer shows the piece's image at the middle of its bounds.
    static void ExpectShown(const Piece& p) {
        const Rect b = PieceBounds(p);
        const int x = (b.left + b.right) / 2, y = (b.top + b.bottom) / 2;
        EXPECT_EQ(GetPixel(backBuffer, x, y), GetPixel(*p.imageDC, x - b.left, y - b.top))
            << "piece " << p.index;
    }

    TempDir tempDir;
    fs::path directory;
    TestMainWindow mainWindow;
};

TEST_F(PieceCommandsTest, TurningAPieceKeepsTheCentreOfItsBounds) {
    Make(3, 2);
    Lay(30, 30, false);
    struct Case {
        const char* name;
        int code, rotation;
    } const cases[] = {{"left", TurnLeft, -90},
                       {"left again", TurnLeft, -180},
                       {"right", TurnRight, -90},
                       {"half", TurnHalf, 90},
                       {"half again", TurnHalf, -90}};
    Piece& p = pieces[4];
    lastPiece = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int sx = SumX(p), sy = SumY(p);
        RotatePiece(4, c.code, true);
        EXPECT_EQ(p.rotation, c.rotation);
        EXPECT_LE(std::abs(SumX(p) - sx), 1);
        EXPECT_LE(std::abs(SumY(p) - sy), 1);
        EXPECT_EQ(p.x, double(int(p.x))); // whole pixels stay whole
        ExpectShown(p);
    }
    for (const Piece& q : pieces)
        EXPECT_EQ(q.rotation, q.index == 4 ? -90 : 0) << q.index;
}

TEST_F(PieceCommandsTest, TurningAGroupSwingsItsMembersAroundTheActedOnPiece) {
    Make(3, 2);
    Lay(150, 150, false);
    for (int32_t m : {0, 1, 3, 4}) { // a 2 x 2 block; 2 and 5 stay loose
        pieces[size_t(m)].x = 150 + pieces[size_t(m)].homeX;
        pieces[size_t(m)].y = 150 + pieces[size_t(m)].homeY;
    }
    Join({0, 1, 3, 4});
    RedrawBoard();
    const double x2 = pieces[2].x, y2 = pieces[2].y;
    for (int code : {TurnRight, TurnHalf, TurnRight}) {
        SCOPED_TRACE(code);
        Piece& a = pieces[4];
        lastPiece = 4;
        const int sx = SumX(a), sy = SumY(a);
        RotatePiece(4, code, true);
        EXPECT_LE(std::abs(SumX(a) - sx), 1);
        EXPECT_LE(std::abs(SumY(a) - sy), 1);
        ASSERT_EQ(a.GroupCount(), 4);
        for (int32_t m : *a.groupMembers) {
            EXPECT_EQ(pieces[size_t(m)].rotation, a.rotation) << m;
            ExpectShown(pieces[size_t(m)]);
        }
        ExpectGroupTouching(a);
    }
    EXPECT_EQ(pieces[4].rotation, 0);
    EXPECT_EQ(pieces[2].rotation, 0);
    EXPECT_EQ(pieces[2].x, x2);
    EXPECT_EQ(pieces[2].y, y2);
    // Back upright, the group would still join nothing new and lies as it was cut.
    for (int32_t m : {0, 1, 3})
        EXPECT_EQ(pieces[size_t(m)].x - pieces[size_t(m)].homeX, pieces[4].x - pieces[4].homeX);
}

// A group turned near an edge would swing members off the board, out of reach: the whole
// group moves onto it, no further than it must, and is drawn there.
TEST_F(PieceCommandsTest, AGroupTurnedNearAnEdgeStaysOnTheBoard) {
    enum Edge { None = 0, Left = 1, Top = 2, Right = 4, Bottom = 8 };
    struct Case {
        const char* name;
        int ox, oy; // where the solved picture's top-left lies; negative: from the far edge
        int32_t piece;
        int code;
        int edges; // the edges the group ends against
    };
    const Case cases[] = {
        {"half turn at the top-left corner", 40, 40, 0, TurnHalf, Left | Top},
        {"a right turn swings the lower rows left", 40, 200, 0, TurnRight, Left},
        {"a left turn swings the right columns up", 200, 40, 0, TurnLeft, Top},
        {"half turn at the bottom-right corner", -40, -40, 19, TurnHalf, Right | Bottom},
        {"a turn that stays inside", 250, 150, 7, TurnRight, None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Make(5, 4));
        const int ox = c.ox >= 0 ? c.ox : boardWidth + c.ox - 60 * columns;
        const int oy = c.oy >= 0 ? c.oy : boardHeight + c.oy - 60 * rows;
        Lay(ox, oy, true);
        ASSERT_EQ(pieces[0].GroupCount(), pieceCount);
        CopyBackground(Rect{}, true); // the scatter's places are left behind
        RedrawBoard();
        Piece& a = pieces[size_t(c.piece)];
        SelectPiece(c.piece);
        const int sx = SumX(a), sy = SumY(a);
        RotatePiece(c.piece, c.code, true);
        Rect all = PieceBounds(a);
        for (const Piece& p : pieces) {
            const Rect b = PieceBounds(p);
            EXPECT_TRUE(b.left >= 0 && b.top >= 0 && b.right < boardWidth && b.bottom < boardHeight)
                << "piece " << p.index << " at " << b.left << "," << b.top << " .. " << b.right
                << "," << b.bottom;
            all = {std::min(all.left, b.left), std::min(all.top, b.top),
                   std::max(all.right, b.right), std::max(all.bottom, b.bottom)};
        }
        // Against the edges it would have crossed, and only there.
        EXPECT_EQ(all.left == 0, (c.edges & Left) != 0) << all.left;
        EXPECT_EQ(all.top == 0, (c.edges & Top) != 0) << all.top;
        EXPECT_EQ(all.right == boardWidth - 1, (c.edges & Right) != 0) << all.right;
        EXPECT_EQ(all.bottom == boardHeight - 1, (c.edges & Bottom) != 0) << all.bottom;
        // Along an axis with no edge crossed, the turned piece keeps its centre.
        if (!(c.edges & (Left | Right))) {
            EXPECT_LE(std::abs(SumX(a) - sx), 1);
        }
        if (!(c.edges & (Top | Bottom))) {
            EXPECT_LE(std::abs(SumY(a) - sy), 1);
        }
        ExpectGroupTouching(a);
        // What the turn drew is what a redraw of the board draws.
        const Bitmap* bb = backBuffer.GetBitmap();
        std::vector<uint32_t> shown(bb->Pixels(), bb->Pixels() + bb->Width() * bb->Height());
        RedrawWindowRect({0, 0, boardWidth, boardHeight});
        const std::vector<uint32_t> fresh(bb->Pixels(), bb->Pixels() + bb->Width() * bb->Height());
        EXPECT_TRUE(shown == fresh) << "pieces drawn where the model has none";
    }
}

TEST_F(PieceCommandsTest, UnlockLeavesTheRestRejoinedWithoutThePiece) {
    struct Case {
        const char* name;
        int c, r, piece;
        std::vector<int> groupSizes; // of every other piece afterwards
    } const cases[] = {{"middle of a row of three", 3, 1, 1, {0, 0}},
                       {"corner of a 2 x 2 block", 2, 2, 3, {3, 3, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetGameForTest();
        ASSERT_TRUE(CreateTimerListForTest());
        UseTestWindow(800, 600);
        ASSERT_TRUE(InitViewDCs());
        Make(c.c, c.r);
        Lay(200, 200, true);
        ASSERT_EQ(pieces[0].GroupCount(), pieceCount);
        Piece& p = pieces[size_t(c.piece)];
        const double x = p.x, y = p.y;
        lastPiece = c.piece;
        const uint32_t counter = moveCounter;

        UnlockPiece(c.piece);
        EXPECT_EQ(moveCounter, counter + 1);
        EXPECT_EQ(p.GroupCount(), 0);
        EXPECT_EQ(std::abs(p.x - x), snapTolerance + 1);
        EXPECT_EQ(std::abs(p.y - y), snapTolerance + 1);
        EXPECT_EQ(p.leftNeighbour, -1);
        EXPECT_EQ(p.rightNeighbour, -1);
        EXPECT_EQ(p.topNeighbour, -1);
        EXPECT_EQ(p.bottomNeighbour, -1);
        std::vector<int> sizes;
        for (const Piece& q : pieces)
            if (q.index != c.piece) {
                sizes.push_back(q.GroupCount());
                EXPECT_NE(q.leftNeighbour, c.piece);
                EXPECT_NE(q.rightNeighbour, c.piece);
                EXPECT_NE(q.topNeighbour, c.piece);
                EXPECT_NE(q.bottomNeighbour, c.piece);
            }
        EXPECT_EQ(sizes, c.groupSizes);
        ExpectShown(p);
        // It lies out of reach: a drop where it is joins nothing.
        EXPECT_EQ(LinkNeighbours(p, true), -1);
    }
}

TEST_F(PieceCommandsTest, UnlockOfALonePieceMovesNothing) {
    Make(3, 1);
    Lay(50, 50, false);
    const double x = pieces[1].x, y = pieces[1].y;
    UnlockPiece(1);
    EXPECT_EQ(pieces[1].x, x);
    EXPECT_EQ(pieces[1].y, y);
    EXPECT_EQ(pieces[0].GroupCount() + pieces[2].GroupCount(), 0);
}

TEST_F(PieceCommandsTest, SendToBackPutsTheGroupUnderEverythingAndClearsTheLastPiece) {
    Make(2, 2);
    Lay(100, 100, true);
    std::vector<int32_t> order = stackOrder;
    lastPiece = 2;
    SendToBack(2); // the whole puzzle: nothing happens
    EXPECT_EQ(stackOrder, order);
    EXPECT_EQ(lastPiece, 2);

    // Apart again; 0 and 1 joined, 3 lies over 2 and 0 half over 3.
    ReleasePuzzle();
    ResetGameForTest();
    ASSERT_TRUE(CreateTimerListForTest());
    UseTestWindow(800, 600);
    ASSERT_TRUE(InitViewDCs());
    Make(2, 2);
    Lay(100, 100, false);
    pieces[3].x = pieces[2].x + 10;
    pieces[3].y = pieces[2].y + 10;
    Join({0, 1});
    stackOrder = {3, 1, 0, 2};
    RedrawBoard();
    const Rect r2 = PieceBounds(pieces[2]);
    const int cx = (r2.left + r2.right) / 2 + 5, cy = (r2.top + r2.bottom) / 2 + 5;
    ASSERT_EQ(GetPixel(backBuffer, cx, cy),
              GetPixel(*pieces[3].imageDC, cx - PieceBounds(pieces[3]).left,
                       cy - PieceBounds(pieces[3]).top));

    lastPiece = 3;
    SendToBack(3);
    EXPECT_EQ(stackOrder, (std::vector<int32_t>{1, 0, 2, 3}));
    EXPECT_EQ(lastPiece, -1);
    EXPECT_EQ(GetPixel(backBuffer, cx, cy),
              GetPixel(*pieces[2].imageDC, cx - r2.left, cy - r2.top));

    lastPiece = 0; // a group goes down as it was brought up: its array backwards
    SendToBack(0);
    EXPECT_EQ(stackOrder, (std::vector<int32_t>{2, 3, 1, 0}));

    // Nothing is the last piece: the turning commands do nothing until one is picked.
    const double x2 = pieces[2].x;
    OnCommand(CmdRotateRight);
    for (const Piece& p : pieces)
        EXPECT_EQ(p.rotation, 0) << p.index;
    EXPECT_EQ(pieces[2].x, x2);
}

TEST_F(PieceCommandsTest, RightWayUpTurnsToTheReferenceOrUpright) {
    struct Case {
        const char* name;
        std::vector<int> turnsOfPiece, turnsOfReference;
        bool withReference;
        int expected;
    } const cases[] = {
        {"upright stays", {}, {}, false, 0},
        {"half turned: a half turn", {TurnHalf}, {}, false, 0},
        {"turned right", {TurnRight}, {}, false, 0},
        {"turned left", {TurnLeft}, {}, false, 0},
        {"to a reference turned right", {}, {TurnRight}, true, 90},
        {"to a reference turned left", {TurnRight}, {TurnLeft}, true, -90},
        {"180 against -180 stays", {TurnHalf}, {TurnLeft, TurnLeft}, true, 180},
        {"-180 against 180 stays", {TurnLeft, TurnLeft}, {TurnHalf}, true, -180},
    };
    Make(3, 1);
    Lay(40, 40, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i : {0, 1})
            while (pieces[size_t(i)].rotation != 0)
                RotatePiece(i, TurnRight, true);
        for (int t : c.turnsOfPiece)
            RotatePiece(0, t, true);
        for (int t : c.turnsOfReference)
            RotatePiece(1, t, true);
        const int before = pieces[0].rotation;
        const Rect b = PieceBounds(pieces[0]);
        RightWayUp(0, c.withReference ? 1 : -1);
        EXPECT_EQ(pieces[0].rotation, c.expected);
        if (before == c.expected) {
            EXPECT_EQ(PieceBounds(pieces[0]), b);
        }
        ExpectShown(pieces[0]);
    }
    RightWayUp(0, 7); // not a piece: upright
    EXPECT_EQ(pieces[0].rotation, 0);
}

TEST_F(PieceCommandsTest, CommandsActOnTheLastPieceOnlyWhenAllowed) {
    Make(3, 1);
    Lay(40, 40, false);
    lastPiece = 1;
    buttonDown = 1; // mid-drag: no turn
    for (int id : {CmdRotateLeft, CmdRotateRight, CmdRotateUpside})
        OnCommand(id);
    EXPECT_EQ(pieces[1].rotation, 0);
    buttonDown = 0;

    struct Case {
        int id, rotation;
    } const turns[] = {
        {CmdRotateLeft, -90}, {CmdRotateUpside, 90}, {CmdRotateRight, 180}, {CmdRightWayUp, 0}};
    for (const Case& c : turns) {
        OnCommand(c.id);
        EXPECT_EQ(pieces[1].rotation, c.rotation) << c.id;
    }

    SetFlags(FlagMaking); // everything refused while making
    OnCommand(CmdRotateLeft);
    EXPECT_EQ(pieces[1].rotation, 0);
    ClearFlags(FlagMaking);

    Join({0, 1});
    OnCommand(CmdUnlock);
    EXPECT_EQ(pieces[1].GroupCount(), 0);
    OnCommand(CmdSendToBack);
    EXPECT_EQ(stackOrder.back(), 1);
    EXPECT_EQ(lastPiece, -1);
    lastPiece = 99; // not a piece: nothing, and no crash
    for (int id : {CmdRotateLeft, CmdUnlock, CmdSendToBack, CmdRightWayUp})
        OnCommand(id);
}

} // namespace
