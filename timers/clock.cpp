// The countdown clock: a timer on the timer thread that posts the time left to its window.
#include "timers/clock.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "dialogs/small_dialogs.h"
#include "geometry/puzzle_model.h"
#include "platform/ui.h"
#include "services/settings.h"
#include "services/state_flags.h"

ClockTimer* currentClock = nullptr;

namespace {

uint32_t (*clockTime)() = TimeGetTime;
ClockWindowCalls windowCalls;
// The clock time at which the play time was 0; read on both threads.
std::atomic<uint32_t> playStart{0};

// Clocks without a window own themselves until their first tick; kept here, under the
// timer list's lock, so that a shutdown before that tick still destroys them.
std::vector<ClockTimer*> withoutWindow;

// The window lives on the UI thread; the clock only ever posts to it.
void PostShow(uint32_t window, uint32_t remaining) {
    PostToUiThread([window, remaining] {
        if (windowCalls.show) windowCalls.show(window, remaining);
    });
}

} // namespace

ClockTimer::ClockTimer(int64_t limit) {
    {
        TimerListGuard guard;
        delete currentClock; // its destructor forgets it
    }
    if (limit == kAskTimeLimit) {
        // Not under the lock: the dialog waits for the user.
        uint32_t minutes = DlgGetTimeLimit(uint32_t(ReadSetting(kSettingClockMax)));
        limit = int64_t(minutes) * 60000;
        if (minutes) WriteSetting(kSettingClockMax, int(minutes));
    }
    if (limit <= 0) {
        // No clock: the first tick ends it.
        SetFlags(FlagStopClock);
        {
            TimerListGuard guard;
            withoutWindow.push_back(this);
        }
        Activate(0, 1);
        return;
    }
    // Deadlines are compared wrap-safe, which holds for limits below 2^31 ms (24 days).
    const uint32_t ms = uint32_t(std::min<int64_t>(limit, INT32_MAX));
    ClearFlags(FlagStopClock);
    window = windowCalls.create ? windowCalls.create() : 0;
    if (window) {
        const uint32_t w = window;
        PostToUiThread([w] {
            if (windowCalls.layout) windowCalls.layout(w);
        });
        PostShow(w, ms);
    }
    deadline = clockTime() + ms;
    {
        TimerListGuard guard;
        currentClock = this;
    }
    Activate(uint32_t(ReadSetting(kSettingClockStep)), 1);
}

ClockTimer::~ClockTimer() {
    ClearFlags(FlagStopClock);
    {
        TimerListGuard guard;
        // Only the current clock is forgotten: a clock without a window never was it.
        if (currentClock == this) currentClock = nullptr;
        std::erase(withoutWindow, this);
    }
    if (window) {
        const uint32_t w = window;
        PostToUiThread([w] {
            if (windowCalls.close) windowCalls.close(w);
        });
        window = 0;
    }
}

int ClockTimer::Tick() {
    if (HasFlags(FlagStopClock) || pieces.empty() || pieceCount == 0 || PuzzleComplete() ||
        !window) {
        delete this;
        return 0;
    }
    if (int32_t(deadline - clockTime()) > 0) {
        PostShow(window, deadline - clockTime());
        return 1;
    }
    // Played once the lock is let go: the alarm lasts two seconds.
    if (HasFlags(FlagSound)) PlayWhenUnlocked(kClockAlarmSound);
    delete this;
    return 0;
}

void SetClockWindowCalls(const ClockWindowCalls& calls) {
    windowCalls = calls;
}

void EndClocksWithoutWindow() {
    TimerListGuard guard;
    while (!withoutWindow.empty())
        delete withoutWindow.back(); // its destructor takes it off the list
}

uint32_t ClockTimeLeft() {
    if (!currentClock) return 0;
    const int32_t left = int32_t(currentClock->deadline - clockTime());
    return left > 0 ? uint32_t(left) : 0;
}

void StartPlayTime(uint32_t playedMs) {
    playStart = clockTime() - playedMs;
}

uint32_t PlayTime() {
    return clockTime() - playStart;
}

void SetClockTime(uint32_t (*clock)()) {
    clockTime = clock ? clock : TimeGetTime;
}

void ResetClock() {
    {
        TimerListGuard guard;
        delete currentClock;
    }
    clockTime = TimeGetTime;
}
