#pragma once
// Show neighbour and fetch neighbour: finding a free true neighbour of a piece, the blink
// that shows it, and the animated two-leg fetch that brings it over (also the step of auto
// solve). Every animation is a Timer ticked on the timer thread under the timer list's
// lock, holding its share of busyCount while it runs: a Mover 1, a FetchPair 3.

#include <atomic>
#include <cstdint>
#include <new>

#include "timers/timer.h"

// ---- State ------------------------------------------------------------------------------

// The neighbour last shown or fetched, -1 for none; -1 again when the puzzle goes.
extern int32_t lastNeighbour;
// The last piece at the start of a user's fetch, given back at its end.
extern int32_t savedSelection;
// A Mover shows its piece on every moveEvery-th step and ticks every moveStep ms. The
// auto solve slider writes moveStep on the UI thread while a glide reads it.
extern std::atomic<int32_t> moveEvery;
extern std::atomic<int32_t> moveStep;

// ---- Finding neighbours -------------------------------------------------------------------

// The four grid neighbours of p (left, right, up, down; -1 where the grid ends or a row
// would wrap) with those in p's group taken out.
struct NeighbourCandidates {
    int32_t piece[4] = {-1, -1, -1, -1};
};
NeighbourCandidates FreeNeighbourCandidates(int32_t p);
// A random one of the candidates, each equally likely; -1 when none is left, p is no
// piece or the puzzle has one piece. out, when given, receives the candidates.
int32_t FindFreeNeighbour(int32_t p, NeighbourCandidates* out = nullptr);
// Whether n is one of p's candidates.
int IsFreeNeighbour(int32_t p, int32_t n);
// A free neighbour of p or, failing that, of the first member of p's group that has one;
// member receives the piece it neighbours (p when none is found, with -1 returned).
int32_t FindGroupNeighbour(int32_t p, int32_t& member);
// Links a with each of its grid neighbours (never across a row's end) that carries the
// same moveStamp.
void RelinkNeighbours(int32_t a);

// ---- The commands ---------------------------------------------------------------------------

// Blinks a free neighbour of p where it lies ("ShowNeighbour" count and step), restoring
// the minimised box it lies in first. Nothing while an animation runs or without one.
void ShowNeighbour(int32_t p);
// Brings a free neighbour to s: halfway, turned to s's orientation, then to its exact
// place, where it is dropped. By the user (automatic 0, UI thread) the neighbour that was
// just shown is preferred and the selection is given back; auto solve (automatic 1, timer
// thread, s = 0) fetches a neighbour of any member of s's group.
void FetchNeighbour(int32_t s, int automatic);

// ---- The animations -------------------------------------------------------------------------

// One leg of a fetch: starts a Mover of piece to targetX, targetY and, once busyCount
// comes back to waitValue, either starts the second leg or ends the fetch.
class FetchPair : public Timer {
  public:
    // Leg 0 glides piece halfway to partner and raises busyCount by 3; leg 1, made by leg
    // 0's last tick, takes those 3 over, turns piece to partner's orientation and glides it
    // to its exact place. Activated at once.
    FetchPair(int32_t piece, int32_t partner, int32_t leg);
    int Tick() override;

    int32_t piece = -1;   // travels, with its group
    int32_t partner = -1; // the piece it is brought to
    int32_t targetX = 0, targetY = 0;
    int32_t waitValue = 0;
    int32_t leg = 0;
};

// Glides piece (with its group) along a line to the board point targetX, targetY, one
// pixel of the major axis per tick, showing it every moveEvery-th step; the last tick
// moves it exactly there and drops it when drop is set. Holds 1 of busyCount.
class Mover : public Timer {
  public:
    // Reads moveEvery and moveStep from the settings, unless auto solve runs; brings the
    // piece to the top, takes it from its box and activates the glide.
    Mover(int32_t piece, int32_t tx, int32_t ty, int32_t dest, int32_t drop);
    int Tick() override;

    int32_t targetX = 0, targetY = 0;
    int32_t piece = -1;
    int32_t destPiece = -1;
    int32_t moves = 0;
    int32_t distX = 0, distY = 0;
    int32_t stepX = 1, stepY = 1;
    int32_t error = 0, incStraight = 0, incDiagonal = 0;
    int32_t curX = 0, curY = 0;
    int32_t stepsDone = 0;
    int32_t drop = 0;

  private:
    // The walk from where the piece lies now to the target.
    void StartWalk();
    // When something else moved the piece (or the piece it is brought to) since the last
    // step, the target follows the destination and the walk starts again from the piece's
    // place.
    void FollowMovedPieces();

    int32_t shownX = 0, shownY = 0; // where the walk last left the piece
    bool followsDest = false;       // the destination moves apart from the piece's group
    int32_t destX = 0, destY = 0;   // where the destination lay then
};

// ---- Allocations --------------------------------------------------------------------------------

// The hint objects whose allocation a test can make fail.
enum class HintObject { FetchPair, Mover, AutoSolver };
// Whether the allocation of kind is to fail now (consumes the order).
bool HintAllocationFails(HintObject kind);
// A new T(args), or null when it cannot be had or the allocation of kind is to fail.
template <typename T, typename... Args> T* NewHintObject(HintObject kind, Args... args) {
    if (HintAllocationFails(kind)) return nullptr;
    return new (std::nothrow) T(args...);
}
