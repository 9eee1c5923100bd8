// Zooming by re-cutting: the steps and their refusals, what a re-cut keeps (turns, groups,
// boxed and arranged pieces, the picture pixel for pixel), Stop going back, and the
// grayscale template built again with its check mark; the piece-size dialog and the
// zoom commands.
#include <QMainWindow>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/commands.h"
#include "board/background.h"
#include "board/joining.h"
#include "board/screen.h"
#include "boxes/boxes.h"
#include "container/making.h"
#include "container/picture.h"
#include "container/zoom.h"
#include "dialogs/dialog_window_qt.h"
#include "dialogs/progress.h"
#include "geometry/puzzle_model.h"
#include "geometry/random.h"
#include "geometry/turning.h"
#include "pieces/piece_commands.h"
#include "platform/qt_bridge.h"
#include "platform/ui.h"
#include "resources/menus.h"
#include "services/bitmap_resources.h"
#include "services/state_flags.h"
#include "tests/hooks/board.h"
#include "tests/hooks/platform.h"
#include "tests/hooks/timers.h"
#include "tests/hooks/view.h"
#include "tests/support/test_making_support.h"
#include "tests/support/test_support.h"
#include "timers/timer.h"
#include "view/piece_size_dialog.h"

namespace fs = std::filesystem;

