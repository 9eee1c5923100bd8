#include "timers/timer.h"

#include <vector>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "platform/ui.h"
#include "resources/strings.h"
#include "services/errors.h"
#include "services/sound.h"
#include "services/state_flags.h"
#include "timers/objects_tree.h"

namespace {

// The list holds cells, not timers; a timer finds its cell by the cell's content.
struct TimerCell {
    Timer* timer;
};

void StopThread();

// list is made and dropped on the UI thread while no timer thread runs, so both threads
// may read the pointer without a lock. wake is guarded by the list's lock.
struct TimerSystem {
    ObjectsTree* list = nullptr;
    bool started = false; // never cleared, except by the test reset
    std::atomic<bool> running{false};
    bool wake = false; // a timer was activated, or the thread is asked to stop
    std::condition_variable_any wakeup;
    std::thread thread;
    uint32_t (*clock)() = TimeGetTime;
    std::atomic<uint64_t> passes{0};
    std::atomic<int> live{0}; // timers constructed and not yet destroyed

    // An exit that skipped Timer_End must still not destroy a joinable thread.
    ~TimerSystem() { StopThread(); }
};

TimerSystem timers;

// This thread's guards held (a pass and the timer thread's loop count as guards), and the
// sounds owed when the last of them goes.
thread_local int guardDepth = 0;
thread_local std::vector<int> owedSounds;

void PlayOwedSounds() {
    if (guardDepth != 0 || owedSounds.empty()) return;
    const std::vector<int> owed = std::move(owedSounds);
    owedSounds.clear();
    for (int resource : owed)
        PlayWave(resource);
}

Timer* TimerAt(const ObjectsTree& list, uint32_t i) {
    return static_cast<TimerCell*>(list.items[i])->timer;
}

// Wrap-safe: the 32-bit clock wraps after 49 days, and a due time just past the wrap must
// not look 49 days away (or long past).
bool IsDue(uint32_t now, uint32_t due) {
    return int32_t(now - due) >= 0;
}

// Milliseconds until the earliest active timer is due: 0 when one is due now (an interval
// 0 timer always is), -1 when no timer is active.
int64_t MillisecondsToNextDue(const ObjectsTree& list, uint32_t now) {
    int64_t wait = -1;
    for (uint32_t i = 0; i < list.count; ++i) {
        const Timer* t = TimerAt(list, i);
        if (!t->active) continue;
        int32_t left = int32_t(t->nextDue - now);
        if (left <= 0) return 0;
        if (wait < 0 || left < wait) wait = left;
    }
    return wait;
}

void TimerThread() {
    ObjectsTree* list = timers.list;
    if (!list) return;
    // Held exactly once here (a pass takes it again), so that a wait releases it entirely.
    std::unique_lock lock(list->mutex);
    ++guardDepth; // what the ticks owe is played below, with the lock let go
    auto woken = [] { return timers.wake || !timers.running; };
    while (timers.running) {
        RunTimerPass();
        if (!owedSounds.empty()) {
            lock.unlock();
            --guardDepth;
            PlayOwedSounds();
            ++guardDepth;
            lock.lock();
        }
        timers.wake = false;
        int64_t wait = MillisecondsToNextDue(*list, timers.clock());
        if (wait == 0) {
            // Something is due at once: let the UI thread at the lock, then go on.
            lock.unlock();
            std::this_thread::yield();
            lock.lock();
        } else if (wait < 0) {
            timers.wakeup.wait(lock, woken);
        } else {
            timers.wakeup.wait_for(lock, std::chrono::milliseconds(wait), woken);
        }
    }
    --guardDepth;
}

void StopThread() {
    if (ObjectsTree* list = timers.list) {
        std::lock_guard lock(list->mutex);
        timers.running = false;
        timers.wake = true;
        timers.wakeup.notify_all();
    } else {
        timers.running = false;
    }
    if (timers.thread.joinable()) timers.thread.join();
}

} // namespace

// ---- Timers -----------------------------------------------------------------------

Timer::Timer() {
    timers.live.fetch_add(1, std::memory_order_relaxed);
    TimerCell* cell = new (std::nothrow) TimerCell{this};
    if (!cell) {
        ReportError("Timer::Timer", ErrorSomeObject, __LINE__);
        return;
    }
    ObjectsTree* list = timers.list;
    if (!list) { // no timer system: the timer is never ticked
        delete cell;
        return;
    }
    std::lock_guard lock(list->mutex);
    if (!list->New(cell)) delete cell; // New has reported
}

