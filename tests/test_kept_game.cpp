// Kept games: the debounce of the writes, the writer beside the game lock, a full disk,
// a complete game, the old files removed at start; then, through the shell, the resume
// question at start-up, a quitting signal and a save over the running file.
#include <QApplication>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/time.h>
#include <vector>

#include "app/main_window.h"
#include "board/joining.h"
#include "board/rendering.h"
#include "board/screen.h"
#include "boxes/boxes.h"
#include "container/container_reader.h"
#include "container/kept_game.h"
#include "container/puzzle_grid.h"
#include "container/records.h"
#include "container/saved_game.h"
#include "formats/container_format.h"
#include "geometry/puzzle_model.h"
#include "geometry/random.h"
#include "input/arrange.h"
#include "input/mouse.h"
#include "pieces/piece_commands.h"
#include "platform/files.h"
#include "platform/qt_bridge.h"
#include "platform/ui.h"
#include "services/settings.h"
#include "tests/hooks/app.h"
#include "tests/hooks/container.h"
#include "tests/hooks/geometry.h"
#include "tests/hooks/platform.h"
#include "tests/hooks/timers.h"
#include "tests/support/test_making_support.h"
#include "tests/support/test_support.h"
#include "timers/clock.h"
#include "timers/timer.h"

namespace fs = std::filesystem;

namespace {

// Drives the keeping of a running game with a clock that tests advance by hand, and judges it by
// the count of writes and by parsing the kept file back from disk. PuzzleFile cuts a puzzle in the
// global model, turns it into bytes and empties the model, so that games come in by reading a
// file. KeepGameSoon only arms a look; fakeNow and Settle bring it due, and KeepGameNow finishes
// the write before a test reads the file. KeptGameTest sets up window and timers itself,
// ShellKeepingTest goes through StartApplication. Model, clocks and hooks are process-wide, so
// both fixtures reset them.
constexpr int kPictureW = 240, kPictureH = 180;

// In milliseconds. Atomic, so that a thread other than the test's can read it while a test
// advances it.
std::atomic<uint32_t> fakeNow{100000};
uint32_t FakeClock() {
    return fakeNow;
}

// A saved game (or a fresh puzzle) of 4 x 3 pieces scattered over 640 x 480, cut with seed.
std::vector<uint8_t> PuzzleFile(uint32_t seed, bool fresh = false) {
    // Red grows to the right, green downwards, and blue is x + y modulo 256: the pixel at (120,
    // 90) has red 127, green 127 and blue 210.
    const std::vector<uint8_t> bmp = MakeTestBmp(kPictureW, kPictureH, [](int x, int y) {
        return uint32_t(x * 255 / kPictureW) << 16 | uint32_t(y * 255 / kPictureH) << 8 |
               uint32_t(uint8_t(x + y));
    });
    // GridForNewPuzzle gets only the number of pieces, so picture size and zoom must stand in the
    // globals before it is called.
    pictureWidth = kPictureW;
    pictureHeight = kPictureH;
    zoom = layoutZoom = zoomRatio = 1.0;
    // Seeded before the cut and the shuffle, so the same seed gives the same puzzle again; tests
    // use 77 for their own puzzle and 78 for a foreign one.
    SeedRandom(seed);
    // Twelve pieces of a 240 x 180 picture make 4 x 3 cells of 60 x 60 pixels.
    EXPECT_TRUE(GridForNewPuzzle(12));
    CutTestGrid(Rect{0, 0, 640, 480});
    ShuffleOrder();
    PuzzleRecord record = RecordOfPuzzle(rows, columns, pieces, edges, stackOrder);
    record.header.fresh = fresh;
    std::vector<uint8_t> file;
    // The four letters take the place of the player program, which stands before the picture in a
    // container.
    EXPECT_TRUE(WriteContainer(std::vector<uint8_t>{'p', 'l', 'a', 'y'}, bmp, record, file));
    // Emptied so that whatever a test later finds in the model was read from the file and not left
    // over from this cut.
    ResetPuzzleModel();
    return file;
}

// EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so need a
// void function.
PuzzleRecord RecordOf(const std::vector<uint8_t>& file) {
    PuzzleRecord record;
    EXPECT_EQ(ParseContainer(file, record), ContainerStatus::Ok);
    return record;
}

// The bare record with no player or picture around it, which is the form KeptRecord parses.
std::vector<uint8_t> Bytes(const PuzzleRecord& record) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(WriteRecord(record, bytes));
    return bytes;
}

