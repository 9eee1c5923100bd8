#pragma once
// Timer objects and the timer thread. Every periodic job of the program is a Timer whose
// Tick the timer thread calls when it is due; a tick runs with the timer list's lock held
// (the one game lock) and never waits for the UI thread: what it needs of windows it
// hands over with PostToUiThread.

#include <cstdint>

class ObjectsTree;

// ---- Timers -----------------------------------------------------------------------

class Timer {
  public:
    // Registers the timer, inactive. When its cell cannot be allocated reports 96; the
    // timer then exists but is never ticked.
    Timer();
    // Unregisters the timer. Virtual, so that deleting through a Timer* runs the
    // subclass's clean-up too. A timer destroyed outside a tick must be destroyed under
    // TimerListGuard, so that no pass meets it half destroyed.
    virtual ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Nonzero: the timer goes on. Zero: the set of timers changed during this tick (it
    // destroyed itself), and the pass ends at once. The base does nothing and returns 1.
    virtual int Tick();
    // With on nonzero stores period as interval, so the first tick comes period ms from
    // now; on is stored in active in every case. Wakes the timer thread.
    void Activate(uint32_t period, int on);

    int32_t active = 0;   // ticked only while nonzero
    uint32_t nextDue = 0; // millisecond clock at or after which the next tick is due
    uint32_t interval = 0;
};

// Holds the timer list's lock for its lifetime, for UI-thread changes that may meet a
// running animation. Recursive; does nothing while no list exists (no timer thread runs
// then). Never held across a modal dialog, a sound or Timer_End.
class TimerListGuard {
  public:
    TimerListGuard();
    // Takes the lock at a moment when no hint animation runs (busyCount 0), for the
    // changes that must not meet one (a release, a re-cut). The wait lets the lock go,
    // since the animations' ticks need it to end, and looks again once it has it back.
    // Only as the thread's outermost guard: an outer one would keep the lock held.
    struct OnceAnimationsEnd {};
    explicit TimerListGuard(OnceAnimationsEnd);
    ~TimerListGuard();
    TimerListGuard(const TimerListGuard&) = delete;
    TimerListGuard& operator=(const TimerListGuard&) = delete;

  private:
    ObjectsTree* list;
};
inline constexpr TimerListGuard::OnceAnimationsEnd kOnceAnimationsEnd{};

// Plays sound resource now, or, while this thread holds a TimerListGuard, once its
// outermost guard has let the lock go: a sound lasts, and a tick must not wait for it.
void PlayWhenUnlocked(int resource);

// ---- The timer system -------------------------------------------------------------

// Creates the timer list and starts the timer thread; once per process. Returns 0 after
// reporting: a second call ("Timer already started"), no list (94), no thread (90).
int Timer_Begin();
// Stops the thread, waits until it has left its loop, destroys every timer still registered
// (an animation that has not ended, a clock; all made with new) and then the list. UI
// thread only, never under TimerListGuard: it waits for the thread, which needs the lock to
// finish.
void Timer_End();
// One pass over the list: ticks every active timer that is due, in list order, until a
// tick returns 0. The timer thread's body; tests call it directly when no thread runs.
void RunTimerPass();
