// The hints over real puzzles cut from a fixed seed, on a timer list driven by hand: the
// neighbour candidates, the blink of Show neighbour, the Mover's walk, the two-leg fetch
// and its failure reports, auto solve with its dialog, and the peek.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "board/background.h"
#include "board/board_window.h"
#include "board/joining.h"
#include "board/moving.h"
#include "board/rendering.h"
#include "board/screen.h"
#include "boxes/boxes.h"
#include "container/making.h"
#include "container/picture.h"
#include "container/zoom.h"
#include "dialogs/auto_solve_dialog.h"
#include "dialogs/dialog_window_qt.h"
#include "geometry/puzzle_model.h"
#include "geometry/random.h"
#include "geometry/turning.h"
#include "hints/auto_solve.h"
#include "hints/neighbours.h"
#include "hints/peek.h"
#include "input/arrange.h"
#include "input/mouse.h"
#include "pieces/piece_commands.h"
#include "platform/graphics.h"
#include "platform/surface.h"
#include "platform/ui.h"
#include "services/settings.h"
#include "services/sound.h"
#include "services/state_flags.h"
#include "tests/hooks/dialogs.h"
#include "tests/hooks/hints.h"
#include "tests/hooks/platform.h"
#include "tests/hooks/timers.h"
#include "tests/support/test_making_support.h"
#include "tests/support/test_support.h"
#include "timers/timer.h"

namespace fs = std::filesystem;

namespace {

uint32_t fakeNow = 0;
uint32_t FakeClock() {
    return fakeNow;
}

std::vector<int> sounds;
void RecordSound(int resource) {
    sounds.push_back(resource);
}

constexpr int kCell = 60;
// Between the cells' origins as Make lays them out: a fetch's halfway point lies out of
// the snap's reach.
constexpr int kSpacing = 150;

class HintsTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tempDir.Enter("hints"));
        ResetGameForTest();
        ASSERT_TRUE(CreateTimerListForTest());
        fakeNow = 1000;
        SetTimerClock(FakeClock);
        ASSERT_NO_FATAL_FAILURE(mainWindow.Open(900, 700));
        // Every animation ticks on every pass, and a glide shows every step.
        WriteSettingInt("Move", "step", 0);
        WriteSettingInt("Move", "delta", 1);
        WriteSettingInt("ShowNeighbour", "step", 0);
        WriteSettingInt("AutoSolve", "fetch_step", 0);
        WriteSettingInt("AutoSolve", "step", 0);
    }
    void TearDown() override {
        ResetGameForTest();
        mainWindow.Close();
        tempDir.Leave();
    }

    // A puzzle of c x r cells of 60 x 60, upright, every piece apart from every other.
    void Make(int c, int r, uint32_t seed = 2468) {
        SeedRandom(seed);
        const fs::path path = tempDir.Path() / "picture.bmp";
        ASSERT_NO_FATAL_FAILURE(
            LoadBmpPicture(path, kCell * c, kCell * r, SmoothPicture(kCell * c, kCell * r)));
        ASSERT_EQ(MakePuzzle(c * r), 1);
        ASSERT_EQ(columns, c);
        ASSERT_EQ(rows, r);
        fakeNow += 10000;
        RunTimerPass(); // the clock without a window ends itself
        for (Piece& p : pieces) {
            p.groupMembers.reset();
            p.leftNeighbour = p.rightNeighbour = p.topNeighbour = p.bottomNeighbour = -1;
            p.x = 30 + p.homeX + kSpacing * (p.index % columns);
            p.y = 30 + p.homeY + kSpacing * (p.index / columns);
        }
        CopyBackground(ClientRect(), true); // the scatter's places are left behind
        RedrawBoard();
    }

    // Passes until no animation runs (at most limit); the busy count after each.
    static std::vector<int32_t> RunAnimations(int limit = 20000) {
        std::vector<int32_t> busy;
        for (int i = 0; i < limit && busyCount.load() != 0; ++i) {
            fakeNow += 1;
            RunTimerPass();
            busy.push_back(busyCount.load());
        }
        PumpMessages();
        return busy;
    }

    static std::vector<uint32_t> SurfacePixels() {
        const Bitmap* b = windowDC->GetBitmap();
        std::vector<uint32_t> all;
        for (int y = 0; y < b->Height(); ++y)
            all.insert(all.end(), b->Row(y), b->Row(y) + b->Width());
        return all;
    }

    // Passes until done() holds (at most limit).
    static void RunUntil(const std::function<bool()>& done, int limit = 2000) {
        for (int i = 0; i < limit && !done(); ++i) {
            fakeNow += 1;
            RunTimerPass();
        }
    }

    // The visible part of the back buffer.
    static std::vector<uint32_t> VisibleBoard() {
        const Bitmap* b = backBuffer.GetBitmap();
        const Rect client = ClientRect();
        std::vector<uint32_t> all;
        for (int y = 0; y < std::min(client.Height(), b->Height()); ++y)
            all.insert(all.end(), b->Row(y), b->Row(y) + std::min(client.Width(), b->Width()));
        return all;
    }

    // The back buffer holds what a redraw from the pieces and their stacking order draws.
    static void ExpectBoardMatchesModel() {
        const std::vector<uint32_t> shown = VisibleBoard();
        RedrawWindowRect(ClientRect());
        const std::vector<uint32_t> fresh = VisibleBoard();
        ASSERT_EQ(shown.size(), fresh.size());
        size_t differing = 0;
        for (size_t i = 0; i < shown.size(); ++i)
            differing += shown[i] != fresh[i];
        EXPECT_EQ(differing, 0u) << "pixels that no piece of the model accounts for";
    }

    static bool SameGroup(int32_t a, int32_t b) {
        const auto& m = pieces[size_t(a)].groupMembers;
        return m && std::find(m->begin(), m->end(), b) != m->end();
    }

    // Joins the listed pieces into one group, as a drop would have.
    static void Group(const std::vector<int32_t>& members) {
        auto list = std::make_shared<std::vector<int32_t>>(members);
        for (int32_t m : members)
            pieces[size_t(m)].groupMembers = list;
    }

    TempDir tempDir;
    TestMainWindow mainWindow;
};

// ---- Finding neighbours -----------------------------------------------------------------

