#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ui.h"
#include "services/sound.h"
#include "services/state_flags.h"
#include "tests/hooks/platform.h"
#include "tests/hooks/timers.h"
#include "timers/objects_tree.h"
#include "timers/timer.h"

using namespace std::chrono_literals;

namespace {

// ---- ObjectsTree ------------------------------------------------------------------

struct TreeOp {
    char kind;     // 'n' New, 'r' Remove, 'a' RemoveAt
    int64_t value; // a slot number for n and r, an index for a
};

struct TreeCase {
    const char* name;
    std::vector<TreeOp> ops;
    std::vector<int> expected; // slot numbers, in list order
};

TEST(ObjectsTree, KeepsOrderThroughAddsAndRemoves) {
    int slots[4] = {};
    const TreeCase cases[] = {
        {"appends in order", {{'n', 0}, {'n', 1}, {'n', 2}}, {0, 1, 2}},
        {"remove in the middle", {{'n', 0}, {'n', 1}, {'n', 2}, {'r', 1}}, {0, 2}},
        {"remove absent", {{'n', 0}, {'n', 1}, {'r', 3}}, {0, 1}},
        {"remove from empty", {{'r', 0}}, {}},
        {"remove takes the first duplicate", {{'n', 0}, {'n', 1}, {'n', 0}, {'r', 0}}, {1, 0}},
        {"RemoveAt first", {{'n', 0}, {'n', 1}, {'n', 2}, {'a', 0}}, {1, 2}},
        {"RemoveAt last", {{'n', 0}, {'n', 1}, {'n', 2}, {'a', 2}}, {0, 1}},
        {"RemoveAt count", {{'n', 0}, {'n', 1}, {'a', 2}}, {0, 1}},
        {"RemoveAt huge", {{'n', 0}, {'a', UINT32_MAX}}, {0}},
        {"RemoveAt on empty", {{'a', 0}}, {}},
        {"last entry removed", {{'n', 0}, {'n', 1}, {'r', 1}, {'a', 0}}, {}},
        {"New after emptied", {{'n', 0}, {'r', 0}, {'n', 2}}, {2}},
    };
    for (const TreeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectsTree tree;
        for (const TreeOp& op : c.ops) {
            if (op.kind == 'n') {
                EXPECT_EQ(tree.New(&slots[op.value]), 1);
            } else if (op.kind == 'r') {
                tree.Remove(&slots[op.value]);
            } else {
                tree.RemoveAt(uint32_t(op.value));
            }
        }
        ASSERT_EQ(tree.count, c.expected.size());
        EXPECT_EQ(tree.items == nullptr, c.expected.empty());
        for (uint32_t i = 0; i < tree.count; ++i) {
            EXPECT_EQ(tree.items[i], &slots[c.expected[i]]) << "entry " << i;
            auto first = std::find(c.expected.begin(), c.expected.end(), c.expected[i]);
            EXPECT_EQ(tree.IndexOf(&slots[c.expected[i]]), first - c.expected.begin());
        }
        EXPECT_EQ(tree.IndexOf(&slots[3]), -1);
    }
}

TEST(ObjectsTree, IndexOfFindsTheFirstEqualEntry) {
    int a = 0, b = 0;
    ObjectsTree tree;
    EXPECT_EQ(tree.IndexOf(&a), -1);
    tree.New(&b);
    tree.New(&a);
    tree.New(&a);
    EXPECT_EQ(tree.IndexOf(&a), 1);
    EXPECT_EQ(tree.IndexOf(&b), 0);
    EXPECT_EQ(tree.IndexOf(nullptr), -1);
}

// ---- Timers -----------------------------------------------------------------------

// A timer that counts its ticks and runs a test's step.
struct TestTimer : Timer {
    std::function<int()> onTick;
    std::atomic<int> ticks{0};
    int Tick() override {
        ++ticks;
        return onTick ? onTick() : 1;
    }
};

// Ends itself the way the program's animations do: makes its successor, then deletes
// itself and ends the pass.
struct SelfEnding : Timer {
    explicit SelfEnding(TestTimer** made) : successor(made) {}
    TestTimer** successor;
    int Tick() override {
        TestTimer* next = new TestTimer;
        next->Activate(0, 1);
        *successor = next;
        delete this;
        return 0;
    }
};

uint32_t fakeNow = 0;
uint32_t clockStep = 0; // added at every read, to tell the reads of one pass apart
uint32_t FakeClock() {
    return fakeNow += clockStep;
}

// Passes run by hand on the test thread, over a list without a thread, on a fake clock.
class TimerPass : public testing::Test {
  protected:
    void SetUp() override {
        ResetTimersForTest();
        ASSERT_EQ(CreateTimerListForTest(), 1);
        fakeNow = 1000;
        clockStep = 0;
        SetTimerClock(FakeClock);
    }
    void TearDown() override { ResetTimersForTest(); }
};

TEST_F(TimerPass, TickReturningZeroEndsThePassAndMayDeleteItsTimer) {
    TestTimer* successor = nullptr;
    auto* ending = new SelfEnding(&successor);
    TestTimer behind;
    ending->Activate(10, 1);
    behind.Activate(10, 1);
    fakeNow += 10;

    RunTimerPass();
    ASSERT_NE(successor, nullptr);
    EXPECT_EQ(behind.ticks, 0) << "due, but behind a tick that returned 0";
    EXPECT_EQ(successor->ticks, 0);

    RunTimerPass();
    EXPECT_EQ(behind.ticks, 1);
    EXPECT_EQ(successor->ticks, 1);

    // The clock stands still: only the interval-0 successor is due again, on every pass.
    RunTimerPass();
    RunTimerPass();
    EXPECT_EQ(behind.ticks, 1);
    EXPECT_EQ(successor->ticks, 3);
    delete successor;
}

TEST_F(TimerPass, TimerMadeByATickWaitsForTheNextPass) {
    std::unique_ptr<TestTimer> child;
    TestTimer parent, behind;
    parent.onTick = [&] {
        if (!child) {
            child = std::make_unique<TestTimer>();
            child->Activate(0, 1);
        }
        return 1;
    };
    parent.Activate(5, 1);
    behind.Activate(5, 1);
    fakeNow += 5;

    RunTimerPass();
    ASSERT_TRUE(child);
    EXPECT_EQ(behind.ticks, 1) << "the pass went on after the parent";
    EXPECT_EQ(child->ticks, 0);
    RunTimerPass();
    EXPECT_EQ(child->ticks, 1);
    EXPECT_EQ(parent.ticks, 1);
}

TEST_F(TimerPass, NextDueCountsFromTheClockReadJustBeforeTheTick) {
    TestTimer slow, later;
    uint32_t seenAt = 0, tickCost = 250;
    slow.onTick = [&] {
        seenAt = fakeNow;
        fakeNow += tickCost;
        return 1;
    };
    slow.Activate(100, 1);  // due 1100
    later.Activate(150, 1); // due 1150: not yet at the start of the pass
    fakeNow = 1100;
    clockStep = 1;

    // The pass reads 1101, then 1102 for slow's tick, which ends at 1352.
    RunTimerPass();
    EXPECT_EQ(slow.ticks, 1);
    EXPECT_EQ(seenAt, 1102u);
    EXPECT_EQ(slow.nextDue, 1202u) << "neither the pass start nor the tick's end";
    EXPECT_EQ(later.ticks, 1) << "the clock is read again after a tick";

    // Many periods behind: one tick, rescheduled from the read before it, no catching up.
    tickCost = 0;
    fakeNow = 9000;
    RunTimerPass();
    RunTimerPass();
    EXPECT_EQ(slow.ticks, 2);
    EXPECT_EQ(slow.nextDue, 9102u);
}

TEST_F(TimerPass, InactiveTimersNeverTick) {
    TestTimer never, off, stopped;
    off.Activate(0, 0);
    stopped.Activate(5, 1);
    stopped.Activate(7, 0);
    EXPECT_EQ(stopped.interval, 5u) << "off leaves the interval alone";
    for (int i = 0; i < 3; ++i) {
        fakeNow += 1000;
        RunTimerPass();
    }
    EXPECT_EQ(never.ticks + off.ticks + stopped.ticks, 0);
    EXPECT_EQ(TimerPassCount(), 3u);
}

TEST_F(TimerPass, DueTimesSurviveTheClockWrap) {
    struct Case {
        uint32_t activatedAt, interval, passAt;
        bool due;
    };
    const Case cases[] = {
        {0x10, 0x100, 0x10f, false},
        {0x10, 0x100, 0x110, true},             // at the due time
        {0xffffffc0, 0x100, 0xfffffff0, false}, // due time wrapped, clock not yet
        {0xffffffc0, 0x100, 0x000000bf, false},
        {0xffffffc0, 0x100, 0x000000c0, true},
        {0xffffff00, 0x10, 0x00000005, true}, // late across the wrap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << c.activatedAt << " + " << c.interval << " at " << c.passAt);
        TestTimer t;
        fakeNow = c.activatedAt;
        t.Activate(c.interval, 1);
        fakeNow = c.passAt;
        RunTimerPass();
        EXPECT_EQ(t.ticks, c.due ? 1 : 0);
    }
}

// ---- The timer thread -------------------------------------------------------------

// Polls cond until it holds or five seconds have passed.
bool Eventually(const std::function<bool()>& cond) {
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class TimerThread : public testing::Test {
  protected:
    void SetUp() override {
        ResetTimersForTest();
        ClearTestScript();
    }
    void TearDown() override { ResetTimersForTest(); }
};

// The timers a thread test leaves running are Timer_End's to destroy: made with new.
TEST_F(TimerThread, ActivationWakesTheThreadAndTheTimerFires) {
    ASSERT_EQ(Timer_Begin(), 1);
    auto* t = new TestTimer; // made after the thread has gone to wait on an empty list
    t->Activate(10, 1);
    EXPECT_TRUE(Eventually([&] { return t->ticks >= 3; }));
    Timer_End();
}

TEST_F(TimerThread, SleepsUntilDueAndSpinsOnlyForIntervalZero) {
    ASSERT_EQ(Timer_Begin(), 1);
    auto* slow = new TestTimer;
    slow->Activate(60000, 1);
    uint64_t before = TimerPassCount();
    std::this_thread::sleep_for(200ms); // an idle stretch: nothing to wait for
    EXPECT_LE(TimerPassCount() - before, 3u);

    auto* fast = new TestTimer;
    fast->Activate(0, 1);
    EXPECT_TRUE(Eventually([&] { return fast->ticks >= 1000; }));
    EXPECT_GE(TimerPassCount() - before, 1000u);
    EXPECT_EQ(slow->ticks, 0);
    Timer_End();
}

TEST_F(TimerThread, GuardKeepsTicksOutWhileTheUiThreadChangesTimers) {
    ASSERT_EQ(Timer_Begin(), 1);
    auto* keeper = new TestTimer;
    auto* replaced = new TestTimer;
    keeper->Activate(0, 1);
    replaced->Activate(0, 1);
    ASSERT_TRUE(Eventually([&] { return replaced->ticks > 0; }));
    {
        TimerListGuard guard;
        int held = keeper->ticks;
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(keeper->ticks, held);
        delete replaced;
    }
    int after = keeper->ticks;
    EXPECT_TRUE(Eventually([&] { return keeper->ticks > after; }));
    Timer_End();
}

TEST_F(TimerThread, EndReturnsOnlyAfterTheThreadHasStopped) {
    ASSERT_EQ(Timer_Begin(), 1);
    std::atomic<bool> inTick{false};
    std::atomic<int> ticks{0};
    auto* t = new TestTimer;
    t->onTick = [&] {
        inTick = true;
        ++ticks;
        std::this_thread::yield();
        inTick = false;
        return 1;
    };
    t->Activate(0, 1);
    ASSERT_TRUE(Eventually([&] { return ticks > 100; }));
    Timer_End();
    EXPECT_FALSE(inTick);
    const int ended = ticks;
    uint64_t passes = TimerPassCount();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(ticks, ended);
    EXPECT_EQ(TimerPassCount(), passes);
    TimerListGuard noList; // with the list gone the guard, like the timer's end, is a no-op
}

// Counts the instances alive, for the end of the timer system; one that ends itself does
// so at its first tick, as an animation does at its last.
struct Counted : Timer {
    static inline std::atomic<int> live{0}, ended{0};
    explicit Counted(bool endingItself = false) : endsItself(endingItself) { ++live; }
    ~Counted() override { --live; }
    int Tick() override {
        if (!endsItself) return 1;
        ++ended;
        delete this;
        return 0;
    }
    bool endsItself;
};

TEST_F(TimerThread, EndDestroysEveryTimerStillRegisteredOnce) {
    struct Case {
        const char* what;
        int running, inactive, selfEnding; // timers of each kind
    };
    const Case cases[] = {
        {"none left", 0, 0, 0},
        {"a running one", 1, 0, 0},
        {"running, inactive and ended ones", 3, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetTimersForTest();
        ASSERT_EQ(Timer_Begin(), 1);
        Counted::live = Counted::ended = 0;
        for (int i = 0; i < c.running; ++i)
            (new Counted)->Activate(0, 1);
        for (int i = 0; i < c.inactive; ++i)
            new Counted;
        for (int i = 0; i < c.selfEnding; ++i)
            (new Counted(true))->Activate(0, 1);
        ASSERT_TRUE(Eventually([&] { return Counted::ended == c.selfEnding; }));
        EXPECT_EQ(Counted::live, c.running + c.inactive);
        Timer_End();
        // A second destruction of one would show as a count below 0 (or under ASan).
        EXPECT_EQ(Counted::live, 0);
    }
}

TEST_F(TimerThread, AGuardTakenOnceAnimationsEndLetsTheirTicksRunMeanwhile) {
    ASSERT_EQ(Timer_Begin(), 1);
    // An animation holding the busy count, lowered by its twentieth tick.
    busyCount = 1;
    auto* animation = new TestTimer;
    animation->onTick = [animation] {
        if (animation->ticks == 20) busyCount = 0;
        return 1;
    };
    animation->Activate(0, 1);
    struct Seen {
        int32_t busy;
        int ticksBefore, ticksAfter;
    };
    auto taken = std::async(std::launch::async, [animation] {
        TimerListGuard guard(kOnceAnimationsEnd);
        const int before = animation->ticks;
        std::this_thread::sleep_for(20ms);
        return Seen{busyCount.load(), before, animation->ticks};
    });
    if (taken.wait_for(10s) != std::future_status::ready) {
        ADD_FAILURE() << "the wait kept the lock, and the animation could not end";
        busyCount = 0; // lets the wait go
    }
    const Seen seen = taken.get();
    EXPECT_EQ(seen.busy, 0);
    EXPECT_GE(seen.ticksBefore, 20);
    EXPECT_EQ(seen.ticksAfter, seen.ticksBefore) << "the guard holds the lock";
    {
        TimerListGuard guard;
        delete animation;
    }
    Timer_End();
}

TEST_F(TimerThread, BeginsOncePerProcess) {
    ASSERT_EQ(Timer_Begin(), 1);
    EXPECT_EQ(Timer_Begin(), 0);
    Timer_End();
    EXPECT_EQ(Timer_Begin(), 0) << "not even after Timer_End";
    std::vector<ShownBox> boxes = ShownBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    for (const ShownBox& box : boxes) {
        EXPECT_EQ(box.caption, "Timer_Begin");
        EXPECT_EQ(box.text, "Timer already started");
        EXPECT_EQ(box.icon, BoxIcon::Stop);
    }
}

// A tick that sounds, as the clock's alarm and a glide's drop do.
class SoundingTimer : public Timer {
  public:
    int Tick() override {
        PlayWhenUnlocked(5211);
        delete this;
        return 0;
    }
};

struct SoundHandshake {
    std::mutex mutex;
    std::condition_variable changed;
    bool playing = false;
    bool lockTaken = false;
};
SoundHandshake handshake;

// Holds the sound "playing" until the UI thread has taken the lock (or ten seconds pass).
void HoldTheSound(int) {
    std::unique_lock lock(handshake.mutex);
    handshake.playing = true;
    handshake.changed.notify_all();
    handshake.changed.wait_for(lock, 10s, [] { return handshake.lockTaken; });
}

TEST_F(TimerThread, ATicksSoundPlaysWithTheLockLetGo) {
    handshake.playing = handshake.lockTaken = false;
    SetWaveObserver(HoldTheSound);
    ASSERT_EQ(Timer_Begin(), 1);
    (new SoundingTimer)->Activate(0, 1);
    {
        std::unique_lock lock(handshake.mutex);
        ASSERT_TRUE(handshake.changed.wait_for(lock, 10s, [] { return handshake.playing; }));
    }
    // While the sound plays the UI thread gets the lock: a drag or a repaint goes on.
    auto taken = std::async(std::launch::async, [] {
        TimerListGuard guard;
        std::lock_guard lock(handshake.mutex);
        handshake.lockTaken = true;
        handshake.changed.notify_all();
    });
    EXPECT_EQ(taken.wait_for(10s), std::future_status::ready);
    taken.wait();
    Timer_End();
    SetWaveObserver(nullptr);
}

} // namespace
