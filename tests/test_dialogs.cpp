// Dialog placement, the small input dialogs answered from the test script, and the
// progress display with its bar drawn in two layers.
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dialogs/dialog_window_qt.h"
#include "dialogs/placement.h"
#include "dialogs/progress.h"
#include "dialogs/small_dialogs.h"
#include "platform/graphics.h"
#include "platform/qt_bridge.h"
#include "platform/ui.h"
#include "tests/hooks/dialogs.h"
#include "tests/hooks/platform.h"

namespace {

// Drives placement, the input dialogs and the progress display through their public calls and
// compares the results with values worked out here. Answers are queued before a dialog is opened;
// afterwards the edit texts it offered and the message boxes it raised are read back. A progress
// run goes from Progress_Begin through Progress_SetTotal and Progress_Step to Progress_End, and
// its pixels are read from the painter's own bitmap. Script and display are shared by the whole
// process, so the fixture resets them around its tests.
constexpr uint32_t kBlue = 0x0000FF, kWhite = 0xFFFFFF;

// Resets on both sides of a test: before, because tests outside the fixture may have left
// something, and after, because a failed ASSERT leaves a test early with its window still up.
class DialogsTest : public testing::Test {
  protected:
    void SetUp() override { ResetAll(); }
    void TearDown() override { ResetAll(); }
    static void ResetAll() {
        ResetProgressDisplay();
        ResetSmallDialogs();
        ClearTestScript();
        // Pumped last, so that events the resets may have queued are handled here and not by the
        // next test's first pump.
        PumpMessages();
    }
};

// ---- Placement ----------------------------------------------------------------------

TEST(Placement, FlagsInTableOrder) {
    struct Case {
        int W, H, w, h;
        uint32_t flags;
        PlacementPoint expected;
    };
    // Both sizes are halved by shifting before they are subtracted: 403 and 101 with 0x84 give 201
    // - 50 = 151, and 301 and 51 give 150 - 25 = 125. The right edge works like the bottom one,
    // with twice the half: 400 - 2 * (101 >> 1) = 300, not 299. When two flags claim one axis, the
    // expected value shows which wins.
    const Case cases[] = {
        {400, 300, 100, 50, 0, {0, 0}},
        {400, 300, 100, 50, 0x84, {150, 125}},
        {403, 301, 101, 51, 0x84, {151, 125}},      // odd sizes halve by shifting
        {100, 80, 301, 201, 0x84, {-100, -60}},     // larger than the client area
        {400, 300, 100, 51, 0x04 | 0x10, {0, 250}}, // bottom wins; 2 * (51 >> 1) = 50
        {400, 300, 100, 50, 0x02, {0, 50}},
        {400, 300, 100, 50, 0x08, {0, 200}},
        {400, 300, 100, 50, 0x10, {0, 250}},
        {400, 300, 100, 50, 0x80 | 0x20, {150, 0}}, // x = 0 comes first, the centre wins
        {400, 300, 100, 50, 0x40, {50, 0}},
        {403, 300, 100, 50, 0x100, {253, 0}},
        {400, 300, 101, 50, 0x200, {300, 0}},
        {400, 300, 100, 50, 0x100 | 0x200, {300, 0}},
        {403, 301, 101, 51, 0x108, {253, 201}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " dialog " << c.w << "x" << c.h
                                        << " flags 0x" << std::hex << c.flags);
        EXPECT_EQ(PlacementOrigin(c.W, c.H, c.w, c.h, c.flags), c.expected);
    }
}

TEST(Placement, MovesIntoTheMainWindowsClientAreaAndShows) {
    QMainWindow main;
    // The menu pushes the client area down inside the window, so a position taken from the window
    // itself would differ from one taken from the client area.
    main.menuBar()->addMenu("File");
    auto* client = new QWidget;
    main.setCentralWidget(client);
    main.resize(500, 400);
    main.move(30, 40);
    main.show();
    SetMainWindow(&main);

    QDialog dialog(&main);
    dialog.setFixedSize(121, 61);
    ASSERT_TRUE(PlaceDialog(AsDialogWindow(&dialog), kPlaceCentred));
    // 60 and 30 are the halves of 121 and 61 by shifting. The client area's own coordinates have
    // to be mapped to the screen, because a dialog's pos() is in screen coordinates even when it
    // has a parent.
    const QPoint expected =
        client->mapToGlobal(QPoint((client->width() >> 1) - 60, (client->height() >> 1) - 30));
    EXPECT_EQ(dialog.pos(), expected);
    EXPECT_EQ(dialog.size(), QSize(121, 61));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_GT(client->mapTo(&main, QPoint(0, 0)).y(), 0); // below the menu bar
    // The main window is a local of this test, so the registered pointer is cleared before it goes
    // out of scope.
    SetMainWindow(nullptr);
    EXPECT_FALSE(PlaceDialog(nullptr, kPlaceCentred));
}

// ---- Small dialogs ------------------------------------------------------------------

using DlgGetIntTest = DialogsTest;

// The whole text must be a number, though blanks around it are allowed: 12abc gives 0, not 12. One
// more than the largest int gives 0 as well and does not wrap to a negative value.
TEST_F(DlgGetIntTest, ReadsASignedNumberOrZeroAndCancelGivesMinusOne) {
    struct Case {
        std::optional<std::string> answer;
        int expected;
    };
    const Case cases[] = {
        {"", 0},           {"-5", -5},         {"abc", 0},
        {"12abc", 0},      {" 42 ", 42},       {"2147483647", 2147483647},
        {"2147483648", 0}, {std::nullopt, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.value_or("<cancel>"));
        ScriptDialogAnswer(c.answer);
        // The initial value -7 is not among the expected results, so a call that merely handed it
        // back would fail.
        EXPECT_EQ(DlgGetInt(-7), c.expected);
    }
    // One text for each case also proves that no answer, not even abc, made the dialog ask again.
    const std::vector<std::string> seen(std::size(cases), "-7"); // the initial value, signed
    EXPECT_EQ(ScriptedEditTexts(), seen);
    EXPECT_TRUE(ShownBoxes().empty());
}

// With no answer queued the dialog still ends, so a test that scripts too few answers gets a
// cancel instead of waiting.
TEST_F(DlgGetIntTest, UnansweredDialogCountsAsCancelled) {
    EXPECT_EQ(DlgGetInt(5), -1);
}

using DlgGetNameTest = DialogsTest;

TEST_F(DlgGetNameTest, AcceptsUpToSixteenCharactersAndAnEmptyName) {
    // Sixteen characters and the terminator. The limit passed to DlgGetName does not count the
    // terminator.
    char field[17] = "old";
    ScriptDialogAnswer("abcdefghijklmnop");
    EXPECT_EQ(DlgGetName(field, 16), 1);
    EXPECT_STREQ(field, "abcdefghijklmnop");
    ScriptDialogAnswer("");
    EXPECT_EQ(DlgGetName(field, 16), 1);
    EXPECT_STREQ(field, "");
    EXPECT_TRUE(ShownBoxes().empty());

    // Cancel must leave the caller's buffer as it was, so it starts with a text that differs from
    // the last accepted name.
    std::strcpy(field, "kept");
    ScriptDialogAnswer(std::nullopt);
    EXPECT_EQ(DlgGetName(field, 16), 0);
    EXPECT_STREQ(field, "kept");
}

// One call uses up all three answers: a refusal shows a box, cuts the edit to the limit and asks
// again, until a name fits.
TEST_F(DlgGetNameTest, LongerNameIsRefusedAndCutInTheEdit) {
    char field[17] = "";
    ScriptDialogAnswer("abcdefghijklmnopq");   // 17
    ScriptDialogAnswer(std::string(200, 'x')); // longer than the 127 read
    ScriptDialogAnswer("short");
    EXPECT_EQ(DlgGetName(field, 16), 1);
    EXPECT_STREQ(field, "short");
    // The edit's text is recorded each time the dialog asks, before the answer goes in. The first
    // entry is therefore the field's initial text and the next two are the refused names cut to
    // 16.
    EXPECT_EQ(ScriptedEditTexts(),
              (std::vector<std::string>{"", "abcdefghijklmnop", std::string(16, 'x')}));
    const std::vector<ShownBox> boxes = ShownBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    for (const ShownBox& box : boxes) {
        EXPECT_EQ(box.text, "Please, use names up to 16 characters length!");
        EXPECT_EQ(box.caption, "Box name");
        EXPECT_EQ(box.icon, BoxIcon::Warning);
    }
    // Refused, then cancelled: nothing is copied.
    std::strcpy(field, "kept");
    ScriptDialogAnswer("abcdefghijklmnopq");
    ScriptDialogAnswer(std::nullopt);
    EXPECT_EQ(DlgGetName(field, 16), 0);
    EXPECT_STREQ(field, "kept");
}

// A name of exactly max characters is kept whole, while a longer one loses one more than it has
// to: with max 5, abcde stays but abcdef becomes abcd. A max of 0 gives an empty name and still
// counts as accepted.
TEST_F(DlgGetNameTest, NameLongerThanTheFieldKeepsMaxMinusOneCharacters) {
    struct Case {
        const char* answer;
        int max;
        const char* expected;
    };
    const Case cases[] = {{"abcde", 5, "abcde"}, {"abcdef", 5, "abcd"}, {"ab", 0, ""}, {"", 0, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.answer << " max " << c.max);
        char field[17];
        // The fill holds no terminator, so a matching string shows that DlgGetName wrote its own.
        std::memset(field, '#', sizeof field);
        ScriptDialogAnswer(c.answer);
        EXPECT_EQ(DlgGetName(field, c.max), 1);
        EXPECT_STREQ(field, c.expected);
    }
}

using DlgGetTimeLimitTest = DialogsTest;

// 999 is the largest limit accepted. 1000 raises the box and is replaced by 999 in the edit, where
// the second answer then passes.
TEST_F(DlgGetTimeLimitTest, AboveNineHundredNinetyNineIsRefusedWith999InTheEdit) {
    ScriptDialogAnswer("1000");
    ScriptDialogAnswer("999");
    EXPECT_EQ(DlgGetTimeLimit(7), 999u);
    EXPECT_EQ(ScriptedEditTexts(), (std::vector<std::string>{"7", "999"}));
    const std::vector<ShownBox> boxes = ShownBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Too long time! Anybody can solve!");
    EXPECT_EQ(boxes[0].caption, "Time");
    EXPECT_EQ(boxes[0].icon, BoxIcon::Warning);
}

// A caller can't tell a cancel from a typed 0, since both return 0. Unlike DlgGetInt, a negative
// number gives 0 too.
TEST_F(DlgGetTimeLimitTest, ZeroNotANumberAndCancelAllGiveZero) {
    struct Case {
        std::optional<std::string> answer;
        uint32_t expected;
    };
    const Case cases[] = {{"45", 45}, {"0", 0}, {"abc", 0}, {"-5", 0}, {std::nullopt, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.value_or("<cancel>"));
        ScriptDialogAnswer(c.answer);
        // The initial value 1 is none of the expected results, so handing it back unchanged would
        // be noticed.
        EXPECT_EQ(DlgGetTimeLimit(1), c.expected);
    }
    EXPECT_TRUE(ShownBoxes().empty());
}

// ---- Progress display ---------------------------------------------------------------

// The bar as it must look: blue on the left for the percentage's share of the width
// (rounded half up), white after, and the percentage text centred in the other colour
// wherever it lies.
std::vector<uint32_t> ExpectedBar(int width, int height, int percent) {
    // The text is drawn once in white on a bitmap of its own, which then serves as a mask:
    // whatever is not black there belongs to a glyph.
    DC mask(CreateBitmap(width, height));
    mask.bkMode = BkMode::Transparent;
    mask.textColor = Rgb(255, 255, 255);
    mask.textAlign = AlignCenter | AlignTop;
    TextOut(mask, width / 2, (height - FontHeight()) / 2, std::to_string(percent) + "%");
    // Adding 100 before dividing by 200 rounds a half up in whole numbers: a width of 101 at 50 %
    // gives 10200 / 200 = 51.
    const int blueWidth = (width * percent * 2 + 100) / 200;
    std::vector<uint32_t> bar;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            bool blue = x < blueWidth;
            // Flipping the colour below covers both sides at once: a glyph pixel turns white over
            // the blue part and blue over the white part.
            if (GetPixel(mask, x, y) != Rgb(0, 0, 0)) blue = !blue;
            bar.push_back(blue ? kBlue : kWhite);
        }
    return bar;
}

