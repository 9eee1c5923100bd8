#include "hints/neighbours.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "board/blink.h"
#include "board/moving.h"
#include "board/rendering.h"
#include "board/screen.h"
#include "boxes/boxes.h"
#include "geometry/outline.h"
#include "geometry/piece_image.h"
#include "geometry/puzzle_model.h"
#include "geometry/random.h"
#include "pieces/piece_commands.h"
#include "resources/strings.h"
#include "services/errors.h"
#include "services/settings.h"
#include "services/state_flags.h"

int32_t lastNeighbour = -1;
int32_t savedSelection = -1;
std::atomic<int32_t> moveEvery{10};
std::atomic<int32_t> moveStep{5};

namespace {

// What an automatic fetch that finds no pair reports: the unknown error's text.
constexpr int kNoPairFound = 130;
constexpr int kNoFailure = -1;

struct HintsState {
    bool releaseHookAdded = false;
    std::atomic<int> failing{kNoFailure}; // a HintObject whose next allocation fails
    std::function<void()> betweenLegs;
};
HintsState state;

// The neighbour is forgotten with the puzzle it belongs to, and at a re-cut too.
void RememberNeighbour(int32_t n) {
    lastNeighbour = n;
    if (state.releaseHookAdded) return;
    AddReleaseHook([](bool) { lastNeighbour = -1; });
    state.releaseHookAdded = true;
}

// A neighbour lying in a minimised box could be neither seen nor fetched from there.
void RestoreBoxOf(int32_t n) {
    const int32_t b = pieces[size_t(n)].box;
    if (!IsBoxInUse(b) || !boxes[b].minimised) return;
    SelectBox(b);
    RestoreBox(b);
}

uint32_t Interval(int32_t ms) {
    return uint32_t(std::max(ms, 0)); // a negative setting would put the tick 49 days away
}

// A member's new links change its solved sides: the outlines of it and of the pieces it
// is linked to are drawn again and the pieces recomposed.
void RedrawSolvedOutlines(Piece& piece) {
    DirtyReset();
    ForEachMember(piece, [](Piece& m) {
        for (int32_t n :
             {m.index, m.leftNeighbour, m.rightNeighbour, m.topNeighbour, m.bottomNeighbour}) {
            if (!IsValidPiece(n)) continue;
            Piece& q = pieces[size_t(n)];
            if (q.imageDC) DrawPieceOutline(q, *q.imageDC, 0, 0, curveColor, false);
            if (q.box == -1) DrawPiece(q, &backBuffer, false);
        }
    });
    Present(dirtyRect);
}

} // namespace

// ---- Finding neighbours -------------------------------------------------------------------

NeighbourCandidates FreeNeighbourCandidates(int32_t p) {
    NeighbourCandidates c;
    if (!IsValidPiece(p) || pieceCount == 1 || columns <= 0) return c;
    const Piece& piece = pieces[size_t(p)];
    const int32_t g = piece.index, r = g / columns;
    // Rows never wrap: the last piece of a row is no left neighbour of the next row's first.
    c.piece[0] = g - 1 >= 0 && (g - 1) / columns == r ? g - 1 : -1;
    c.piece[1] = (g + 1) / columns == r && g + 1 < pieceCount ? g + 1 : -1;
    c.piece[2] = g - columns >= 0 ? g - columns : -1;
    c.piece[3] = g + columns < pieceCount ? g + columns : -1;
    // Every member of a group holds the group's one list.
    if (piece.groupMembers)
        for (int32_t& n : c.piece)
            if (n != -1 && pieces[size_t(n)].groupMembers == piece.groupMembers) n = -1;
    return c;
}

int32_t FindFreeNeighbour(int32_t p, NeighbourCandidates* out) {
    const NeighbourCandidates c = FreeNeighbourCandidates(p);
    if (out) *out = c;
    if (std::all_of(std::begin(c.piece), std::end(c.piece), [](int32_t n) { return n == -1; }))
        return -1;
    for (;;)
        if (const int32_t n = c.piece[Rand() % 4]; n != -1) return n;
}

