// The UI services against real Qt objects on the offscreen display: boxes answered by the
// test script, the UI thread's queue, the window surface and its repaints, cursors.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

#include "platform/qt_bridge.h"
#include "platform/surface.h"
#include "platform/ui.h"
#include "tests/hooks/platform.h"

namespace {

// Our lines only, with the program's name as "jigsaw": the offscreen display adds
// warnings of its own.
std::string OwnLines(const std::string& captured) {
    // The name must stand at the very start of a line for the line to be kept, so a line that
    // mentions it further on is dropped.
    const std::string prefix = ProgramName() + ": ";
    std::string own;
    size_t start = 0;
    while (start < captured.size()) {
        size_t end = captured.find('\n', start);
        // The end lies one past the newline, so a kept line carries its own '\n'. A last line
        // without a newline ends with the capture and is kept without one.
        end = end == std::string::npos ? captured.size() : end + 1;
        // A tail shorter than the prefix compares unequal, so no length check is needed here.
        if (captured.compare(start, prefix.size(), prefix) == 0)
            own += "jigsaw: " + captured.substr(start + prefix.size(), end - start - prefix.size());
        start = end;
    }
    return own;
}

// Pumps until done() holds; the deadline only keeps a broken build from hanging.
bool PumpUntil(const std::function<bool()>& done) {
    // The steady clock is not moved by changes to the system time, so the limit stays a real 20
    // seconds.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The condition is tested before the first pump. If it holds already, no event is handled at
    // all, and a test that needs the queue emptied as well has to call PumpMessages() itself.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        PumpMessages();
        // Gives a worker thread that the condition waits for a chance to run between two pumps.
        std::this_thread::yield();
    }
    return true;
}

// The script, the main window and the cursor widget are process-wide, so they are reset on both
// sides of a test.
class UiTest : public testing::Test {
  protected:
    void SetUp() override { Reset(); }
    // The test bodies hand addresses of local widgets to SetMainWindow and SetCursorWidget. The
    // widgets are gone when the body ends, so this takes their addresses out before the next test
    // starts.
    void TearDown() override { Reset(); }
    static void Reset() {
        ClearTestScript();
        SetMainWindow(nullptr);
        SetCursorWidget(nullptr);
    }
};