// Reads row by row from the top, in the order ExpectedBar builds its pixels, so the two vectors
// compare directly. Without a painter the result is empty and the comparison fails instead of
// reading through null.
std::vector<uint32_t> DrawnBar() {
    const DC* dc = ProgressWindowDC();
    const Rect r = ProgressBarRect();
    std::vector<uint32_t> bar;
    if (!dc) return bar;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            bar.push_back(dc->GetBitmap()->Row(y)[x] & 0xFFFFFF);
    return bar;
}

QWidget* ShownWindow() {
    return AsWidget(progressDisplay.progressWindow);
}

// A dialog of the caller's, laid out as the auto-solve dialog is: text, bar frame, Stop.
struct CallerWindow {
    explicit CallerWindow(QSize frameSize = QSize(150, 18)) {
        dialog.setFixedSize(200, 90);
        // The label, frame and button are children of the dialog, which deletes them; the pointers
        // kept here own nothing.
        text = new QLabel("Solving...", &dialog);
        text->setGeometry(10, 5, 180, 16);
        frame = new QFrame(&dialog);
        frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        frame->setGeometry(QRect(QPoint(20, 30), frameSize));
        stop = new QPushButton("Stop", &dialog);
        stop->setGeometry(60, 58, 80, 24);
        // Progress_Begin is told the ids of the text and the bar. The id of Stop is not among its
        // arguments, so the button has to carry this fixed one.
        SetControlId(text, kProgressTextControl);
        SetControlId(frame, kProgressBarControl);
        SetControlId(stop, kProgressStopControl);
        // Counts the command and closes the dialog, so a test can see both that Stop was triggered
        // and on which side of a pump it ran.
        QObject::connect(stop, &QPushButton::clicked, &dialog, [this] {
            ++stopCommands;
            dialog.close();
        });
    }
    int Begin() {
        return Progress_Begin(AsDialogWindow(&dialog), "Autosolving in progress...",
                              kProgressBarControl, kProgressTextControl, kPlaceCentred);
    }
    QDialog dialog;
    QLabel* text;
    QFrame* frame;
    QPushButton* stop;
    int stopCommands = 0;
};

