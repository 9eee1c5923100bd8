#pragma once
// Blinking a piece where it lies, on the timer thread: the short blink of the last piece
// after a join, and the blink that shows a neighbour.

#include <cstdint>

#include "timers/timer.h"

constexpr int32_t kJoinBlinkSteps = 4;
constexpr uint32_t kJoinBlinkInterval = 75; // ms

// Hides and shows one piece on alternate ticks (hidden first), then ends itself. Holds
// one share of busyCount while it runs.
class Blinker : public Timer {
  public:
    Blinker(int32_t which, int32_t steps) : remaining(steps), piece(which) {}
    // Draws the next state with ShowPiece and presents it; after the last step lowers
    // busyCount, destroys the blinker and returns 0.
    int Tick() override;

    int32_t phase = 0;     // the state the next tick draws: 0 hidden, 1 shown
    int32_t remaining = 0; // ticks still to draw
    int32_t piece = -1;
};

// Starts a blinker of steps ticks (even, so that the piece ends shown) interval ms apart
// and raises busyCount for it. 0, silently, when it cannot be allocated.
int BlinkPiece(int32_t piece, int32_t steps = kJoinBlinkSteps,
               uint32_t interval = kJoinBlinkInterval);