TEST_F(UiTest, BoxesAreRealQtBoxesAnsweredByTheScript) {
    // One call of MessageBox with what it must return, record and print. A null caption becomes
    // the title "Error", while an empty one stays an empty title and leaves the stderr line
    // without a caption part.
    struct Case {
        BoxIcon icon;
        BoxButtons buttons;
        const char* caption;
        std::optional<int> answer; // scripted, or the box's default
        int result;
        const char* title;
        // Empty where the box must print nothing, as for the Question boxes below.
        const char* stderrLine;
    };
    // The line break must reach the box unchanged but turn into a space on stderr, so that one box
    // gives one line there.
    const char* text = "Can't open\nfile !";
    // Without a usable answer the result follows from the buttons: BoxOk for Ok, BoxNo for YesNo,
    // BoxCancel for YesNoCancel. BoxOk scripted for a Yes/No/Cancel box therefore comes back as
    // BoxCancel.
    const Case cases[] = {
        {BoxIcon::Stop,
         BoxButtons::Ok,
         nullptr,
         {},
         BoxOk,
         "Error",
         "jigsaw: Error: Can't open file !\n"},
        {BoxIcon::Stop,
         BoxButtons::Ok,
         "FetchNeighbour. Line 660.",
         {},
         BoxOk,
         "FetchNeighbour. Line 660.",
         "jigsaw: FetchNeighbour. Line 660.: Can't open file !\n"},
        {BoxIcon::Warning, BoxButtons::Ok, "", {}, BoxOk, "", "jigsaw: Can't open file !\n"},
        {BoxIcon::Warning, BoxButtons::YesNo, nullptr, BoxYes, BoxYes, "Error",
         "jigsaw: Error: Can't open file !\n"},
        {BoxIcon::Question, BoxButtons::YesNo, "", {}, BoxNo, "", ""},
        {BoxIcon::Question, BoxButtons::YesNo, "", BoxYes, BoxYes, "", ""},
        {BoxIcon::Question, BoxButtons::YesNo, "Quit", BoxNo, BoxNo, "Quit", ""},
        // Yes/No/Cancel: Cancel by default, the three answers as scripted.
        {BoxIcon::Question, BoxButtons::YesNoCancel, "", {}, BoxCancel, "", ""},
        {BoxIcon::Question, BoxButtons::YesNoCancel, "", BoxYes, BoxYes, "", ""},
        {BoxIcon::Question, BoxButtons::YesNoCancel, "", BoxNo, BoxNo, "", ""},
        {BoxIcon::Question, BoxButtons::YesNoCancel, "", BoxCancel, BoxCancel, "", ""},
        {BoxIcon::Question, BoxButtons::YesNoCancel, "", BoxOk, BoxCancel, "", ""},
        // An answer the box has no button for falls back to the default.
        {BoxIcon::Question, BoxButtons::Ok, nullptr, BoxYes, BoxOk, "Error", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "caption " << (c.caption ? c.caption : "(null)") << ", icon " << int(c.icon)
                     << ", answer " << c.answer.value_or(0));
        // Also empties the list of shown boxes, which is why the size expected below is 1 in each
        // round.
        ClearTestScript();
        if (c.answer) ScriptBoxAnswer(*c.answer);
        testing::internal::CaptureStderr();
        int result = MessageBox(text, c.caption, c.icon, c.buttons);
        // Reading the capture ends it, so this stands before the ASSERT below, which may leave the
        // test early.
        EXPECT_EQ(OwnLines(testing::internal::GetCapturedStderr()), c.stderrLine);
        EXPECT_EQ(result, c.result);
        auto shown = ShownBoxes();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, text);
        // The caption is recorded as it was passed, with null as nullopt, apart from the title
        // made from it.
        EXPECT_EQ(shown[0].caption,
                  c.caption ? std::optional<std::string>(c.caption) : std::nullopt);
        EXPECT_EQ(shown[0].title, c.title);
        EXPECT_EQ(shown[0].icon, c.icon);
        EXPECT_EQ(shown[0].buttons, c.buttons);
        EXPECT_EQ(shown[0].result, c.result);
    }
}

TEST_F(UiTest, AnswersAreTakenInOrderAndClearedWithTheScript) {
    ScriptBoxAnswer(BoxYes);
    ScriptBoxAnswer(BoxNo);
    EXPECT_EQ(MessageBox("first", "", BoxIcon::Question, BoxButtons::YesNo), BoxYes);
    EXPECT_EQ(MessageBox("second", "", BoxIcon::Question, BoxButtons::YesNo), BoxNo);
    // One answer of either kind is left unused. If the clearing missed the box answer, the third
    // box would return BoxYes instead of its default BoxNo.
    ScriptBoxAnswer(BoxYes);
    ScriptDialogAnswer("96");
    ClearTestScript();
    EXPECT_TRUE(ShownBoxes().empty());
    EXPECT_EQ(MessageBox("third", "", BoxIcon::Question, BoxButtons::YesNo), BoxNo);
    EXPECT_FALSE(TakeScriptedDialogAnswer().has_value());

    ScriptDialogAnswer("96");
    ScriptDialogAnswer(std::nullopt); // Cancel
    // Two optionals are nested: the outer one tells whether an answer was scripted, the inner one
    // holds the text or is empty for Cancel.
    EXPECT_EQ(TakeScriptedDialogAnswer(), std::optional<std::optional<std::string>>("96"));
    auto cancel = TakeScriptedDialogAnswer();
    ASSERT_TRUE(cancel.has_value());
    EXPECT_FALSE(cancel->has_value());
    // Taking an answer removes it, so after two takes the queue is empty.
    EXPECT_FALSE(TakeScriptedDialogAnswer().has_value());
}

