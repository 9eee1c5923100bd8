// The shell: start-up from a container made here, the menu bar, the accelerators, the
// guards and commands of the dispatcher, Restart's fallback, About, "size" and "sound".
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <numeric>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/commands.h"
#include "app/main_window.h"
#include "board/background.h"
#include "board/board_window.h"
#include "board/moving.h"
#include "board/rendering.h"
#include "board/screen.h"
#include "container/container_reader.h"
#include "container/picture.h"
#include "container/puzzle_grid.h"
#include "container/records.h"
#include "dialogs/progress.h"
#include "dialogs/small_dialogs.h"
#include "formats/container_format.h"
#include "geometry/puzzle_model.h"
#include "geometry/random.h"
#include "input/arrange.h"
#include "input/mouse.h"
#include "platform/qt_bridge.h"
#include "platform/ui.h"
#include "resources/menus.h"
#include "services/settings.h"
#include "services/state_flags.h"
#include "tests/hooks/app.h"
#include "tests/hooks/board.h"
#include "tests/hooks/container.h"
#include "tests/hooks/dialogs.h"
#include "tests/hooks/geometry.h"
#include "tests/hooks/platform.h"
#include "tests/hooks/services.h"
#include "tests/hooks/timers.h"
#include "tests/support/test_making_support.h"
#include "tests/support/test_support.h"
#include "timers/clock.h"
#include "timers/timer.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPictureW = 240, kPictureH = 180;

// A 24-bit BMP whose colours change across and down.
std::vector<uint8_t> GradientBmp(int w, int h) {
    // Dividing by w and h keeps red and green below 255, and the cast wraps blue: at (239, 179) of
    // 240x180 the pixel is red 253, green 253, blue 162.
    return MakeTestBmp(w, h, [w, h](int x, int y) {
        return uint32_t(x * 255 / w) << 16 | uint32_t(y * 255 / h) << 8 | uint32_t(uint8_t(x + y));
    });
}

// A saved game of about `requested` pieces, cut as the maker cuts, with a fixed seed.
std::vector<uint8_t> SavedGame(int requested, uint32_t seed) {
    // Goes through the global model: the grid is fitted to the picture size, the pieces are cut
    // and shuffled, and the record is taken from the globals. The reset at the end clears the
    // model again, which the returned bytes no longer depend on. Non-fatal checks are used because
    // a gtest ASSERT needs a void function.
    const std::vector<uint8_t> bmp = GradientBmp(kPictureW, kPictureH);
    pictureWidth = kPictureW;
    pictureHeight = kPictureH;
    zoom = layoutZoom = zoomRatio = 1.0;
    // CutTestGrid cuts from the random state as it stands, so the seed must come before it; the
    // same seed then gives the same game.
    SeedRandom(seed);
    EXPECT_TRUE(GridForNewPuzzle(requested));
    CutTestGrid(Rect{0, 0, 640, 480});
    ShuffleOrder();
    PuzzleRecord record = RecordOfPuzzle(rows, columns, pieces, edges, stackOrder);
    const std::vector<uint8_t> player = {'p', 'l', 'a', 'y', 'e', 'r'};
    std::vector<uint8_t> file;
    EXPECT_TRUE(WriteContainer(player, bmp, record, file));
    ResetPuzzleModel();
    return file;
}

// Resets scripts, flags and module state that live in globals and would otherwise leak from one
// test, or one round of a loop, into the next. Tests that start the program more than once destroy
// the main window before calling it.
void ResetEverything() {
    ClearTestScript();
    ResetStateFlags();
    ResetTimersForTest();
    ResetClock();
    ResetProgressDisplay();
    ResetSmallDialogs();
    ResetRendering();
    ResetView();
    ResetBackground();
    ResetPicture();
    ResetContainerReader();
    ResetPuzzleModel();
}

QMainWindow* Window() {
    return qobject_cast<QMainWindow*>(MainWindow());
}

