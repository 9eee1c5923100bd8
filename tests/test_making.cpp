// The making driver: a new puzzle from a loaded picture, the random-turn question, Stop in
// the progress display, every limit and refusal, and puzzles read from a container as a
// saved game or a fresh one.
#include <QLabel>
#include <QMainWindow>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "board/background.h"
#include "board/board_window.h"
#include "board/rendering.h"
#include "board/screen.h"
#include "boxes/boxes.h"
#include "container/container_reader.h"
#include "container/making.h"
#include "container/picture.h"
#include "container/records.h"
#include "dialogs/dialog_window_qt.h"
#include "dialogs/progress.h"
#include "dialogs/small_dialogs.h"
#include "formats/container_format.h"
#include "geometry/piece_image.h"
#include "geometry/puzzle_model.h"
#include "geometry/random.h"
#include "geometry/turning.h"
#include "input/mouse.h"
#include "platform/qt_bridge.h"
#include "platform/ui.h"
#include "services/settings.h"
#include "services/state_flags.h"
#include "tests/hooks/board.h"
#include "tests/hooks/dialogs.h"
#include "tests/hooks/platform.h"
#include "tests/hooks/timers.h"
#include "tests/support/test_making_support.h"
#include "tests/support/test_support.h"
#include "timers/clock.h"
#include "timers/timer.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kTooManyPieces = "Too many pieces. The maximum number of pieces is";
constexpr const char* kRotateQuestion = "Do you wish to rotate pieces randomly";

uint32_t fakeNow = 0;
uint32_t FakeClock() {
    return fakeNow;
}

// A 24-bit bottom-up BMP with a smooth picture, so that every piece differs.
std::vector<uint8_t> MakeBmp(int w, int h) {
    return MakeTestBmp(w, h, SmoothPicture(w, h));
}

bool IsPermutation(const std::vector<int32_t>& order, int n) {
    std::vector<int32_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int32_t> expected(static_cast<size_t>(n));
    std::iota(expected.begin(), expected.end(), 0);
    return sorted == expected;
}

std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const ShownBox& box : ShownBoxes())
        texts.push_back(box.text);
    return texts;
}

// A main window, a view of 1000 x 700, a timer list on a fake clock, fresh settings.
class MakingTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tempDir.Enter("making"));
        directory = tempDir.Path();

        ResetGameForTest();
        ASSERT_TRUE(CreateTimerListForTest());
        fakeNow = 5000;
        SetTimerClock(FakeClock);
        SetClockTime(FakeClock);
        ASSERT_NO_FATAL_FAILURE(mainWindow.Open(1000, 700));
        SeedRandom(1234);
    }
    void TearDown() override {
        ResetGameForTest();
        mainWindow.Close();
        tempDir.Leave();
    }

    void LoadTestPicture(int w, int h) {
        const fs::path path = directory / "picture.bmp";
        ASSERT_NO_FATAL_FAILURE(LoadBmpPicture(path, w, h, SmoothPicture(w, h)));
        ASSERT_EQ(pictureWidth, w);
    }

    // Cuts a new grid in memory as the maker does, without images.
    static void CutInMemory(int r, int c) {
        rows = r;
        columns = c;
        cellWidth = pictureWidth / c;
        cellHeight = pictureHeight / r;
        CutTestGrid(Rect{0, 0, 1000, 700});
    }

    // A program file carrying the picture and the record.
    fs::path WriteContainerFile(const std::vector<uint8_t>& bmp, const PuzzleRecord& record) {
        const std::vector<uint8_t> player = {'p', 'l', 'a', 'y', 'e', 'r'};
        std::vector<uint8_t> file;
        EXPECT_TRUE(WriteContainer(player, bmp, record, file));
        const fs::path path = directory / "puzzle";
        EXPECT_TRUE(WriteTestFile(path, file));
        return path;
    }

    // A saved 7 x 5 game of a 721 x 500 picture, the pieces apart on a grid of 130 pixels
    // (cells are 103 x 100), except for pieces 2, 3, 9 and 10, which lie near enough to
    // join: 3 is 5 pixels short of 2's right side, 9 is 8 pixels below 2, and 10 is 6 pixels
    // past 9's right side but 11 pixels off 3's line. Piece 2 has to join twice: 9 prefers
    // 10, so on its own turn 9 never tries 2. Pieces 20 and 21 are turned; the stacking
    // order is reversed.
    PuzzleRecord SavedGame() {
        pictureWidth = 721;
        pictureHeight = 500;
        CutInMemory(5, 7);
        for (Piece& p : pieces) {
            p.x = 40 + (p.index % 7) * 130;
            p.y = 40 + (p.index / 7) * 130;
        }
        Piece &p2 = pieces[2], &p3 = pieces[3], &p9 = pieces[9], &p10 = pieces[10];
        p3.x = p2.x + p2.homeWidth - 5;
        p3.y = p2.y;
        p9.x = p2.x;
        p9.y = p2.y + p2.homeHeight + 8;
        p10.x = p9.x + p9.homeWidth + 6;
        p10.y = p9.y;
        RotateGeometry(pieces[20], TurnRight);
        RotateGeometry(pieces[21], TurnHalf);
        std::reverse(stackOrder.begin(), stackOrder.end());
        PuzzleRecord record = RecordOfPuzzle(rows, columns, pieces, edges, stackOrder);
        pieces.clear();
        edges.clear();
        stackOrder.clear();
        pieceCount = 0;
        edgeCount = 0;
        pictureWidth = pictureHeight = 0;
        return record;
    }

    TempDir tempDir;
    fs::path directory;
    TestMainWindow mainWindow;
};

} // namespace

