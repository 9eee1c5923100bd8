// The countdown clock: the face text, the time-limit dialog and its setting, the ticks that
// end a clock, the replacement of an old clock, and the window with its face.
#include <QMainWindow>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "dialogs/small_dialogs.h"
#include "geometry/puzzle_model.h"
#include "platform/audio.h"
#include "platform/graphics.h"
#include "platform/qt_bridge.h"
#include "platform/ui.h"
#include "services/settings.h"
#include "services/sound.h"
#include "services/state_flags.h"
#include "tests/hooks/dialogs.h"
#include "tests/hooks/geometry.h"
#include "tests/hooks/platform.h"
#include "tests/hooks/services.h"
#include "tests/hooks/timers.h"
#include "tests/hooks/view.h"
#include "tests/support/test_support.h"
#include "timers/clock.h"
#include "timers/timer.h"
#include "view/clock_window.h"

namespace fs = std::filesystem;

namespace {

// Milliseconds. The timer list and the clock both read this one variable, so a pass and a deadline
// can't disagree about the time, and time stands still until a test moves it.
uint32_t fakeNow = 0;
uint32_t FakeClock() {
    return fakeNow;
}

// A main window with a board area, a timer list driven by hand on a fake clock, a puzzle
// of four loose pieces, and a fresh settings directory.
class ClockTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tempDir.Enter("clock"));
        directory = tempDir.Path();

        ResetStateFlags();
        ClearTestScript();
        ResetSmallDialogs();
        ResetTimersForTest();
        ASSERT_TRUE(CreateTimerListForTest());
        // A start other than zero lets the tests see that a deadline is the start plus the limit:
        // a 5000 ms clock made now ends at 6000.
        fakeNow = 1000;
        SetTimerClock(FakeClock);
        SetClockTime(FakeClock);

        main = std::make_unique<QMainWindow>();
        // The main window takes ownership of its central widget, so the plain new needs no delete
        // here.
        main->setCentralWidget(new QWidget);
        main->resize(640, 480);
        main->show();
        // The program gets a bare pointer while the fixture stays the owner. TearDown therefore
        // sets it back to null before it destroys the window.
        SetMainWindow(main.get());
        InstallClockWindow();

        ResetPuzzleModel();
        // The vector and pieceCount must agree. These fresh pieces share no group, so the puzzle
        // counts as unsolved and a clock keeps running until its time is up.
        pieces.resize(4);
        pieceCount = 4;
    }
    void TearDown() override {
        // The clock goes first and the messages are pumped while the main window still exists, so
        // window work that is still posted doesn't run after its parent is gone.
        ResetClock();
        PumpMessages();
        SetMainWindow(nullptr);
        main.reset();
        ResetTimersForTest();
        ResetPuzzleModel();
        ResetStateFlags();
        ClearTestScript();
        tempDir.Leave();
    }
    // A pass at the given time, then the posted window work.
    static void PassAt(uint32_t now) {
        // The time has to move before the pass, because the pass compares it with the due times. A
        // step back or no step at all is allowed: only timers due at this moment tick.
        fakeNow = now;
        RunTimerPass();
        PumpMessages();
    }

    TempDir tempDir;
    fs::path directory;
    std::unique_ptr<QMainWindow> main;
};

// Returns a copy of the pixels, so a picture taken before a tick stays as it was when the tick
// draws over the face. A window without a face gives an empty vector.
std::vector<uint32_t> FacePixels(uint32_t window) {
    const DC* face = ClockFaceDC(window);
    if (!face) return {};
    const Bitmap* b = face->GetBitmap();
    return {b->Pixels(), b->Pixels() + size_t(b->Width()) * size_t(b->Height())};
}

// All three channels must be below 96. The face's grey of 192 stays out, and so do smoothed glyph
// edges that are mostly background.
bool IsDark(ColorRef c) {
    return RedOf(c) < 96 && GreenOf(c) < 96 && BlueOf(c) < 96;
}

// Columns of the face that hold text pixels, and the topmost row that does.
std::vector<bool> InkColumns(const DC& face, int* topRow) {
    // One flag per column of the face, all false at first. With no dark pixel at all, the top row
    // stays at the face height, one past the last row.
    std::vector<bool> ink(size_t(face.Width()), false);
    *topRow = face.Height();
    for (int y = 0; y < face.Height(); ++y)
        for (int x = 0; x < face.Width(); ++x)
            if (IsDark(GetPixel(face, x, y))) {
                ink[size_t(x)] = true;
                *topRow = std::min(*topRow, y);
            }
    return ink;
}