// Every test runs in a directory of its own, so that puzzle.ini starts absent.
class AppTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tempDir.Enter("jigsaw-app"));
        dir = tempDir.Path();
        ResetEverything();
        // Static, so the game is cut once per run and its bytes are written afresh into each
        // test's directory. The reset comes first, so the cutting does not start from another
        // test's state.
        static const std::vector<uint8_t> game = SavedGame(12, 77);
        container = (dir / "puzzle").string();
        ASSERT_TRUE(WriteTestFile(container, game));
    }
    void TearDown() override {
        // The window goes while the modules it uses still hold their state, and the directory goes
        // last because the program runs in it.
        if (MainWindow()) DestroyMainWindowForTest();
        ResetEverything();
        tempDir.Leave();
    }
    // A failed ASSERT in here returns from Start alone; a test that must stop then has to wrap the
    // call in ASSERT_NO_FATAL_FAILURE.
    void Start() {
        ASSERT_EQ(StartApplication(container.c_str()), 1);
        ASSERT_EQ(pieceCount, 12);
    }
    // Matches the texts exactly, with the ampersands and any key after a tab, and returns nullptr
    // when nothing fits. The popups are searched one level deep.
    QAction* Item(const QString& popup, const QString& text) {
        for (QAction* top : Window()->menuBar()->actions())
            if (top->text() == popup && top->menu())
                for (QAction* a : top->menu()->actions())
                    if (a->text() == text) return a;
        return nullptr;
    }

    TempDir tempDir;
    fs::path dir;
    std::string container;
};

// The accelerators' keys show after a tab, the toolkit's shortcut column; the items get no
// shortcut of their own, which would make the keys ambiguous beside the accelerators.
TEST_F(AppTest, StartUpShowsTheTrimmedMenuBarWithTheKeysButNoMarksOrShortcuts) {
    Start();
    const QStringList pieces = {"Rotate &left\tF5", "Rotate right\tF6", "Rotate &upside\tF7",
                                "U&nlock",          "&Send to back",    "Si&ze",
                                "Arrange at &edge", "Arrange in &grid"};
    const std::vector<std::pair<QString, QStringList>> expected = {
        {"&Pieces", pieces},
        {"&Boxes", {"&Create", "&Show all", "&Hide all", "D&ump", "&Destroy"}},
        {"&Cheat", {"&Show neighbour", "&Fetch neighbour", "&Rightway up", "&Peek", "&Auto solve"}},
        {"&View",
         {"&Background colour", "&Grayscale template", "&Preview", "Zoom &in", "Zoom &out"}},
        {"&Options", {"&Fast drag", "Show &outline of solved pieces"}},
        {"&Finish", {"&Save as...\tCtrl+S", "&Restart", "E&xit"}},
    };
    const QList<QAction*> bar = Window()->menuBar()->actions();
    // The extra entry is About, a plain action without a popup, checked after the loop.
    ASSERT_EQ(bar.size(), int(expected.size()) + 1);
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].first.toStdString());
        EXPECT_EQ(bar[int(i)]->text(), expected[i].first);
        ASSERT_NE(bar[int(i)]->menu(), nullptr);
        QStringList texts;
        for (QAction* a : bar[int(i)]->menu()->actions()) {
            texts << a->text();
            EXPECT_FALSE(a->isChecked());
            EXPECT_TRUE(a->shortcut().isEmpty());
        }
        EXPECT_EQ(texts, expected[i].second);
    }
    EXPECT_EQ(bar.back()->text(), "&About");
    EXPECT_EQ(bar.back()->menu(), nullptr);

    EXPECT_EQ(Window()->windowTitle().toStdString(), " - Puzzle 240x180; Picture 4x3 (12).");
    EXPECT_TRUE(Window()->isVisible());
    EXPECT_NE(windowDC, nullptr);
    // A pass is counted when there is a timer list to go over, so a count that grows by one proves
    // start-up created it. The shutdown tests use the same probe the other way round: the count
    // must stay.
    const uint64_t passes = TimerPassCount();
    RunTimerPass();
    EXPECT_EQ(TimerPassCount(), passes + 1) << "the timer list exists";

    QStringList keys;
    for (QShortcut* s : Window()->findChildren<QShortcut*>())
        keys << s->key().toString();
    keys.sort();
    EXPECT_EQ(keys, QStringList({"Alt+X", "Ctrl+S", "F5", "F6", "F7"}));

    // The piece popup menu repeats the items of "&Pieces" with their keys.
    QStringList popup;
    // OnMouse does not return until the popup menu closes, so the check is queued beforehand and
    // runs in the menu's own event loop. Closing the menu there lets the test go on.
    QTimer::singleShot(0, [&popup] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions()) {
            popup << a->text();
            EXPECT_TRUE(a->shortcut().isEmpty());
        }
        menu->close();
    });
    lastPiece = 0;
    OnMouse(MouseRightDown, PackMousePosition(10, 10));
    EXPECT_EQ(popup, pieces);
}