TEST_F(MakingTest, NewPuzzleOf100PiecesOf721x500) {
    LoadTestPicture(721, 500);
    WriteSetting(kSettingCurvesColor.red, 0x1FF); // only the low byte counts
    WriteSetting(kSettingLastPieceColor.green, 0x180);
    WriteSetting(kSettingFill, 0);
    ASSERT_EQ(MakePuzzle(100), 1);

    EXPECT_EQ(pieceCount, 96);
    EXPECT_EQ(columns, 12);
    EXPECT_EQ(rows, 8);
    EXPECT_EQ(cellWidth, 60);
    EXPECT_EQ(cellHeight, 62);
    EXPECT_EQ(edgeCount, 2 * 96 - 8 - 12);
    EXPECT_EQ(snapTolerance, 10);
    EXPECT_EQ(curveColor, Rgb(0xFF, 0, 0));
    EXPECT_EQ(lastPieceColor, Rgb(0, 0x80, 0));
    EXPECT_FALSE(HasAnyFlag(FlagFill));
    const std::string title = mainWindow.Window()->windowTitle().toStdString();
    EXPECT_TRUE(title.ends_with("Picture 12x8 (96).")) << title;
    for (const Piece& p : pieces) {
        ASSERT_TRUE(p.imageDC && p.imageDC->GetBitmap()) << p.index;
        EXPECT_EQ(p.imageDC->Width(), p.width);
        EXPECT_EQ(p.maskDC->Height(), p.height);
    }
    EXPECT_TRUE(IsPermutation(stackOrder, 96));
    EXPECT_FALSE(std::is_sorted(stackOrder.begin(), stackOrder.end())); // shuffled
    // Everything of the making is over: flags, cursor, progress display, drag buffers.
    EXPECT_FALSE(HasAnyFlag(FlagMaking | FlagBusy | FlagPictureShown | FlagRecut));
    EXPECT_EQ(CurrentCursor(), CursorKind::Arrow);
    EXPECT_EQ(progressDisplay.progressWindow.load(), nullptr);
    EXPECT_TRUE(dragUnder && dragMask && dragImage && frameEdges);
    // The question came (unanswered: No), then the time-limit dialog (cancelled: no clock).
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kRotateQuestion});
    EXPECT_EQ(ShownBoxes()[0].buttons, BoxButtons::YesNo);
    EXPECT_EQ(ShownBoxes()[0].icon, BoxIcon::Question);
    EXPECT_EQ(ScriptedEditTexts().size(), 1u);
    EXPECT_EQ(currentClock, nullptr);
    // The board shows the pieces: the back buffer differs from the background at a piece.
    const Piece& front = pieces[size_t(stackOrder[0])];
    const Rect r = PieceBounds(front);
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    EXPECT_EQ(GetPixel(backBuffer, cx, cy),
              GetPixel(*front.imageDC, cx - r.left, cy - r.top)); // fill off: the whole box
}