TEST_F(HintsTest, CandidatesStopAtRowEndsAndCorners) {
    ASSERT_NO_FATAL_FAILURE(Make(4, 3));
    struct Case {
        int32_t piece;
        std::vector<int32_t> group; // joined to the piece first
        NeighbourCandidates expected;
    };
    const Case cases[] = {
        {0, {}, {{-1, 1, -1, 4}}},        // top-left corner
        {3, {}, {{2, -1, -1, 7}}},        // top-right: 4 starts the next row
        {4, {}, {{-1, 5, 0, 8}}},         // a row's first: 3 ends the row above
        {7, {}, {{6, -1, 3, 11}}},        // a row's last: 8 starts the next row
        {8, {}, {{-1, 9, 4, -1}}},        // bottom-left corner
        {11, {}, {{10, -1, 7, -1}}},      // bottom-right corner, the last piece
        {5, {}, {{4, 6, 1, 9}}},          // inside
        {5, {5, 4, 9}, {{-1, 6, 1, -1}}}, // the group's members are not free
        {5, {5, 4, 6, 1, 9}, {{-1, -1, -1, -1}}},
        {12, {}, {{-1, -1, -1, -1}}}, // no such piece
        {-1, {}, {{-1, -1, -1, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.piece);
        for (Piece& p : pieces)
            p.groupMembers.reset();
        if (!c.group.empty()) Group(c.group);
        NeighbourCandidates out;
        const int32_t found = FindFreeNeighbour(c.piece, &out);
        EXPECT_EQ(std::vector<int32_t>(out.piece, out.piece + 4),
                  std::vector<int32_t>(c.expected.piece, c.expected.piece + 4));
        std::set<int32_t> expected(c.expected.piece, c.expected.piece + 4);
        expected.erase(-1);
        if (expected.empty()) {
            EXPECT_EQ(found, -1);
            continue;
        }
        // Every free candidate comes up, and nothing else.
        std::set<int32_t> drawn{found};
        for (int i = 0; i < 200; ++i)
            drawn.insert(FindFreeNeighbour(c.piece));
        EXPECT_EQ(drawn, expected);
        for (int32_t n = -1; n <= pieceCount; ++n)
            EXPECT_EQ(IsFreeNeighbour(c.piece, n), expected.count(n) ? 1 : 0) << n;
    }
}

TEST_F(HintsTest, GroupNeighbourComesFromTheFirstMemberThatHasOne) {
    ASSERT_NO_FATAL_FAILURE(Make(3, 2));
    // 0's own neighbours 1 and 3 are members; 1 has 2 and 4 free.
    Group({0, 3, 1});
    int32_t member = -7;
    const int32_t n = FindGroupNeighbour(0, member);
    EXPECT_EQ(member, 3); // 3 comes before 1 in the member list and has 4 free
    EXPECT_EQ(n, 4);
    Group({0, 1, 2, 3, 4, 5});
    EXPECT_EQ(FindGroupNeighbour(0, member), -1);
    EXPECT_EQ(member, 0);
}

TEST_F(HintsTest, RelinkNeighboursLinksStampedGridNeighboursOnly) {
    ASSERT_NO_FATAL_FAILURE(Make(4, 3));
    struct Case {
        int32_t piece;
        std::vector<int32_t> stamped; // carry the piece's stamp
        int32_t left, right, top, bottom;
    };
    const Case cases[] = {
        {5, {4, 6, 1, 9}, 4, 6, 1, 9}, {5, {6}, -1, 6, -1, -1},
        {4, {3, 5}, -1, 5, -1, -1}, // 3 ends the row above: never linked
        {7, {8, 6}, 6, -1, -1, -1}, // 8 starts the next row
        {0, {1, 4}, -1, 1, -1, 4},     {11, {10, 7}, 10, -1, 7, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.piece);
        for (Piece& p : pieces) {
            p.moveStamp = uint32_t(100 + p.index);
            p.leftNeighbour = p.rightNeighbour = p.topNeighbour = p.bottomNeighbour = -1;
        }
        pieces[size_t(c.piece)].moveStamp = 7;
        for (int32_t s : c.stamped)
            pieces[size_t(s)].moveStamp = 7;
        RelinkNeighbours(c.piece);
        const Piece& p = pieces[size_t(c.piece)];
        EXPECT_EQ(p.leftNeighbour, c.left);
        EXPECT_EQ(p.rightNeighbour, c.right);
        EXPECT_EQ(p.topNeighbour, c.top);
        EXPECT_EQ(p.bottomNeighbour, c.bottom);
        if (c.left != -1) {
            EXPECT_EQ(pieces[size_t(c.left)].rightNeighbour, c.piece);
        }
        if (c.right != -1) {
            EXPECT_EQ(pieces[size_t(c.right)].leftNeighbour, c.piece);
        }
        if (c.top != -1) {
            EXPECT_EQ(pieces[size_t(c.top)].bottomNeighbour, c.piece);
        }
        if (c.bottom != -1) {
            EXPECT_EQ(pieces[size_t(c.bottom)].topNeighbour, c.piece);
        }
        // Nothing across a row's end.
        if (c.piece % columns == 0 && c.piece > 0) {
            EXPECT_EQ(pieces[size_t(c.piece - 1)].rightNeighbour, -1);
        }
        if (c.piece % columns == columns - 1 && c.piece + 1 < pieceCount) {
            EXPECT_EQ(pieces[size_t(c.piece + 1)].leftNeighbour, -1);
        }
    }
}

// ---- Show neighbour ---------------------------------------------------------------------------

TEST_F(HintsTest, ShowNeighbourBlinksAFreeNeighbourThatFetchThenBrings) {
    ASSERT_NO_FATAL_FAILURE(Make(4, 3));
    WriteSettingInt("ShowNeighbour", "count", 2);
    ShowNeighbour(5);
    const int32_t n = lastNeighbour;
    ASSERT_NE(n, -1);
    EXPECT_EQ(IsFreeNeighbour(5, n), 1);
    EXPECT_EQ(busyCount.load(), 1);
    // Hidden, shown, hidden, shown: 4 ticks, then the blinker ends.
    const std::vector<int32_t> busy = RunAnimations();
    EXPECT_EQ(busy, (std::vector<int32_t>{1, 1, 1, 1, 0}));
    const Rect r = PieceBounds(pieces[size_t(n)]);
    EXPECT_EQ(GetPixel(backBuffer, (r.left + r.right) / 2, (r.top + r.bottom) / 2),
              GetPixel(*pieces[size_t(n)].imageDC, (r.right - r.left) / 2, (r.bottom - r.top) / 2))
        << "the blinking piece ends shown";

    // Fetch after Show fetches the piece that blinked.
    SelectPiece(5);
    FetchNeighbour(5, 0);
    RunAnimations();
    EXPECT_TRUE(SameGroup(5, n));
    EXPECT_EQ(lastPiece, 5) << "the selection is given back";
}

TEST_F(HintsTest, HintsDoNothingWithoutAFreeNeighbourOrWhileBusy) {
    ASSERT_NO_FATAL_FAILURE(Make(3, 2));
    Group({0, 1, 2, 3, 4, 5});
    ShowNeighbour(4);
    FetchNeighbour(4, 0);
    EXPECT_EQ(busyCount.load(), 0);
    EXPECT_EQ(lastNeighbour, -1);
    for (Piece& p : pieces)
        p.groupMembers.reset();
    busyCount = 1; // another animation runs
    ShowNeighbour(4);
    FetchNeighbour(4, 0);
    EXPECT_EQ(busyCount.load(), 1);
    EXPECT_EQ(lastNeighbour, -1);
    busyCount = 0;
}

// ---- The Mover ------------------------------------------------------------------------------

TEST_F(HintsTest, MoverWalksALineAlongItsMajorAxis) {
    ASSERT_NO_FATAL_FAILURE(Make(3, 2));
    struct Case {
        int dx, dy;
        bool xMajor;
        int32_t drop = 0;
    };
    const Case cases[] = {
        {40, 0, true},    {-40, 10, true},   {12, 30, false},
        {-7, -25, false}, {20, 20, true, 1}, // a diagonal takes x as the major axis
        {-15, 15, true},  {0, 0, true, 1},   // already on target: only the final move and the drop
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        Piece& p = pieces[4];
        const int x0 = int(p.x), y0 = int(p.y);
        auto* mover = new Mover(4, x0 + c.dx, y0 + c.dy, -1, c.drop);
        EXPECT_EQ(mover->distX, std::abs(c.dx));
        EXPECT_EQ(mover->distY, std::abs(c.dy));
        EXPECT_EQ(busyCount.load(), 1);
        std::vector<std::pair<int, int>> path;
        while (busyCount.load() != 0 && path.size() < 1000) {
            fakeNow += 1;
            RunTimerPass();
            path.emplace_back(int(p.x) - x0, int(p.y) - y0);
        }
        const int major = std::max(std::abs(c.dx), std::abs(c.dy));
        ASSERT_EQ(path.size(), size_t(std::max(major, 1)));
        EXPECT_EQ(path.back(), std::make_pair(c.dx, c.dy));
        // Every step but the last advances the major axis by one and the other by at most one.
        int px = 0, py = 0;
        for (size_t i = 0; i + 1 < path.size(); ++i) {
            const auto [x, y] = path[i];
            const int ax = std::abs(x - px), ay = std::abs(y - py);
            EXPECT_EQ(c.xMajor ? ax : ay, i == 0 ? 2 : 1) << i; // the walk starts one ahead
            EXPECT_LE(c.xMajor ? ay : ax, 1) << i;
            px = x;
            py = y;
        }
        // Only a drop ends the glide's drag; without one auto solve drops at its end.
        EXPECT_EQ(HasFlags(FlagDragging), c.drop == 0);
    }
}

TEST_F(HintsTest, MoverShowsItsPieceOnEveryMoveEveryStep) {
    ASSERT_NO_FATAL_FAILURE(Make(3, 2));
    WriteSettingInt("Move", "delta", 5);
    Piece& p = pieces[2];
    const int x0 = int(p.x);
    new Mover(2, x0 + 21, int(p.y), -1, 0);
    EXPECT_EQ(moveEvery.load(), 5);
    std::vector<int> xs;
    while (busyCount.load() != 0) {
        fakeNow += 1;
        RunTimerPass();
        xs.push_back(int(p.x) - x0);
    }
    // Steps 1..20 (the walk starts at x0 + 1): shown at moves 5, 10, 15, 20, then the target.
    std::vector<int> shown;
    for (size_t i = 0; i < xs.size(); ++i)
        if (i == 0 ? xs[i] != 0 : xs[i] != xs[i - 1]) shown.push_back(xs[i]);
    EXPECT_EQ(shown, (std::vector<int>{6, 11, 16, 21}));
}

// ---- Fetch neighbour ------------------------------------------------------------------------

TEST_F(HintsTest, FetchBringsEachNeighbourToItsPlaceAndJoinsIt) {
    struct Case {
        int32_t selected, neighbour;
    };
    const Case cases[] = {{4, 3}, {4, 5}, {4, 1}, {4, 7}, {0, 1}, {8, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.selected << " <- " << c.neighbour);
        ASSERT_NO_FATAL_FAILURE(Make(3, 3));
        SelectPiece(c.selected);
        lastNeighbour = c.neighbour; // as Show neighbour leaves it
        std::vector<int32_t> betweenLegs;
        SetBetweenLegsHook([&betweenLegs] { betweenLegs.push_back(busyCount.load()); });
        FetchNeighbour(c.selected, 0);
        EXPECT_EQ(lastPiece, -1) << "the selection is taken away during the fetch";
        const std::vector<int32_t> busy = RunAnimations();
        SetBetweenLegsHook(nullptr);
        ASSERT_FALSE(busy.empty());
        // 3 and 1 during each leg; the count never falls to 0 between the legs, not even
        // inside the tick that ends the first: the fetch's 3 are held across.
        EXPECT_EQ(betweenLegs, std::vector<int32_t>{3});
        EXPECT_EQ(busy.back(), 0);
        EXPECT_TRUE(std::all_of(busy.begin(), busy.end() - 1, [](int32_t b) { return b > 0; }));
        EXPECT_EQ(*std::max_element(busy.begin(), busy.end()), 4);
        EXPECT_TRUE(SameGroup(c.selected, c.neighbour));
        const Piece &s = pieces[size_t(c.selected)], &n = pieces[size_t(c.neighbour)];
        EXPECT_EQ(n.x - s.x, n.homeX - s.homeX);
        EXPECT_EQ(n.y - s.y, n.homeY - s.homeY);
        EXPECT_EQ(lastPiece, c.selected);
        EXPECT_FALSE(HasFlags(FlagDragging));
    }
}

TEST_F(HintsTest, ArrangeDuringAFetchLeavesTheBoardAsItsPiecesDrawIt) {
    struct Case {
        const char* name;
        void (*arrange)();
        bool secondLeg; // arranged during the second glide, else during the first
    };
    const Case cases[] = {
        {"grid, first leg", ArrangeInGrid, false},
        {"edge, first leg", ArrangeAtEdge, false},
        {"grid, second leg", ArrangeInGrid, true},
        {"edge, second leg", ArrangeAtEdge, true},
        {"no arrange", [] {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Make(3, 3));
        ASSERT_NO_FATAL_FAILURE(ExpectBoardMatchesModel());
        // Nothing selected: the selection's outline is drawn over its neighbours'.
        lastNeighbour = 3;
        const Piece& n = pieces[3];
        const int startX = int(n.x), halfway = int((n.x + pieces[4].x) * 0.5);
        FetchNeighbour(4, 0);
        // Piece 3 travels right: to the halfway point, then on to the left of piece 4.
        const int arrangeAt = c.secondLeg ? halfway + 20 : startX + 50;
        RunUntil([&] { return int(n.x) >= arrangeAt; });
        ASSERT_EQ(int(n.x), arrangeAt);
        ASSERT_NE(busyCount.load(), 0);
        c.arrange();
        RunAnimations();
        ASSERT_EQ(busyCount.load(), 0);
        EXPECT_TRUE(SameGroup(4, 3)) << "the glide goes on to where piece 4 lies now";
        EXPECT_FALSE(HasFlags(FlagDragging));
        ASSERT_NO_FATAL_FAILURE(ExpectBoardMatchesModel());
    }
}

TEST_F(HintsTest, ANeighbourFetchedToThePieceAtTheEdgeLeavesItsGroupOnTheBoard) {
    enum class Edge { Left, Top, Right, Bottom };
    struct Case {
        const char* name;
        int32_t neighbour;          // fetched to piece 4, which lies at the edge
        std::vector<int32_t> group; // the neighbour's group, with it
        Edge edge;
        bool autoSolve = false; // the last piece fetched by auto solve to its cluster
    };
    const Case cases[] = {
        {"left neighbour at the left edge", 3, {}, Edge::Left},
        {"upper neighbour at the top edge", 1, {}, Edge::Top},
        {"a group across the right edge", 5, {5, 2}, Edge::Right},
        {"a group across the bottom edge", 7, {7, 8}, Edge::Bottom},
        {"auto solve's cluster moved to the right edge", 5, {}, Edge::Right, true},
    };
    // Piece 4's place with its bounds against the edge, away from the other pieces.
    auto placeAt = [](Piece& s, Edge edge) {
        s.x = edge == Edge::Left    ? -s.leftExtent
              : edge == Edge::Right ? boardWidth - 1 - s.homeWidth - s.rightExtent
                                    : 600;
        s.y = edge == Edge::Top      ? -s.topExtent
              : edge == Edge::Bottom ? boardHeight - 1 - s.homeHeight - s.bottomExtent
                                     : 600;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Make(3, 3));
        Piece &s = pieces[4], &n = pieces[size_t(c.neighbour)];
        placeAt(s, c.edge);
        if (!c.group.empty()) {
            Group(c.group);
            for (int32_t m : c.group) {
                pieces[size_t(m)].x = n.x + pieces[size_t(m)].homeX - n.homeX;
                pieces[size_t(m)].y = n.y + pieces[size_t(m)].homeY - n.homeY;
            }
        }
        CopyBackground(ClientRect(), true);
        RedrawBoard();
        if (c.autoSolve) {
            // Every piece but the neighbour in the cluster, 4 first: its neighbour is the one
            // left to fetch. While the neighbour glides, the cluster goes to the edge, as an
            // arrange that broke it up and a regrowth from there would leave it.
            std::vector<int32_t> cluster = {0, 4};
            for (int32_t i = 1; i < pieceCount; ++i)
                if (i != 4 && i != c.neighbour) cluster.push_back(i);
            Group(cluster);
            AlignGroup(0, false);
            AutoSolve();
            RunUntil([&] { return lastNeighbour == c.neighbour && busyCount.load() == 5; }, 20000);
            ASSERT_EQ(lastNeighbour, c.neighbour);
            TimerListGuard guard;
            placeAt(s, c.edge);
            AlignGroup(4, false);
            CopyBackground(Rect{}, true);
            RedrawWindowRect(ClientRect());
            ClearFlags(FlagDragging);
        } else {
            lastNeighbour = c.neighbour;
            FetchNeighbour(4, 0);
        }
        RunAnimations();
        ASSERT_EQ(busyCount.load(), 0);
        EXPECT_FALSE(HasFlags(FlagAutoSolving));
        EXPECT_TRUE(SameGroup(4, c.neighbour));
        EXPECT_EQ(n.x - s.x, n.homeX - s.homeX);
        EXPECT_EQ(n.y - s.y, n.homeY - s.homeY);
        for (Piece& p : pieces) {
            const Rect b = PieceBounds(p);
            EXPECT_TRUE(b.left >= 0 && b.top >= 0 && b.right < boardWidth && b.bottom < boardHeight)
                << "piece " << p.index << " at " << b.left << "," << b.top << " .. " << b.right
                << "," << b.bottom;
        }
        EXPECT_FALSE(HasFlags(FlagDragging));
        ASSERT_NO_FATAL_FAILURE(ExpectBoardMatchesModel());
    }
}

TEST_F(HintsTest, NoHintStartsBetweenTheLegsOfAFetch) {
    ASSERT_NO_FATAL_FAILURE(Make(3, 3));
    SelectPiece(4);
    lastNeighbour = 5;
    // The checks of the commands, made at the moment the first leg hands over.
    int32_t started = -1, shown = -1;
    SetBetweenLegsHook([&] {
        const int32_t before = busyCount.load();
        ShowNeighbour(0);
        shown = lastNeighbour;
        FetchNeighbour(8, 0);
        started = busyCount.load() - before;
    });
    FetchNeighbour(4, 0);
    RunAnimations();
    SetBetweenLegsHook(nullptr);
    EXPECT_EQ(started, 0) << "an animation began while the fetch ran";
    EXPECT_EQ(shown, 5) << "Show neighbour went ahead";
    EXPECT_TRUE(SameGroup(4, 5));
    EXPECT_EQ(busyCount.load(), 0);
}

TEST_F(HintsTest, FetchTurnsTheNeighbourToTheSelectedPiece) {
    ASSERT_NO_FATAL_FAILURE(Make(3, 3));
    SelectPiece(4);
    RotatePiece(4, TurnRight, true);
    FetchNeighbour(4, 0);
    RunAnimations();
    ASSERT_NE(lastNeighbour, -1);
    EXPECT_EQ(pieces[size_t(lastNeighbour)].rotation, pieces[4].rotation);
    EXPECT_TRUE(SameGroup(4, lastNeighbour));
}

TEST_F(HintsTest, AFetchedNeighbourLeavesItsMinimisedBoxFirst) {
    ASSERT_NO_FATAL_FAILURE(Make(3, 3));
    ScriptDialogAnswer("aside");
    ASSERT_EQ(CreateBox(0), 1);
    PutInBox(0, 5, true);
    MinimiseBox(0);
    ASSERT_EQ(pieces[5].box, 0);
    ASSERT_EQ(boxes[0].minimised, 1);
    SelectPiece(4);
    lastNeighbour = 5;
    FetchNeighbour(4, 0);
    EXPECT_EQ(boxes[0].minimised, 0) << "restored so that the piece can be seen leaving";
    EXPECT_EQ(pieces[5].box, -1);
    RunAnimations();
    EXPECT_TRUE(SameGroup(4, 5));
    EXPECT_EQ(boxes[0].count, 0);
}

TEST_F(HintsTest, GlideSettingsOutOfRangeStillGlide) {
    struct Case {
        int delta, step, blinkStep;
        int32_t every; // moveEvery taken
    };
    // A delta of 0 is taken as 1; a negative interval as 0, not as 49 days.
    const Case cases[] = {{0, 0, 0, 1}, {3, -5, -200, 3}, {1, -1, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.delta << " " << c.step);
        ASSERT_NO_FATAL_FAILURE(Make(3, 3));
        WriteSettingInt("Move", "delta", c.delta);
        WriteSettingInt("Move", "step", c.step);
        WriteSettingInt("ShowNeighbour", "step", c.blinkStep);
        ShowNeighbour(4);
        EXPECT_EQ(RunAnimations(100).back(), 0) << "the blink ends";
        SelectPiece(4);
        FetchNeighbour(4, 0);
        EXPECT_EQ(moveEvery.load(), c.every);
        RunAnimations(5000);
        EXPECT_EQ(busyCount.load(), 0);
        EXPECT_TRUE(SameGroup(4, lastNeighbour));
    }
}

TEST_F(HintsTest, ANeighbourFetchedToAPieceInABoxJoinsItThere) {
    ASSERT_NO_FATAL_FAILURE(Make(3, 3));
    ScriptDialogAnswer("tray");
    ASSERT_EQ(CreateBox(0), 1);
    SelectBox(0);
    PutInBox(0, 4, true);
    ASSERT_EQ(pieces[4].box, 0);
    SelectPiece(4);
    lastNeighbour = 3;
    FetchNeighbour(4, 0);
    EXPECT_EQ(pieces[3].box, -1) << "it glides on the board";
    RunAnimations();
    EXPECT_EQ(pieces[3].box, 0);
    EXPECT_TRUE(SameGroup(4, 3));
    EXPECT_EQ(boxes[0].count, 2);
}

TEST_F(HintsTest, TheNeighbourIsForgottenWithItsPuzzleAndAtAReCut) {
    struct Case {
        const char* what;
        std::function<void()> release;
    };
    const Case cases[] = {
        // The picture loaded again releases the puzzle.
        {"a new puzzle", [this] { ASSERT_NO_FATAL_FAILURE(Make(3, 2)); }},
        {"a zoom", [] { ASSERT_EQ(ZoomTo(2.0, 0, 0), 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(Make(3, 2));
        ShowNeighbour(1);
        ASSERT_NE(lastNeighbour, -1);
        RunAnimations();
        ASSERT_NO_FATAL_FAILURE(c.release());
        EXPECT_EQ(lastNeighbour, -1);
    }
}

TEST_F(HintsTest, EveryFailureOfAFetchIsReported) {
    struct Case {
        const char* name;
        std::function<void()> start; // the fetch, with an allocation made to fail
        const char* text;
        const char* title;
        bool joins; // the fetch still ends with the pieces joined
    };
    const Case cases[] = {
        {"fetch pair",
         [] {
             FailNextHintAllocation(HintObject::FetchPair);
             FetchNeighbour(4, 0);
         },
         "Timer object not created !", kDefaultCaption, false},
        {"first leg's mover",
         [] {
             FailNextHintAllocation(HintObject::Mover);
             FetchNeighbour(4, 0);
         },
         "Timer object not created !", "FetchNeighbour. Line 660.", true},
        {"second leg's mover",
         [] {
             FetchNeighbour(4, 0);
             FailNextHintAllocation(HintObject::Mover);
         },
         "Timer object not created !", "FetchNeighbour. Line 647.", false},
        {"second leg",
         [] {
             FetchNeighbour(4, 0);
             FailNextHintAllocation(HintObject::FetchPair);
         },
         "An unknown error has occured !", kDefaultCaption, false},
        {"automatic fetch pair",
         [] {
             FailNextHintAllocation(HintObject::FetchPair);
             FetchNeighbour(0, 1);
         },
         "Timer object not created !", kDefaultCaption, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Make(3, 3));
        ClearTestScript();
        SelectPiece(4);
        lastNeighbour = 5;
        c.start();
        RunAnimations();
        EXPECT_EQ(busyCount.load(), 0);
        const std::vector<ShownBox> shown = ShownBoxes();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, c.text);
        EXPECT_EQ(shown[0].title, c.title);
        EXPECT_EQ(shown[0].icon, BoxIcon::Stop);
        EXPECT_EQ(SameGroup(4, 5), c.joins);
        EXPECT_FALSE(HasFlags(FlagDragging));
    }
}

// A tick that reports a failure while the UI thread handles no events (as when it waits for
// the lock in OnSize) ends at once, its line written; the box shows once the UI thread
// handles its events. The ticks run on a thread of their own here.
TEST_F(HintsTest, AReportFromATickDoesNotWaitForTheUiThread) {
    struct Case {
        const char* name;
        std::function<void()> start; // on the UI thread; the failure comes in a later tick
        const char* text;
        const char* title;
    };
    const Case cases[] = {
        {"second leg's mover",
         [] {
             FetchNeighbour(4, 0);
             FailNextHintAllocation(HintObject::Mover);
         },
         "Timer object not created !", "FetchNeighbour. Line 647."},
        {"second leg",
         [] {
             FetchNeighbour(4, 0);
             FailNextHintAllocation(HintObject::FetchPair);
         },
         "An unknown error has occured !", kDefaultCaption},
        {"second leg's piece gone from the stacking order",
         [] {
             FetchNeighbour(4, 0); // its first glide has put piece 5 in front
             stackOrder[0] = stackOrder[1];
         },
         "Error found!", "Puzzle_ChangeLast. Line 1228."},
        {"auto solve's fetch",
         [] {
             FailNextHintAllocation(HintObject::FetchPair);
             AutoSolve();
         },
         "Timer object not created !", kDefaultCaption},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Make(3, 3));
        ClearTestScript();
        SelectPiece(4);
        lastNeighbour = 5;
        c.start();
        testing::internal::CaptureStderr();
        std::atomic<bool> ended = false;
        std::thread ticks([&ended] {
            for (int i = 0; i < 20000 && busyCount.load() != 0; ++i) {
                fakeNow += 1;
                RunTimerPass();
            }
            ended = true;
        });
        const uint32_t start = TimeGetTime();
        while (!ended && TimeGetTime() - start < 10000)
            std::this_thread::yield();
        const std::string written = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(ended) << "the tick waits for the UI thread";
        EXPECT_NE(written.find(c.text), std::string::npos) << written;
        EXPECT_TRUE(ShownBoxes().empty());
        while (!ended) // let a tick that waits go on
            PumpMessages();
        ticks.join();
        PumpMessages();
        EXPECT_EQ(busyCount.load(), 0);
        // A piece lost from the stacking order stays lost: each later raise reports it too.
        const std::vector<ShownBox> shown = ShownBoxes();
        ASSERT_FALSE(shown.empty());
        for (const ShownBox& box : shown) {
            EXPECT_EQ(box.text, c.text);
            EXPECT_EQ(box.title, c.title);
            EXPECT_EQ(box.icon, BoxIcon::Stop);
        }
    }
}

// ---- Auto solve -------------------------------------------------------------------------------

class AutoSolveTest : public HintsTest {
  protected:
    // Every piece where the picture lies centred, relative to piece 0 at its home.
    static void ExpectSolved() {
        const BoardPoint at = PicturePlace();
        EXPECT_EQ(pieces[0].GroupCount(), pieceCount);
        EXPECT_EQ(int(pieces[0].x), at.x);
        EXPECT_EQ(int(pieces[0].y), at.y);
        for (const Piece& p : pieces) {
            EXPECT_EQ(p.x - pieces[0].x, p.homeX) << p.index;
            EXPECT_EQ(p.y - pieces[0].y, p.homeY) << p.index;
            EXPECT_EQ(p.rotation, 0) << p.index;
        }
    }
};

TEST_F(AutoSolveTest, EveryRedrawWhileSolvingKeepsTheClusterAboveTheBoxes) {
    struct Case {
        const char* name;
        void (*redraw)(); // on the UI thread, while the solver runs
    };
    const Case cases[] = {
        {"size change",
         [] {
             const Rect c = ClientRect();
             OnSize(c.Width(), c.Height());
         }},
        {"scroll", // pages down and back up: the strips that come into view are redrawn
         [] {
             for (int code : {3, 3, 3, 3, 3, 2, 2, 2, 2, 2})
                 OnScroll(true, code);
         }},
        {"arrange",
         [] {
             ScriptBoxAnswer(BoxNo); // the cluster stays together
             ArrangeInGrid();
         }},
        {"solved outlines", RedrawBoard},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Make(3, 3));
        ASSERT_EQ(ResizeBuffers(1800, 1400), 1); // as a zoom would: the board outgrows the view
        LayoutScrollBars();
        SetScrollPosition(false, 0);
        SetScrollPosition(true, 0);
        DestroyAllBoxes();
        ScriptDialogAnswer("tray");
        ASSERT_EQ(CreateBox(0), 1);
        const Rect box = boxes[0].rect;
        // The cluster, pieces 0 and 1 joined, lies over the box's interior; piece 8 apart.
        Group({0, 1});
        pieces[0].x = box.left + 40;
        pieces[0].y = box.top + 40;
        pieces[1].x = pieces[0].x + pieces[1].homeX;
        pieces[1].y = pieces[0].y;
        pieces[8].x = 50;
        pieces[8].y = 600;
        SetFlags(FlagAutoSolving);
        RepairArea(pieces[8], false, &box); // the repair's order: boxes, then the cluster
        c.redraw();
        ASSERT_EQ(scrollY, 0);
        const Bitmap* b = backBuffer.GetBitmap();
        std::vector<uint32_t> shown, repaired;
        auto read = [&](std::vector<uint32_t>& out) {
            for (int y = box.top; y <= box.bottom; ++y)
                out.insert(out.end(), b->Row(y) + box.left, b->Row(y) + box.right + 1);
        };
        read(shown);
        RepairArea(pieces[8], false, &box);
        read(repaired);
        ClearFlags(FlagAutoSolving);
        EXPECT_TRUE(shown == repaired) << "the box is drawn over a piece of the cluster";
    }
}

TEST_F(AutoSolveTest, SolvesSmallPuzzlesToTheCentringPoint) {
    struct Case {
        int columns, rows;
        uint32_t seed;
        bool fastDrag;
        bool oneGroup; // every piece joined already
        bool turned;   // piece 0 turned by a half turn first
    };
    const Case cases[] = {
        {3, 2, 11, false, false, false},
        {4, 3, 2024, true, false, true},
        {2, 2, 5, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.columns << "x" << c.rows << " seed " << c.seed);
        ASSERT_NO_FATAL_FAILURE(Make(c.columns, c.rows, c.seed));
        if (c.turned) RotatePiece(0, TurnHalf, true);
        if (c.fastDrag) SetFlags(FlagFastDrag);
        if (c.oneGroup) {
            std::vector<int32_t> all(static_cast<size_t>(pieceCount));
            for (int32_t i = 0; i < pieceCount; ++i)
                all[size_t(i)] = i;
            Group(all);
        }
        AutoSolve();
        EXPECT_TRUE(HasFlags(FlagAutoSolving));
        EXPECT_FALSE(HasFlags(FlagFastDrag)) << "fast drag is off while solving";
        ASSERT_NE(autoSolveDialog.load(), nullptr);
        EXPECT_EQ(busyCount.load(), 2); // the solver and piece 0's glide
        RunAnimations();
        EXPECT_EQ(busyCount.load(), 0);
        EXPECT_FALSE(HasFlags(FlagAutoSolving));
        EXPECT_EQ(HasFlags(FlagFastDrag), c.fastDrag) << "given back";
        EXPECT_EQ(autoSolveDialog.load(), nullptr) << "the dialog is closed";
        ASSERT_NO_FATAL_FAILURE(ExpectSolved());
        ClearFlags(FlagFastDrag);
    }
}

TEST_F(AutoSolveTest, EveryMergeSoundsOnceAndTheLastOnlyAsTheJoiningSoundsIt) {
    ASSERT_NO_FATAL_FAILURE(Make(3, 2, 31));
    SetFlags(FlagSound);
    sounds.clear();
    SetWaveObserver(RecordSound);
    AutoSolve();
    RunAnimations();
    SetWaveObserver(nullptr);
    ClearFlags(FlagSound);
    ASSERT_NO_FATAL_FAILURE(ExpectSolved());
    // Five merges: four with the merge sound of auto solve, the completing one with the
    // joining's own; the final drop joins nothing new and stays silent.
    EXPECT_EQ(sounds, std::vector<int>(size_t(pieceCount - 1), 5207));
}

TEST_F(AutoSolveTest, StopDuringAGlideEndsAfterTheFetchWithItsPieceMerged) {
    ASSERT_NO_FATAL_FAILURE(Make(4, 3));
    AutoSolve();
    // Until a neighbour's fetch has begun: the solver's 1, a fetch pair's 3 and its glide.
    for (int i = 0; i < 20000 && !(busyCount.load() == 5 && lastNeighbour > 0); ++i) {
        fakeNow += 1;
        RunTimerPass();
    }
    ASSERT_EQ(busyCount.load(), 5);
    const int32_t fetched = lastNeighbour;
    const int32_t before = std::max(pieces[0].GroupCount(), 1);
    ASSERT_TRUE(PressAutoSolveStop(autoSolveDialog.load()));
    EXPECT_EQ(autoSolveDialog.load(), nullptr) << "Stop closes the dialog at once";
    EXPECT_TRUE(HasFlags(FlagAutoSolving)) << "the glide goes on";
    RunAnimations();
    EXPECT_FALSE(HasFlags(FlagAutoSolving));
    EXPECT_EQ(busyCount.load(), 0);
    EXPECT_TRUE(SameGroup(0, fetched)) << "the fetched piece is merged at the end";
    EXPECT_EQ(pieces[0].GroupCount(), before + 1) << "and nothing more is fetched";
}

// Arranging twice while auto solve runs, the cluster broken up or kept, then Stop: the board
// shows what its pieces draw, and every group lies joined where its pieces are drawn.
TEST_F(AutoSolveTest, ArrangeDuringAutoSolveLeavesTheBoardAsItsPiecesDrawIt) {
    struct Case {
        const char* name;
        int gridAnswer, edgeAnswer;             // to the unlock question
        int beforeGrid, beforeEdge, beforeStop; // timer passes
    };
    const Case cases[] = {
        {"grid and edge, both breaking up the cluster", BoxYes, BoxYes, 300, 300, 100},
        {"grid breaking it up, then edge keeping it", BoxYes, BoxNo, 300, 400, 100},
        {"grid keeping it, then edge breaking it up", BoxNo, BoxYes, 500, 200, 100},
        {"both keeping it", BoxNo, BoxNo, 300, 300, 100},
        {"broken up and solved on from the edge", BoxYes, BoxYes, 300, 300, 3000},
    };
    auto run = [](int passes) {
        for (int i = 0; i < passes; ++i) {
            fakeNow += 1;
            RunTimerPass();
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Make(5, 4));
        AutoSolve();
        RunUntil([] { return pieces[0].GroupCount() >= 4; }, 20000);
        ASSERT_GE(pieces[0].GroupCount(), 4);
        run(c.beforeGrid);
        ScriptBoxAnswer(c.gridAnswer);
        ArrangeInGrid();
        run(c.beforeEdge);
        ScriptBoxAnswer(c.edgeAnswer);
        ArrangeAtEdge();
        run(c.beforeStop);
        if (autoSolveDialog.load()) {
            ASSERT_TRUE(PressAutoSolveStop(autoSolveDialog.load()));
        }
        RunAnimations();
        ASSERT_EQ(busyCount.load(), 0);
        EXPECT_FALSE(HasFlags(FlagAutoSolving));
        EXPECT_FALSE(HasFlags(FlagDragging));
        for (const Piece& p : pieces) {
            if (!p.groupMembers) continue;
            const Piece& first = pieces[size_t(p.groupMembers->front())];
            EXPECT_EQ(p.x - first.x, p.homeX - first.homeX) << p.index << " apart from its group";
            EXPECT_EQ(p.y - first.y, p.homeY - first.homeY) << p.index << " apart from its group";
        }
        ASSERT_NO_FATAL_FAILURE(ExpectBoardMatchesModel());
    }
}

// Stop is the dialog's cancel button and its default, and it has the focus: Escape, Return,
// Space and closing the dialog (as Alt+F4 or the window manager does) stop as it does.
TEST_F(AutoSolveTest, TheDialogsKeysAndItsClosingStopAsStopDoes) {
    auto key = [](Qt::Key k) {
        return [k](QWidget* dialog) {
            QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
            QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
            QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier);
            QApplication::sendEvent(target, &press);
            QApplication::sendEvent(target, &release);
        };
    };
    struct Case {
        const char* what;
        std::function<void(QWidget*)> act;
    };
    const Case cases[] = {
        {"Escape", key(Qt::Key_Escape)},
        {"Return", key(Qt::Key_Return)},
        {"Space", key(Qt::Key_Space)},
        {"closed by the window manager",
         [](QWidget* dialog) {
             QCloseEvent close;
             QApplication::sendEvent(dialog->windowHandle(), &close);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(Make(4, 3));
        AutoSolve();
        for (int i = 0; i < 20000 && !(busyCount.load() == 5 && lastNeighbour > 0); ++i) {
            fakeNow += 1;
            RunTimerPass();
        }
        ASSERT_EQ(busyCount.load(), 5);
        const int32_t fetched = lastNeighbour;
        const int32_t before = std::max(pieces[0].GroupCount(), 1);
        QWidget* dialog = AsWidget(autoSolveDialog.load());
        ASSERT_NE(dialog, nullptr);
        ASSERT_NE(dialog->windowHandle(), nullptr);
        c.act(dialog);
        PumpMessages();
        EXPECT_EQ(autoSolveDialog.load(), nullptr);
        RunAnimations();
        EXPECT_FALSE(HasFlags(FlagAutoSolving));
        EXPECT_EQ(busyCount.load(), 0);
        EXPECT_TRUE(SameGroup(0, fetched));
        EXPECT_EQ(pieces[0].GroupCount(), before + 1) << "nothing more is fetched";
    }
}

TEST_F(AutoSolveTest, TheSliderSetsTheGlideSpeedAtOnce) {
    WriteSettingInt("AutoSolve", "step", -3);
    ASSERT_NO_FATAL_FAILURE(Make(3, 2));
    AutoSolve();
    DialogWindow* dialog = autoSolveDialog.load();
    const AutoSolveSlider shown = AutoSolveSliderOf(dialog);
    EXPECT_EQ(shown.minimum, -5);
    EXPECT_EQ(shown.maximum, 0);
    EXPECT_EQ(shown.position, -3);
    EXPECT_EQ(moveStep.load(), 3);
    EXPECT_EQ(moveEvery.load(), 5);
    ASSERT_TRUE(MoveAutoSolveSlider(dialog, -1));
    EXPECT_EQ(moveStep.load(), 1);
    EXPECT_EQ(ReadSettingInt("AutoSolve", "step", 99), -1);
    // The glide of piece 0 picks the new interval up at its next tick.
    fakeNow += 10;
    RunTimerPass();
    ASSERT_TRUE(MoveAutoSolveSlider(dialog, -4));
    EXPECT_EQ(moveStep.load(), 4);
    RunAnimations();
    EXPECT_FALSE(HasFlags(FlagAutoSolving));
}

TEST_F(AutoSolveTest, FailuresOfAutoSolveAreReported) {
    struct Case {
        HintObject failing;
        bool solves;
    };
    const Case cases[] = {{HintObject::AutoSolver, false}, {HintObject::Mover, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.failing));
        ASSERT_NO_FATAL_FAILURE(Make(3, 2));
        ClearTestScript();
        FailNextHintAllocation(c.failing);
        AutoSolve();
        RunAnimations();
        const std::vector<ShownBox> shown = ShownBoxes();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, "Timer object not created !");
        EXPECT_EQ(shown[0].title, kDefaultCaption);
        EXPECT_FALSE(HasFlags(FlagAutoSolving));
        EXPECT_EQ(busyCount.load(), 0);
        EXPECT_EQ(pieces[0].GroupCount() == pieceCount, c.solves);
    }
}

// ---- Peek -------------------------------------------------------------------------------------

TEST_F(HintsTest, PeekShowsThePictureThenGivesTheBoardBack) {
    ASSERT_NO_FATAL_FAILURE(Make(4, 3));
    const std::vector<uint32_t> before = SurfacePixels();
    // What the peek should show: the picture with its cut lines.
    DC expected;
    expected.Select(CreateBitmap(pictureWidth, pictureHeight));
    BitBlt(expected, 0, 0, pictureWidth, pictureHeight, &pictureDC, 0, 0, Rop::SrcCopy);
    DrawCutLines(expected, 0, 0);
    const BoardPoint at = PicturePlace();

    SetPeekDuration(20);
    int mismatches = -1;
    bool peeking = false;
    PostToUiThread([&] {
        peeking = HasFlags(FlagPeeking);
        mismatches = 0;
        for (int y = 0; y < pictureHeight; ++y)
            for (int x = 0; x < pictureWidth; ++x)
                if (GetPixel(*windowDC, at.x - scrollX + x, at.y - scrollY + y) !=
                    GetPixel(expected, x, y))
                    ++mismatches;
    });
    Peek();
    EXPECT_TRUE(peeking) << "the check ran during the wait";
    EXPECT_EQ(mismatches, 0);
    EXPECT_FALSE(HasFlags(FlagPeeking));
    const std::vector<uint32_t> after = SurfacePixels();
    size_t changed = 0, first = 0;
    for (size_t i = 0; i < after.size(); ++i)
        if (after[i] != before[i] && !changed++) first = i;
    EXPECT_EQ(changed, 0u) << "pixels that differ, the first at " << first % windowDC->Width()
                           << "," << first / windowDC->Width();
}

// ---- On the timer thread ------------------------------------------------------------------

// The animations on the real timer thread while the UI thread moves and clicks the mouse,
// repaints and handles its events meanwhile (run under ThreadSanitizer as well).
class HintsThreadTest : public AutoSolveTest {
  protected:
    void StartTimerThread() {
        ResetTimersForTest();
        SetTimerClock(nullptr);
        ASSERT_EQ(Timer_Begin(), 1);
    }
    // The UI thread's work until the animations end (a minute at most, against a hang).
    static void BusyUiUntilDone(const std::function<void(int)>& more = nullptr) {
        const uint32_t start = TimeGetTime();
        for (int i = 0; busyCount.load() != 0 && TimeGetTime() - start < 60000; ++i) {
            const int x = 20 + i * 7 % 500, y = 20 + i * 3 % 400;
            OnMouse(MouseMove, PackMousePosition(x, y));
            OnMouse(i % 2 ? MouseLeftUp : MouseLeftDown, PackMousePosition(x, y));
            RepaintWindow();
            if (more) more(i);
            PumpMessages();
        }
        PumpMessages();
    }
};

// Runs fn; should it not return within 30 seconds (a freeze), the test program fails at once
// instead of holding the run until the test driver's timeout.
void FailIfFrozen(const char* what, const std::function<void()>& fn) {
    std::mutex mutex;
    std::condition_variable returned;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (returned.wait_for(lock, std::chrono::seconds(30), [&] { return done; })) return;
        std::fprintf(stderr, "FAILED: %s froze: it did not return within 30 s\n", what);
        std::fflush(stderr);
        std::_Exit(EXIT_FAILURE);
    });
    fn();
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    returned.notify_all();
    watchdog.join();
}