TEST_F(AppTest, AltXClosesThroughTheShutdown) {
    Start();
    for (QShortcut* s : Window()->findChildren<QShortcut*>())
        if (s->key() == QKeySequence("Alt+X")) emit s->activated();
    EXPECT_TRUE(Window()->isVisible()); // the close is posted, not run at once
    // Delivers the posted close; the shutdown has run when this returns, so the checks below see
    // its results.
    QApplication::processEvents();
    EXPECT_FALSE(Window()->isVisible());
    EXPECT_EQ(windowDC, nullptr);
    EXPECT_TRUE(HasFlags(FlagStopClock));
    EXPECT_FALSE(HasPuzzle());
    const uint64_t passes = TimerPassCount();
    RunTimerPass();
    EXPECT_EQ(TimerPassCount(), passes) << "the timer list is gone";
}

TEST_F(AppTest, ExitDuringAnAnimationEndsAndFreesIt) {
    struct Case {
        const char* what;
        int command;
    };
    const Case cases[] = {
        {"Show neighbour", CmdShowNeighbour},
        {"Fetch neighbour", CmdFetchNeighbour},
        {"Auto solve", CmdAutoSolve},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first round has no window to destroy; later ones still hold the one the previous
        // exit hid.
        if (MainWindow()) DestroyMainWindowForTest();
        ResetEverything();
        Start();
        // Slow enough to run on when the exit comes: a long blink, glides of 0.1 s a pixel.
        WriteSettingInt("ShowNeighbour", "count", 1000);
        WriteSettingInt("ShowNeighbour", "step", 100);
        WriteSettingInt("Move", "step", 100);
        WriteSettingInt("Move", "delta", 1);
        WriteSettingInt("AutoSolve", "step", -100);
        WriteSettingInt("AutoSolve", "min", -100);
        SelectPiece(0);
        // Counted before the command, so that the growth below belongs to the animation's timers.
        const int before = LiveTimerCount();
        OnCommand(c.command);
        ASSERT_NE(busyCount.load(), 0);
        EXPECT_GT(LiveTimerCount(), before);
        ScriptBoxAnswer(BoxNo); // the game the animation changed goes unsaved
        OnCommand(CmdExit);
        QApplication::processEvents();
        ASSERT_FALSE(Window()->isVisible()) << "the exit did not go through";
        EXPECT_EQ(LiveTimerCount(), 0) << "a timer outlived the shutdown";
        EXPECT_EQ(busyCount.load(), 0);
    }
}

TEST_F(AppTest, StartUpFailureTearsDownWhatItStarted) {
    fs::remove(container);
    EXPECT_EQ(StartApplication(container.c_str()), 0);
    EXPECT_EQ(MainWindow(), nullptr);
    EXPECT_EQ(windowDC, nullptr);
    // The timer list went with the timer thread: a pass finds nothing to go over.
    const uint64_t passes = TimerPassCount();
    RunTimerPass();
    EXPECT_EQ(TimerPassCount(), passes);
}