class ProgressTest : public DialogsTest {
  protected:
    // Returns void because the ASSERT macros need that. A failure here leaves this helper but not
    // the test that called it.
    static void BeginOwn() {
        // With no window passed in, this flag is what makes Progress_Begin create a dialog of its
        // own; without it the call returns 0.
        progressDisplay.ownDialog = 1;
        ASSERT_EQ(Progress_Begin(nullptr, "Preparing pieces...", kProgressBarControl,
                                 kProgressTextControl, kPlaceCentred),
                  1);
        ASSERT_NE(ShownWindow(), nullptr);
        ASSERT_NE(ProgressWindowDC(), nullptr);
    }
    static QPushButton* StopButton() {
        return qobject_cast<QPushButton*>(FindControl(ShownWindow(), kProgressStopControl));
    }
};

TEST_F(ProgressTest, BarShowsTheWholePercentageOfTheTotal) {
    BeginOwn();
    const Rect r = ProgressBarRect();
    // Wider than 100 pixels, so that one percentage point is worth more than a pixel and a result
    // one point off shows in the bar's length.
    ASSERT_GT(r.Width(), 100);
    // Before the first step the bar is plain white without any text.
    EXPECT_EQ(DrawnBar(), std::vector<uint32_t>(size_t(r.Width() * r.Height()), kWhite));

    struct Case {
        int total, value, percent;
    };
    // Percentages are cut, not rounded, and stop at 100: 269 of 270 is 99 and 250 of 100 is 100.
    // 29 of 100 must be 29, although 0.29 * 100 in doubles falls just short of it. The first case
    // shows that a step at 0 % does draw its text.
    const Case cases[] = {
        {100, 0, 0}, {100, 29, 29},   {100, 50, 50},  {3, 1, 33},   {3, 2, 66},
        {7, 7, 100}, {100, 250, 100}, {270, 269, 99}, {1000, 5, 0}, {1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " of " << c.total);
        Progress_SetTotal(c.total);
        EXPECT_EQ(Progress_Step(c.value), 1);
        EXPECT_EQ(DrawnBar(), ExpectedBar(r.Width(), r.Height(), c.percent));
    }
}