// Looks at columns from up to but not including to, clipped to the face. From -4 to 3 it checks
// columns 0, 1 and 2; an empty or reversed range gives false.
bool AnyInk(const std::vector<bool>& ink, int from, int to) {
    for (int x = std::max(from, 0); x < std::min(to, int(ink.size())); ++x)
        if (ink[size_t(x)]) return true;
    return false;
}

} // namespace

TEST(ClockFaceText, MinutesAndSecondsOfTheRemainingTime) {
    struct Case {
        uint32_t ms;
        ClockFace face;
    };
    // Parts of a second are cut off, not rounded: 61999 ms is 61 whole seconds, so 1 and 1.
    // Minutes don't roll over into hours: 3600000 ms gives 60 and 0.
    const Case cases[] = {
        {0, {0, 0}},     {5000, {0, 5}},           {59999, {0, 59}},   {60000, {1, 0}},
        {61999, {1, 1}}, {999u * 60000, {999, 0}}, {3600000, {60, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(ClockFaceText(c.ms), c.face);
    }
}

TEST_F(ClockTest, AskedLimitAboveTheMaximumIsRefusedThenAccepted) {
    WriteSetting(kSettingClockMax, 7);
    ScriptDialogAnswer("1000");
    ScriptDialogAnswer("999");
    // The constructor itself runs the dialog, so both answers must be scripted before this line.
    // The object isn't deleted by the test: the timer pass destroys a clock that has ended.
    auto* clock = new ClockTimer(kAskTimeLimit);

    std::vector<ShownBox> boxes = ShownBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Too long time! Anybody can solve!");
    EXPECT_EQ(boxes[0].caption, std::optional<std::string>("Time"));
    EXPECT_EQ(boxes[0].icon, BoxIcon::Warning);
    // The dialog offered "max", then held the 999 that the refusal put in.
    EXPECT_EQ(ScriptedEditTexts(), (std::vector<std::string>{"7", "999"}));
    EXPECT_EQ(ReadSetting(kSettingClockMax), 999);
    EXPECT_EQ(currentClock, clock);
    EXPECT_NE(clock->window, 0u);
    // The limit is in minutes and the deadline in milliseconds: 999 * 60000 = 59940000, plus the
    // start at 1000. The maximum itself is accepted.
    EXPECT_EQ(clock->deadline, 1000u + 999u * 60000u);
    EXPECT_FALSE(HasFlags(FlagStopClock));
    // With no step setting written, the tick falls back to half a second.
    EXPECT_EQ(clock->interval, 500u);
    EXPECT_TRUE(clock->active);
}

TEST_F(ClockTest, NoLimitEntered_NoClockAndMaxKept) {
    // Zero, text that is no number, and Cancel (the empty optional) must all end alike: the stored
    // maximum stays 12 and no window appears. The object still exists, with the stop flag raised
    // so that a pass can remove it.
    const std::optional<std::string> answers[] = {"0", "soon", std::nullopt};
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.value_or("Cancel"));
        WriteSetting(kSettingClockMax, 12);
        ScriptDialogAnswer(answer);
        auto* clock = new ClockTimer(kAskTimeLimit);
        EXPECT_EQ(ReadSetting(kSettingClockMax), 12);
        EXPECT_EQ(currentClock, nullptr);
        EXPECT_EQ(clock->window, 0u);
        EXPECT_TRUE(HasFlags(FlagStopClock));
        EXPECT_EQ(ClockWindowCount(), 0);
        // Its first pass ends it (the destructor clears the stop request).
        PassAt(fakeNow);
        // If the request stayed set, it would also stop the next clock, which would then end at
        // its first tick.
        EXPECT_FALSE(HasFlags(FlagStopClock));
    }
}

TEST_F(ClockTest, ValidAnswerWritesMaxAndStartsTheClock) {
    ScriptDialogAnswer("25");
    auto* clock = new ClockTimer(kAskTimeLimit);
    EXPECT_EQ(ScriptedEditTexts(), (std::vector<std::string>{"1"})); // the default of "max"
    EXPECT_EQ(ReadSetting(kSettingClockMax), 25);
    EXPECT_EQ(clock->deadline, 1000u + 25u * 60000u);
}