TEST_F(AppTest, GuardsOfTheDispatcher) {
    // A row sets the busy count and the flag word apart, because they refuse different commands:
    // CmdSaveAs passes with a busy count of 1 but not under FlagMaking.
    struct Case {
        int id;
        int busy;
        uint32_t flags;
        bool allowed;
    };
    const Case cases[] = {
        {CmdBackgroundColour, 0, 0, true},
        {CmdBackgroundColour, 1, 0, false},
        {CmdCreateBox, 1, 0, false},
        {CmdDestroyBox, 1, 0, false},
        {CmdShowNeighbour, 1, 0, false},
        {CmdAutoSolve, 1, 0, false},
        {CmdZoomIn, 1, 0, false},
        {CmdZoomOut, 1, 0, false},
        {CmdSize, 1, 0, true}, // its dialog refuses the re-cut itself
        {CmdSize, 0, 0, true},
        {CmdPreview, 1, 0, true},
        {CmdArrangeAtEdge, 1, 0, true},
        {CmdArrangeInGrid, 0, FlagMaking, false},
        {CmdGrayTemplate, 1, 0, true},
        {CmdRestart, 1, 0, true},
        {CmdSaveAs, 1, 0, true},
        {CmdSaveAs, 0, FlagMaking, false},
        {CmdFastDrag, 1, 0, true},
        {CmdOutlineSolved, 1, 0, true},
        {CmdExit, 1, 0, true},
        {CmdAbout, 1, 0, true},
        {CmdGrayTemplate, 0, FlagMaking, false},
        {CmdExit, 0, FlagMaking, false},
        {CmdAbout, 0, FlagMaking, false},
        {CmdExitKey, 0, FlagBusy, true},
        // The piece commands stay available while a hint animation runs.
        {CmdRotateLeft, 1, 0, true},
        {CmdSendToBack, 1, 0, true},
        {CmdRightWayUp, 1, 0, false},
        // The hints, refused only while an animation runs or a puzzle is made.
        {CmdShowNeighbour, 0, 0, true},
        {CmdFetchNeighbour, 0, 0, true},
        {CmdFetchNeighbour, 1, 0, false},
        {CmdPeek, 0, 0, true},
        {CmdPeek, 1, 0, false},
        {CmdAutoSolve, 0, 0, true},
        {CmdAutoSolve, 0, FlagMaking, false},
        // Not a command, or a command that later work wires.
        {40000, 0, 0, false},
        {40049, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Both globals are overwritten whole, so nothing carries over from the row before.
        // CommandAllowed is asked directly, with no program started and no command run.
        busyCount.store(c.busy);
        stateFlags.store(c.flags);
        EXPECT_EQ(CommandAllowed(c.id), c.allowed);
    }
}

TEST_F(AppTest, SizeOpensItsDialogDuringAnAnimationButRecutsOnlyWithoutOne) {
    Start();
    struct Case {
        const char* what;
        int busy;
        std::optional<std::string> answer;
        // The zoom expected afterwards. The rows build on each other: 1.5 in the second and third
        // is what the first row set, left alone because of the animation or the Cancel.
        double zoom;
    };
    const Case cases[] = {
        {"no animation, OK at 150 %", 0, "150", 1.5},
        {"an animation, OK at 200 %", 1, "200", 1.5},
        {"an animation, Cancel", 1, std::nullopt, 1.5},
        {"no animation, OK at 100 %", 0, "100", 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        busyCount.store(c.busy);
        // Queued before the command because the dialog opens and reads its answer inside
        // OnCommand; nullopt stands for Cancel.
        ScriptDialogAnswer(c.answer);
        OnCommand(CmdSize);
        busyCount.store(0);
        EXPECT_FALSE(TakeScriptedDialogAnswer().has_value()) << "the dialog took its answer";
        EXPECT_EQ(zoom, c.zoom);
        EXPECT_EQ(pieceCount, 12);
    }
}

TEST_F(AppTest, OptionTogglesAndTheirCheckMarks) {
    Start();
    struct Case {
        int id;
        const char* popup;
        const char* text;
        uint32_t flag;
        uint32_t refusingFlags; // each of these alone stops the toggle
    };
    const Case cases[] = {
        {CmdFastDrag, "&Options", "&Fast drag", FlagFastDrag, FlagDragging | FlagAutoSolving},
        {CmdOutlineSolved, "&Options", "Show &outline of solved pieces", FlagOutlineSolved,
         FlagAutoSolving},
        {CmdGrayTemplate, "&View", "&Grayscale template", FlagGrayTemplate, FlagMaking},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QAction* item = Item(c.popup, c.text);
        ASSERT_NE(item, nullptr);
        // Refused in either state, the toolkit's own toggle of the item must not stick.
        auto expectRefused = [&](bool on) {
            // Goes through the 32 bits one at a time until the shift pushes the bit out and leaves
            // zero. For Fast drag the body runs twice, once under FlagDragging and once under
            // FlagAutoSolving, so that neither flag can hide behind the other.
            for (uint32_t refusing = 1; refusing; refusing <<= 1) {
                if (!(c.refusingFlags & refusing)) continue;
                SetFlags(refusing);
                // trigger goes the way of a user's click: a checkable action flips its mark before
                // the handler runs, so a refusal has to put the mark back.
                item->trigger();
                EXPECT_EQ(HasFlags(c.flag), on);
                EXPECT_EQ(item->isChecked(), on);
                ClearFlags(refusing);
            }
        };
        expectRefused(false);
        item->trigger();
        EXPECT_TRUE(HasFlags(c.flag));
        EXPECT_TRUE(item->isChecked());
        EXPECT_TRUE(MenuItemChecked(c.id));
        // Now with the option on, where a wrong refusal would clear the mark instead of setting
        // it.
        expectRefused(true);
        OnCommand(c.id);
        EXPECT_FALSE(HasFlags(c.flag));
        EXPECT_FALSE(item->isChecked());
    }
}

TEST_F(AppTest, TemplateCheckMarkFollowsARestartThatRebuildsIt) {
    struct Case {
        const char* what;
        bool stop;
    };
    for (const Case& c : {Case{"rebuilt", false}, Case{"stopped", true}}) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(Start());
        OnCommand(CmdGrayTemplate);
        ASSERT_TRUE(HasFlags(FlagGrayTemplate));
        ASSERT_TRUE(MenuItemChecked(CmdGrayTemplate));
        // optional because the rebuilt round must have nothing pressing Stop; where the object
        // exists it has to outlive OnCommand, inside which the progress display appears.
        std::optional<StopWhenShown> stop;
        if (c.stop) stop.emplace("Preparing greyscale template...");
        OnCommand(CmdRestart);
        if (c.stop) {
            EXPECT_TRUE(stop->pressed);
        }
        // A stopped rebuild leaves no template, so the flag and both views of the mark have to be
        // off together; a rebuilt one keeps them on.
        EXPECT_EQ(HasFlags(FlagGrayTemplate), !c.stop);
        EXPECT_EQ(MenuItemChecked(CmdGrayTemplate), !c.stop);
        EXPECT_EQ(Item("&View", "&Grayscale template")->isChecked(), !c.stop);
        DestroyMainWindowForTest();
        ResetEverything();
    }
}

TEST_F(AppTest, RestartReadsTheContainerAgainAndKeepsTheCount) {
    Start();
    const double savedX = pieces[0].x;
    pieces[0].x += 100; // moved by the player
    SetFlags(FlagAutoSolving);
    OnCommand(CmdRestart);
    // Restart writes the count, so 0 means the refused attempt got nowhere near it; the accepted
    // one below leaves 12.
    EXPECT_EQ(ReadSetting(kSettingCount), 0) << "refused during auto solve";
    ClearFlags(FlagAutoSolving);
    ScriptBoxAnswer(BoxNo); // not saved: the move is given up
    OnCommand(CmdRestart);
    EXPECT_EQ(ReadSetting(kSettingCount), 12);
    EXPECT_EQ(pieces[0].x, savedX);
    // One box over both attempts: the refused restart did not even ask.
    ASSERT_EQ(ShownBoxes().size(), 1u);
    EXPECT_EQ(ShownBoxes()[0].text, "Save the game before restarting?");
}

TEST_F(AppTest, RestartFallsBackToNewPuzzlesUntilOneStandsOrTheUserCancels) {
    Start();
    fs::remove(container); // the container can no longer be read
    // A count of 1 is refused silently, 5000 with a message; 6 gives a new puzzle.
    ScriptDialogAnswer("1");
    ScriptDialogAnswer("5000");
    ScriptDialogAnswer("6");
    OnCommand(CmdRestart);
    // The three counts asked, then the new puzzle's time limit (cancelled: no clock).
    EXPECT_EQ(ScriptedEditTexts(), (std::vector<std::string>{"12", "12", "12", "1"}));
    EXPECT_TRUE(HasPuzzle());
    // The grid may come out smaller than asked, so the count is checked against the grid and the
    // upper bound of 6.
    EXPECT_EQ(pieceCount, rows * columns);
    EXPECT_LE(pieceCount, 6);
    EXPECT_EQ(ReadSetting(kSettingCount), 0) << "only a restart from the container keeps it";

    // Empties the recorded edit texts and answers of the first half, so the list below shows the
    // second restart alone.
    ResetSmallDialogs();
    ScriptDialogAnswer(std::nullopt); // Cancel ends the attempts: "6" is never asked for
    ScriptDialogAnswer("6");
    const int before = pieceCount;
    OnCommand(CmdRestart);
    // A single text means a single dialog, opened with the current count; the 6 stays unused.
    EXPECT_EQ(ScriptedEditTexts(), (std::vector<std::string>{std::to_string(before)}));
}

TEST_F(AppTest, AboutShowsTheNameAndVersion) {
    Start();
    QString text, title;
    // The About box is modal and OnCommand waits for it, so the reading is queued first and runs
    // inside the box's event loop; accept ends the wait.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        text = box->text();
        title = box->windowTitle();
        box->accept();
    });
    OnCommand(CmdAbout);
    // Anchored at both ends with three number groups, so the test holds across version changes but
    // allows no extra text.
    EXPECT_TRUE(QRegularExpression("^Jigsaw \\d+\\.\\d+\\.\\d+$").match(text).hasMatch())
        << text.toStdString();
    EXPECT_EQ(title, "");
}