TEST_F(ProgressTest, AtHalfTheTextIsWhiteOverTheBarAndBlueBeyondIt) {
    BeginOwn();
    const Rect r = ProgressBarRect();
    Progress_SetTotal(2);
    Progress_Step(1);
    const DC& dc = *ProgressWindowDC();
    // Half the width rounded up, as ExpectedBar has it for 50 %: a width of 101 ends the bar after
    // 51 columns.
    const int barRight = r.left + (r.Width() + 1) / 2;
    int whiteOnBar = 0, blueBeyond = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            uint32_t pixel = dc.GetBitmap()->Row(y)[x] & 0xFFFFFF;
            // Just two colours may occur, so a smoothed glyph edge with a blended colour would
            // fail here.
            ASSERT_TRUE(pixel == kBlue || pixel == kWhite) << x << "," << y;
            if (x < barRight && pixel == kWhite) ++whiteOnBar;
            if (x >= barRight && pixel == kBlue) ++blueBeyond;
        }
    EXPECT_GT(whiteOnBar, 5);
    EXPECT_GT(blueBeyond, 5);
    // The top row holds no text: blue exactly up to the bar's right column.
    for (int x = r.left; x < r.right; ++x)
        EXPECT_EQ(dc.GetBitmap()->Row(r.top)[x] & 0xFFFFFF, x < barRight ? kBlue : kWhite) << x;
}