TEST_F(MakingTest, RandomTurnQuestionDecidesTheTurns) {
    for (int answer : {BoxYes, BoxNo}) {
        SCOPED_TRACE(answer == BoxYes ? "Yes" : "No");
        ClearTestScript();
        LoadTestPicture(721, 500);
        ScriptBoxAnswer(answer);
        ScriptDialogAnswer("2"); // the time limit
        ASSERT_EQ(MakePuzzle(35), 1);
        const int turned = int(std::count_if(pieces.begin(), pieces.end(),
                                             [](const Piece& p) { return p.rotation != 0; }));
        if (answer == BoxYes)
            EXPECT_GT(turned, 0);
        else
            EXPECT_EQ(turned, 0);
        ASSERT_NE(currentClock, nullptr);
        EXPECT_EQ(currentClock->deadline, fakeNow + 2 * 60000u);
        EXPECT_EQ(ReadSetting(kSettingClockMax), 2);
    }
}

TEST_F(MakingTest, StopReleasesEverything) {
    for (const char* stage : {"Preparing pieces...", "Preparing graphics..."}) {
        SCOPED_TRACE(stage);
        ClearTestScript();
        LoadTestPicture(721, 500);
        StopWhenShown stop(stage);
        EXPECT_EQ(MakePuzzle(250), 0);
        EXPECT_TRUE(stop.pressed);
        EXPECT_TRUE(pieces.empty());
        EXPECT_TRUE(edges.empty());
        EXPECT_TRUE(stackOrder.empty());
        EXPECT_EQ(pieceCount, 0);
        EXPECT_EQ(edgeCount, 0);
        EXPECT_FALSE(HasAnyFlag(FlagMaking | FlagBusy | FlagRecut));
        EXPECT_EQ(CurrentCursor(), CursorKind::Arrow);
        EXPECT_EQ(progressDisplay.progressWindow.load(), nullptr);
        EXPECT_TRUE(BoxTexts().empty()); // no question, no dialog
        EXPECT_TRUE(ScriptedEditTexts().empty());
        // The picture stays for another try; the title names no puzzle.
        EXPECT_EQ(pictureWidth, 721);
        EXPECT_TRUE(mainWindow.Window()->windowTitle().endsWith("Puzzle 721x500"))
            << mainWindow.Window()->windowTitle().toStdString();
    }
}