namespace {

// Holds the listener calls in order, so the last entry is the state the check mark was left in.
std::vector<bool> notedTemplate;
void NoteTemplate(bool shown) {
    notedTemplate.push_back(shown);
}

// What a re-cut must give back: every piece's place, turn, group, box and bitmaps.
struct PieceState {
    // Doubles are compared exactly in the tests below, since doubling a coordinate and halving it
    // again loses nothing.
    double x, y;
    int32_t rotation, box, arranged;
    std::vector<int32_t> group;
    std::vector<uint32_t> image, mask;
};

// Copies the state by value in the order of pieces, so it outlives a re-cut. A piece without a
// group, image or mask gives an empty vector.
std::vector<PieceState> Snapshot() {
    std::vector<PieceState> all;
    for (const Piece& p : pieces)
        all.push_back({p.x, p.y, p.rotation, p.box, p.arranged,
                       p.groupMembers ? *p.groupMembers : std::vector<int32_t>{},
                       p.imageDC ? AllPixels(*p.imageDC) : std::vector<uint32_t>{},
                       p.maskDC ? AllPixels(*p.maskDC) : std::vector<uint32_t>{}});
    return all;
}

// Every piece back where it was, as it was turned, in its group and with its image; with
// its mask too when withMasks.
void ExpectPiecesAsBefore(const std::vector<PieceState>& before, bool withMasks) {
    // The loop runs over the pieces there are now and reads the same index in before, so before
    // must hold at least as many pieces, in the same order.
    const std::vector<PieceState> after = Snapshot();
    for (size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(after[i].x, before[i].x);
        EXPECT_EQ(after[i].y, before[i].y);
        EXPECT_EQ(after[i].rotation, before[i].rotation);
        EXPECT_EQ(after[i].group, before[i].group);
        // Compared inside EXPECT_TRUE, so a mismatch reports a plain false instead of printing
        // pixel values.
        EXPECT_TRUE(after[i].image == before[i].image);
        if (withMasks) {
            EXPECT_TRUE(after[i].mask == before[i].mask);
        }
    }
}

class ZoomTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tempDir.Enter("zoom"));
        ResetGameForTest();
        ASSERT_TRUE(CreateTimerListForTest());
        // A fatal failure inside a helper returns only from that helper; the wrapper makes the
        // caller stop too.
        ASSERT_NO_FATAL_FAILURE(mainWindow.Open(1000, 700));
        notedTemplate.clear();
        SetGrayTemplateListener(NoteTemplate);
    }
    void TearDown() override {
        // The listener goes first, so nothing that the reset or the closing window does is noted.
        SetGrayTemplateListener(nullptr);
        ResetGameForTest();
        mainWindow.Close();
        tempDir.Leave();
    }

    // A fresh 7 x 5 puzzle of a 721 x 500 picture (no turns, no clock).
    void MakeTestPuzzle() {
        // Starts from nothing each time, so a test can call this once per case without one case's
        // zoom or pieces leaking into the next.
        ResetGameForTest();
        ASSERT_TRUE(CreateTimerListForTest());
        UseTestWindow(1000, 700);
        SetMainWindow(mainWindow.Window());
        // A fixed seed makes the random part of the making repeat from run to run.
        SeedRandom(4321);
        ASSERT_NO_FATAL_FAILURE(
            LoadBmpPicture(tempDir.Path() / "picture.bmp", 721, 500, SmoothPicture(721, 500)));
        // 35 pieces of a 721 x 500 picture give 7 columns and 5 rows, so a cell is 721 / 7 = 103
        // wide and 500 / 5 = 100 high.
        ASSERT_EQ(MakePuzzle(35), 1);
        ASSERT_EQ(pieceCount, 35);
        // Comes last, so answers for dialogs must be scripted after this helper has run.
        ClearTestScript();
    }

    // Pieces 0 and 1 joined in place, 7 and 8 joined and 8 turned with its group, 3 a
    // quarter turn, 4 a half turn, 12 in a box, 20 arranged.
    void ArrangeKeepers() {
        // The answer has to be waiting before CreateBox runs.
        ScriptDialogAnswer("kept");
        ASSERT_EQ(CreateBox(0), 1);
        TimerListGuard guard;
        Piece &p0 = pieces[0], &p1 = pieces[1];
        // The distance between the two home positions is the exact offset of a finished join, so
        // the pieces already fit when they are merged.
        p1.x = p0.x + p1.homeX - p0.homeX;
        p1.y = p0.y;
        MergeGroups(p0, 1);
        AlignGroup(0, true);
        RotatePiece(3, TurnRight, false);
        RotatePiece(4, TurnHalf, false);
        Piece &p7 = pieces[7], &p8 = pieces[8];
        // With 7 columns, piece 7 starts the second row and 8 is its right neighbour. Both are
        // placed by home offsets before merging, and the turn comes after, so it applies to a
        // whole group.
        p8.x = p7.x + p8.homeX - p7.homeX;
        p8.y = p7.y + p8.homeY - p7.homeY;
        MergeGroups(p7, 8);
        AlignGroup(7, true);
        RotatePiece(8, TurnLeft, true);
        // In the box, inside its interior.
        pieces[12].box = 0;
        // The piece is put into the box by hand, so the box's count has to be set by hand as well.
        pieces[12].x = boxes[0].rect.left + 20;
        pieces[12].y = boxes[0].rect.top + 30;
        boxes[0].count = 1;
        pieces[20].arranged = 1;
        // Were an arranged piece scaled like a loose one, zooming in would move it from 411 to
        // 822, which the re-cut test would notice.
        pieces[20].x = 411;
        pieces[20].y = 17;
    }

    TempDir tempDir;
    TestMainWindow mainWindow;
};

} // namespace

TEST(ZoomRules, AllowedAndSnapped) {
    struct Allowed {
        double factor;
        int allowed;
    };
    // Both limits belong to the range: 0.1 and 4.0 are allowed, 0.09 and 4.01 are not.
    for (const Allowed& c : {Allowed{0.09, 0}, Allowed{0.1, 1}, Allowed{0.25, 1}, Allowed{1.5, 1},
                             Allowed{4.0, 1}, Allowed{4.01, 0}, Allowed{8.0, 0}, Allowed{0.0, 0}}) {
        SCOPED_TRACE(c.factor);
        EXPECT_EQ(ZoomAllowed(c.factor), c.allowed);
    }
    struct Snap {
        double factor;
        int in;
        double step;
    };
    // With in set, a factor between steps goes down to the next lower one (3.0 to 2.0), otherwise
    // up to the next higher one (0.75 to 1.0). Exact steps stay, and results are held within 0.25
    // and 4: 0.15 gives 0.25 either way, 5.0 gives 4.0.
    const Snap snaps[] = {
        {1.0, 1, 1.0}, {2.0, 0, 2.0},  {0.25, 1, 0.25}, {3.0, 1, 2.0},   {0.75, 0, 1.0},
        {1.6, 0, 2.0}, {0.75, 1, 0.5}, {0.15, 0, 0.25}, {0.15, 1, 0.25}, {5.0, 1, 4.0},
        {1.2, 1, 1.0}, {1.2, 0, 2.0},  {0.3, 1, 0.25},  {0.3, 0, 0.5},
    };
    for (const Snap& c : snaps) {
        SCOPED_TRACE(testing::Message() << c.factor << (c.in ? " in" : " out"));
        EXPECT_EQ(SnapZoom(c.factor, c.in), c.step);
    }
}

