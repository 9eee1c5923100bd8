// The board in device pixels through the real board widget, at the ratio that
// QT_SCALE_FACTOR gives the whole run (the build runs this program at 1, 1.5 and 2):
// buffer sizes, the mouse, the repaints and the pixels shown; boxes and the clock's face
// look as they do on a standard screen, at the screen's density.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPixmap>
#include <QThread>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "board/background.h"
#include "board/board_window.h"
#include "board/joining.h"
#include "board/moving.h"
#include "board/rendering.h"
#include "board/screen.h"
#include "boxes/boxes.h"
#include "container/making.h"
#include "container/zoom.h"
#include "geometry/puzzle_model.h"
#include "geometry/random.h"
#include "geometry/turning.h"
#include "input/mouse.h"
#include "pieces/piece_commands.h"
#include "platform/qt_bridge.h"
#include "platform/surface.h"
#include "platform/ui.h"
#include "tests/hooks/platform.h"
#include "tests/hooks/timers.h"
#include "tests/hooks/view.h"
#include "tests/support/test_making_support.h"
#include "tests/support/test_support.h"
#include "timers/clock.h"
#include "timers/timer.h"
#include "view/board_widget.h"
#include "view/clock_window.h"

namespace fs = std::filesystem;

namespace {

// The ratio this run was started with.
double ScaleFactor() {
    const char* factor = std::getenv("QT_SCALE_FACTOR");
    return factor ? std::atof(factor) : 1.0;
}

// The rows of the part of a picture whose pixels differ from the colour around them; the
// number of rows from the first to the last that do, 0 for none.
int InkRows(const DC& dc, const Rect& part, ColorRef around) {
    int first = -1, last = -1;
    for (int y = part.top; y < part.bottom; ++y)
        for (int x = part.left; x < part.right; ++x)
            if (GetPixel(dc, x, y) != around) {
                if (first < 0) first = y;
                last = y;
                break;
            }
    return first < 0 ? 0 : last - first + 1;
}

// The rows from row `from` in column x, going by `step`, before the first black pixel.
int RowsBeforeBlack(const DC& dc, int x, int from, int step) {
    int rows = 0;
    for (int y = from; y >= 0 && y < dc.Height() && GetPixel(dc, x, y) != Rgb(0, 0, 0); y += step)
        ++rows;
    return rows;
}

// Records the regions the board widget is asked to paint.
class PaintRecorder final : public QObject {
  public:
    QRegion painted;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
        return QObject::eventFilter(watched, event);
    }
};

// The player's window as the shell builds it: a main window whose client is the board
// widget, shown at 400 x 300 logical pixels, with a 12-piece puzzle of a 300 x 200 picture.
class DevicePixelsTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tempDir.Enter("device-pixels"));
        ResetGameForTest();
        ASSERT_TRUE(CreateTimerListForTest());
        window = std::make_unique<QMainWindow>();
        SetMainWindow(window.get());
        board = CreateBoardWidget(window.get());
        ASSERT_EQ(GetWindowDC(), 1);
        ASSERT_EQ(InitViewDCs(), 1);
        window->resize(400, 300);
        window->show();
        PumpMessages();
        SyncBoardSize();
        SetMouseHandler([](MouseMessage m, int x, int y) {
            static constexpr int kCodes[] = {MouseMove, MouseLeftDown, MouseLeftUp,
                                             MouseLeftDoubleClick, MouseRightDown};
            OnMouse(kCodes[int(m)], PackMousePosition(x, y));
        });
    }
    void TearDown() override {
        SetMouseHandler(nullptr);
        ResetGameForTest();
        ReleaseWindowDC();
        DestroyBoardWidget();
        SetMainWindow(nullptr);
        window.reset();
        tempDir.Leave();
    }

    void MakeTestPuzzle() {
        SeedRandom(77);
        const fs::path path = tempDir.Path() / "picture.bmp";
        ASSERT_NO_FATAL_FAILURE(LoadBmpPicture(path, 300, 200, SmoothPicture(300, 200)));
        ASSERT_EQ(MakePuzzle(12), 1);
        PumpMessages();
    }

    // Box 2, named, from the menu's path (the boxes started), laid with its top-left at the logical
    // point (60, 50) and 260 x 200 logical pixels large.
    void MakeBox(const std::string& name) {
        ASSERT_EQ(InitBoxes(), 1);
        ScriptDialogAnswer(name);
        ASSERT_EQ(CreateBox(2), 1);
        const Rect at = boxes[2].rect;
        const Rect to{scrollX + Device(60), scrollY + Device(50), scrollX + Device(320),
                      scrollY + Device(250)};
        ASSERT_EQ(ResizeBox(2, to.left - at.left, to.top - at.top, to.Width() - at.Width(),
                            to.Height() - at.Height(), true),
                  1);
        ASSERT_EQ(boxes[2].rect, to);
    }
    // The board point in logical window pixels.
    QPointF Logical(double boardX, double boardY) const {
        return {(boardX - scrollX) / Ratio(), (boardY - scrollY) / Ratio()};
    }

    double Ratio() const { return board->devicePixelRatioF(); }
    int Device(int logical) const { return int(std::ceil(logical * Ratio() - 1e-6)); }

    void Send(QEvent::Type type, QPointF at) {
        QMouseEvent e(type, at, board->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(board, &e);
    }

    TempDir tempDir;
    std::unique_ptr<QMainWindow> window;
    QWidget* board = nullptr;
};

