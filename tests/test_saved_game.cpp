// Keeping a game: the saved record of the live model against the reader, the file written
// safely or not at all, the question before a changed game is set aside, and the solved
// notice with the play time.
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/commands.h"
#include "app/main_window.h"
#include "board/background.h"
#include "board/joining.h"
#include "board/rendering.h"
#include "board/screen.h"
#include "boxes/boxes.h"
#include "container/container_reader.h"
#include "container/puzzle_grid.h"
#include "container/records.h"
#include "container/saved_game.h"
#include "container/zoom.h"
#include "formats/container_format.h"
#include "geometry/puzzle_model.h"
#include "geometry/random.h"
#include "geometry/turning.h"
#include "hints/neighbours.h"
#include "input/arrange.h"
#include "input/mouse.h"
#include "pieces/piece_commands.h"
#include "platform/files.h"
#include "platform/qt_bridge.h"
#include "platform/surface.h"
#include "platform/ui.h"
#include "resources/menus.h"
#include "services/state_flags.h"
#include "tests/hooks/app.h"
#include "tests/hooks/geometry.h"
#include "tests/hooks/platform.h"
#include "tests/hooks/timers.h"
#include "tests/hooks/view.h"
#include "tests/support/test_making_support.h"
#include "tests/support/test_support.h"
#include "timers/clock.h"
#include "timers/timer.h"
#include "view/solved_notice.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPictureW = 240, kPictureH = 180;
constexpr uint32_t kTimeLimit = 600000;   // the saved game's clock: ten minutes
constexpr uint32_t kPlayedSeconds = 30;   // and its play time so far
constexpr const char* kPlayer = "player"; // the program bytes in front of the container

// The clock and the play time run on this; the timer thread reads it.
std::atomic<uint32_t> fakeNow{100000};
uint32_t FakeClock() {
    return fakeNow;
}

std::vector<uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A saved game of 4 x 3 pieces scattered over 640 x 480, with a clock and a play time.
std::vector<uint8_t> SavedGameFile() {
    const std::vector<uint8_t> bmp = MakeTestBmp(kPictureW, kPictureH, [](int x, int y) {
        return uint32_t(x * 255 / kPictureW) << 16 | uint32_t(y * 255 / kPictureH) << 8 |
               uint32_t(uint8_t(x + y));
    });
    pictureWidth = kPictureW;
    pictureHeight = kPictureH;
    zoom = layoutZoom = zoomRatio = 1.0;
    SeedRandom(77);
    EXPECT_TRUE(GridForNewPuzzle(12));
    CutTestGrid(Rect{0, 0, 640, 480});
    ShuffleOrder();
    PuzzleRecord record = RecordOfPuzzle(rows, columns, pieces, edges, stackOrder);
    record.header.timeLimit = kTimeLimit;
    record.header.playSeconds = kPlayedSeconds;
    const std::string player = kPlayer;
    std::vector<uint8_t> file;
    EXPECT_TRUE(
        WriteContainer(std::vector<uint8_t>(player.begin(), player.end()), bmp, record, file));
    ResetPuzzleModel();
    return file;
}

PuzzleRecord GameRecord() {
    TimerListGuard guard;
    return RecordOfGame();
}

// Piece m laid at its home place beside piece n and joined to it.
void JoinBeside(int32_t n, int32_t m) {
    TimerListGuard guard;
    Piece &a = pieces[size_t(n)], &b = pieces[size_t(m)];
    b.x = a.x - a.homeX + b.homeX;
    b.y = a.y - a.homeY + b.homeY;
    ASSERT_GE(LinkNeighbours(b, true), 0);
    AlignGroup(n, false);
}

// Every piece in its home place from (20, 20), joined into one group.
void SolveAll() {
    TimerListGuard guard;
    for (Piece& p : pieces) {
        p.x = 20 + p.homeX;
        p.y = 20 + p.homeY;
    }
    for (int i = 0; i < pieceCount; ++i)
        for (int attempt = 0; attempt < 2; ++attempt)
            if (LinkNeighbours(pieces[size_t(i)], true) >= 0) AlignGroup(i, false);
}