// A puzzle opens as large as on a standard screen, at the nearest step (the steps double,
// so nearness is a ratio); on a standard screen at the zoom stored, step or not.
TEST(ZoomRules, OpeningZoomOfStoredZoomAndRatio) {
    struct Case {
        double stored, ratio, opening;
    };
    // Away from ratio 1 the product of stored zoom and ratio is snapped. 1.5 x 2.0 = 3.0 lies
    // midway between 2 and 4 by difference, but 4 / 3 is a smaller ratio than 3 / 2, so it opens
    // at 4.0. 0.25 x 1.25 = 0.3125 falls back to 0.25, and 4.0 x 2.0 is capped at 4.0.
    const Case cases[] = {
        {1.0, 1.0, 1.0},  {1.5, 1.0, 1.5},   {0.33, 1.0, 0.33}, {1.0, 2.0, 2.0},
        {1.0, 1.5, 2.0},  {1.0, 1.25, 1.0},  {1.0, 1.75, 2.0},  {0.5, 2.0, 1.0},
        {2.0, 2.0, 4.0},  {4.0, 2.0, 4.0},   {0.25, 1.5, 0.5},  {1.5, 2.0, 4.0},
        {1.33, 1.5, 2.0}, {0.75, 1.25, 1.0}, {0.1, 2.0, 0.25},  {0.25, 1.25, 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored << " at ratio " << c.ratio);
        EXPECT_EQ(OpeningZoom(c.stored, c.ratio), c.opening);
    }
}