// The record the kept file holds; nullopt when there is none that parses.
std::optional<PuzzleRecord> KeptRecord(const std::string& path) {
    // The limit is 1 MiB; a record of 12 pieces and 17 edges needs only 415 + 50 * 12 + 88 * 17 =
    // 2511 bytes.
    const std::optional<std::vector<uint8_t>> bytes = ReadSmallFile(path, 1 << 20);
    PuzzleRecord record;
    if (!bytes || ParseRecord(*bytes, record) != ContainerStatus::Ok) return std::nullopt;
    return record;
}

// A failed ASSERT leaves only this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE.
// The time is in seconds since the epoch.
void WriteKept(const std::string& path, const std::vector<uint8_t>& bytes, int64_t modified) {
    ASSERT_TRUE(MakeFolders(fs::path(path).parent_path().string()));
    ASSERT_TRUE(WriteTestFile(path, bytes));
    // Access time, then modification time. They are set after the writing, which would itself
    // stamp the file with the present. The modification time counts as the moment the game was
    // left: the resume question shows it, and old games are removed by it.
    const timeval times[2] = {{time_t(modified), 0}, {time_t(modified), 0}};
    ASSERT_EQ(utimes(path.c_str(), times), 0);
}

// Changes the model under the lock and tells nobody; the caller must follow with KeepGameSoon or
// KeepGameNow for the move to be noticed.
void MovePiece(int n, double dx, double dy) {
    TimerListGuard guard;
    pieces[size_t(n)].x += dx;
    pieces[size_t(n)].y += dy;
}

// Runs what is due on the fake clock: timer passes by hand (a tick that ends its timer
// ends the pass), then the work they posted.
void Settle() {
    // With three passes, two timers may end and cut their passes short, and the rest still get
    // their turn.
    for (int pass = 0; pass < 3; ++pass)
        RunTimerPass();
    PumpMessages();
}

// A drag of the frontmost piece by (dx, dy) in steps moves, each stepMs on the fake clock,
// with the shell's KeepGameSoon after every message.
void DragFrontPiece(int dx, int dy, int steps, uint32_t stepMs) {
    const Piece& p = pieces[size_t(stackOrder[0])];
    // The middle of the piece in window coordinates, hence less the scroll. Taken once as numbers,
    // since p is a reference to a piece that moves during the drag.
    const int x = int(p.x) + p.homeWidth / 2 - scrollX, y = int(p.y) + p.homeHeight / 2 - scrollY;
    // Makes sure the press will take hold of the piece meant.
    ASSERT_EQ(PieceAtPoint(x + scrollX, y + scrollY), stackOrder[0]);
    OnMouse(MouseLeftDown, PackMousePosition(x, y));
    KeepGameSoon();
    for (int i = 1; i <= steps; ++i) {
        fakeNow += stepMs;
        // Each position is worked out from the start, so rounding does not add up: for dx 150 in
        // 100 steps, step 1 gives 1, step 3 gives 4 and step 100 exactly 150.
        OnMouse(MouseMove, PackMousePosition(x + dx * i / steps, y + dy * i / steps));
        KeepGameSoon();
        Settle();
    }
    OnMouse(MouseLeftUp, PackMousePosition(x + dx, y + dy));
    KeepGameSoon();
    Settle();
}

