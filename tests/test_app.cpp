// The shell: start-up from a container made here, the menu bar, the accelerators, the
// guards and commands of the dispatcher, Restart's fallback, About, "size" and "sound".
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QRegularExpression>
#include <QShortcut>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <numeric>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/commands.h"
#include "app/main_window.h"
#include "app/settings.h"
#include "app/state_flags.h"
#include "board/arrange.h"
#include "board/rendering.h"
#include "container/container_format.h"
#include "container/container_reader.h"
#include "container/picture.h"
#include "container/puzzle_grid.h"
#include "dialogs/progress.h"
#include "dialogs/small_dialogs.h"
#include "geometry/puzzle_model.h"
#include "geometry/random.h"
#include "platform/qt_bridge.h"
#include "platform/ui.h"
#include "timers/clock.h"
#include "timers/timer.h"
#include "view/background.h"
#include "view/board_view.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPictureW = 240, kPictureH = 180;

// A 24-bit BMP whose colours change across and down.
std::vector<uint8_t> GradientBmp(int w, int h) {
    const int rowSize = (w * 3 + 3) & ~3;
    const uint32_t bitsSize = uint32_t(rowSize * h), fileSize = 54 + bitsSize;
    std::vector<uint8_t> b(fileSize, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = uint8_t(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, fileSize);
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(w));
    put32(22, uint32_t(h));
    b[26] = 1;
    b[28] = 24;
    put32(34, bitsSize);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &b[54 + size_t(h - 1 - y) * rowSize + size_t(x) * 3];
            p[0] = uint8_t(x + y), p[1] = uint8_t(y * 255 / h), p[2] = uint8_t(x * 255 / w);
        }
    return b;
}

// A saved game of about `requested` pieces, cut as the maker cuts, with a fixed seed.
std::vector<uint8_t> SavedGame(int requested, uint32_t seed) {
    const std::vector<uint8_t> bmp = GradientBmp(kPictureW, kPictureH);
    pictureWidth = kPictureW;
    pictureHeight = kPictureH;
    zoom = layoutZoom = zoomRatio = 1.0;
    SeedRandom(seed);
    EXPECT_TRUE(GridForNewPuzzle(requested));
    pieceCount = rows * columns;
    pieces = std::vector<Piece>(size_t(pieceCount));
    edges = std::vector<Edge>(size_t(2 * pieceCount - rows - columns));
    edgeCount = 0;
    stackOrder.assign(size_t(pieceCount), 0);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            InitPiece(pieces[size_t(r * columns + c)], Rect{0, 0, 640, 480}, c, r, r * columns + c);
    std::iota(stackOrder.begin(), stackOrder.end(), 0);
    ShuffleOrder();
    PuzzleRecord record = RecordOfPuzzle(rows, columns, pieces, edges, stackOrder);
    const std::vector<uint8_t> player = {'p', 'l', 'a', 'y', 'e', 'r'};
    std::vector<uint8_t> file;
    EXPECT_TRUE(WriteContainer(player, bmp, record, file));
    ResetPuzzleModel();
    return file;
}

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
        previous = fs::current_path();
        dir = fs::temp_directory_path() /
              ("jigsaw-app-" + std::to_string(getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::current_path(dir);
        ResetEverything();
        static const std::vector<uint8_t> game = SavedGame(12, 77);
        container = (dir / "puzzle").string();
        std::ofstream(container, std::ios::binary)
            .write(reinterpret_cast<const char*>(game.data()), std::streamsize(game.size()));
    }
    void TearDown() override {
        if (MainWindow()) DestroyMainWindowForTest();
        ResetEverything();
        fs::current_path(previous);
        fs::remove_all(dir);
    }
    void Start() {
        ASSERT_EQ(StartApplication(container.c_str()), 1);
        ASSERT_EQ(pieceCount, 12);
    }
    QAction* Item(const QString& popup, const QString& text) {
        for (QAction* top : Window()->menuBar()->actions())
            if (top->text() == popup && top->menu())
                for (QAction* a : top->menu()->actions())
                    if (a->text() == text) return a;
        return nullptr;
    }

    fs::path previous, dir;
    std::string container;
};

TEST_F(AppTest, StartUpShowsTheTrimmedMenuBarWithoutMarksOrShortcutTexts) {
    Start();
    const std::vector<std::pair<QString, QStringList>> expected = {
        {"&Pieces",
         {"Rotate &left", "Rotate right", "Rotate &upside", "U&nlock", "&Send to back", "Si&ze",
          "Arrange at &edge", "Arrange in &grid"}},
        {"&Boxes", {"&Create", "&Show all", "&Hide all", "D&ump", "&Destroy"}},
        {"&Cheat", {"&Show neighbour", "&Fetch neighbour", "&Rightway up", "&Peek", "&Auto solve"}},
        {"&View",
         {"&Background colour", "&Grayscale template", "&Preview", "Zoom &in", "Zoom &out"}},
        {"&Options", {"&Fast drag", "Show &outline of solved pieces"}},
        {"&Finish", {"&Restart", "E&xit"}},
    };
    const QList<QAction*> bar = Window()->menuBar()->actions();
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
    const uint64_t passes = TimerPassCount();
    RunTimerPass();
    EXPECT_EQ(TimerPassCount(), passes + 1) << "the timer list exists";

    QStringList keys;
    for (QShortcut* s : Window()->findChildren<QShortcut*>())
        keys << s->key().toString();
    keys.sort();
    EXPECT_EQ(keys, QStringList({"Alt+X", "F5", "F6", "F7"}));
}

