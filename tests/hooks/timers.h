#pragma once
// Test hooks of the timers: the timer system driven by hand and its clocks replaced.
// Defined in timers/.

#include <cstdint>

// ---- The timer system (timer.h) -------------------------------------------------------

// Back to "not started": Timer_End, then the clock restored and the pass count zeroed.
void ResetTimersForTest();
// Creates the timer list without a thread, so that a test drives passes by hand.
int CreateTimerListForTest();
// The millisecond clock that passes and Activate read; null restores TimeGetTime.
void SetTimerClock(uint32_t (*clock)());
// Passes made since the last reset, by the thread or by hand.
uint64_t TimerPassCount();
// The timers constructed and not yet destroyed, registered or not.
int LiveTimerCount();

// ---- The countdown clock (clock.h) ----------------------------------------------------

// The millisecond clock that deadlines are measured with; null restores TimeGetTime.
// Tests set it together with SetTimerClock.
void SetClockTime(uint32_t (*clock)());
// Destroys a live clock (under the lock) and restores the time source.
void ResetClock();