TEST_F(UiTest, BoxesAreOwnedByTheMainWindowOnceItIsSet) {
    // The capture keeps the two warnings out of the test's output; its text is not looked at.
    testing::internal::CaptureStderr();
    MessageBox("before", nullptr, BoxIcon::Warning);
    QWidget mainWindow;
    SetMainWindow(&mainWindow);
    EXPECT_EQ(MainWindow(), &mainWindow);
    MessageBox("after", nullptr, BoxIcon::Warning);
    testing::internal::GetCapturedStderr();
    auto shown = ShownBoxes();
    ASSERT_EQ(shown.size(), 2u);
    // The owner is recorded when a box is shown, so setting the main window later does not change
    // the first entry.
    EXPECT_EQ(shown[0].owner, nullptr);
    EXPECT_EQ(shown[1].owner, &mainWindow);
}

TEST_F(UiTest, BoxFromAnotherThreadIsShownByTheUiThread) {
    QWidget mainWindow;
    SetMainWindow(&mainWindow);
    ScriptBoxAnswer(BoxYes);
    // Zero stands for "not returned yet". It is atomic because the worker writes it while the UI
    // thread polls it.
    std::atomic<int> result = 0;
    std::thread worker(
        [&] { result = MessageBox("Solve?", "", BoxIcon::Question, BoxButtons::YesNo); });
    // The worker needs an answer that is given on the UI thread, so pumping has to come before
    // join(). The other way round both threads would wait for each other.
    EXPECT_TRUE(PumpUntil([&] { return result != 0; }));
    worker.join();
    // A Yes/No box without an answer gives BoxNo, so BoxYes shows that the scripted answer reached
    // the box.
    EXPECT_EQ(result, BoxYes);
    auto shown = ShownBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].owner, &mainWindow); // a widget parented across threads would fail
}