TEST_F(DevicePixelsTest, TheRunHasTheRatioItWasStartedWith) {
    EXPECT_DOUBLE_EQ(Ratio(), ScaleFactor());
    EXPECT_DOUBLE_EQ(DeviceRatio(), ScaleFactor());
}

TEST_F(DevicePixelsTest, BuffersAndSurfaceAreSizedInDevicePixels) {
    ASSERT_NO_FATAL_FAILURE(MakeTestPuzzle());
    const int w = Device(board->width()), h = Device(board->height());
    EXPECT_EQ(ClientRect(), (Rect{0, 0, w, h}));
    EXPECT_EQ(windowDC->Width(), w);
    EXPECT_EQ(windowDC->Height(), h);
    EXPECT_GE(boardWidth, w);
    EXPECT_GE(boardHeight, h);
    EXPECT_EQ(scrollBarSize, int(std::lround(15 * Ratio())));
    // The picture and the pieces are cut at the zoom, in device pixels.
    EXPECT_EQ(pictureWidth, int(300 * zoom));
}

TEST_F(DevicePixelsTest, APressAtALogicalPointPicksThePieceUnderIt) {
    ASSERT_NO_FATAL_FAILURE(MakeTestPuzzle());
    // The topmost piece, and a device pixel inside its mask, away from the window's edges.
    const int top = stackOrder[0];
    const Piece& p = pieces[size_t(top)];
    const Rect b = PieceBounds(p);
    std::optional<QPoint> inside;
    for (int y = b.top; y <= b.bottom && !inside; ++y)
        for (int x = b.left; x <= b.right && !inside; ++x) {
            const int cx = x - scrollX, cy = y - scrollY;
            if (cx < 2 || cy < 2 || cx >= ClientRect().right - scrollBarSize - 2 ||
                cy >= ClientRect().bottom - scrollBarSize - 2)
                continue;
            if (PieceAtPoint(x, y) == top) inside = QPoint(cx, cy);
        }
    ASSERT_TRUE(inside) << "piece " << top << " shows no pixel in the window";
    // The middle of that device pixel, in logical pixels.
    const QPointF logical((inside->x() + 0.5) / Ratio(), (inside->y() + 0.5) / Ratio());
    SelectPiece(-1);
    Send(QEvent::MouseButtonPress, logical);
    EXPECT_EQ(lastPiece, top);
    Send(QEvent::MouseButtonRelease, logical);
    PumpMessages();
}