TEST_F(ClockTest, StepSettingIsTheTickInterval) {
    WriteSetting(kSettingClockStep, 250);
    auto* clock = new ClockTimer(60000);
    EXPECT_EQ(clock->interval, 250u);
}

TEST_F(ClockTest, TicksBeforeTheDeadlineShowTheTimeLeft) {
    auto* clock = new ClockTimer(65000);
    PumpMessages();
    // The window number is copied because the tests use it after passes that may destroy the clock
    // object.
    const uint32_t window = clock->window;
    ASSERT_TRUE(ClockWindowVisible(window));
    const std::vector<uint32_t> atStart = FacePixels(window);
    // The deadline is 66000, so at 7200 there are 58800 ms left and the face changes from 1:05 to
    // 0:58.
    PassAt(1000 + 6200); // 58.8 s left
    EXPECT_EQ(currentClock, clock);
    const std::vector<uint32_t> afterTick = FacePixels(window);
    EXPECT_NE(afterTick, atStart);
    // Drawing the expected time by hand must give the very same pixels. This checks what the tick
    // drew without depending on the font.
    ClockShow(window, 58800);
    EXPECT_EQ(FacePixels(window), afterTick);
}

TEST_F(ClockTest, TimeUpWithSoundOffEndsTheClockSilently) {
    auto* clock = new ClockTimer(5000);
    PumpMessages();
    const uint32_t window = clock->window;
    ASSERT_EQ(ClockWindowCount(), 1);
    // The deadline is 6000. At 5500 there are 500 ms left and the clock goes on; at 6000 nothing
    // is left, and reaching the deadline already counts as time up.
    PassAt(1000 + 4500);
    ASSERT_EQ(currentClock, clock);
    PassAt(1000 + 5000); // the next tick is due just at the deadline
    EXPECT_EQ(currentClock, nullptr);
    EXPECT_EQ(ClockWindowCount(), 0);
    EXPECT_FALSE(ClockWindowVisible(window));
    // The puzzle stays as it was.
    EXPECT_EQ(pieceCount, 4);
}