TEST_F(UiTest, ErrorBoxFromAnotherThreadReturnsAtOnceAndShowsLater) {
    QWidget mainWindow;
    SetMainWindow(&mainWindow);
    testing::internal::CaptureStderr();
    std::atomic<int> result = 0;
    // A Stop box with the default buttons can have one result only, so the worker is told BoxOk
    // without waiting for the box itself.
    std::thread worker([&] { result = MessageBox("Failed !", "Tick", BoxIcon::Stop); });
    // The UI thread handles no event meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // This loop yields but does not pump. A call that depended on the UI thread would leave the
    // result at 0 until the deadline.
    while (result == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // The error is on stderr before its box has been shown.
    EXPECT_EQ(OwnLines(testing::internal::GetCapturedStderr()), "jigsaw: Tick: Failed !\n");
    EXPECT_EQ(result, BoxOk) << "the box waits for the UI thread";
    // The box is still queued, since no event has been handled so far.
    EXPECT_TRUE(ShownBoxes().empty());
    EXPECT_TRUE(PumpUntil([&] { return result != 0; })); // a box that waits gets its answer
    worker.join();
    // The worker has ended by now, so the box must come from the queue alone and not depend on the
    // thread that asked for it.
    EXPECT_TRUE(PumpUntil([] { return !ShownBoxes().empty(); }));
    auto shown = ShownBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Failed !");
    EXPECT_EQ(shown[0].title, "Tick");
    EXPECT_EQ(shown[0].icon, BoxIcon::Stop);
    EXPECT_EQ(shown[0].owner, &mainWindow);
}

TEST_F(UiTest, PostedWorkRunsOnTheUiThreadInOrder) {
    // A plain vector is enough: the posted work and this test both touch it on the UI thread.
    std::vector<int> ran;
    // posterOnUiThread starts with the value that fails the test, so the poster must really have
    // run to change it. allOnUiThread starts true and one call on the wrong thread turns it false
    // for good.
    std::atomic<bool> allOnUiThread = true, posterOnUiThread = true;
    std::thread poster([&] {
        posterOnUiThread = IsUiThread();
        for (int i = 1; i <= 3; ++i)
            PostToUiThread([&ran, &allOnUiThread, i] {
                allOnUiThread = allOnUiThread && IsUiThread();
                ran.push_back(i);
            });
    });
    // Posting does not wait for the work, so the poster can end while its three calls are still
    // queued. They run in PumpUntil below.
    poster.join();
    EXPECT_TRUE(IsUiThread());
    EXPECT_FALSE(posterOnUiThread);
    EXPECT_TRUE(PumpUntil([&] { return ran.size() == 3; }));
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(allOnUiThread);
}

// Stands for the board: paints the surface and remembers what each paint event asked for.
class SurfaceProbe : public QWidget {
  public:
    explicit SurfaceProbe(WindowSurface& s) : surface(s) {}
    WindowSurface& surface;
    // Keeps regions and not bounding rectangles, because two patches far apart must be told from
    // one large area.
    std::vector<QRegion> paints;

  protected:
    void paintEvent(QPaintEvent* event) override {
        paints.push_back(event->region());
        QPainter painter(this);
        // Painting uses the bounding rectangle of the event, which may be larger than the region
        // recorded above.
        PaintSurface(surface, painter, event->rect());
    }
};

TEST_F(UiTest, CopiesFromAnotherThreadLandInTheSurfaceAndRepaintTheirRectangle) {
    WindowSurface surface;
    ASSERT_TRUE(surface.Resize(32, 24));
    SurfaceProbe probe(surface);
    // Tells Qt that the widget paints all its pixels itself, so Qt does not erase the background
    // first.
    probe.setAttribute(Qt::WA_OpaquePaintEvent);
    probe.resize(32, 24);
    AttachSurface(surface, &probe);
    probe.show();
    // Showing the widget causes a paint of its own. It is awaited and then dropped, so that later
    // entries come from the copies alone.
    ASSERT_TRUE(PumpUntil([&] { return !probe.paints.empty(); }));
    probe.paints.clear();

    const ColorRef red = Rgb(200, 10, 20), blue = Rgb(5, 6, 250);
    DC redPatch(CreateBitmap(4, 3)), bluePatch(CreateBitmap(2, 2));
    FillRect(redPatch, {0, 0, 4, 3}, red);
    FillRect(bluePatch, {0, 0, 2, 2}, blue);

    // The target is 4 x 3 pixels at (5, 6), so it covers columns 5 to 8 and rows 6 to 8.
    std::thread animator([&] { BitBlt(surface, 5, 6, 4, 3, &redPatch, 0, 0, Rop::SrcCopy); });
    animator.join();
    ASSERT_TRUE(PumpUntil([&] { return !probe.paints.empty(); }));
    EXPECT_EQ(probe.paints, std::vector<QRegion>{QRegion(5, 6, 4, 3)});
    EXPECT_EQ(GetPixel(surface, 5, 6), red);
    // The last pixel of the patch: 5 + 4 - 1 = 8 across and 6 + 3 - 1 = 8 down. The columns 4 and
    // 9 beside it must still be black as in a new surface.
    EXPECT_EQ(GetPixel(surface, 8, 8), red);
    EXPECT_EQ(GetPixel(surface, 4, 6), Rgb(0, 0, 0));
    EXPECT_EQ(GetPixel(surface, 9, 8), Rgb(0, 0, 0));

    // Two changes before the UI thread looks come to one paint of both.
    probe.paints.clear();
    // The second patch ends exactly at the surface's corner, 30 + 2 = 32 and 22 + 2 = 24, which
    // puts the two as far apart as they can be.
    animator = std::thread([&] {
        BitBlt(surface, 0, 0, 2, 2, &bluePatch, 0, 0, Rop::SrcCopy);
        BitBlt(surface, 30, 22, 2, 2, &bluePatch, 0, 0, Rop::SrcCopy);
    });
    animator.join();
    ASSERT_TRUE(PumpUntil([&] { return !probe.paints.empty(); }));
    // Delivers a second paint if one is still queued, so that the comparison below would see it.
    PumpMessages();
    EXPECT_EQ(probe.paints,
              std::vector<QRegion>{QRegion(0, 0, 2, 2).united(QRegion(30, 22, 2, 2))});

    // What the widget shows is the surface's pixels.
    QImage shown = probe.grab().toImage();
    // The mask drops the alpha byte. PixelFromColor is needed because the surface's colours and
    // its pixels do not share one layout.
    EXPECT_EQ(shown.pixel(5, 6) & 0xFFFFFF, PixelFromColor(red));
    EXPECT_EQ(shown.pixel(31, 23) & 0xFFFFFF, PixelFromColor(blue));
    EXPECT_EQ(shown.pixel(4, 6) & 0xFFFFFF, 0u);
    // The probe is declared after the surface and so is destroyed first. Detaching keeps the
    // surface from holding a widget that is gone.
    AttachSurface(surface, nullptr);
}

TEST_F(UiTest, ResizingKeepsThePixelsWhereOldAndNewOverlap) {
    struct Case {
        int width, height;
    };
    // Larger both ways, smaller both ways, wider but lower, and unchanged. For {5, 1}, row 0 keeps
    // its four old pixels and x = 4 is black.
    const Case cases[] = {{6, 5}, {2, 2}, {5, 1}, {4, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        WindowSurface surface;
        ASSERT_TRUE(surface.Resize(4, 3));
        // No colour written here is black and no two are alike, so a pixel that was lost or moved
        // shows up.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                SetPixel(surface, x, y, Rgb(x + 1, y + 1, 7));
        ASSERT_TRUE(surface.Resize(c.width, c.height));
        ASSERT_EQ(surface.Width(), c.width);
        ASSERT_EQ(surface.Height(), c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(GetPixel(surface, x, y),
                          x < 4 && y < 3 ? Rgb(x + 1, y + 1, 7) : Rgb(0, 0, 0))
                    << x << ", " << y;
    }
    WindowSurface minimised;
    ASSERT_TRUE(minimised.Resize(4, 3));
    // A side of 0 is accepted as success and leaves the surface without a bitmap, so users of
    // GetBitmap() must be ready for null.
    EXPECT_TRUE(minimised.Resize(0, 3));
    EXPECT_EQ(minimised.GetBitmap(), nullptr);
}

TEST_F(UiTest, CursorsGoToTheBoardOrElseTheMainWindow) {
    struct Case {
        CursorKind kind;
        Qt::CursorShape shape;
    };
    const Case cases[] = {{CursorKind::Wait, Qt::WaitCursor},
                          {CursorKind::SizeWE, Qt::SizeHorCursor},
                          {CursorKind::SizeNS, Qt::SizeVerCursor},
                          {CursorKind::UpArrow, Qt::UpArrowCursor},
                          {CursorKind::Arrow, Qt::ArrowCursor}};
    QWidget mainWindow, board(&mainWindow);
    SetMainWindow(&mainWindow);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        // With no cursor widget set, the main window takes the cursor.
        SetCursorWidget(nullptr);
        SetCursor(c.kind);
        EXPECT_EQ(CurrentCursor(), c.kind);
        EXPECT_EQ(mainWindow.cursor().shape(), c.shape);
        SetCursorWidget(&board);
        // The kind under test is already the current one from the step above. Another kind in
        // between gives the last call a real change to make on the board.
        SetCursor(c.kind == CursorKind::Wait ? CursorKind::SizeNS : CursorKind::Wait);
        SetCursor(c.kind);
        EXPECT_EQ(board.cursor().shape(), c.shape);
    }
}

// The real dialog is shown, in the proposed folder with the proposed name; the scripted
// answer closes it and is what it returns.
TEST_F(UiTest, SaveFileDialogProposesTheFileAndTakesTheScriptedAnswer) {
    const std::string folder = QDir::tempPath().toStdString();
    const std::string proposed = folder + "/game-saved";
    // What the timer finds while the dialog is open. It is copied out because the dialog is no
    // longer there to ask after SaveFileDialog returns.
    struct Seen {
        QString title, directory;
        QStringList files;
    };
    const std::optional<std::string> answers[] = {folder + "/other", std::nullopt};
    for (const std::optional<std::string>& answer : answers) {
        SCOPED_TRACE(answer.value_or("Cancel"));
        ClearTestScript();
        ScriptDialogAnswer(answer);
        std::optional<Seen> seen;
        // The call below blocks in the dialog's own event loop. The timer is set before it, so it
        // fires inside that loop while the dialog is visible.
        QTimer::singleShot(0, [&seen] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
                    seen =
                        Seen{d->windowTitle(), d->directory().absolutePath(), d->selectedFiles()};
        });
        EXPECT_EQ(SaveFileDialog("Save as", proposed), answer);
        ASSERT_TRUE(seen.has_value()) << "no dialog was shown";
        EXPECT_EQ(seen->title, "Save as");
        EXPECT_EQ(seen->directory.toStdString(), folder);
        EXPECT_EQ(seen->files, QStringList{QString::fromStdString(proposed)});
    }
    ClearTestScript();
    EXPECT_EQ(SaveFileDialog("Save as", proposed), std::nullopt) << "no answer: cancelled";
}

TEST_F(UiTest, ProgramPathNamesTheTestBinary) {
    std::string path = ProgramPath();
    EXPECT_EQ(path, QCoreApplication::applicationFilePath().toStdString());
    EXPECT_TRUE(path.ends_with("/test_ui")) << path;
}

// A widget that counts the user's input that reaches it.
class InputCounter final : public QWidget {
  public:
    int received = 0;

  protected:
    // Input is counted and reported as handled. The remaining events go on to QWidget, which needs
    // them for showing and painting.
    bool event(QEvent* e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::KeyPress:
        case QEvent::Wheel:
            ++received;
            return true;
        default:
            return QWidget::event(e);
        }
    }
};