TEST_F(AppTest, SizeAndSoundSettingsAtStartUp) {
    struct Case {
        const char* ini;
        bool maximised;
        bool sound;
    };
    // A size of 0, or none given, starts maximised, while 2 and -1 do not; a sound of 0 turns
    // sound off and 3 leaves it on.
    const Case cases[] = {
        {"", true, true},
        {"[Common]\nsize=0\nsound=0\n", true, false},
        {"[Common]\nsize=2\nsound=3\n", false, true},
        {"[Common]\nsize=-1\nsound=\n", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // Start reads it; opening it also cuts off the previous row's text.
        std::ofstream(dir / "puzzle.ini") << c.ini;
        Start();
        EXPECT_EQ(StartedMaximised(), c.maximised);
        EXPECT_EQ(Window()->isMaximized(), c.maximised);
        // Not maximised, or un-maximised: three quarters of the available screen, centred.
        const QRect screen = Window()->screen()->availableGeometry();
        // normalGeometry gives the un-maximised rectangle even for a maximised window, so one
        // check serves the four rows. With 800x600 available it must be 600x450.
        const QRect normal = Window()->normalGeometry();
        EXPECT_EQ(normal.size(), QSize(screen.width() * 3 / 4, screen.height() * 3 / 4));
        EXPECT_EQ(normal.center(), screen.center());
        EXPECT_EQ(HasFlags(FlagSound), c.sound);
        DestroyMainWindowForTest();
        EXPECT_FALSE(HasFlags(FlagSound)) << "shutdown turns sound off";
        ResetEverything();
    }
}

} // namespace