// The game read from a saved-game file as the shell reads it, keeping begun, a timer list
// without a thread and the fake clock, so that the test decides when a look is due.
class KeptGameTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tempDir.Enter("jigsaw-kept"));
        ResetGameForTest();
        ASSERT_TRUE(CreateTimerListForTest());
        // Put back because the test before may have advanced it.
        fakeNow = 100000;
        SetTimerClock(FakeClock);
        SetClockTime(FakeClock);
        ASSERT_NO_FATAL_FAILURE(mainWindow.Open(800, 600));
        container = (tempDir.Path() / "puzzle").string();
        ASSERT_TRUE(WriteTestFile(container, PuzzleFile(77)));
        EXPECT_FALSE(BeginKeeping(container.c_str())) << "nothing kept yet";
        ASSERT_EQ(ReadContainerFrom(container.c_str()), 1);
        // The path is known once keeping has begun and the container is read; the tests look for
        // the file there.
        kept = KeptGameFile();
        ASSERT_FALSE(kept.empty());
        ClearTestScript();
    }
    void TearDown() override {
        // Writes must work again for the next test, even if this one ended while they were made to
        // fail.
        FailWritesForTest(0);
        ResetGameForTest();
        SetClockTime(nullptr);
        mainWindow.Close();
        tempDir.Leave();
    }

    TempDir tempDir;
    TestMainWindow mainWindow;
    std::string container, kept;
};

// The drag takes 100 * 30 = 3000 ms, longer than the 2000 ms a look waits, so one must fall due
// while the button is down.
TEST_F(KeptGameTest, ADragOfAHundredStepsIsWrittenOnceWithinTwoSecondsOfTheDrop) {
    // 100 steps of 30 ms: the look due mid-drag is put off, not written.
    ASSERT_NO_FATAL_FAILURE(DragFrontPiece(150, 60, 100, 30));
    EXPECT_EQ(KeptGameWrites(), 0) << "nothing is written while the piece is held";
    fakeNow += 2000;
    Settle();
    EXPECT_EQ(KeptGameWrites(), 1);
    KeepGameNow(); // the write done; the game is as kept, so nothing more goes out
    EXPECT_EQ(KeptGameWrites(), 1);
    const std::optional<PuzzleRecord> record = KeptRecord(kept);
    ASSERT_TRUE(record);
    // Compared with the live game, so a record taken during the drag would fail here.
    EXPECT_EQ(record->pieces, GameRecordNow().pieces) << "the piece where it was dropped";
}

TEST_F(KeptGameTest, ChangesInQuickSuccessionGoOutOnceEveryTwoSecondsTheLastOneIncluded) {
    MovePiece(1, 5, 0);
    KeepGameSoon();
    fakeNow += 2000;
    Settle();
    ASSERT_EQ(KeptGameWrites(), 1);
    // Three changes 500 ms apart: the look armed by the first comes 2 s after it.
    for (int i = 0; i < 3; ++i) {
        // The first change comes 100 ms after the last write, the others 500 ms apart, so the
        // third is 1000 ms after the one that armed the look.
        fakeNow += i ? 500 : 100;
        MovePiece(1, 5, 0);
        KeepGameSoon();
        Settle();
    }
    // 1000 ms have gone since the first change; 999 more make 1999, and the single one below makes
    // 2000. Later changes therefore do not start the wait anew.
    fakeNow += 2000 - 1000 - 1; // 1 ms before the look is due
    Settle();
    EXPECT_EQ(KeptGameWrites(), 1);
    fakeNow += 1;
    Settle();
    EXPECT_EQ(KeptGameWrites(), 2);
    KeepGameNow();
    EXPECT_EQ(KeptRecord(kept)->pieces, GameRecordNow().pieces) << "the last change is kept";
}