// The player running the saved game from a file in a directory of its own.
class SavedGameTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tempDir.Enter("jigsaw-save"));
        ResetGameForTest();
        fakeNow = 100000;
        SetClockTime(FakeClock);
        static const std::vector<uint8_t> game = SavedGameFile();
        container = tempDir.Path() / "puzzle";
        ASSERT_TRUE(WriteTestFile(container, game));
        ASSERT_EQ(StartApplication(container.c_str()), 1);
        ASSERT_EQ(pieceCount, 12);
    }
    void TearDown() override {
        if (MainWindow()) DestroyMainWindowForTest();
        ResetGameForTest();
        SetClockTime(nullptr);
        tempDir.Leave();
    }
    // The saved file read back as the running game, the way Restart reads it.
    static void ReadBack(const fs::path& path) {
        DestroyAllBoxes();
        ASSERT_EQ(ReadContainerFrom(path.c_str()), 1);
    }
    static void MakeBox(int32_t b, const char* name, int32_t piece) {
        ScriptDialogAnswer(name);
        ASSERT_EQ(CreateBox(b), 1);
        Piece& p = pieces[size_t(piece)];
        p.x = boxes[b].rect.left + 10 - p.leftExtent;
        p.y = boxes[b].rect.top + 20 - p.topExtent;
        PutInBox(b, piece, true);
        ASSERT_EQ(p.box, b);
    }

    TempDir tempDir;
    fs::path container;
};

} // namespace