TEST_F(MakingTest, LimitsAndRefusals) {
    struct Case {
        const char* what;
        int pictureW, pictureH; // 0: no picture
        int requested;
        std::function<void()> arrange;
        int result;
        std::vector<std::string> boxes;
        int pieces;
    };
    const Case cases[] = {
        {"one piece", 721, 500, 1, nullptr, 0, {}, 0},
        {"no pieces", 721, 500, 0, nullptr, 0, {}, 0},
        {"cancelled count", 721, 500, -1, nullptr, 0, {}, 0},
        {"zoomed", 721, 500, 35, [] { zoom = 1.5; }, 0, {"Cannot remake a zoomed puzzle"}, 0},
        {"no picture", 0, 0, 35, nullptr, 0, {"An unknown error has occured !"}, 0},
        {"294 full cells", 721, 500, 300, nullptr, 0, {kTooManyPieces}, 0},
        {"cells of 18 short of the count", 721, 500, 1000, nullptr, 0, {kTooManyPieces}, 0},
        {"cells of 17", 170, 170, 100, nullptr, 0, {kTooManyPieces}, 0},
        {"no window surface", 721, 500, 35, [] { ResetView(); }, 0, {}, 0},
        {"2 x 1", 721, 500, 2, nullptr, 1, {kRotateQuestion}, 2},
        {"247 pieces", 721, 500, 250, nullptr, 1, {kRotateQuestion}, 247},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetGameForTest();
        ASSERT_TRUE(CreateTimerListForTest());
        UseTestWindow(1000, 700);
        SetMainWindow(mainWindow.Window());
        if (c.pictureW) LoadTestPicture(c.pictureW, c.pictureH);
        if (c.arrange) c.arrange();
        EXPECT_EQ(MakePuzzle(c.requested), c.result);
        EXPECT_EQ(BoxTexts(), c.boxes);
        for (const ShownBox& box : ShownBoxes())
            EXPECT_EQ(box.caption, std::optional<std::string>("")); // the program's caption
        EXPECT_EQ(pieceCount, c.pieces);
        EXPECT_EQ(pieces.size(), size_t(c.pieces));
        EXPECT_FALSE(HasAnyFlag(FlagMaking | FlagBusy));
    }
}

TEST_F(MakingTest, SavedGameKeepsPositionsTurnsOrderAndGroups) {
    PuzzleRecord record = SavedGame();
    record.header.timeLimit = 90000;
    const fs::path path = WriteContainerFile(MakeBmp(721, 500), record);
    ASSERT_EQ(ReadContainerFrom(path.c_str()), 1);

    ASSERT_EQ(pieceCount, 35);
    for (int n = 0; n < pieceCount; ++n) {
        SCOPED_TRACE(n);
        PieceRecord stored = record.pieces[size_t(n)];
        if (n == 3 || n == 9 || n == 10) { // moved into line with piece 2: checked below
            stored.x = pieces[size_t(n)].x;
            stored.y = pieces[size_t(n)].y;
        }
        EXPECT_EQ(RecordOfPiece(pieces[size_t(n)]), stored);
        ASSERT_TRUE(pieces[size_t(n)].imageDC);
        EXPECT_EQ(pieces[size_t(n)].imageDC->Width(), pieces[size_t(n)].width);
        EXPECT_EQ(pieces[size_t(n)].imageDC->Height(), pieces[size_t(n)].height);
    }
    EXPECT_EQ(pieces[20].rotation, 90);
    EXPECT_EQ(std::abs(pieces[21].rotation), 180);
    EXPECT_EQ(std::vector<int32_t>(record.stackOrder.begin(), record.stackOrder.end()), stackOrder);
    // The four pieces that lay near each other form one group, aligned on piece 2, which
    // kept its place; no other piece is joined.
    const auto group = pieces[2].groupMembers;
    ASSERT_TRUE(group);
    std::vector<int32_t> members = *group;
    std::sort(members.begin(), members.end());
    EXPECT_EQ(members, (std::vector<int32_t>{2, 3, 9, 10}));
    const Piece& anchor = pieces[2];
    for (int n : {3, 9, 10}) {
        const Piece& p = pieces[size_t(n)];
        EXPECT_EQ(p.groupMembers, group) << n;
        EXPECT_EQ(p.x, int(anchor.x - anchor.homeX) + p.homeX) << n;
        EXPECT_EQ(p.y, int(anchor.y - anchor.homeY) + p.homeY) << n;
    }
    for (int n = 0; n < pieceCount; ++n) {
        if (n == 2 || n == 3 || n == 9 || n == 10) continue;
        EXPECT_EQ(pieces[size_t(n)].GroupCount(), 0) << n;
    }
    // No question and no dialog: the saved time limit runs.
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_TRUE(ScriptedEditTexts().empty());
    ASSERT_NE(currentClock, nullptr);
    EXPECT_EQ(currentClock->deadline, fakeNow + 90000);
    EXPECT_FALSE(HasAnyFlag(FlagMaking | FlagBusy | FlagLoadingContainer | FlagFreshContainer));
    EXPECT_TRUE(mainWindow.Window()->windowTitle().endsWith("Picture 7x5 (35)."))
        << mainWindow.Window()->windowTitle().toStdString();
}