Timer::~Timer() {
    timers.live.fetch_sub(1, std::memory_order_relaxed);
    ObjectsTree* list = timers.list;
    if (!list) return;
    std::lock_guard lock(list->mutex);
    for (uint32_t i = 0; i < list->count; ++i) {
        auto* cell = static_cast<TimerCell*>(list->items[i]);
        if (cell->timer == this) {
            list->Remove(cell);
            delete cell;
            return;
        }
    }
}

int Timer::Tick() {
    return 1;
}

void Timer::Activate(uint32_t period, int on) {
    TimerListGuard guard;
    if (on) {
        interval = period;
        nextDue = timers.clock() + period;
    }
    active = on;
    timers.wake = true;
    timers.wakeup.notify_all();
}

TimerListGuard::TimerListGuard() : list(timers.list) {
    if (list) list->Lock();
    ++guardDepth;
}

TimerListGuard::TimerListGuard(OnceAnimationsEnd) : TimerListGuard() {
    while (busyCount.load() != 0) {
        if (list) list->Unlock();
        std::this_thread::yield();
        if (list) list->Lock();
    }
}

TimerListGuard::~TimerListGuard() {
    if (list) list->Unlock();
    --guardDepth;
    PlayOwedSounds();
}

void PlayWhenUnlocked(int resource) {
    // One sound cuts the one before it short: a repeat owed back to back plays once.
    if (guardDepth != 0) {
        if (owedSounds.empty() || owedSounds.back() != resource) owedSounds.push_back(resource);
    } else
        PlayWave(resource);
}

// ---- The timer system -------------------------------------------------------------

int Timer_Begin() {
    if (timers.started) {
        ShowErrorBox("Timer_Begin", LoadString(ErrorTimerStarted), 0);
        return 0;
    }
    timers.list = ObjectsTree::Create();
    if (!timers.list) {
        ReportError("Timer_Begin", ErrorObjectsTree, __LINE__);
        return 0;
    }
    timers.started = true;
    timers.running = true;
    try {
        timers.thread = std::thread(TimerThread);
    } catch (const std::system_error&) {
        timers.running = false;
        ReportError("Timer_Begin", ErrorThreadNotCreated, __LINE__);
        return 0;
    }
    return 1;
}

void Timer_End() {
    StopThread();
    ObjectsTree* list = timers.list;
    if (!list) return;
    // No tick runs any more, so none can end its timer meanwhile: every timer still
    // registered is destroyed here, once, and its destructor takes its cell off the list.
    std::vector<Timer*> left;
    for (uint32_t i = 0; i < list->count; ++i)
        left.push_back(TimerAt(*list, i));
    for (Timer* timer : left)
        delete timer;
    delete list;
    timers.list = nullptr;
}

void RunTimerPass() {
    ObjectsTree* list = timers.list;
    if (!list) return;
    // A tick's sounds (a drop's, the alarm) wait until the lock is let go.
    TimerListGuard guard;
    timers.passes.fetch_add(1, std::memory_order_relaxed);
    uint32_t n = list->count;
    uint32_t now = timers.clock();
    // i < count too: a tick that wrongly destroys a timer and returns nonzero must not
    // send the pass past the end of the array.
    for (uint32_t i = 0; i < n && i < list->count; ++i) {
        Timer* t = TimerAt(*list, i);
        if (!t->active || !IsDue(now, t->nextDue)) continue;
        t->nextDue = timers.clock() + t->interval;
        if (!t->Tick()) break;
        now = timers.clock();
    }
}

// ---- Test hooks -------------------------------------------------------------------

void ResetTimersForTest() {
    Timer_End(); // destroys the timers a test left registered
    timers.started = false;
    timers.wake = false;
    timers.clock = TimeGetTime;
    timers.passes = 0;
}

int CreateTimerListForTest() {
    if (timers.list) return 0;
    timers.list = ObjectsTree::Create();
    if (!timers.list) return 0;
    timers.started = true;
    return 1;
}

void SetTimerClock(uint32_t (*clock)()) {
    timers.clock = clock ? clock : TimeGetTime;
}

uint64_t TimerPassCount() {
    return timers.passes.load();
}

int LiveTimerCount() {
    return timers.live.load();
}