// How pieces and boxes overlap is part of the game kept: a piece or a box brought to the
// front, or a piece sent to the back, with nothing moved, is written as well.
TEST_F(KeptGameTest, PiecesAndBoxesRestackedAloneAreKept) {
    ScriptDialogAnswer("Back");
    ASSERT_EQ(CreateBox(0), 1);
    // Created second, this box lies in front, which leaves the one named Back at boxOrder[1] for
    // the last case.
    ScriptDialogAnswer("Front");
    ASSERT_EQ(CreateBox(1), 1);
    // Writes the two new boxes now, so that each case below counts only its own change.
    KeepGameNow();
    ASSERT_TRUE(KeptRecord(kept));
    struct Case {
        const char* name;
        std::function<void()> restack;
    };
    // Both orders run from front to back, index 0 being the front. The lambdas look the index up
    // when called, as earlier cases have changed the orders by then.
    const Case cases[] = {
        {"the backmost piece to the front",
         [] { Puzzle_ChangeLast(stackOrder[size_t(pieceCount - 1)]); }},
        {"the front piece to the back", [] { SendToBack(stackOrder[0]); }},
        {"the back box to the front", [] { BoxToFront(boxOrder[1]); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PuzzleRecord before = GameRecordNow();
        {
            TimerListGuard guard;
            c.restack();
        }
        const PuzzleRecord after = GameRecordNow();
        // No piece may have moved and an order must have changed; otherwise the write counted
        // below would prove nothing about restacking.
        ASSERT_EQ(after.pieces, before.pieces);
        ASSERT_TRUE(after.stackOrder != before.stackOrder || after.boxOrder != before.boxOrder);
        const int writes = KeptGameWrites();
        KeepGameSoon();
        fakeNow += 2000;
        Settle();
        KeepGameNow();
        EXPECT_EQ(KeptGameWrites(), writes + 1);
        const std::optional<PuzzleRecord> record = KeptRecord(kept);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->stackOrder, after.stackOrder);
        EXPECT_EQ(record->boxOrder, after.boxOrder);
    }
}

TEST_F(KeptGameTest, AFullDiskLeavesThePreviousFileWholeAndTheNextLookWritesAgain) {
    MovePiece(0, 40, 0);
    KeepGameNow();
    const std::optional<PuzzleRecord> before = KeptRecord(kept);
    ASSERT_TRUE(before);

    FailWritesForTest(ENOSPC);
    // Moves the piece the other way, so the game that cannot be written differs from the one
    // already on disk.
    MovePiece(0, 0, 40);
    KeepGameNow();
    FailWritesForTest(0);
    const std::optional<PuzzleRecord> after = KeptRecord(kept);
    ASSERT_TRUE(after) << "the kept file is whole";
    EXPECT_EQ(after->pieces, before->pieces);
    // The kept file must be the only entry in its folder, so any remnant of the failed write shows
    // up.
    for (const fs::directory_entry& e : fs::directory_iterator(fs::path(kept).parent_path()))
        EXPECT_EQ(e.path().string(), kept) << "a temporary file left behind";
    EXPECT_TRUE(ShownBoxes().empty()) << "a failed write is silent";

    // Nothing has moved since the failure: this writes only if the failed attempt was not counted
    // as kept.
    KeepGameNow();
    EXPECT_EQ(KeptRecord(kept)->pieces, GameRecordNow().pieces) << "written once there is room";
}

TEST_F(KeptGameTest, ACompleteGameLeavesNothingKept) {
    MovePiece(0, 40, 0);
    KeepGameNow();
    // The file must be there first, or its absence at the end would say nothing.
    ASSERT_TRUE(fs::exists(kept));
    {
        TimerListGuard guard;
        // The same shift of 20 for all pieces gives neighbours their right distance from each
        // other.
        for (Piece& p : pieces) {
            p.x = 20 + p.homeX;
            p.y = 20 + p.homeY;
        }
        // Lying in place is not yet being joined: each piece gets two tries at linking, and its
        // group is aligned whenever a link was made.
        for (int i = 0; i < pieceCount; ++i)
            for (int attempt = 0; attempt < 2; ++attempt)
                if (LinkNeighbours(pieces[size_t(i)], true) >= 0) AlignGroup(i, false);
    }
    ASSERT_TRUE(PuzzleComplete());
    KeepGameNow();
    EXPECT_FALSE(fs::exists(kept));
}

// An animation holds the game lock on the timer thread for every tick and moves a piece;
// records are taken and written meanwhile, and the writer finishes while the UI thread
// itself holds the lock: it never takes it. Run under ThreadSanitizer.
TEST_F(KeptGameTest, TheWriterNeverTakesTheGameLock) {
    // Swaps the fixture's hand-driven list for the real timer thread on the real clock, since the
    // test needs ticks that compete for the lock.
    ResetTimersForTest();
    SetTimerClock(nullptr);
    ASSERT_TRUE(Timer_Begin());
    struct Wobble final : Timer {
        int Tick() override {
            // Odd ticks add 1 and even ticks take it away, so piece 3 swings between two places
            // and never wanders off.
            pieces[3].x += (++ticks % 2) ? 1 : -1;
            return 1;
        }
        int ticks = 0;
    };
    Wobble* wobble = new Wobble;
    wobble->Activate(1, 1);
    // Piece 0 moves in every round, so each KeepGameNow has something new and 20 rounds make 20
    // writes.
    for (int i = 0; i < 20; ++i) {
        MovePiece(0, 1, 0);
        KeepGameNow();
    }
    EXPECT_EQ(KeptGameWrites(), 20);
    {
        TimerListGuard guard;
        MovePiece(0, 1, 0);
        // Returns only when the write is done, while this thread holds the lock; a writer on its
        // own thread that wanted the lock would hang here.
        KeepGameNow();
        EXPECT_EQ(KeptRecord(kept)->pieces[0], RecordOfGame().pieces[0]);
        delete wobble; // the animation ends before the puzzle goes
    }
    Timer_End();
}

TEST_F(KeptGameTest, OldKeptGamesGoAtStart) {
    struct Case {
        const char* what;
        int recent;    // kept games of the last hours
        int past;      // of 91 days ago
        int remaining; // of ours afterwards
    };
    // Ten recent games and two of 91 days leave 10; 105 recent ones leave 100, the five oldest
    // being removed.
    const Case cases[] = {{"older than 90 days", 10, 2, 10}, {"more than 100", 105, 0, 100}};
    const fs::path folder = fs::path(kept).parent_path();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Forgets that keeping has begun, so BeginKeeping below acts as at a new start.
        ResetKeptGamesForTest();
        fs::remove_all(folder);
        const int64_t now = int64_t(std::time(nullptr));
        for (int i = 0; i < c.recent + c.past; ++i) {
            char name[32];
            // Sixteen hex digits, counted from 1: the first file is 0000000000000001.game, the
            // tenth ends in 0a.
            std::snprintf(name, sizeof name, "%016x.game", i + 1);
            // Recent games are a minute apart with the first the newest, and 105 of them reach
            // back 6240 seconds. The past ones lie a full day beyond the limit.
            const int64_t age = i < c.recent ? 60 * i : 91 * 86400 + i;
            // One byte is no valid record, so what stays or goes is decided without the contents.
            ASSERT_NO_FATAL_FAILURE(WriteKept((folder / name).string(), {1}, now - age));
        }
        // Older than the limit, but not named in hex digits, so it must survive and is left out of
        // the count.
        ASSERT_NO_FATAL_FAILURE(WriteKept((folder / "notes.game").string(), {1}, now - 99 * 86400));
        BeginKeeping(container.c_str());
        int ours = 0;
        for (const fs::directory_entry& e : fs::directory_iterator(folder))
            ours += e.path().filename() != "notes.game";
        EXPECT_EQ(ours, c.remaining);
        EXPECT_TRUE(fs::exists(folder / "notes.game")) << "a file not of ours stays";
        EXPECT_TRUE(fs::exists(folder / "0000000000000001.game")) << "the newest stays";
    }
}