int IsFreeNeighbour(int32_t p, int32_t n) {
    if (n == -1) return 0;
    const NeighbourCandidates c = FreeNeighbourCandidates(p);
    return std::find(std::begin(c.piece), std::end(c.piece), n) != std::end(c.piece);
}

int32_t FindGroupNeighbour(int32_t p, int32_t& member) {
    member = p;
    if (const int32_t n = FindFreeNeighbour(p); n != -1) return n;
    if (!IsValidPiece(p) || !pieces[size_t(p)].groupMembers) return -1;
    const auto members = pieces[size_t(p)].groupMembers;
    for (int32_t m : *members) {
        if (m == p) continue; // p has none: asked again, it would draw no number either
        if (const int32_t n = FindFreeNeighbour(m); n != -1) {
            member = m;
            return n;
        }
    }
    return -1;
}

void RelinkNeighbours(int32_t a) {
    if (!IsValidPiece(a) || columns <= 0) return;
    Piece& p = pieces[size_t(a)];
    auto stamped = [&p](int32_t n) { return pieces[size_t(n)].moveStamp == p.moveStamp; };
    const int32_t row = a / columns;
    if (a > 0 && (a - 1) / columns == row && stamped(a - 1)) {
        pieces[size_t(a - 1)].rightNeighbour = a;
        p.leftNeighbour = a - 1;
    }
    if (a < pieceCount - 1 && (a + 1) / columns == row && stamped(a + 1)) {
        pieces[size_t(a + 1)].leftNeighbour = a;
        p.rightNeighbour = a + 1;
    }
    if (a >= columns && stamped(a - columns)) {
        pieces[size_t(a - columns)].bottomNeighbour = a;
        p.topNeighbour = a - columns;
    }
    if (a < pieceCount - columns && stamped(a + columns)) {
        pieces[size_t(a + columns)].topNeighbour = a;
        p.bottomNeighbour = a + columns;
    }
}

// ---- The commands ---------------------------------------------------------------------------

void ShowNeighbour(int32_t p) {
    if (busyCount.load() != 0 || !IsValidPiece(p)) return;
    const int32_t n = FindFreeNeighbour(p);
    if (n < 0) return;
    RememberNeighbour(n);
    RestoreBoxOf(n);
    const int count = ReadSetting(kSettingBlinkCount), step = ReadSetting(kSettingBlinkStep);
    BlinkPiece(n, 2 * count, Interval(step)); // a blinker that cannot be made is not reported
}

void FetchNeighbour(int32_t s, int automatic) {
    if (!IsValidPiece(s)) return;
    if (automatic) {
        if (PuzzleComplete()) return; // auto solve's tick holds the game lock
        int32_t m = -1;
        const int32_t n = FindGroupNeighbour(s, m);
        RememberNeighbour(n);
        if (n == -1) {
            ReportError(nullptr, kNoPairFound, 0);
            return;
        }
        if (!NewHintObject<FetchPair>(HintObject::FetchPair, n, m, 0))
            ReportError(nullptr, ErrorCreateTimer, 0);
        return;
    }
    if (busyCount.load() != 0) return;
    bool made = true;
    {
        // The fetch starts on this thread while the clock may tick: the board is the lock's.
        TimerListGuard guard;
        if (PuzzleComplete()) return; // a glide on the timer thread may be joining groups
        int32_t n = lastNeighbour;
        if (n == -1 || !IsFreeNeighbour(s, n)) {
            n = FindFreeNeighbour(s);
            RememberNeighbour(n);
        }
        if (n == -1) return;
        RestoreBoxOf(n);
        made = NewHintObject<FetchPair>(HintObject::FetchPair, n, s, 0) != nullptr;
    }
    // Its box would keep the lock from the clock for as long as it shows.
    if (!made) ReportError(nullptr, ErrorCreateTimer, 0);
}

// ---- The animations -------------------------------------------------------------------------