TEST_F(MakingTest, FreshContainerIsScatteredAnew) {
    PuzzleRecord record = SavedGame();
    record.header.fresh = true;
    record.header.timeLimit = 90000; // a fresh puzzle asks instead
    const fs::path path = WriteContainerFile(MakeBmp(721, 500), record);
    ScriptDialogAnswer("4");
    ASSERT_EQ(ReadContainerFrom(path.c_str()), 1);

    ASSERT_EQ(pieceCount, 35);
    int moved = 0;
    for (int n = 0; n < pieceCount; ++n) {
        const PieceRecord& stored = record.pieces[size_t(n)];
        moved += pieces[size_t(n)].x != stored.x || pieces[size_t(n)].y != stored.y;
        EXPECT_EQ(pieces[size_t(n)].GroupCount(), 0) << n; // no joining pass
        EXPECT_EQ(pieces[size_t(n)].rotation, stored.rotation) << n;
    }
    EXPECT_EQ(moved, pieceCount);
    EXPECT_TRUE(IsPermutation(stackOrder, 35));
    EXPECT_NE(std::vector<int32_t>(record.stackOrder.begin(), record.stackOrder.end()), stackOrder);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kRotateQuestion});
    ASSERT_NE(currentClock, nullptr);
    EXPECT_EQ(currentClock->deadline, fakeNow + 4 * 60000u);
}

// Two stored boxes, one minimised, come back with their names, rectangles, counts, order
// and pieces; a fresh container of the same record brings every piece out on the board.
TEST_F(MakingTest, SavedBoxesComeBackWithTheirPiecesAndAFreshPuzzleHasNone) {
    struct Case {
        const char* what;
        bool fresh;
    };
    for (const Case& c : std::vector<Case>{{"saved game", false}, {"fresh container", true}}) {
        SCOPED_TRACE(c.what);
        PuzzleRecord record = SavedGame();
        record.header.fresh = c.fresh;
        BoxRecord& open = record.boxes[3];
        open = BoxRecord{};
        open.flags = 0;
        open.left = 100, open.top = 120, open.right = 400, open.bottom = 420;
        open.restoreLeft = 100, open.restoreTop = 120, open.restoreRight = 400,
        open.restoreBottom = 420;
        open.pieceCount = 1;
        std::memcpy(open.name, "Sky", 3);
        BoxRecord& small = record.boxes[7];
        small = BoxRecord{};
        small.flags = kBoxMinimised;
        small.left = 10, small.top = 600, small.right = 70, small.bottom = 614;
        small.restoreLeft = 500, small.restoreTop = 100, small.restoreRight = 800,
        small.restoreBottom = 400;
        small.pieceCount = 2;
        std::memcpy(small.name, "Edge pieces", 11);
        record.boxOrder = {7, 3, 0, 1, 2, 4, 5, 6, 8, 9};
        // Piece 30 lies in the open box's interior, 31 and 32 in the minimised one.
        record.pieces[30].box = 3;
        record.pieces[30].x = 200;
        record.pieces[30].y = 200;
        record.pieces[31].box = 7;
        record.pieces[32].box = 7;
        record.pieces[33].box = 5; // a box the record keeps free
        const fs::path path = WriteContainerFile(MakeBmp(721, 500), record);
        if (c.fresh) ScriptDialogAnswer("0");
        ASSERT_EQ(ReadContainerFrom(path.c_str()), 1);
        ASSERT_EQ(pieceCount, 35);
        if (c.fresh) {
            for (int n = 0; n < kBoxCount; ++n)
                EXPECT_FALSE(IsBoxInUse(n)) << n;
            for (const Piece& p : pieces)
                EXPECT_EQ(p.box, -1) << p.index;
            ResetGameForTest();
            ASSERT_TRUE(CreateTimerListForTest());
            continue;
        }
        for (int n = 0; n < kBoxCount; ++n)
            EXPECT_EQ(IsBoxInUse(n), n == 3 || n == 7) << n;
        EXPECT_STREQ(boxes[3].name, "Sky");
        EXPECT_STREQ(boxes[7].name, "Edge pieces");
        EXPECT_EQ(boxes[3].rect.left, 100);
        EXPECT_EQ(boxes[3].rect.bottom, 420);
        EXPECT_EQ(boxes[3].count, 1);
        EXPECT_EQ(boxes[3].minimised, 0);
        EXPECT_EQ(boxes[7].rect.left, 10);
        EXPECT_EQ(boxes[7].rect.bottom, 614);
        EXPECT_EQ(boxes[7].restoreRect.right, 800);
        EXPECT_EQ(boxes[7].count, 2);
        EXPECT_EQ(boxes[7].minimised, 1);
        EXPECT_EQ(std::vector<int32_t>(boxOrder, boxOrder + kBoxCount),
                  (std::vector<int32_t>{7, 3, 0, 1, 2, 4, 5, 6, 8, 9}));
        EXPECT_EQ(pieces[30].box, 3);
        EXPECT_EQ(pieces[31].box, 7);
        EXPECT_EQ(pieces[32].box, 7);
        EXPECT_EQ(pieces[33].box, -1);
        // Drawn in its box: the board shows the piece's own pixel at its home-cell centre,
        // and it is picked there through the interior.
        ASSERT_TRUE(boxes[3].dc && boxes[3].dc->GetBitmap());
        const Piece& p = pieces[30];
        const int x = int(p.x) + p.homeWidth / 2, y = int(p.y) + p.homeHeight / 2;
        const Rect b = PieceBounds(p);
        EXPECT_EQ(GetPixel(backBuffer, x, y),
                  GetPixel(*p.imageDC, x - b.left, y - b.top) & 0x00FFFFFF);
        EXPECT_EQ(PieceAtPoint(x, y), 30);
        // Restart destroys every box: its pieces come out on the board.
        DestroyAllBoxes();
        for (int n = 0; n < kBoxCount; ++n)
            EXPECT_FALSE(IsBoxInUse(n)) << n;
        for (int n : {30, 31, 32})
            EXPECT_EQ(pieces[size_t(n)].box, -1) << n;
    }
}