TEST_F(DevicePixelsTest, ADirtyRectangleRepaintsItsLogicalArea) {
    ASSERT_NO_FATAL_FAILURE(MakeTestPuzzle());
    PumpMessages();
    PaintRecorder recorder;
    board->installEventFilter(&recorder);
    // Inclusive board rectangle 30..60 x 20..41, shown at the scroll position.
    const Rect dirty{scrollX + 30, scrollY + 20, scrollX + 60, scrollY + 41};
    {
        TimerListGuard guard;
        Present(dirty);
    }
    // The widget's update reaches it as a paint a moment later.
    for (int i = 0; i < 100 && recorder.painted.isEmpty(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    board->removeEventFilter(&recorder);
    const double r = Ratio();
    const QRect expected(QPoint(int(std::floor(30 / r)), int(std::floor(20 / r))),
                         QPoint(int(std::ceil(61 / r)) - 1, int(std::ceil(42 / r)) - 1));
    EXPECT_EQ(recorder.painted.boundingRect(), expected);
}

TEST_F(DevicePixelsTest, TheWindowShowsEveryDevicePixelOfTheSurfaceAsItself) {
    ASSERT_NO_FATAL_FAILURE(MakeTestPuzzle());
    PumpMessages();
    const QImage grab = board->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(grab.width(), windowDC->Width());
    ASSERT_EQ(grab.height(), windowDC->Height());
    // The bars lie over the board: compared is what they leave.
    const int w = windowDC->Width() - (VerticalBar().exists ? scrollBarSize + 1 : 0);
    const int h = windowDC->Height() - (HorizontalBar().exists ? scrollBarSize + 1 : 0);
    int differ = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((grab.pixel(x, y) & 0xFFFFFF) != (windowDC->GetBitmap()->Row(y)[x] & 0xFFFFFF))
                ++differ;
    EXPECT_EQ(differ, 0);
}

TEST_F(DevicePixelsTest, OutlinesAreOneDevicePixelWide) {
    ASSERT_NO_FATAL_FAILURE(MakeTestPuzzle());
    // A corner piece alone at a known place, upright: its left side is straight. The
    // others lie together in the middle of the window, away from it.
    for (Piece& other : pieces) {
        other.x = scrollX + ClientRect().Width() / 2;
        other.y = scrollY + ClientRect().Height() / 2;
    }
    Piece& p = pieces[0];
    ASSERT_EQ(p.rotation, 0);
    p.x = scrollX + 20 * Ratio() - p.leftExtent;
    p.y = scrollY + 20 * Ratio() - p.topExtent;
    {
        TimerListGuard guard;
        backgroundColor = Rgb(90, 160, 90); // neither the outline nor the picture
        PaintBackground(true);
        Puzzle_ChangeLast(0);
        const Rect client = ClientRect();
        CopyBackground(client, true);
        RedrawWindowRect(client);
        Present(OffsetRect(client, scrollX, scrollY));
    }
    PumpMessages();
    const QImage grab = board->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const Rect b = OffsetRect(PieceBounds(p), -scrollX, -scrollY);
    // Across the middle of the left side: background, then the outline, then the picture.
    const int y = (b.top + b.bottom) / 2;
    const QRgb outline = grab.pixel(b.left, y) & 0xFFFFFF;
    EXPECT_NE(outline, grab.pixel(b.left - 1, y) & 0xFFFFFF);
    EXPECT_NE(outline, grab.pixel(b.left + 1, y) & 0xFFFFFF);
}

// The window moves from a standard screen to this run's: the board takes the ratio and the
// puzzle is cut again at the step that keeps its size, every piece keeping its place
// (scaled with the zoom), its turn and its group.
TEST_F(DevicePixelsTest, AScreenChangeCutsAgainAndKeepsThePieces) {
    ASSERT_NO_FATAL_FAILURE(MakeTestPuzzle());
    RotatePiece(5, TurnRight, true);
    {
        TimerListGuard guard;
        Piece &a = pieces[0], &b = pieces[1];
        b.x = a.x - a.homeX + b.homeX;
        b.y = a.y - a.homeY + b.homeY;
        ASSERT_GE(LinkNeighbours(b, true), 0);
        AlignGroup(0, false);
    }
    struct Kept {
        double x, y;
        int rotation, box, groupCount;
    };
    std::vector<Kept> before;
    for (const Piece& p : pieces)
        before.push_back({p.x, p.y, p.rotation, p.box, int(p.GroupCount())});
    const double zoomBefore = zoom;
    SetDeviceRatio(1); // the board as a standard screen left it
    FollowScreenRatio();
    PumpMessages();
    EXPECT_DOUBLE_EQ(DeviceRatio(), Ratio());
    const double expected = NearestZoomStep(zoomBefore * Ratio());
    EXPECT_EQ(zoom, expected);
    EXPECT_EQ(pictureWidth, int(300 * expected));
    EXPECT_EQ(ClientRect().Width(), Device(board->width()));
    const double scale = expected / zoomBefore;
    ASSERT_EQ(pieces.size(), before.size());
    for (size_t n = 0; n < pieces.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_NEAR(pieces[n].x, before[n].x * scale, scale);
        EXPECT_NEAR(pieces[n].y, before[n].y * scale, scale);
        EXPECT_EQ(pieces[n].rotation, before[n].rotation);
        EXPECT_EQ(pieces[n].box, before[n].box);
        EXPECT_EQ(int(pieces[n].GroupCount()), before[n].groupCount);
    }
    EXPECT_EQ(pieces[5].rotation, 90);
    EXPECT_EQ(pieces[0].GroupCount(), 2);
    EXPECT_EQ(pieces[0].groupMembers, pieces[1].groupMembers);
}

// What a player sees of a box and the clock, measured in device pixels against the same
// thing on a standard screen: each is as many times larger as the screen is denser, so the
// box and the clock look as they do there, only finer. Text is the name "Hg" and the
// count, with their ascent and descent, and the digits of "0:59".
TEST_F(DevicePixelsTest, BoxesAndTheClockFaceAreDrawnAtTheRatio) {
    ASSERT_NO_FATAL_FAILURE(MakeTestPuzzle());
    ASSERT_NO_FATAL_FAILURE(MakeBox("Hg"));
    const DC& box = *boxes[2].dc;
    const int W = box.Width() - 1, H = box.Height() - 1;
    const ColorRef title = GetPixel(box, 1, 1);
    const int titleHeight = RowsBeforeBlack(box, 1, 1, 1) + 2; // the outline and the line
    const int footerHeight = RowsBeforeBlack(box, 1, H - 1, -1);

    // The same texts drawn on a standard screen.
    DC standard(CreateBitmap(60, 20));
    auto standardHeight = [&](const char* text) {
        FillRect(standard, {0, 0, 60, 20}, Rgb(255, 255, 255));
        TextOut(standard, 0, 0, text);
        return InkRows(standard, {0, 0, 60, 20}, Rgb(255, 255, 255));
    };

    InstallClockWindow();
    const uint32_t clock = CreateClockWindow();
    ASSERT_NE(clock, 0u);
    ClockLayout(clock);
    ClockShow(clock, 59999);
    const DC* face = ClockFaceDC(clock);
    ASSERT_NE(face, nullptr);
    const Rect frame = ClockWindowRect(clock), client = ClockClientRect(clock);
    const int captionHeight = frame.Height() - client.Height();

    struct Case {
        const char* what;
        double device;   // measured on this screen, in device pixels
        double standard; // on a standard screen
    };
    const Case cases[] = {
        {"title bar", double(titleHeight), kBoxTitleHeight},
        {"footer", double(footerHeight), kBoxFooterHeight},
        {"name", 1.0 * InkRows(box, {2, 1, W / 2, titleHeight - 1}, title),
         double(standardHeight("Hg"))},
        {"count", 1.0 * InkRows(box, {2, H - footerHeight, W, H}, Rgb(255, 255, 255)),
         double(standardHeight("Pieces: 0"))},
        {"buttons", 1.0 * InkRows(box, {W - DevicePixels(40), 1, W, titleHeight - 1}, title),
         kBoxButtonSize},
        {"clock digits",
         1.0 * InkRows(*face, {0, 0, face->Width(), face->Height()}, Rgb(192, 192, 192)),
         double(standardHeight("0:59"))},
        // The clock window keeps its logical size: the text's extent and the margins.
        {"clock width", frame.Width() * Ratio(), GetTextExtent("000:00").cx + 20.0},
        {"clock face height", (frame.Height() - captionHeight) * Ratio(),
         GetTextExtent("000:00").cy + 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_GT(c.standard, 0);
        if (Ratio() == 1.0)
            EXPECT_EQ(c.device, c.standard);
        else // each length rounded once, the font's edges smoothed: within a pixel and a half
            EXPECT_NEAR(c.device, c.standard * Ratio(), 1.5);
    }
    CloseClockWindow(clock);
    PumpMessages();
}

// A press at the logical point where a standard screen shows a box's button hits that
// button: 7.5 logical pixels below the box's top and from its right side, 19.5 and
// 29.5 from it for the restore and the minimise buttons.
TEST_F(DevicePixelsTest, APressOnABoxButtonAtItsLogicalPointHitsIt) {
    ASSERT_NO_FATAL_FAILURE(MakeTestPuzzle());
    struct Case {
        const char* what;
        bool minimisedFirst;
        double fromRight;
        bool inUse, minimised;
    };
    const Case cases[] = {
        {"destroy", false, 7.5, false, false},
        {"minimise", false, 29.5, true, true},
        {"restore after minimise", true, 19.5, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(MakeBox("Buttons"));
        if (c.minimisedFirst) MinimiseBox(2);
        const Rect r = boxes[2].rect;
        const QPointF at = Logical(r.right, r.top) + QPointF(-c.fromRight, 7.5);
        Send(QEvent::MouseButtonPress, at);
        Send(QEvent::MouseButtonRelease, at);
        PumpMessages();
        EXPECT_EQ(IsBoxInUse(2), c.inUse);
        EXPECT_EQ(boxes[2].minimised != 0, c.minimised);
        if (c.inUse && !c.minimised) {
            EXPECT_EQ(boxes[2].rect.Width(), Device(320) - Device(60));
        }
        DestroyBox(2);
    }
}

// The window moves from a standard screen to this run's with a box open: the box keeps its
// size on the screen and is drawn at the new lengths, its piece keeps its place in it.
TEST_F(DevicePixelsTest, AScreenChangeKeepsABoxsSizeAndItsPiecesPlace) {
    ASSERT_NO_FATAL_FAILURE(MakeTestPuzzle());
    SetDeviceRatio(1); // the board as a standard screen left it
    ASSERT_NO_FATAL_FAILURE(MakeBox("Kept"));
    const Rect before = boxes[2].rect;
    Piece& p = pieces[3];
    {
        TimerListGuard guard;
        p.x = before.left + 40 - p.leftExtent;
        p.y = before.top + 30 - p.topExtent;
        PutInBox(2, 3, true);
    }
    ASSERT_EQ(p.box, 2);
    const double offsetX = p.x - before.left, offsetY = p.y - before.top;
    const double zoomBefore = zoom;
    FollowScreenRatio();
    PumpMessages();
    const double k = Ratio(), scale = zoom / zoomBefore;
    const Rect& after = boxes[2].rect;
    EXPECT_NEAR(after.left, before.left * k, 1);
    EXPECT_NEAR(after.top, before.top * k, 1);
    EXPECT_NEAR(after.Width(), before.Width() * k, 1);
    EXPECT_NEAR(after.Height(), before.Height() * k, 1);
    EXPECT_EQ(boxes[2].dc->Width(), after.Width() + 1);
    EXPECT_EQ(RowsBeforeBlack(*boxes[2].dc, 1, 1, 1) + 2, DevicePixels(kBoxTitleHeight));
    EXPECT_EQ(p.box, 2);
    EXPECT_EQ(boxes[2].count, 1);
    EXPECT_NEAR(p.x - after.left, offsetX * scale, 1e-6);
    EXPECT_NEAR(p.y - after.top, offsetY * scale, 1e-6);
}

} // namespace