// ---- Through the shell ------------------------------------------------------------------

int exitStatus = -1;

// The player started on a puzzle file of a directory of its own, with the fake clock.
class ShellKeepingTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tempDir.Enter("jigsaw-resume"));
        Reset();
    }
    void TearDown() override {
        Stop();
        SetExitAfterSignalForTest(nullptr);
        tempDir.Leave();
    }
    void Reset() {
        ResetGameForTest();
        fakeNow = 100000;
        SetClockTime(FakeClock);
        SetTimerClock(FakeClock); // a look put off is never due on its own
    }
    void Stop() {
        // A test that failed before the start has no window to destroy.
        if (MainWindow()) DestroyMainWindowForTest();
        ResetGameForTest();
        SetClockTime(nullptr);
    }

    TempDir tempDir;
};

TEST_F(ShellKeepingTest, TheResumeQuestionAtStartUp) {
    enum class Kept { None, Own, Complete, Garbage, Truncated, OtherPuzzle, Moved };
    struct Case {
        const char* what;
        bool freshPuzzle;
        Kept kept;
        int answer; // to the resume question
        bool keepOff;
        bool asked, resumed, fileStays;
    };
    const Case cases[] = {
        {"no kept game", false, Kept::None, 0, false, false, false, false},
        {"kept equal to the record", false, Kept::Own, 0, false, false, false, false},
        {"a complete one", false, Kept::Complete, 0, false, false, false, false},
        {"garbage", false, Kept::Garbage, 0, false, false, false, false},
        {"truncated", false, Kept::Truncated, 0, false, false, false, false},
        {"another puzzle's", false, Kept::OtherPuzzle, 0, false, false, false, false},
        {"a good one, Yes", false, Kept::Moved, BoxYes, false, true, true, true},
        {"a good one, No", false, Kept::Moved, BoxNo, false, true, false, false},
        {"a fresh puzzle's, Yes", true, Kept::Moved, BoxYes, false, true, true, true},
        {"a fresh puzzle's, No", true, Kept::Moved, BoxNo, false, true, false, false},
        {"keeping off", false, Kept::Moved, 0, true, false, false, true},
    };
    // Cut before the loop, because PuzzleFile works in the global model that each case then resets
    // and loads.
    const std::vector<uint8_t> savedFile = PuzzleFile(77), freshFile = PuzzleFile(77, true);
    const PuzzleRecord other = RecordOf(PuzzleFile(78));
    const std::string path = (tempDir.Path() / "puzzle").string();
    const int64_t leftAt = int64_t(std::time(nullptr)) - 3 * 3600;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        const std::vector<uint8_t>& file = c.freshPuzzle ? freshFile : savedFile;
        ASSERT_TRUE(WriteTestFile(path, file));
        const PuzzleRecord own = RecordOf(file);
        PuzzleRecord moved = own;
        // A kept game is one already begun, even when the puzzle it belongs to is fresh.
        moved.header.fresh = false;
        moved.pieces[0].x += 37;
        moved.pieces[0].y += 11;
        // Five minutes in milliseconds. This and the 42 seconds are values the puzzle file was not
        // given, so finding them later shows that the kept record was loaded.
        moved.header.timeLimit = 300000;
        moved.header.playSeconds = 42;
        PuzzleRecord complete = moved;
        for (PieceRecord& p : complete.pieces) {
            // One shift for every piece puts the picture together, though away from its home
            // position.
            p.x = p.homeX + 30.5;
            p.y = p.homeY + 30;
        }
        std::vector<uint8_t> bytes;
        switch (c.kept) {
        case Kept::None:
            break;
        case Kept::Own:
            bytes = Bytes(own);
            break;
        case Kept::Complete:
            bytes = Bytes(complete);
            break;
        case Kept::Garbage:
            bytes = {'n', 'o', 't', ' ', 'a', ' ', 'g', 'a', 'm', 'e'};
            break;
        case Kept::Truncated:
            bytes = Bytes(moved);
            bytes.resize(bytes.size() / 2);
            break;
        case Kept::OtherPuzzle:
            bytes = Bytes(other);
            break;
        case Kept::Moved:
            bytes = Bytes(moved);
            break;
        }
        // Asked for after the puzzle file is written, as the name belongs to the container in that
        // file.
        const std::string keptPath = KeptGameFileOf(path);
        ASSERT_FALSE(keptPath.empty());
        if (c.kept != Kept::None) {
            ASSERT_NO_FATAL_FAILURE(WriteKept(keptPath, bytes, leftAt));
        }
        if (c.keepOff) WriteSetting(kSettingKeep, 0);
        if (c.answer) ScriptBoxAnswer(c.answer);

        ASSERT_EQ(StartApplication(path.c_str()), 1);
        const std::vector<ShownBox> shown = ShownBoxes();
        char when[64];
        const time_t left = time_t(leftAt);
        // The day is taken from tm_mday because %d would pad it: the fifth reads "5", not "05".
        const std::tm* local = std::localtime(&left);
        std::strftime(when, sizeof when, "%B %Y at %H:%M", local);
        const std::string question =
            "Resume the game you left on " + std::to_string(local->tm_mday) + " " + when + "?";
        // Only the first box counts, as the question has to come before any other at start-up.
        const bool asked = !shown.empty() && shown[0].text == question;
        EXPECT_EQ(asked, c.asked);
        if (asked) {
            EXPECT_EQ(shown[0].buttons, BoxButtons::YesNo);
            EXPECT_EQ(shown[0].icon, BoxIcon::Question);
        }
        const PuzzleRecord now = GameRecordNow();
        EXPECT_EQ(SameGame(now, moved), c.resumed);
        if (c.resumed) {
            EXPECT_EQ(shown.size(), 1u) << "no further start-up question";
            EXPECT_EQ(now.header.timeLimit, 300000u);
            EXPECT_EQ(now.header.playSeconds, 42u);
        } else if (c.freshPuzzle) {
            EXPECT_EQ(shown.back().text, "Do you wish to rotate pieces randomly")
                << "started as it always did";
        } else {
            EXPECT_TRUE(SameGame(now, own)) << "started as it always did";
            // A saved puzzle shows the resume question or nothing at all: one box if asked,
            // otherwise none.
            EXPECT_EQ(shown.size(), size_t(asked));
        }
        EXPECT_EQ(fs::exists(keptPath), c.fileStays);
        // The player is stopped before its files go, so nothing of this case, the keep setting in
        // puzzle.ini included, reaches the next.
        Stop();
        fs::remove(keptPath);
        fs::remove(tempDir.Path() / "puzzle.ini");
    }
}

