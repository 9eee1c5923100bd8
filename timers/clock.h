#pragma once
// The countdown clock: a timer that owns the "Clock" window and shows the time left of
// the puzzle's limit. At most one clock with a window lives at a time (currentClock); a
// new clock destroys the old one. Its ticks run on the timer thread and only post to the
// window; the clock destroys itself when the time is up, the puzzle is solved or gone, or
// the stop request FlagStopClock is set.

#include <cstdint>

#include "timers/timer.h"

class ClockTimer : public Timer {
  public:
    // UI thread. limit in milliseconds; 0 means no clock; kAskTimeLimit asks the user
    // with the time-limit dialog (offering "Clock" "max" and writing the answer back). With
    // a limit the window is made and the clock ticks every "Clock" "step" ms; without one
    // the stop request is set and the first tick ends the clock. Create with new: the
    // clock deletes itself.
    explicit ClockTimer(int64_t limit);
    // Clears the stop request, forgets currentClock if it is this one, and posts the
    // window's close. Outside a tick, destroy only under TimerListGuard.
    ~ClockTimer() override;
    int Tick() override;

    uint32_t deadline = 0; // millisecond clock at which the limit runs out
    uint32_t window = 0;   // the clock window, 0 for none
};

constexpr int64_t kAskTimeLimit = -1;

// The "Clock" window belongs to the UI shell, which installs how to make and draw it
// (InstallClockWindow). Without it a clock has no window, and ends at its first tick.
struct ClockWindowCalls {
    uint32_t (*create)() = nullptr;                                // a hidden window, or 0
    void (*layout)(uint32_t window) = nullptr;                     // sized and shown
    void (*show)(uint32_t window, uint32_t remainingMs) = nullptr; // the time left drawn
    void (*close)(uint32_t window) = nullptr;                      // closed and destroyed
};
void SetClockWindowCalls(const ClockWindowCalls& calls);

// The one clock with a window, or null. Read and replaced under the timer list's lock.
extern ClockTimer* currentClock;

// Destroys the clocks without a window whose first tick has not come, under the timer
// list's lock: for the shutdown, before Timer_End, after which that tick never comes.
void EndClocksWithoutWindow();

// The time left on the current clock in milliseconds, 0 without one. Read it under the
// timer list's lock: a tick may end the clock meanwhile.
uint32_t ClockTimeLeft();

// The play time of the game, measured with the clock's time source: it counts on from
// playedMs (a saved game's time so far) since StartPlayTime, clock or none.
void StartPlayTime(uint32_t playedMs);
uint32_t PlayTime();

// The WAVE resource of the alarm when the time is up.
constexpr int kClockAlarmSound = 5211;