TEST_F(AppTest, AltXClosesThroughTheShutdown) {
    Start();
    for (QShortcut* s : Window()->findChildren<QShortcut*>())
        if (s->key() == QKeySequence("Alt+X")) emit s->activated();
    EXPECT_TRUE(Window()->isVisible()); // the close is posted, not run at once
    QApplication::processEvents();
    EXPECT_FALSE(Window()->isVisible());
    EXPECT_EQ(windowDC, nullptr);
    EXPECT_TRUE(HasFlags(FlagStopClock));
    EXPECT_FALSE(HasPuzzle());
    const uint64_t passes = TimerPassCount();
    RunTimerPass();
    EXPECT_EQ(TimerPassCount(), passes) << "the timer list is gone";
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
    struct Case {
        int id;
        int busy;
        uint32_t flags;
        bool allowed;
    };
    const Case cases[] = {
        {40044, 0, 0, true},
        {40044, 1, 0, false},
        {40034, 1, 0, false},
        {40038, 1, 0, false},
        {40039, 1, 0, false},
        {40043, 1, 0, false},
        {40047, 1, 0, false},
        {40048, 1, 0, false},
        {40045, 1, 0, true},
        {40052, 1, 0, true},
        {40056, 1, 0, true},
        {40058, 1, 0, true},
        {40053, 1, 0, true},
        {40001, 1, 0, true},
        {40045, 0, FlagMaking, false},
        {40053, 0, FlagMaking, false},
        {40001, 0, FlagMaking, false},
        {40002, 0, FlagBusy, true},
        // Not a command, or a command that later work wires.
        {40000, 0, 0, false},
        {40049, 0, 0, false},
        {40026, 0, 0, false},
        {40046, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        busyCount.store(c.busy);
        stateFlags.store(c.flags);
        EXPECT_EQ(CommandAllowed(c.id), c.allowed);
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
        {40056, "&Options", "&Fast drag", FlagFastDrag, FlagDragging | FlagAutoSolving},
        {40058, "&Options", "Show &outline of solved pieces", FlagOutlineSolved, FlagAutoSolving},
        {40045, "&View", "&Grayscale template", FlagGrayTemplate, FlagMaking},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QAction* item = Item(c.popup, c.text);
        ASSERT_NE(item, nullptr);
        // Refused in either state, the toolkit's own toggle of the item must not stick.
        auto expectRefused = [&](bool on) {
            for (uint32_t refusing = 1; refusing; refusing <<= 1) {
                if (!(c.refusingFlags & refusing)) continue;
                SetFlags(refusing);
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
        expectRefused(true);
        OnCommand(c.id);
        EXPECT_FALSE(HasFlags(c.flag));
        EXPECT_FALSE(item->isChecked());
    }
}

TEST_F(AppTest, RestartReadsTheContainerAgainAndKeepsTheCount) {
    Start();
    const double savedX = pieces[0].x;
    pieces[0].x += 100; // moved by the player
    SetFlags(FlagAutoSolving);
    OnCommand(40052);
    EXPECT_EQ(ReadSetting(kSettingCount), 0) << "refused during auto solve";
    ClearFlags(FlagAutoSolving);
    OnCommand(40052);
    EXPECT_EQ(ReadSetting(kSettingCount), 12);
    EXPECT_EQ(pieces[0].x, savedX);
    EXPECT_TRUE(ShownBoxes().empty());
}

TEST_F(AppTest, RestartFallsBackToNewPuzzlesUntilOneStandsOrTheUserCancels) {
    Start();
    fs::remove(container); // the container can no longer be read
    // A count of 1 is refused silently, 5000 with a message; 6 gives a new puzzle.
    ScriptDialogAnswer("1");
    ScriptDialogAnswer("5000");
    ScriptDialogAnswer("6");
    OnCommand(40052);
    // The three counts asked, then the new puzzle's time limit (cancelled: no clock).
    EXPECT_EQ(ScriptedEditTexts(), (std::vector<std::string>{"12", "12", "12", "1"}));
    EXPECT_TRUE(HasPuzzle());
    EXPECT_EQ(pieceCount, rows * columns);
    EXPECT_LE(pieceCount, 6);
    EXPECT_EQ(ReadSetting(kSettingCount), 0) << "only a restart from the container keeps it";

    ResetSmallDialogs();
    ScriptDialogAnswer(std::nullopt); // Cancel ends the attempts: "6" is never asked for
    ScriptDialogAnswer("6");
    const int before = pieceCount;
    OnCommand(40052);
    EXPECT_EQ(ScriptedEditTexts(), (std::vector<std::string>{std::to_string(before)}));
}

TEST_F(AppTest, AboutShowsTheNameAndVersion) {
    Start();
    QString text, title;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        text = box->text();
        title = box->windowTitle();
        box->accept();
    });
    OnCommand(40001);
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
    const Case cases[] = {
        {"", true, true},
        {"[Common]\nsize=0\nsound=0\n", true, false},
        {"[Common]\nsize=2\nsound=3\n", false, true},
        {"[Common]\nsize=-1\nsound=\n", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        std::ofstream(dir / "puzzle.ini") << c.ini;
        Start();
        EXPECT_EQ(StartedMaximised(), c.maximised);
        EXPECT_EQ(Window()->isMaximized(), c.maximised);
        EXPECT_EQ(HasFlags(FlagSound), c.sound);
        DestroyMainWindowForTest();
        EXPECT_FALSE(HasFlags(FlagSound)) << "shutdown turns sound off";
        ResetEverything();
    }
}

} // namespace