TEST_F(ShellKeepingTest, AQuittingSignalKeepsTheLastMoveAtOnce) {
    const std::string path = (tempDir.Path() / "puzzle").string();
    ASSERT_TRUE(WriteTestFile(path, PuzzleFile(77)));
    ASSERT_EQ(StartApplication(path.c_str()), 1);
    // Records the status in place of ending the process, which would take the test run with it. -1
    // stands for no exit yet.
    SetExitAfterSignalForTest([](int status) { exitStatus = status; });
    exitStatus = -1;
    // Ten steps of 10 ms make 100 ms, far short of the 2000 ms wait, so only the signal can cause
    // the write.
    ASSERT_NO_FATAL_FAILURE(DragFrontPiece(120, 40, 10, 10));
    const std::string kept = KeptGameFile();
    ASSERT_FALSE(fs::exists(kept)) << "the look after the drop is not due yet";
    const PuzzleRecord moved = GameRecordNow();

    ASSERT_EQ(raise(SIGTERM), 0);
    const uint32_t start = TimeGetTime();
    // The exit is awaited while messages are pumped, so work the signal leaves to the event loop
    // gets done.
    while (exitStatus == -1 && TimeGetTime() - start < 5000)
        PumpMessages();
    EXPECT_EQ(exitStatus, 0);
    const std::optional<PuzzleRecord> record = KeptRecord(kept);
    ASSERT_TRUE(record);
    EXPECT_TRUE(SameGame(*record, moved));
}

TEST_F(ShellKeepingTest, ASaveOverTheRunningFileTakesItsKeptGameAlong) {
    const std::string path = (tempDir.Path() / "puzzle").string();
    ASSERT_TRUE(WriteTestFile(path, PuzzleFile(77)));
    ASSERT_EQ(StartApplication(path.c_str()), 1);
    MovePiece(0, 30, 0);
    KeepGameNow();
    const std::string before = KeptGameFile();
    ASSERT_TRUE(fs::exists(before));

    // SaveGame answers with an empty string when it succeeds.
    ASSERT_EQ(SaveGame(path), "");
    KeepGameNow();
    EXPECT_FALSE(fs::exists(before)) << "its game is in the saved file now";
    EXPECT_EQ(KeptGameFile(), KeptGameFileOf(path)) << "kept under the file's new container";
    // A further move shows that keeping goes on after the save, now under the new name.
    MovePiece(0, 30, 0);
    KeepGameNow();
    EXPECT_TRUE(fs::exists(KeptGameFile()));
}

} // namespace