TEST_F(ProgressTest, WindowShowsTheBarAndTheText) {
    BeginOwn();
    QWidget* window = ShownWindow();
    auto* text = qobject_cast<QLabel*>(FindControl(window, kProgressTextControl));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "Preparing pieces...");
    Progress_SetText("Preparing graphics...");
    EXPECT_EQ(text->text(), "Preparing graphics...");

    Progress_SetTotal(4);
    Progress_Step(3);
    const Rect r = ProgressBarRect();
    // Grabbing makes the window paint itself, so this compares what a user would see with the
    // painter's bitmap.
    const QImage shown = window->grab(QRect(r.left, r.top, r.Width(), r.Height())).toImage();
    std::vector<uint32_t> pixels;
    for (int y = 0; y < r.Height(); ++y)
        for (int x = 0; x < r.Width(); ++x)
            pixels.push_back(shown.pixel(x, y) & 0xFFFFFF);
    EXPECT_EQ(pixels, DrawnBar());
}

TEST_F(ProgressTest, RedrawsOnlyWhenThePercentageChanges) {
    BeginOwn();
    DC& dc = *ProgressWindowDC();
    const Rect r = ProgressBarRect();
    Progress_SetTotal(1000);
    Progress_Step(10); // 1 %
    // A red marker in the last column, far beyond a bar of 1 or 2 %: it survives if the step draws
    // nothing and turns white if the bar is redrawn.
    SetPixel(dc, r.right - 1, r.bottom - 1, Rgb(255, 0, 0));
    EXPECT_EQ(Progress_Step(19), 1); // still 1 %
    EXPECT_EQ(GetPixel(dc, r.right - 1, r.bottom - 1), Rgb(255, 0, 0));
    EXPECT_EQ(Progress_Step(20), 1); // 2 %
    EXPECT_EQ(GetPixel(dc, r.right - 1, r.bottom - 1), Rgb(255, 255, 255));

    // With a total of 0 nothing is drawn and the work goes on.
    Progress_SetTotal(0);
    SetPixel(dc, r.right - 1, r.bottom - 1, Rgb(255, 0, 0));
    EXPECT_EQ(Progress_Step(5), 1);
    EXPECT_EQ(GetPixel(dc, r.right - 1, r.bottom - 1), Rgb(255, 0, 0));
}

TEST_F(ProgressTest, StopEndsEveryLaterStepAndEndThenOnlyDestroys) {
    BeginOwn();
    // The guarded pointer becomes null once the window is deleted, which is how the test sees that
    // it is really gone.
    QPointer<QWidget> window = ShownWindow();
    Progress_SetTotal(10);
    EXPECT_EQ(Progress_Step(1), 1);
    StopButton()->click();
    EXPECT_EQ(progressDisplay.progressWindow.load(), nullptr);
    EXPECT_EQ(Progress_Step(2), 0);
    EXPECT_EQ(Progress_Step(3), 0);
    EXPECT_NE(ProgressWindowDC(), nullptr); // the painter lives on until the end
    Progress_End();
    EXPECT_EQ(ProgressWindowDC(), nullptr);
    // Deferred deletions wait for the event loop, so they are delivered by hand before the pointer
    // is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    Progress_End(); // harmless with nothing shown
    EXPECT_EQ(Progress_Step(4), 0);
}