FetchPair::FetchPair(int32_t p, int32_t q, int32_t legNumber)
    : piece(p), partner(q), leg(legNumber) {
    // The second leg is made by the first's tick and takes its 3 over: the count never
    // falls to 0 between the legs, where a release waiting for it would step in.
    waitValue = leg == 0 ? busyCount.fetch_add(3) + 3 : busyCount.load();
    const bool solving = HasFlags(FlagAutoSolving);
    Piece &a = pieces[size_t(p)], &b = pieces[size_t(q)];
    int line = 0;
    if (leg == 0) {
        if (!solving) {
            savedSelection = lastPiece;
            if (IsValidPiece(savedSelection)) SelectPiece(-1);
        }
        targetX = int32_t((b.x + a.x) * 0.5);
        targetY = int32_t((b.y + a.y) * 0.5);
        ForgetDragSprite();
        TakeFromBox(p, true);
        MoveGroup(p, 0, 0, false, true);
        line = 660;
    } else {
        ForgetDragSprite();
        RightWayUp(p, q);
        MoveGroup(p, 0, 0, false, true);
        if (b.homeX == a.homeX) {
            targetX = int32_t(b.x);
            targetY = a.homeY < b.homeY ? int32_t(b.y) - a.homeHeight : int32_t(b.y) + b.homeHeight;
        } else {
            targetY = int32_t(b.y);
            targetX = a.homeX < b.homeX ? int32_t(b.x) - a.homeWidth : int32_t(b.x) + b.homeWidth;
        }
        line = 647;
    }
    const int32_t destination = leg == 0 ? -1 : q;
    if (!NewHintObject<Mover>(HintObject::Mover, p, targetX, targetY, destination,
                              solving ? 0 : 1)) {
        ReportError("FetchNeighbour", ErrorCreateTimer, line);
        // Without the last glide nothing would drop the piece: the drag would never end.
        if (leg == 1 && !solving) MoveGroup(p, 0, 0, true, true);
    }
    Activate(Interval(ReadSetting(kSettingFetchStep)), 1);
}

int FetchPair::Tick() {
    if (busyCount.load() != waitValue) return 1; // the glide (or another animation) runs
    if (leg == 0) {
        if (state.betweenLegs) state.betweenLegs();
        // This leg's 3 go over to the second leg; without one the fetch ends here.
        if (!NewHintObject<FetchPair>(HintObject::FetchPair, piece, partner, 1)) {
            busyCount.fetch_sub(3);
            ShowErrorBox(nullptr, LoadString(ErrorUnknown), 0);
        }
        delete this;
        return 0;
    }
    busyCount.fetch_sub(3);
    if (HasFlags(FlagAutoSolving)) {
        // The fetched piece belongs to the cluster now: its sides are solved ones.
        Piece& p = pieces[size_t(piece)];
        const uint32_t stamp = pieces[0].moveStamp;
        ForEachMember(p, [stamp](Piece& m) { m.moveStamp = stamp; });
        ForEachMember(p, [](Piece& m) { RelinkNeighbours(m.index); });
        if (HasFlags(FlagOutlineSolved)) RedrawSolvedOutlines(p);
    } else if (IsValidPiece(savedSelection)) {
        SelectPiece(savedSelection);
    }
    delete this;
    return 0;
}

Mover::Mover(int32_t p, int32_t tx, int32_t ty, int32_t dest, int32_t dropAtEnd)
    : piece(p), destPiece(dest), drop(dropAtEnd) {
    const bool solving = HasFlags(FlagAutoSolving);
    if (!solving) moveEvery = ReadSetting(kSettingGlideDelta);
    if (moveEvery.load() == 0) moveEvery = 1;
    if (!solving) moveStep = ReadSetting(kSettingGlideStep);
    Puzzle_ChangeLast(p);
    busyCount.fetch_add(1);
    targetX = tx;
    targetY = ty;
    if (IsValidPiece(dest) && dest != p) {
        const Piece &a = pieces[size_t(p)], &d = pieces[size_t(dest)];
        followsDest = !a.groupMembers || a.groupMembers != d.groupMembers;
    }
    StartWalk();
    TakeFromBox(p, true);
    Activate(Interval(moveStep.load()), 1);
}