TEST_F(HintsThreadTest, AReleaseDuringAFetchWaitsForItsSecondLeg) {
    struct Case {
        const char* what;
        std::function<void()> release;
        int32_t pieces; // afterwards
    };
    const Case cases[] = {
        {"the release of Restart and of a new picture", [] { ReleaseWholePuzzle(); }, 0},
        {"a new puzzle", [] { EXPECT_EQ(MakePuzzle(9), 1); }, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetTimersForTest();
        ASSERT_TRUE(CreateTimerListForTest());
        ASSERT_NO_FATAL_FAILURE(Make(3, 3));
        ASSERT_NO_FATAL_FAILURE(StartTimerThread());
        // The fetch is held between its legs until the release has begun and looked at the
        // busy count (the tenth of a second after it began is ample for that).
        std::atomic<bool> betweenLegs{false}, releasing{false};
        SetBetweenLegsHook([&] {
            betweenLegs = true;
            const uint32_t start = TimeGetTime();
            while (!releasing && TimeGetTime() - start < 10000)
                std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        });
        SelectPiece(4);
        lastNeighbour = 5;
        FetchNeighbour(4, 0);
        const uint32_t start = TimeGetTime();
        while (!betweenLegs && TimeGetTime() - start < 60000)
            std::this_thread::yield();
        ASSERT_TRUE(betweenLegs.load()) << "the first leg never ended";
        releasing = true;
        FailIfFrozen(c.what, c.release);
        EXPECT_EQ(busyCount.load(), 0);
        EXPECT_EQ(pieceCount, c.pieces);
        Timer_End();
        SetBetweenLegsHook(nullptr);
    }
}

TEST_F(HintsThreadTest, AFetchOnTheTimerThreadMeetsTheUiThreadSafely) {
    ASSERT_NO_FATAL_FAILURE(Make(3, 3));
    ASSERT_NO_FATAL_FAILURE(StartTimerThread());
    SelectPiece(4);
    lastNeighbour = 1;
    FetchNeighbour(4, 0);
    BusyUiUntilDone();
    EXPECT_EQ(busyCount.load(), 0);
    EXPECT_TRUE(SameGroup(4, 1));
    Timer_End();
}

TEST_F(HintsThreadTest, AutoSolveOnTheTimerThreadMeetsTheUiThreadSafely) {
    ASSERT_NO_FATAL_FAILURE(Make(4, 3, 77));
    ASSERT_NO_FATAL_FAILURE(StartTimerThread());
    AutoSolve();
    BusyUiUntilDone([](int i) {
        if (DialogWindow* d = autoSolveDialog.load()) MoveAutoSolveSlider(d, -(i % 2));
    });
    EXPECT_EQ(busyCount.load(), 0);
    EXPECT_FALSE(HasFlags(FlagAutoSolving));
    Timer_End();
    ASSERT_NO_FATAL_FAILURE(ExpectSolved());
}

} // namespace