// A played game at zoom 2: turned pieces, a group, two boxes (one minimised), a clock
// running; saved, read back and saved again.
TEST_F(SavedGameTest, SavedGameReadsBackFieldForFieldAndSavesAgainByteForByte) {
    RotatePiece(5, TurnRight, true);
    RotatePiece(7, TurnHalf, true);
    RotatePiece(9, TurnLeft, true);
    ASSERT_NO_FATAL_FAILURE(JoinBeside(0, 1));
    ASSERT_NO_FATAL_FAILURE(MakeBox(0, "Edges", 3));
    ASSERT_NO_FATAL_FAILURE(MakeBox(1, "Sky", 10));
    MinimiseBox(1);
    ASSERT_EQ(ZoomTo(2.0, 0, 0), 1);
    fakeNow += 75000;

    const PuzzleRecord before = GameRecord();
    EXPECT_EQ(before.header.zoom, 200);
    EXPECT_EQ(before.header.layoutZoom, 200);
    EXPECT_EQ(before.header.timeLimit, kTimeLimit - 75000);
    EXPECT_EQ(before.header.playSeconds, kPlayedSeconds + 75);
    EXPECT_FALSE(before.header.fresh);
    EXPECT_EQ(before.pieces[5].rotation, 90);
    EXPECT_EQ(before.pieces[7].rotation, 180);
    EXPECT_EQ(before.pieces[9].rotation, -90);
    EXPECT_EQ(before.pieces[3].box, 0);
    EXPECT_EQ(before.boxes[0].Name(), "Edges");
    EXPECT_EQ(before.boxes[0].pieceCount, 1);
    EXPECT_EQ(before.boxes[1].flags, kBoxMinimised);
    EXPECT_TRUE(before.boxes[2].IsFree());

    const fs::path first = tempDir.Path() / "first";
    const mode_t mask = umask(027); // the umask takes its bits off the executable mode
    ASSERT_EQ(SaveGame(first.string()), "");
    umask(mask);
    const std::vector<uint8_t> bytes = ReadBytes(first);
    PuzzleRecord parsed;
    ContainerPlace place;
    ASSERT_EQ(ParseContainer(bytes, parsed, &place), ContainerStatus::Ok);
    EXPECT_EQ(parsed, before);
    EXPECT_EQ(place.containerOffset, std::string(kPlayer).size());
    const std::vector<uint8_t> original = ReadBytes(container);
    EXPECT_TRUE(std::equal(original.begin(), original.begin() + place.recordOffset, bytes.begin()))
        << "the player and the picture go over as they are";
    struct stat st;
    ASSERT_EQ(stat(first.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0750);

    ASSERT_NO_FATAL_FAILURE(ReadBack(first));
    EXPECT_EQ(GameRecord(), before);
    EXPECT_EQ(pieces[0].GroupCount(), 2);
    EXPECT_EQ(pieces[1].groupMembers, pieces[0].groupMembers);
    EXPECT_EQ(zoom, 2.0);
    EXPECT_EQ(boxes[1].minimised, 1);
    EXPECT_EQ(boxes[0].count, 1);
    EXPECT_EQ(PlayTime(), (kPlayedSeconds + 75) * 1000);
    {
        TimerListGuard guard;
        EXPECT_EQ(ClockTimeLeft(), kTimeLimit - 75000);
    }
    EXPECT_FALSE(GameChanged()) << "a game just read has nothing to save";

    const fs::path second = tempDir.Path() / "second";
    ASSERT_EQ(SaveGame(second.string()), "");
    EXPECT_EQ(ReadBytes(second), bytes);
}

// How pieces and boxes overlap comes back with the game: zoomed out, laid at the edge,
// pieces heaped at the bottom with a middle one on top and the older box in front, the
// board read back from the saved game is the board as played, pixel for pixel.
TEST_F(SavedGameTest, OverlappingPiecesAndBoxesAreDrawnAlikeWhenReadBack) {
    ASSERT_NO_FATAL_FAILURE(MakeBox(0, "Edges", 3));
    ASSERT_NO_FATAL_FAILURE(MakeBox(1, "Sky", 10));
    ASSERT_EQ(ZoomTo(0.8, 0, 0), 1);
    ArrangeAtEdge();
    {
        TimerListGuard guard;
        BoxToFront(0);
        for (int i = 4; i < 9; ++i) {
            pieces[size_t(i)].x = 100 + 15 * i;
            pieces[size_t(i)].y = boardHeight - 60;
        }
        Puzzle_ChangeLast(6);
        RedrawWindowRect(ClientRect());
    }
    const std::vector<uint32_t> played = AllPixels(backBuffer);
    const int width = backBuffer.Width();
    const fs::path saved = tempDir.Path() / "saved";
    ASSERT_EQ(SaveGame(saved.string()), "");
    ASSERT_NO_FATAL_FAILURE(ReadBack(saved));
    ASSERT_EQ(backBuffer.Width(), width);
    const std::vector<uint32_t> resumed = AllPixels(backBuffer);
    const Rect view = ClientRect();
    int unlike = 0;
    for (int y = view.top; y < view.bottom; ++y)
        for (int x = view.left; x < view.right; ++x) {
            const size_t at = size_t(y) * size_t(width) + size_t(x);
            unlike += at < played.size() && played[at] != resumed[at];
        }
    EXPECT_EQ(unlike, 0);
}

// A game saved on a screen of ratio 2 is written as a standard screen writes it, so that
// it resumes in place on either: read there at twice the zoom, every place, box, turn and
// group as it was, and saved again as it was read.
TEST_F(SavedGameTest, AGameSavedOnADenseScreenResumesInPlaceOnEither) {
    RotatePiece(5, TurnRight, true);
    ASSERT_NO_FATAL_FAILURE(JoinBeside(0, 1));
    ASSERT_NO_FATAL_FAILURE(MakeBox(0, "Edges", 3));
    const PuzzleRecord standard = GameRecord();
    const fs::path saved = tempDir.Path() / "standard";
    ASSERT_EQ(SaveGame(saved.string()), "");

    // Every place, a boxed piece's too, scales with the ratio here: the zoom doubles.
    auto expectPlaces = [](const PuzzleRecord& r, double scale) {
        for (size_t n = 0; n < r.pieces.size(); ++n) {
            SCOPED_TRACE(n);
            const Piece& p = pieces[n];
            EXPECT_EQ(p.rotation, r.pieces[n].rotation);
            EXPECT_EQ(p.box, r.pieces[n].box);
            // Joined pieces are aligned to the cut, within a pixel of the place scaled.
            EXPECT_NEAR(p.x, r.pieces[n].x * scale, scale);
            EXPECT_NEAR(p.y, r.pieces[n].y * scale, scale);
        }
        EXPECT_EQ(boxes[0].rect.left, int(r.boxes[0].left * scale));
        EXPECT_EQ(boxes[0].rect.bottom, int(r.boxes[0].bottom * scale));
        EXPECT_EQ(pieces[0].GroupCount(), 2);
        EXPECT_EQ(pieces[1].groupMembers, pieces[0].groupMembers);
    };

    SetDeviceRatio(2);
    ASSERT_NO_FATAL_FAILURE(ReadBack(saved));
    EXPECT_EQ(zoom, 2.0);
    EXPECT_EQ(layoutZoom, 2.0);
    expectPlaces(standard, 2.0);
    const PuzzleRecord dense = GameRecord();
    EXPECT_EQ(dense.header.zoom, standard.header.zoom);
    EXPECT_EQ(dense.header.layoutZoom, standard.header.layoutZoom);
    EXPECT_EQ(dense.boxes, standard.boxes);
    for (size_t n = 0; n < dense.pieces.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_NEAR(dense.pieces[n].x, standard.pieces[n].x, 1.0);
        EXPECT_NEAR(dense.pieces[n].y, standard.pieces[n].y, 1.0);
    }
    const fs::path fromDense = tempDir.Path() / "dense";
    ASSERT_EQ(SaveGame(fromDense.string()), "");

    SetDeviceRatio(1);
    ASSERT_NO_FATAL_FAILURE(ReadBack(fromDense));
    EXPECT_EQ(zoom, 1.0);
    expectPlaces(standard, 1.0);
}

// Read on a dense screen, the game is cut at twice the zoom; what the window shows while the
// pieces are cut (when the progress window opens) is the picture at that zoom on the
// background colour, not the picture at half its size.
TEST_F(SavedGameTest, ADenseScreenShowsThePictureAtItsZoomWhileCutting) {
    const fs::path saved = tempDir.Path() / "standard";
    ASSERT_EQ(SaveGame(saved.string()), "");

    struct ShownWhenProgressOpens : QObject {
        std::vector<uint32_t> shown, expected;
        bool eventFilter(QObject* watched, QEvent* event) override {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (event->type() == QEvent::Show && widget && widget->isWindow() &&
                widget != MainWindow() && shown.empty()) {
                const Rect client = ClientRect();
                const BoardPoint at = PicturePlace();
                for (int y = client.top; y < client.bottom; ++y)
                    for (int x = client.left; x < client.right; ++x) {
                        shown.push_back(GetPixel(*windowDC, x, y) & 0xFFFFFF);
                        const int px = x + scrollX - at.x, py = y + scrollY - at.y;
                        const bool onPicture =
                            px >= 0 && px < pictureWidth && py >= 0 && py < pictureHeight;
                        expected.push_back(onPicture ? GetPixel(pictureDC, px, py)
                                                     : uint32_t(backgroundColor));
                    }
            }
            return QObject::eventFilter(watched, event);
        }
    } watch;
    qApp->installEventFilter(&watch);
    SetDeviceRatio(2);
    ASSERT_NO_FATAL_FAILURE(ReadBack(saved));
    qApp->removeEventFilter(&watch);
    SetDeviceRatio(1);
    ASSERT_EQ(zoom, 2.0);
    ASSERT_EQ(pictureWidth, 2 * kPictureW);
    ASSERT_FALSE(watch.shown.empty());
    EXPECT_TRUE(watch.shown == watch.expected);
}

TEST_F(SavedGameTest, TimeLeftIsTheLimitOfTheSavedClock) {
    fakeNow += kTimeLimit + 1;
    EXPECT_EQ(GameRecord().header.timeLimit, 0u);
    {
        TimerListGuard guard;
        delete currentClock;
    }
    fakeNow -= kTimeLimit;
    EXPECT_EQ(GameRecord().header.timeLimit, 0u);
}

// Each bad place gives a reason, writes nothing, and leaves a file there as it was.
TEST_F(SavedGameTest, AFailedSaveLeavesNoFileAndTheOldOneUntouched) {
    const fs::path dir = tempDir.Path() / "place";
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    struct Case {
        const char* name;
        fs::path target;
        std::string reason;
        std::function<void()> prepare, undo;
    };
    const auto limitFileSize = [] {
        // A write that reaches this size fails midway, as on a full disk.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1024, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &limit);
    };
    const auto unlimitFileSize = [] {
        rlimit limit{RLIM_INFINITY, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, SIG_DFL);
    };
    const std::vector<Case> cases = {
        {"no such folder", dir / "missing" / "game", "No such file or directory", {}, {}},
        {"a read-only file of that name",
         dir / "game",
         "Permission denied",
         [&] {
             WriteTestFile(dir / "game", old);
             fs::permissions(dir / "game", fs::perms::owner_read | fs::perms::group_read);
         },
         {}},
        {"a folder of that name",
         dir / "game",
         "Is a directory",
         [&] { fs::create_directory(dir / "game"); },
         {}},
        {"a device of that name", "/dev/null", "it is not a regular file", {}, {}},
        {"a folder where no file can be made", "/proc/jigsaw-game", "", {}, {}},
        {"the disk full midway", dir / "game", "File too large",
         [&] {
             WriteTestFile(dir / "game", old);
             limitFileSize();
         },
         unlimitFileSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directory(dir);
        if (c.prepare) c.prepare();
        const bool existed = fs::exists(c.target) && fs::is_regular_file(c.target);
        const std::string why = SaveGame(c.target.string());
        if (c.undo) c.undo();
        EXPECT_FALSE(why.empty());
        if (!c.reason.empty()) {
            EXPECT_EQ(why, c.reason);
        }
        if (existed) {
            EXPECT_EQ(ReadBytes(c.target), old);
        }
        for (const auto& entry : fs::directory_iterator(dir))
            EXPECT_EQ(entry.path(), dir / "game") << "a file was left behind";
        fs::permissions(dir, fs::perms::owner_all);
        if (fs::exists(dir / "game") && !fs::is_directory(dir / "game"))
            fs::permissions(dir / "game", fs::perms::owner_all);
    }
    // A folder without write permission binds only a user; the superuser writes anyway.
    if (geteuid() != 0) {
        fs::remove_all(dir);
        fs::create_directory(dir);
        fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(SaveGame((dir / "game").string()), "Permission denied");
        fs::permissions(dir, fs::perms::owner_all);
        EXPECT_TRUE(fs::is_empty(dir));
    }
}

// Save as through the dialog: the proposed name, the file written, a failure told and the
// game left unsaved; saving over the running file itself replaces it whole.
TEST_F(SavedGameTest, SaveAsProposesTheNameAndTellsAFailure) {
    EXPECT_EQ(ProposedSaveName(), container.string() + "-saved");
    pieces[2].x += 50;
    ASSERT_TRUE(GameChanged());

    ScriptDialogAnswer((tempDir.Path() / "missing" / "game").string());
    OnCommand(CmdSaveAs);
    ASSERT_EQ(ShownBoxes().size(), 1u);
    EXPECT_EQ(ShownBoxes()[0].text, "Can't save the game: No such file or directory");
    EXPECT_EQ(ShownBoxes()[0].icon, BoxIcon::Warning);
    EXPECT_TRUE(GameChanged());

    ScriptDialogAnswer(std::nullopt); // cancelled: nothing written, nothing told
    EXPECT_FALSE(SaveGameAs());
    EXPECT_EQ(ShownBoxes().size(), 1u);

    const fs::path saved = container.string() + "-saved";
    ScriptDialogAnswer(saved.string());
    EXPECT_TRUE(SaveGameAs());
    EXPECT_FALSE(GameChanged());
    ASSERT_NO_FATAL_FAILURE(ReadBack(saved));
    EXPECT_EQ(ProposedSaveName(), saved.string()) << "a resumed game saves where it came from";

    pieces[2].x += 50;
    const PuzzleRecord moved = GameRecord();
    ScriptDialogAnswer(saved.string()); // over the file being played
    EXPECT_TRUE(SaveGameAs());
    PuzzleRecord parsed;
    ASSERT_EQ(ParseContainer(ReadBytes(saved), parsed), ContainerStatus::Ok);
    EXPECT_EQ(parsed, moved);
    EXPECT_EQ(ShownBoxes().size(), 1u);
}

// The question of Exit and Restart over the game's state and the answer given.
TEST_F(SavedGameTest, ExitAndRestartAskBeforeAChangedGameIsLost) {
    enum class State { Unchanged, Restacked, Changed, Complete };
    enum class Answer { Yes, YesThenCancel, No, Cancel };
    struct Case {
        State state;
        Answer answer;
        bool asked, goesOn, saved;
    };
    const Case cases[] = {
        // Nothing to lose: no question, whatever answer the script holds.
        {State::Unchanged, Answer::Yes, false, true, false},
        {State::Unchanged, Answer::No, false, true, false},
        {State::Unchanged, Answer::Cancel, false, true, false},
        {State::Restacked, Answer::Cancel, false, true, false},
        {State::Complete, Answer::Yes, false, true, false},
        {State::Complete, Answer::No, false, true, false},
        {State::Complete, Answer::Cancel, false, true, false},
        {State::Changed, Answer::Yes, true, true, true},
        {State::Changed, Answer::YesThenCancel, true, false, false},
        {State::Changed, Answer::No, true, true, false},
        {State::Changed, Answer::Cancel, true, false, false},
    };
    const fs::path saved = tempDir.Path() / "kept";
    for (const bool restart : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(restart ? "restart" : "exit") + ", state " +
                         std::to_string(int(c.state)) + ", answer " +
                         std::to_string(int(c.answer)));
            DestroyAllBoxes();
            ASSERT_EQ(ReadContainerFrom(container.c_str()), 1);
            ClearTestScript();
            fs::remove(saved);
            const double startX = pieces[4].x;
            switch (c.state) {
            case State::Unchanged:
                break;
            case State::Restacked: {
                const int32_t front = stackOrder[0];
                lastPiece = front;
                OnCommand(CmdSendToBack);
                ASSERT_EQ(stackOrder.back(), front);
            } break;
            case State::Changed:
                pieces[4].x += 40;
                break;
            case State::Complete:
                SolveAll();
                ASSERT_EQ(pieces[0].GroupCount(), pieceCount);
                break;
            }
            const double playedX = pieces[4].x;
            ScriptBoxAnswer(c.answer == Answer::No       ? BoxNo
                            : c.answer == Answer::Cancel ? BoxCancel
                                                         : BoxYes);
            if (c.answer == Answer::Yes) ScriptDialogAnswer(saved.string());
            if (c.answer == Answer::YesThenCancel) ScriptDialogAnswer(std::nullopt);

            bool wentOn;
            if (restart) {
                OnCommand(CmdRestart);
                wentOn = pieces[4].x == startX;
                if (c.state == State::Changed) {
                    EXPECT_EQ(pieces[4].x, wentOn ? startX : playedX);
                }
            } else {
                wentOn = QueryExit() == 1;
            }
            EXPECT_EQ(wentOn, c.goesOn);
            const std::vector<ShownBox> shown = ShownBoxes();
            ASSERT_EQ(shown.size(), c.asked ? 1u : 0u);
            if (c.asked) {
                EXPECT_EQ(shown[0].text, restart ? "Save the game before restarting?"
                                                 : "Save the game before closing?");
                EXPECT_EQ(shown[0].buttons, BoxButtons::YesNoCancel);
                EXPECT_EQ(shown[0].icon, BoxIcon::Question);
            }
            EXPECT_EQ(fs::exists(saved), c.saved);
        }
    }
}