// Steps pump events at most once a frame, but they still pump: a Stop click that waits in
// the queue is seen by the first step a frame later.
TEST_F(ProgressTest, StepAFrameLaterHandlesAQueuedStop) {
    BeginOwn();
    Progress_SetTotal(10);
    QPushButton* stop = StopButton();
    ASSERT_NE(stop, nullptr);
    // Queued, so the click does not run here but waits until something handles events, which the
    // step below has to do itself.
    QMetaObject::invokeMethod(stop, &QPushButton::click, Qt::QueuedConnection);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Progress_Step(1), 0);
    EXPECT_EQ(progressDisplay.progressWindow.load(), nullptr);
}

TEST_F(ProgressTest, DisabledStopIsGreyAndStepsGoOnButEndStillCloses) {
    // Set before the display begins, so that the dialog comes up with its button already grey.
    Progress_DisableStop(1);
    BeginOwn();
    QPointer<QWidget> window = ShownWindow();
    EXPECT_FALSE(StopButton()->isEnabled());
    // Qt ignores click() on a disabled button, so the step after it must still return 1.
    StopButton()->click();
    Progress_SetTotal(10);
    EXPECT_EQ(Progress_Step(5), 1);
    Progress_End();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());

    Progress_DisableStop(0);
    BeginOwn();
    EXPECT_TRUE(StopButton()->isEnabled());
}

TEST_F(ProgressTest, CallersWindowGetsTheTextTheBarAndTheStopCommand) {
    CallerWindow caller;
    ASSERT_EQ(caller.Begin(), 1);
    EXPECT_EQ(caller.text->text(), "Autosolving in progress...");
    const QRect f = caller.frame->geometry();
    // The bar lies one pixel inside the frame on each side: a frame of 150 x 18 at (20, 30) gives
    // 21, 31, 169, 47, which is a bar of 148 x 16.
    EXPECT_EQ(ProgressBarRect(), (Rect{f.left() + 1, f.top() + 1, f.left() + f.width() - 1,
                                       f.top() + f.height() - 1}));
    Progress_SetTotal(3);
    Progress_Step(3);
    EXPECT_EQ(DrawnBar(), ExpectedBar(f.width() - 2, f.height() - 2, 100));
    Progress_End();
    // Progress_End does not close a caller's window itself. It triggers the Stop command, and the
    // caller's handler does the closing.
    EXPECT_EQ(caller.stopCommands, 1);
    EXPECT_FALSE(caller.dialog.isVisible());
    EXPECT_EQ(progressDisplay.progressWindow.load(), nullptr);
}

TEST_F(ProgressTest, StepsAndEndFromAnotherThreadHandTheCloseToTheUiThread) {
    CallerWindow caller;
    ASSERT_EQ(caller.Begin(), 1);
    Progress_SetTotal(4);
    int stepped = -1;
    std::thread worker([&] {
        stepped = Progress_Step(2);
        // The UI thread is blocked in join() below, so Progress_End must return without waiting
        // for it; otherwise neither thread would go on.
        Progress_End();
    });
    worker.join();
    EXPECT_EQ(stepped, 1);
    EXPECT_EQ(caller.stopCommands, 0); // not run on the worker
    PumpMessages();
    EXPECT_EQ(caller.stopCommands, 1);
    EXPECT_EQ(ProgressWindowDC(), nullptr);
}

TEST_F(ProgressTest, BarTooSmallForABitmapIsReportedAndDrawsNothing) {
    // Less one pixel on each side, a frame of 2 x 2 leaves a bar of no width and no height.
    CallerWindow caller(QSize(2, 2));
    ASSERT_EQ(caller.Begin(), 1);
    const std::vector<ShownBox> boxes = ShownBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Can't create bitmap !");
    EXPECT_EQ(boxes[0].caption, "Progress::Progress. Line 142.");
    EXPECT_EQ(boxes[0].icon, BoxIcon::Stop);
    EXPECT_EQ(ProgressWindowDC(), nullptr);
    Progress_SetTotal(10);
    // Progress is not drawn, but the step still returns 1, so the caller's work is not stopped by
    // the failed bitmap.
    EXPECT_EQ(Progress_Step(5), 1);
}

TEST_F(ProgressTest, NoWindowNoDisplay) {
    // Relies on the reset having left ownDialog off. A null window is then a quiet refusal, with
    // no error box.
    EXPECT_EQ(
        Progress_Begin(nullptr, "x", kProgressBarControl, kProgressTextControl, kPlaceCentred), 0);
    EXPECT_EQ(Progress_Step(1), 0);
    EXPECT_TRUE(ShownBoxes().empty());
}

} // namespace