TEST_F(ClockTest, EndsAtTheNextTickWhenStoppedSolvedOrWithoutPieces) {
    struct Case {
        const char* what;
        void (*arrange)();
    };
    // The clock has 60 seconds and the pass comes after half a second, so time can't be what ends
    // it. Solved means that one shared group holds all four piece numbers.
    const Case cases[] = {
        {"stop request", [] { SetFlags(FlagStopClock); }},
        {"no pieces", [] { pieceCount = 0; }},
        {"solved",
         [] {
             auto group = std::make_shared<std::vector<int32_t>>(std::vector<int32_t>{0, 1, 2, 3});
             for (Piece& p : pieces)
                 p.groupMembers = group;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Resizing a vector that already has four pieces would change nothing, so clearing first
        // is what removes the group or other state of an earlier case. The count is set again
        // because one case zeroes it.
        pieces.clear();
        pieces.resize(4);
        pieceCount = 4;
        SetFlags(FlagSound);
        auto* clock = new ClockTimer(60000);
        PumpMessages();
        ASSERT_EQ(currentClock, clock);
        c.arrange();
        // The fake time isn't set back between cases: the clocks start at 1000, 1500 and 2000,
        // each with its pass 500 ms later.
        PassAt(fakeNow + 500);
        EXPECT_EQ(currentClock, nullptr);
        EXPECT_EQ(ClockWindowCount(), 0);
        EXPECT_FALSE(HasFlags(FlagStopClock));
    }
}

TEST_F(ClockTest, NewClockReplacesTheOldOne) {
    auto* first = new ClockTimer(60000);
    PumpMessages();
    // Taken while the first clock is still the current one; from the next constructor on, only the
    // number is used.
    const uint32_t firstWindow = first->window;
    auto* second = new ClockTimer(120000);
    PumpMessages();
    EXPECT_EQ(currentClock, second);
    EXPECT_EQ(ClockWindowCount(), 1);
    EXPECT_FALSE(ClockWindowVisible(firstWindow));
    EXPECT_TRUE(ClockWindowVisible(second->window));
    // Only the second one ticks on.
    PassAt(fakeNow + 500);
    EXPECT_EQ(currentClock, second);
}

TEST_F(ClockTest, WindowFitsTheWidestFaceAtTheTopLeft) {
    auto* clock = new ClockTimer(60000);
    // The constructor leaves a small hidden window. The final size and the showing are posted
    // work, which is why the same questions get other answers after the pump.
    EXPECT_EQ(ClockWindowRect(clock->window), (Rect{0, 0, 30, 30}));
    EXPECT_FALSE(ClockWindowVisible(clock->window));
    PumpMessages();
    const Rect frame = ClockWindowRect(clock->window);
    const Rect client = ClockClientRect(clock->window);
    // Three minute digits are measured because the limit can be 999. The 20 extra pixels apply to
    // the frame's width, the 10 to the client's height: a text of 40 by 16 gives a frame 60 wide
    // and a client 26 high.
    const Size text = GetTextExtent("000:00");
    EXPECT_EQ(frame.left, 0);
    EXPECT_EQ(frame.top, 0);
    EXPECT_EQ(frame.Width(), text.cx + 20);
    EXPECT_EQ(client.Height(), text.cy + 10);
    EXPECT_GT(client.top, frame.top); // the caption is above the client area
    EXPECT_TRUE(ClockWindowVisible(clock->window));
}

TEST_F(ClockTest, FaceHasTheColonAtTheCentreAndTheGroupsBesideIt) {
    auto* clock = new ClockTimer(60000);
    PumpMessages();
    // One-digit minutes, seconds that need a leading zero, and the widest text, so that the two
    // groups differ in width in both directions.
    const struct {
        uint32_t ms;
        const char* minutes;
        const char* seconds;
    } cases[] = {{59999, "0", "59"}, {5000, "0", "05"}, {999u * 60000, "999", "00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        ClockShow(clock->window, c.ms);
        const DC* face = ClockFaceDC(clock->window);
        ASSERT_NE(face, nullptr);
        const Rect client = ClockClientRect(clock->window);
        ASSERT_EQ(face->Width(), client.Width());
        ASSERT_EQ(face->Height(), client.Height());
        EXPECT_EQ(GetPixel(*face, 0, 0), Rgb(192, 192, 192));

        const int wm = GetTextExtent(c.minutes).cx, ws = GetTextExtent(c.seconds).cx;
        const int colon = GetTextExtent(":").cx;
        // The colon's centre is shifted by half the difference in width, so that the text as a
        // whole is centred. With a face of 60, minutes of 7 and seconds of 14, x is 26: minutes
        // cover 16 to 22, seconds 29 to 42, leaving margins of 16 and 17.
        const int x = (face->Width() + wm - ws) >> 1;
        int top = 0;
        const std::vector<bool> ink = InkColumns(*face, &top);
        EXPECT_GE(top, 5);
        EXPECT_TRUE(AnyInk(ink, x - colon / 2, x - colon / 2 + colon)) << "colon";
        EXPECT_TRUE(AnyInk(ink, x + 3, x + 3 + ws)) << "seconds";
        EXPECT_TRUE(AnyInk(ink, x - 3 - wm, x - 3)) << "minutes";
        // Nothing outside the three groups.
        EXPECT_FALSE(AnyInk(ink, 0, x - 3 - wm));
        // The gaps on both sides of the colon must be blank. If the colon is so wide that it
        // reaches the groups, the range is empty and the check passes.
        EXPECT_FALSE(AnyInk(ink, x - 3, x - colon / 2));
        EXPECT_FALSE(AnyInk(ink, x - colon / 2 + colon, x + 3));
        EXPECT_FALSE(AnyInk(ink, x + 3 + ws, face->Width()));
    }
}

// ---- The alarm, heard on a sound server of the suite's own ------------------------------

namespace {

std::string LongTone() {
    // Writes the low byte first, as wave files need it: 8000 in four bytes becomes 40 1F 00 00.
    auto le = [](uint32_t v, int bytes) {
        std::string s;
        for (int i = 0; i < bytes; ++i)
            s += char(v >> (8 * i));
        return s;
    };
    // Samples of 8 bits are unsigned in a wave file, so silence is the midpoint 128 and not 0. At
    // 8000 samples a second, ten seconds take 80000 bytes.
    const std::string samples(8000 * 10, char(128)); // ten seconds of 8-bit silence
    const std::string fmt =
        "fmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(8000, 4) + le(8000, 4) + le(1, 2) + le(8, 2);
    const std::string data = "data" + le(uint32_t(samples.size()), 4) + samples;
    // The size after RIFF counts everything behind it: 4 for WAVE, 24 for the format chunk and
    // 80008 for the data chunk, 80036 together.
    return "RIFF" + le(uint32_t(4 + fmt.size() + data.size()), 4) + "WAVE" + fmt + data;
}

bool Running(pid_t pid) {
    // No stat file means no such process. The state letter stands two characters after the name's
    // closing bracket, and the last bracket is searched because the name may contain brackets
    // itself. A zombie (Z) has already exited, so it counts as ended.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const size_t name = line.rfind(')');
    return name != std::string::npos && name + 2 < line.size() && line[name + 2] != 'Z';
}

// A pulseaudio with a null sink for the suite; PULSE_SERVER points at it meanwhile.
class ClockAlarmTest : public ClockTest {
  protected:
    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "clock-sound-XXXXXX").string();
        // mkdtemp writes the final name into the buffer it is given. On failure server stays empty
        // and started stays false, so each test fails in SetUp and the teardown has nothing to
        // remove.
        if (!mkdtemp(pattern.data())) return;
        server = pattern;
        fs::create_directory(server / "home");
        // Home and runtime directory both lie in the temporary folder, which keeps this server
        // apart from one in the user's session. -n skips the default script, so just the two named
        // modules load, and the idle time of -1 keeps the server alive between tests.
        const std::string command = "HOME='" + (server / "home").string() + "' XDG_RUNTIME_DIR='" +
                                    server.string() +
                                    "' pulseaudio -D -n --exit-idle-time=-1 --load=module-null-sink"
                                    " --load=module-native-protocol-unix 2>'" +
                                    (server / "server.log").string() + "'";
        started = std::system(command.c_str()) == 0;
        setenv("PULSE_SERVER", ("unix:" + (server / "pulse" / "native").string()).c_str(), 1);
    }
    static void TearDownTestSuite() {
        unsetenv("PULSE_SERVER");
        if (server.empty()) return;
        pid_t pid = 0;
        // The server runs detached, so its number comes from its own pid file. If that can't be
        // read, pid stays 0, and the test for pid > 0 matters: kill with 0 would signal the test's
        // own process group.
        std::ifstream(server / "pulse" / "pid") >> pid;
        if (pid > 0 && kill(pid, SIGTERM) == 0)
            for (int i = 0; i < 500 && Running(pid); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        fs::remove_all(server);
        server.clear();
    }
    void SetUp() override {
        ASSERT_TRUE(started) << "the test sound server did not start; see " << server;
        ClockTest::SetUp();
    }

    static inline fs::path server;
    static inline bool started = false;
};

} // namespace

// A long sound plays while the clock ends: the alarm, and only the alarm, cuts it short
// (PlayWave stops what plays before it starts).
TEST_F(ClockAlarmTest, AlarmOnlyWhenTheTimeRunsOutWithSoundOn) {
    struct Case {
        const char* what;
        bool sound, solved;
        bool alarm;
    };
    const Case cases[] = {
        {"time up, sound on", true, false, true},
        {"time up, sound off", false, false, false},
        {"solved first, sound on", true, true, false},
    };
    const std::string tone = LongTone();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Flags and pieces outlive a round, so both are put back before the case sets its own.
        ClearFlags(FlagSound);
        if (c.sound) SetFlags(FlagSound);
        pieces.clear();
        pieces.resize(4);
        auto* clock = new ClockTimer(5000);
        PumpMessages();
        // Starts with a value other than the expected Stopped, so a result that was not written
        // can't pass. It is atomic because another thread writes it.
        std::atomic<PlayResult> toneResult{PlayResult::Played};
        std::thread player([&] { toneResult = PlayWaveData(tone); });
        // The pass must not run before the tone is heard, or silence afterwards would prove
        // nothing about an alarm.
        while (!AudioPlaying())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (c.solved) {
            auto group = std::make_shared<std::vector<int32_t>>(std::vector<int32_t>{0, 1, 2, 3});
            for (Piece& p : pieces)
                p.groupMembers = group;
        }
        // The deadline is read before the pass destroys the clock. The time is past in all three
        // cases, so the solved one shows that a finished puzzle takes precedence over time up.
        PassAt(clock->deadline + 500);
        EXPECT_EQ(currentClock, nullptr);
        EXPECT_EQ(AudioPlaying(), !c.alarm); // the tone goes on unless the alarm cut it
        // Ends a tone that no alarm cut, so that the join doesn't wait out the ten seconds. Either
        // way the player reports Stopped.
        StopSound();
        player.join();
        EXPECT_EQ(toneResult, PlayResult::Stopped);
    }
}