void Mover::StartWalk() {
    const Piece& a = pieces[size_t(piece)];
    const int32_t x0 = int32_t(a.x), y0 = int32_t(a.y);
    shownX = x0;
    shownY = y0;
    if (followsDest) {
        const Piece& d = pieces[size_t(destPiece)];
        destX = int32_t(d.x);
        destY = int32_t(d.y);
    }
    const int32_t tx = targetX, ty = targetY;
    distX = std::abs(tx - x0);
    distY = std::abs(ty - y0);
    stepX = tx < x0 ? -1 : 1;
    stepY = ty < y0 ? -1 : 1;
    moves = 0;
    stepsDone = 1;
    if (distX < distY) {
        error = 2 * distX - distY;
        incStraight = 2 * distX;
        incDiagonal = 2 * (distX - distY);
        curX = x0;
        curY = y0 + stepY;
    } else { // x is the major axis, also on a diagonal
        error = 2 * distY - distX;
        incStraight = 2 * distY;
        incDiagonal = 2 * (distY - distX);
        curX = x0 + stepX;
        curY = y0;
    }
}

void Mover::FollowMovedPieces() {
    const Piece& p = pieces[size_t(piece)];
    bool moved = int32_t(p.x) != shownX || int32_t(p.y) != shownY;
    if (followsDest) {
        const Piece& d = pieces[size_t(destPiece)];
        const int32_t dx = int32_t(d.x) - destX, dy = int32_t(d.y) - destY;
        targetX += dx;
        targetY += dy;
        moved = moved || dx != 0 || dy != 0;
    }
    if (moved) StartWalk();
}

int Mover::Tick() {
    // The auto solve slider acts at the next step.
    if (HasFlags(FlagAutoSolving)) Activate(Interval(moveStep.load()), 1);
    // Arranging may have moved the piece or its destination: the glide goes on from there.
    FollowMovedPieces();
    Piece& p = pieces[size_t(piece)];
    const int32_t x0 = int32_t(p.x), y0 = int32_t(p.y);
    const bool xMajor = distX >= distY;
    if (stepsDone < (xMajor ? distX : distY)) {
        ++stepsDone;
        int32_t &major = xMajor ? curX : curY, &minor = xMajor ? curY : curX;
        major += xMajor ? stepX : stepY;
        if (error > 0) {
            error += incDiagonal;
            minor += xMajor ? stepY : stepX;
        } else {
            error += incStraight;
        }
        ++moves;
        if (moves % std::max(moveEvery.load(), 1) == 0) {
            MoveGroup(piece, curX - x0, curY - y0, false, true);
            shownX = int32_t(p.x);
            shownY = int32_t(p.y);
        }
        return 1;
    }
    MoveGroup(piece, targetX - x0, targetY - y0, false, true);
    if (!HasFlags(FlagAutoSolving) && IsValidPiece(destPiece)) {
        // A neighbour fetched to a piece in a box joins it there.
        const int32_t b = pieces[size_t(destPiece)].box;
        if (IsBoxInUse(b)) PutInBox(b, piece, true);
    }
    MoveGroup(piece, 0, 0, drop != 0, true);
    // Beside a piece at the board's edge the group may now lie partly off the board.
    if (drop) KeepGroupOnBoard(piece);
    busyCount.fetch_sub(1);
    delete this;
    return 0;
}

// ---- Failures and test hooks ------------------------------------------------------------------

void FailNextHintAllocation(HintObject kind) {
    state.failing = int(kind);
}

bool HintAllocationFails(HintObject kind) {
    int expected = int(kind);
    return state.failing.compare_exchange_strong(expected, kNoFailure);
}

void SetBetweenLegsHook(std::function<void()> hook) {
    state.betweenLegs = std::move(hook);
}

void ResetHints() {
    lastNeighbour = -1;
    savedSelection = -1;
    moveEvery = 10;
    moveStep = 5;
    state.releaseHookAdded = false;
    state.failing = kNoFailure;
    state.betweenLegs = nullptr;
}