TEST_F(ZoomTest, StepsAndRefusals) {
    struct Step {
        double factor; // 0: a Zoom in or out command
        int in;
        int result;
        double zoom;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // The steps of a case run one after another on the same puzzle. From 1.5, zooming in gives 2.0
    // and out gives 1.0, which fits snapping first (down to 1.0, or up to 2.0) and then doubling
    // or halving. A refused step returns 0 and leaves the zoom alone, while asking for the current
    // size counts as done.
    const Case cases[] = {
        {"in to 4 and refused", {{0, 1, 1, 2.0}, {0, 1, 1, 4.0}, {0, 1, 0, 4.0}}},
        {"out to 0.25 and refused", {{0, 0, 1, 0.5}, {0, 0, 1, 0.25}, {0, 0, 0, 0.25}}},
        {"from 1.5 in", {{1.5, 0, 1, 1.5}, {0, 1, 1, 2.0}}},
        {"from 1.5 out", {{1.5, 0, 1, 1.5}, {0, 0, 1, 1.0}}},
        {"dialog factors out of range", {{0.05, 0, 0, 1.0}, {4.5, 0, 0, 1.0}}},
        {"the same size again", {{1.0, 0, 1, 1.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(MakeTestPuzzle());
        for (const Step& s : c.steps) {
            const double before = zoom;
            EXPECT_EQ(ZoomTo(s.factor, s.in, 0), s.result);
            EXPECT_EQ(zoom, s.zoom);
            EXPECT_EQ(layoutZoom, zoom);
            // The ratio is checked only after an accepted step; from 1.5 to 2.0 it is 2.0 / 1.5.
            if (s.result) {
                EXPECT_EQ(zoomRatio, s.zoom / before);
            }
            // Sizes are cut down to whole pixels: at 0.25 the width is int(180.25) = 180, and a
            // cell is then 180 / 7 = 25 wide.
            EXPECT_EQ(pictureWidth, int(721 * zoom));
            EXPECT_EQ(pictureHeight, int(500 * zoom));
            EXPECT_EQ(cellWidth, pictureWidth / 7);
            // Refused steps are checked here too, so they must leave no flag or wait cursor
            // behind.
            EXPECT_FALSE(HasAnyFlag(FlagRecut | FlagBusy | FlagMaking));
            EXPECT_EQ(CurrentCursor(), CursorKind::Arrow);
        }
        // The title follows the picture's size, and nothing was asked.
        const std::string size = std::to_string(pictureWidth) + "x" + std::to_string(pictureHeight);
        const std::string title = mainWindow.Window()->windowTitle().toStdString();
        EXPECT_NE(title.find(size), std::string::npos) << title;
        EXPECT_TRUE(ShownBoxes().empty());
        for (const Piece& p : pieces)
            ASSERT_TRUE(p.imageDC && p.maskDC) << p.index;
    }
}

TEST_F(ZoomTest, ReCutKeepsTurnsGroupsAndPlacesAndComesBackPixelForPixel) {
    ASSERT_NO_FATAL_FAILURE(MakeTestPuzzle());
    ASSERT_NO_FATAL_FAILURE(ArrangeKeepers());
    const std::vector<PieceState> before = Snapshot();

    ASSERT_EQ(ZoomTo(0, 1, 0), 1);
    EXPECT_TRUE(IsBoxInUse(0));
    EXPECT_EQ(boxes[0].count, 1);
    ASSERT_EQ(zoom, 2.0);
    for (const Piece& p : pieces) {
        SCOPED_TRACE(p.index);
        const PieceState& b = before[size_t(p.index)];
        // A box of -1 means the piece is in none. Boxed and arranged pieces keep their
        // coordinates, here 12 and 20; all others move with the zoom.
        const bool keepsPlace = b.box != -1 || b.arranged;
        EXPECT_EQ(p.x, keepsPlace ? b.x : b.x * 2);
        EXPECT_EQ(p.y, keepsPlace ? b.y : b.y * 2);
        EXPECT_EQ(p.rotation, b.rotation);
        EXPECT_EQ(p.groupMembers ? *p.groupMembers : std::vector<int32_t>{}, b.group);
        EXPECT_EQ(p.box, b.box);
        ASSERT_TRUE(p.imageDC && p.maskDC);
        // Both edges of the bounds are inside the piece, hence the added 1.
        EXPECT_EQ(p.width, PieceBounds(p).right - PieceBounds(p).left + 1);
    }
    // Joined pieces stay joined at their exact offsets at the new size.
    EXPECT_EQ(pieces[1].x - pieces[0].x, pieces[1].homeX - pieces[0].homeX);
    EXPECT_EQ(pieces[1].y, pieces[0].y);

    // Zooming out from 2.0 lands exactly on 1.0, so everything, masks included, can be compared
    // for equality.
    ASSERT_EQ(ZoomTo(0, 0, 0), 1);
    ASSERT_EQ(zoom, 1.0);
    ExpectPiecesAsBefore(before, true);
}

TEST_F(ZoomTest, StopDuringAReCutGoesBackToThePreviousZoom) {
    for (const char* stage : {"Preparing pieces...", "Preparing graphics..."}) {
        SCOPED_TRACE(stage);
        ASSERT_NO_FATAL_FAILURE(MakeTestPuzzle());
        ASSERT_NO_FATAL_FAILURE(ArrangeKeepers());
        const std::vector<PieceState> before = Snapshot();
        // Created after the puzzle is made, so it can press Stop only during the zoom.
        StopWhenShown stop(stage);
        // A stopped zoom still returns 1, so the result alone does not tell that the size changed.
        EXPECT_EQ(ZoomTo(0, 1, 0), 1);
        // Shows that the stage really appeared; without it an unstopped run would be harder to
        // tell from a failed way back.
        EXPECT_TRUE(stop.pressed);
        EXPECT_EQ(zoom, 1.0);
        EXPECT_EQ(layoutZoom, 1.0);
        EXPECT_EQ(pictureWidth, 721);
        EXPECT_EQ(pieceCount, 35);
        EXPECT_FALSE(HasAnyFlag(FlagRecut | FlagBusy | FlagMaking));
        EXPECT_EQ(progressDisplay.stopDisabled, 0u);
        ExpectPiecesAsBefore(before, false);
    }
}

TEST_F(ZoomTest, TemplateIsBuiltAgainWithItsCheckMark) {
    struct Case {
        const char* what;
        bool stopTemplate;
        bool shownAfter;
    };
    for (const Case& c : {Case{"built again", false, true}, Case{"stopped", true, false}}) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(MakeTestPuzzle());
        BuildGrayTemplate();
        ASSERT_TRUE(HasFlags(FlagGrayTemplate));
        // Drops the notes of the first build, so that only those made by the zoom count.
        notedTemplate.clear();
        std::optional<StopWhenShown> stop;
        // Set up only after the first build, which must finish for the test to begin with a
        // template.
        if (c.stopTemplate) stop.emplace("Preparing greyscale template...");
        ASSERT_EQ(ZoomTo(0, 1, 0), 1);
        EXPECT_EQ(HasFlags(FlagGrayTemplate), c.shownAfter);
        ASSERT_FALSE(notedTemplate.empty());
        // Only the last note matters, as the template may be reported hidden before it is shown
        // again.
        EXPECT_EQ(notedTemplate.back(), c.shownAfter);
        if (c.shownAfter) {
            ASSERT_NE(templateDC.GetBitmap(), nullptr);
            EXPECT_EQ(templateDC.Width(), pictureWidth);
            EXPECT_EQ(templateDC.Height(), pictureHeight);
        }
    }
}

TEST_F(ZoomTest, NothingWithoutAPuzzle) {
    // SetUp makes no puzzle, so both the command form and an otherwise allowed factor are refused.
    EXPECT_EQ(ZoomTo(0, 1, 0), 0);
    EXPECT_EQ(ZoomTo(2.0, 0, 0), 0);
    EXPECT_EQ(zoom, 1.0);
}

TEST(PieceSizeRules, MinimumAndSamplePiece) {
    struct Minimum {
        double zoom;
        int width, height, percent;
    };
    // The rows fit a smaller side of at least 18 pixels, with the size first brought back to zoom
    // 1 and the result never below 10 %. 100 x 90 gives 18 / 90 = 20 %, as does 200 x 180 at zoom
    // 2; 163 gives 11 %, and 500 would need under 4 % but gets 10.
    const Minimum minima[] = {
        {1.0, 721, 500, 10},  {0.25, 180, 125, 10}, {4.0, 2884, 2000, 10},
        {1.0, 100, 90, 20},   {1.0, 36, 40, 50},    {2.0, 200, 180, 20},
        {1.0, 180, 1000, 10}, {1.0, 179, 1000, 10}, {1.0, 163, 1000, 11},
    };
    for (const Minimum& c : minima) {
        SCOPED_TRACE(testing::Message() << c.zoom << " " << c.width << "x" << c.height);
        EXPECT_EQ(PieceSizeMinimum(c.zoom, c.width, c.height), c.percent);
    }
    struct Sample {
        int rows, columns, piece;
    };
    // The piece nearest the middle, counted along the rows from 0; with an even number the earlier
    // one is taken. 5 x 7 gives row 2, column 3: 2 x 7 + 3 = 17. 8 x 12 gives row 3, column 5: 3 x
    // 12 + 5 = 41.
    for (const Sample& c :
         {Sample{5, 7, 17}, Sample{4, 9, 13}, Sample{1, 2, 0}, Sample{8, 12, 41}}) {
        SCOPED_TRACE(testing::Message() << c.rows << "x" << c.columns);
        EXPECT_EQ(SamplePiece(c.rows, c.columns), c.piece);
    }
}

TEST_F(ZoomTest, PieceSizeDialogShowsTheSizeAndChoosesAFactor) {
    struct Case {
        const char* what;
        std::optional<std::string> answer;
        int result;
        double factor;
    };
    // Percentages outside the dialog's range are accepted but held to its ends, so 5 becomes 0.1
    // and 900 becomes 4.0.
    const Case cases[] = {
        {"150 %", "150", 1, 1.5},
        {"below the minimum", "5", 1, 0.1},
        {"above 400 %", "900", 1, 4.0},
        {"Cancel", std::nullopt, 0, 0},
    };
    // One puzzle serves all cases, because the dialog only hands back a factor; each case
    // therefore sees it open at 100 again.
    ASSERT_NO_FATAL_FAILURE(MakeTestPuzzle());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptDialogAnswer(c.answer);
        double factor = 0;
        EXPECT_EQ(PieceSizeDialog(factor), c.result);
        if (c.result) {
            EXPECT_DOUBLE_EQ(factor, c.factor);
        }
        const PieceSizeDialogSeen seen = LastPieceSizeDialog();
        EXPECT_EQ(seen.low, "10%");
        EXPECT_EQ(seen.high, "400%");
        EXPECT_EQ(seen.size, "Size: 100%");
        EXPECT_EQ(seen.minimum, 10);
        EXPECT_EQ(seen.maximum, 400);
        EXPECT_EQ(seen.position, 100);
        EXPECT_TRUE(seen.previewDrawn);
    }
    EXPECT_EQ(zoom, 1.0); // the dialog alone zooms nothing
}

TEST_F(ZoomTest, SamplePieceShowsThePictureOnTheBackground) {
    ASSERT_NO_FATAL_FAILURE(MakeTestPuzzle());
    ScriptDialogAnswer(std::nullopt);
    double factor = 0;
    ASSERT_EQ(PieceSizeDialog(factor), 0);
    const PieceSizeDialogSeen seen = LastPieceSizeDialog();
    // Keeps the pixel lookups below from reading an empty preview.
    ASSERT_GT(seen.previewWidth, 0);
    const std::unique_ptr<Bitmap> mask = LoadBitmapResource("mask");
    ASSERT_TRUE(mask);
    // At 100 % a cell of 103 x 100 stands for 160 mask pixels, picture pixels one to one.
    const int dw = int(mask->Width() * (cellWidth / 160.0));
    const int dh = int(mask->Height() * (cellHeight / 160.0));
    auto at = [&](int x, int y) {
        return ColorFromPixel(seen.preview[size_t(y) * seen.previewWidth + x]);
    };
    const int cx = dw / 2, cy = dh / 2;
    // The sample shows a dw x dh cut from the centre of the picture, placed at the preview's top
    // left. Were the mask 160 wide, dw would be 103 and the cut would begin at (721 - 103) >> 1 =
    // 309.
    EXPECT_EQ(at(cx, cy), GetPixel(pictureDC, ((pictureWidth - dw) >> 1) + cx,
                                   ((pictureHeight - dh) >> 1) + cy));
    EXPECT_EQ(at(seen.previewWidth - 1, seen.previewHeight - 1), backgroundColor);
    EXPECT_EQ(at(0, 0), backgroundColor); // the mask's corner is outside the piece
}

TEST_F(ZoomTest, CommandsZoomAndAreRefusedWhileAnAnimationRuns) {
    struct Case {
        const char* what;
        int command;
        std::optional<std::string> answer; // for the size dialog
        int busy;
        double zoom;
    };
    // The animating size case has an answer waiting, so a zoom still at 1.0 shows that the answer
    // was never applied.
    const Case cases[] = {
        {"Zoom in", CmdZoomIn, std::nullopt, 0, 2.0},
        {"Zoom out", CmdZoomOut, std::nullopt, 0, 0.5},
        {"Size 150 %", CmdSize, "150", 0, 1.5},
        {"Size cancelled", CmdSize, std::nullopt, 0, 1.0},
        {"Zoom in while animating", CmdZoomIn, std::nullopt, 1, 1.0},
        {"Zoom out while animating", CmdZoomOut, std::nullopt, 1, 1.0},
        {"Size while animating", CmdSize, "150", 1, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(MakeTestPuzzle());
        ScriptDialogAnswer(c.answer);
        // Nonzero only while the command runs; it is cleared at once so the next case can make its
        // puzzle undisturbed.
        busyCount.store(c.busy);
        OnCommand(c.command);
        busyCount.store(0);
        EXPECT_EQ(zoom, c.zoom);
        EXPECT_EQ(pictureWidth, int(721 * c.zoom));
    }
}