// A damaged saved game whose piece claims extents far beyond its picture: the bitmap it
// asks for (about 1.2 G pixels here) is refused before it is allocated.
TEST_F(MakingTest, PieceLargerThanThePictureIsRefused) {
    PuzzleRecord record = SavedGame();
    record.pieces[8].leftExtent = -32000;
    record.pieces[8].rightExtent = 32000;
    record.pieces[8].topExtent = -9000;
    record.pieces[8].bottomExtent = 9000;
    const fs::path path = WriteContainerFile(MakeBmp(721, 500), record);
    EXPECT_EQ(ReadContainerFrom(path.c_str()), 0);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Can't create bitmap !"});
    EXPECT_TRUE(pieces.empty());
    EXPECT_FALSE(HasAnyFlag(FlagMaking | FlagBusy | FlagLoadingContainer));
}

TEST_F(MakingTest, ContainerOfMoreThan270PiecesIsRefusedAndReleased) {
    pictureWidth = 721;
    pictureHeight = 500;
    CutInMemory(15, 19); // 285 pieces
    const PuzzleRecord record = RecordOfPuzzle(rows, columns, pieces, edges, stackOrder);
    pieces.clear();
    edges.clear();
    pieceCount = 0;
    const fs::path path = WriteContainerFile(MakeBmp(721, 500), record);
    EXPECT_EQ(ReadContainerFrom(path.c_str()), 0);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kTooManyPieces});
    EXPECT_TRUE(pieces.empty());
    EXPECT_EQ(pieceCount, 0);
    EXPECT_EQ(pictureWidth, 0); // the picture went with it
    EXPECT_FALSE(HasAnyFlag(FlagMaking | FlagBusy | FlagLoadingContainer | FlagPictureShown));
}