// What the UI thread does while a fetch on the timer thread joins piece 0 to its neighbour
// looks at the groups under the game lock: the question before exit, another fetch, and
// arranging's question whether to unlock the groups. Run under ThreadSanitizer.
TEST_F(SavedGameTest, GroupsAreReadUnderTheLockDuringAFetchThatJoinsPieceZero) {
    struct Case {
        const char* what;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"exit question",
         [] {
             ScriptBoxAnswer(BoxCancel);
             QueryExit();
         }},
        {"another fetch", [] { FetchNeighbour(5, 0); }},
        {"unlock question",
         [] {
             ScriptBoxAnswer(BoxNo);
             AskUnlockAll();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(ReadBack(container));
        ASSERT_EQ(pieces[0].GroupCount(), 0);
        FetchNeighbour(0, 0);
        ASSERT_NE(busyCount.load(), 0) << "the fetch runs";
        const uint32_t start = TimeGetTime();
        while (busyCount.load() != 0 && TimeGetTime() - start < 60000) {
            c.act();
            PumpMessages();
        }
        ClearTestScript();
        EXPECT_EQ(busyCount.load(), 0);
        EXPECT_GE(pieces[0].GroupCount(), 2); // a fetch asked for once the first ended may join more
    }
}

// A re-cut at another zoom keeps an unchanged game unchanged, and a changed one changed.
TEST_F(SavedGameTest, ZoomingIsNoChange) {
    ASSERT_EQ(ZoomTo(2.0, 0, 0), 1);
    EXPECT_FALSE(GameChanged());
    pieces[4].y += 30;
    ASSERT_EQ(ZoomTo(1.0, 0, 0), 1);
    EXPECT_TRUE(GameChanged());
}

// The merge that completes the puzzle shows the notice with the play time, on the UI
// thread; the next key or click takes it away. Reading a solved game shows none.
TEST_F(SavedGameTest, SolvingShowsTheNoticeUntilTheNextKeyOrClick) {
    fakeNow += 754000 - kPlayedSeconds * 1000;
    SolveAll();
    EXPECT_EQ(ShownSolvedNotice(), "") << "posted, not shown under the game lock";
    QApplication::processEvents();
    EXPECT_EQ(ShownSolvedNotice(), "Solved in 12:34");
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(MainWindow(), &key);
    EXPECT_EQ(ShownSolvedNotice(), "");

    ShowSolvedNotice(5000);
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(MainWindow(), &click);
    EXPECT_EQ(ShownSolvedNotice(), "");

    const fs::path solved = tempDir.Path() / "solved";
    ASSERT_EQ(SaveGame(solved.string()), "");
    ASSERT_NO_FATAL_FAILURE(ReadBack(solved));
    QApplication::processEvents();
    EXPECT_EQ(pieces[0].GroupCount(), pieceCount);
    EXPECT_EQ(ShownSolvedNotice(), "");
}

TEST(SolvedNoticeText, MinutesAndSecondsWithHoursFromTheFirstHour) {
    EXPECT_EQ(SolvedNoticeText(999), "Solved in 0:00");
    EXPECT_EQ(SolvedNoticeText(754000), "Solved in 12:34");
    EXPECT_EQ(SolvedNoticeText(3599999), "Solved in 59:59");
    EXPECT_EQ(SolvedNoticeText(3723000), "Solved in 1:02:03");
}

// A game of 19 x 14 pieces solved but for one, whose cells at zoom 2 are not those of zoom
// 1 doubled (25 and 51 pixels high): read on a screen of another ratio, and saved there and
// read on the first, the solved part is still one group, and everything lies where it was.
TEST(SavedGameAcrossScreens, ASolvedGameStaysOneGroupOnEveryScreen) {
    TempDir tempDir;
    ASSERT_TRUE(tempDir.Enter("jigsaw-screens"));
    ResetGameForTest();
    constexpr int kW = 480, kH = 360;
    const std::vector<uint8_t> bmp = MakeTestBmp(kW, kH, [](int x, int y) {
        return uint32_t(x * 255 / kW) << 16 | uint32_t(y * 255 / kH) << 8;
    });
    pictureWidth = kW;
    pictureHeight = kH;
    zoom = layoutZoom = zoomRatio = 1.0;
    SeedRandom(9);
    ASSERT_TRUE(GridForNewPuzzle(270));
    CutTestGrid(Rect{0, 0, 1280, 1024});
    ASSERT_EQ(rows * columns, 266);
    for (Piece& p : pieces) {
        p.x = 40 + p.homeX;
        p.y = 40 + p.homeY;
    }
    Piece& loose = pieces.back(); // the bottom right piece lies apart, far from its place
    loose.x = 900;
    loose.y = 700;
    const PuzzleRecord record = RecordOfPuzzle(rows, columns, pieces, edges, stackOrder);
    std::vector<uint8_t> file;
    ASSERT_TRUE(WriteContainer(std::vector<uint8_t>{'p'}, bmp, record, file));
    ResetPuzzleModel();
    const fs::path standard = tempDir.Path() / "standard", dense = tempDir.Path() / "dense";
    ASSERT_TRUE(WriteTestFile(standard, file));
    ASSERT_EQ(StartApplication(standard.c_str()), 1);

    struct Case {
        double ratio;
        const fs::path* path;
        double zoom;
    };
    const Case cases[] = {{2, &standard, 2}, {1, &dense, 1}, {2, &dense, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ratio " << c.ratio << ", "
                                        << (c.path == &dense ? "saved at ratio 2" : "saved at 1"));
        SetDeviceRatio(c.ratio);
        ASSERT_EQ(ReadContainerFrom(c.path->c_str()), 1);
        ASSERT_EQ(zoom, c.zoom);
        EXPECT_EQ(pieces[0].GroupCount(), pieceCount - 1);
        EXPECT_FALSE(pieces.back().groupMembers);
        // The picture's corner, and the piece apart, where the standard screen had them.
        EXPECT_NEAR(pieces[0].x, 40 * zoom, 1);
        EXPECT_NEAR(pieces[0].y, 40 * zoom, 1);
        EXPECT_NEAR(pieces.back().x, 900 * zoom, 1);
        EXPECT_NEAR(pieces.back().y, 700 * zoom, 1);
        if (c.ratio == 2 && c.path == &standard) {
            ASSERT_EQ(SaveGame(dense.string()), "");
        }
    }
    DestroyMainWindowForTest();
    SetDeviceRatio(1);
    ResetGameForTest();
    tempDir.Leave();
}