TEST_F(UiTest, WaitingDropsInputButRunsPostedWork) {
    InputCounter widget;
    widget.resize(50, 50);
    widget.setMouseTracking(true);
    widget.show();
    const QPointF at(10, 10);
    // These make events instead of holding them, because postEvent takes ownership of its event
    // and deletes it after delivery.
    const std::vector<std::function<QEvent*()>> inputs = {
        [&] {
            return new QMouseEvent(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton,
                                   Qt::NoModifier);
        },
        [&] {
            return new QMouseEvent(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton,
                                   Qt::NoModifier);
        },
        [] { return new QKeyEvent(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier); },
        [&] {
            return new QWheelEvent(at, at, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                                   Qt::NoScrollPhase, false);
        },
    };
    for (size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(i);
        widget.received = 0;
        bool ran = false;
        // Runs inside the wait below, so the locals captured by reference are still alive.
        PostToUiThread([&] {
            ran = true;
            // sendEvent does not take ownership, unlike postEvent, so this event is freed here.
            std::unique_ptr<QEvent> e(inputs[i]());
            QCoreApplication::sendEvent(&widget, e.get());     // sent while waiting
            QCoreApplication::postEvent(&widget, inputs[i]()); // queued while waiting
        });
        WaitDroppingInput(30);
        EXPECT_TRUE(ran);
        // Input that was only held back during the wait would arrive in this pump.
        PumpMessages();
        EXPECT_EQ(widget.received, 0) << "nothing reaches the widget, not even afterwards";
        std::unique_ptr<QEvent> e(inputs[i]());
        QCoreApplication::sendEvent(&widget, e.get());
        EXPECT_EQ(widget.received, 1) << "after the wait input arrives again";
    }
}

} // namespace
