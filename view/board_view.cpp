// The board view: buffers, scroll bars, painting, the board widget and the title.
#include "view/board_view.h"

#include <QFrame>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/errors.h"
#include "app/settings.h"
#include "app/state_flags.h"
#include "board/rendering.h"
#include "boxes/boxes.h"
#include "geometry/puzzle_model.h"
#include "platform/qt_bridge.h"
#include "platform/surface.h"
#include "platform/ui.h"
#include "resources/strings.h"
#include "timers/timer.h"
#include "view/background.h"
#include "view/board_widget_qt.h"

int32_t boardWidth = 0, boardHeight = 0;
DC backBuffer;
DC backgroundBuffer;
int32_t scrollBarSize = 15;
WindowSurface* windowDC = nullptr;
void (*peekOverlay)() = nullptr;

namespace {

constexpr int kErrorCreateBitmap = 108;
constexpr int kStringTitleHead = 10;
constexpr int kStringPuzzle = 152;
constexpr int kStringPicture = 153;

class BoardWidgetImpl;

struct ViewState {
    // The board widget's surface, or a test window's; windowDC points at it once taken.
    std::unique_ptr<WindowSurface> surface;
    int clientWidth = 0, clientHeight = 0;
    int lastClientWidth = 0, lastClientHeight = 0;
    ScrollBarState horizontal, vertical;
    bool corner = false;
    Rect cornerPlace;
    MouseHandler mouse;
    QPointer<BoardWidgetImpl> widget;
};
ViewState view;

// Board rectangles are inclusive: they meet when they share a pixel.
bool IntersectInclusive(const Rect& a, const Rect& b, Rect& out) {
    out = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    return out.left <= out.right && out.top <= out.bottom;
}

// ---- The board widget -------------------------------------------------------------------

class BoardWidgetImpl final : public QWidget {
  public:
    explicit BoardWidgetImpl(QWidget* parent) : QWidget(parent) {
        setMouseTracking(true); // moves without a button reach the board too
        setAttribute(Qt::WA_OpaquePaintEvent);
        horizontal = MakeBar(Qt::Horizontal, false);
        vertical = MakeBar(Qt::Vertical, true);
        corner = new QFrame(this);
        corner->setFrameStyle(QFrame::Box | QFrame::Plain);
        corner->setLineWidth(1);
        corner->setAutoFillBackground(true);
        corner->hide();
    }

    QScrollBar* horizontal;
    QScrollBar* vertical;
    QFrame* corner;

  protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        const QRect shown(0, 0, view.surface->Width(), view.surface->Height());
        const QRegion outside = QRegion(event->rect()) - shown;
        if (!outside.isEmpty()) {
            const ColorRef c = backgroundBrush.value_or(backgroundColor);
            for (const QRect& r : outside)
                painter.fillRect(r, QColor(RedOf(c), GreenOf(c), BlueOf(c)));
        }
        PaintSurface(*view.surface, painter, event->rect());
    }
    void resizeEvent(QResizeEvent*) override {
        TimerListGuard guard; // a tick may read the client size and present meanwhile
        view.clientWidth = width();
        view.clientHeight = height();
        view.surface->Resize(width(), height());
        OnSize(width(), height());
    }
    void mouseMoveEvent(QMouseEvent* e) override { Forward(MouseMessage::Move, e); }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) Forward(MouseMessage::LeftDown, e);
        if (e->button() == Qt::RightButton) Forward(MouseMessage::RightDown, e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) Forward(MouseMessage::LeftUp, e);
    }
    // The second press of a double click: only the left button's counts, as with a window
    // class that asks for double clicks.
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) Forward(MouseMessage::LeftDoubleClick, e);
    }

  private:
    static void Forward(MouseMessage message, QMouseEvent* e) {
        const QPoint p = e->position().toPoint();
        if (view.mouse) view.mouse(message, p.x(), p.y());
    }

    QScrollBar* MakeBar(Qt::Orientation orientation, bool isVertical) {
        auto* bar = new QScrollBar(orientation, this);
        bar->setFocusPolicy(Qt::NoFocus); // keys stay with the main window's shortcuts
        bar->setContextMenuPolicy(Qt::NoContextMenu);
        // The board follows the thumb when it is let go, not while it is dragged.
        bar->setTracking(false);
        bar->hide();
        connect(bar, &QAbstractSlider::actionTriggered, bar, [bar, isVertical](int action) {
            int code = -1;
            switch (action) {
            case QAbstractSlider::SliderSingleStepSub:
                code = ScrollLineUp;
                break;
            case QAbstractSlider::SliderSingleStepAdd:
                code = ScrollLineDown;
                break;
            case QAbstractSlider::SliderPageStepSub:
                code = ScrollPageUp;
                break;
            case QAbstractSlider::SliderPageStepAdd:
                code = ScrollPageDown;
                break;
            case QAbstractSlider::SliderMove:
                code = ScrollThumbPosition;
                break;
            default:
                break; // to the ends: not a request the view answers
            }
            ScrollBarState& state = isVertical ? view.vertical : view.horizontal;
            state.trackPosition = bar->sliderPosition();
            OnScroll(isVertical, code);
            bar->setSliderPosition(state.position); // Qt takes the value from here
        });
        return bar;
    }
};

void SyncBar(QScrollBar* bar, const ScrollBarState& s) {
    bar->setGeometry(s.place.left, s.place.top, s.place.Width(), s.place.Height());
    bar->setRange(0, std::max(0, s.maximum - s.page));
    bar->setPageStep(std::max(1, s.page));
    bar->setSingleStep(1);
    bar->setValue(s.position);
    bar->setVisible(s.exists);
}

void SyncScrollBarWidgets() {
    BoardWidgetImpl* w = view.widget;
    if (!w) return;
    SyncBar(w->horizontal, view.horizontal);
    SyncBar(w->vertical, view.vertical);
    const Rect& c = view.cornerPlace;
    w->corner->setGeometry(c.left, c.top, c.Width(), c.Height());
    w->corner->setVisible(view.corner);
    if (view.corner) w->corner->raise();
}

} // namespace

// ---- The board widget, for the shell ----------------------------------------------------

QWidget* CreateBoardWidget(QWidget* parent) {
    if (view.widget) return view.widget;
    if (!view.surface) view.surface = std::make_unique<WindowSurface>();
    auto* widget = new BoardWidgetImpl(parent);
    view.widget = widget;
    if (auto* main = qobject_cast<QMainWindow*>(parent)) {
        main->setCentralWidget(widget);
    } else if (parent) {
        QLayout* layout = parent->layout();
        if (!layout) {
            layout = new QVBoxLayout(parent);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        layout->addWidget(widget);
    }
    AttachSurface(*view.surface, widget);
    SetCursorWidget(widget);
    return widget;
}

QWidget* BoardWidget() {
    return view.widget;
}

void DestroyBoardWidget() {
    if (!view.widget) return;
    SetCursorWidget(nullptr);
    if (view.surface) AttachSurface(*view.surface, nullptr);
    delete view.widget.data();
    view.widget = nullptr;
}

// ---- Buffers and the window surface -------------------------------------------------------

int GetWindowDC() {
    windowDC = view.surface.get();
    return windowDC != nullptr;
}

void ReleaseWindowDC() {
    windowDC = nullptr;
}

Rect ClientRect() {
    return {0, 0, view.clientWidth, view.clientHeight};
}

int InitViewDCs() {
    if (!windowDC) return 0;
    ReadCustomColours();
    // The four view DCs are the module's own objects and exist from the start.
    scrollBarSize = ReadSetting(kSettingScrollBarSize);
    return 1;
}

void ReleaseViewDCs() {
    // Picture, template, background, back buffer: the bitmaps go with the selection.
    pictureDC.Select(nullptr);
    templateDC.Select(nullptr);
    backgroundBuffer.Select(nullptr);
    backBuffer.Select(nullptr);
    boardWidth = boardHeight = 0;
}

int ResizeBuffers(int w, int h) {
    if (!windowDC) return 1;
    backgroundBuffer.Select(nullptr);
    backBuffer.Select(nullptr);
    // A zero size still gets a bitmap of one pixel, as a compatible bitmap would.
    std::unique_ptr<Bitmap> back = CreateBitmap(std::max(w, 1), std::max(h, 1));
    std::unique_ptr<Bitmap> background = CreateBitmap(std::max(w, 1), std::max(h, 1));
    if (!back || !background) {
        boardWidth = boardHeight = 0;
        ReportError(nullptr, kErrorCreateBitmap, 0);
        return 0;
    }
    backBuffer.Select(std::move(back));
    backgroundBuffer.Select(std::move(background));
    boardWidth = backBuffer.Width();
    boardHeight = backBuffer.Height();
    return 1;
}

Size ComputeBoardSize() {
    Size s;
    if (HasPuzzle()) {
        DirtyReset();
        for (const Piece& p : pieces)
            if (p.arranged == 0) DirtyAdd(PieceBounds(p));
        s = {dirtyRect.right + (cellWidth >> 1), dirtyRect.bottom + (cellHeight >> 1)};
    }
    s.cx = std::max({s.cx, view.clientWidth, pictureWidth});
    s.cy = std::max({s.cy, view.clientHeight, pictureHeight});
    return s;
}

void AdjustBoard() {
    TimerListGuard guard;
    const Size s = ComputeBoardSize();
    if (ResizeBuffers(s.cx, s.cy)) LayoutScrollBars();
}

// ---- Scroll bars --------------------------------------------------------------------------

ScrollLayout ComputeScrollLayout(int clientWidth, int clientHeight, int boardW, int boardH, int t) {
    ScrollLayout l;
    const int hNarrow = clientHeight < boardH ? t : 0;
    if (clientWidth - hNarrow < boardW) {
        l.horizontal.exists = true;
        l.horizontal.place = {0, clientHeight - t, clientWidth - hNarrow, clientHeight};
    }
    if (clientHeight - (l.horizontal.exists ? t : 0) < boardH) {
        l.vertical.exists = true;
        const int vShort = clientWidth < boardW ? t : 0;
        l.vertical.place = {clientWidth - t, 0, clientWidth, clientHeight - vShort};
    }
    auto range = [](ScrollBarState& bar, int range) {
        bar.page = std::max(range / 5, 1);
        bar.minimum = 0;
        bar.maximum = range + bar.page;
        bar.position = bar.trackPosition = (range + bar.page) >> 1;
    };
    if (l.horizontal.exists)
        range(l.horizontal, boardW - clientWidth + (l.vertical.exists ? t : 0) - 2);
    if (l.vertical.exists)
        range(l.vertical, boardH - clientHeight + (l.horizontal.exists ? t : 0) - 2);
    if (l.horizontal.exists && l.vertical.exists) {
        l.corner = true;
        l.cornerPlace = {clientWidth - t, clientHeight - t, clientWidth, clientHeight};
    }
    return l;
}

int LayoutScrollBars() {
    DestroyScrollBars();
    const ScrollLayout l = ComputeScrollLayout(view.clientWidth, view.clientHeight, boardWidth,
                                               boardHeight, scrollBarSize);
    view.horizontal = l.horizontal;
    view.vertical = l.vertical;
    view.corner = l.corner;
    view.cornerPlace = l.cornerPlace;
    scrollX = l.horizontal.exists ? l.horizontal.position : 0;
    scrollY = l.vertical.exists ? l.vertical.position : 0;
    SyncScrollBarWidgets();
    return 1;
}

void DestroyScrollBars() {
    // The Qt bars are kept and hidden: a bar may be the one whose signal got us here.
    view.horizontal = {};
    view.vertical = {};
    view.corner = false;
    view.cornerPlace = {};
    SyncScrollBarWidgets();
}

const ScrollBarState& HorizontalBar() {
    return view.horizontal;
}

const ScrollBarState& VerticalBar() {
    return view.vertical;
}

bool HasCornerBox() {
    return view.corner;
}

ScrollMove ComputeScroll(const ScrollBarState& bar, bool vertical, int code, int clientWidth,
                         int clientHeight) {
    ScrollMove m;
    if (!bar.exists) return m;
    const int old = bar.position;
    int next;
    switch (code) {
    case ScrollLineUp:
        next = old - 1;
        break;
    case ScrollLineDown:
        next = old + 1;
        break;
    case ScrollPageUp:
        next = old - bar.page;
        break;
    case ScrollPageDown:
        next = old + bar.page;
        break;
    case ScrollThumbPosition:
        next = bar.trackPosition;
        break;
    default:
        return m;
    }
    next = std::max(0, std::min(next, bar.maximum - bar.page));
    if (next == old && code != ScrollThumbPosition) return m;
    m.apply = true;
    m.position = next;
    const int d = next - old;
    if (vertical)
        m.strip = d >= 0 ? Rect{0, clientHeight - d - 1, clientWidth, clientHeight + 1}
                         : Rect{0, -1, clientWidth, -d + 1};
    else
        m.strip = d >= 0 ? Rect{clientWidth - d - 1, 0, clientWidth + 1, clientHeight}
                         : Rect{-1, 0, -d + 1, clientHeight};
    return m;
}

// ---- Window messages ----------------------------------------------------------------------

int OnSize(int w, int h) {
    if (!windowDC) return 0;
    TimerListGuard guard;
    if (w > view.lastClientWidth || h > view.lastClientHeight) {
        const Size s = backBuffer.GetBitmap() ? ComputeBoardSize() : Size{w, h};
        if (!ResizeBuffers(s.cx, s.cy)) return 0;
    }
    LayoutScrollBars();
    PaintBackground(false);
    RedrawWindowRect({0, 0, std::max(boardWidth, w), std::max(boardHeight, h)});
    view.lastClientWidth = w;
    view.lastClientHeight = h;
    RepaintWindow();
    return 1;
}

void OnScroll(bool vertical, int code) {
    ScrollBarState& bar = vertical ? view.vertical : view.horizontal;
    const ScrollMove m = ComputeScroll(bar, vertical, code, view.clientWidth, view.clientHeight);
    if (!m.apply) return;
    TimerListGuard guard;
    bar.position = bar.trackPosition = m.position;
    SyncScrollBarWidgets();
    (vertical ? scrollY : scrollX) = m.position;
    RedrawWindowRect(m.strip);
    RepaintWindow();
}

int OnPaint(const Rect& area) {
    if (!windowDC) return 1;
    TimerListGuard guard;
    PaletteBlt(*windowDC, area.left, area.top, area.Width(), area.Height(), &backBuffer,
               area.left + scrollX, area.top + scrollY, Rop::SrcCopy);
    return 1;
}

// ---- Drawing to the window ------------------------------------------------------------------

bool PaletteBlt(DC& dst, int x, int y, int w, int h, const DC* src, int sx, int sy, Rop rop) {
    return BitBlt(dst, x, y, w, h, src, sx, sy, rop);
}

void Present(const Rect& r) {
    if (!windowDC) return;
    // A window without pixels (a zero-sized client area) takes the copy as clipped away.
    if (!windowDC->GetBitmap() && backBuffer.GetBitmap()) return;
    if (!PaletteBlt(*windowDC, r.left - scrollX, r.top - scrollY, r.right - r.left + 1,
                    r.bottom - r.top + 1, &backBuffer, r.left, r.top, Rop::SrcCopy))
        ShowErrorBox(nullptr, "BitBlt failed!", 246);
}

void Present() {
    Present(dirtyRect);
}

void CopyBackground(const Rect& r, bool whole) {
    if (!backBuffer.GetBitmap() || !backgroundBuffer.GetBitmap()) return;
    if (whole)
        BitBlt(backBuffer, 0, 0, boardWidth + 1, boardHeight + 1, &backgroundBuffer, 0, 0,
               Rop::SrcCopy);
    else
        BitBlt(backBuffer, r.left + scrollX, r.top + scrollY, r.Width(), r.Height(),
               &backgroundBuffer, r.left + scrollX, r.top + scrollY, Rop::SrcCopy);
    if (HasFlags(FlagPeeking) && peekOverlay) peekOverlay();
}

void RedrawWindowRect(const Rect& windowRect) {
    CopyBackground(windowRect, false);
    const Rect b = OffsetRect(windowRect, scrollX, scrollY);
    const Rect area{b.left, b.top, b.right - 1, b.bottom - 1}; // inclusive, as the board's
    if (!HasFlags(FlagMaking) && HasPuzzle()) {
        for (auto it = stackOrder.rbegin(); it != stackOrder.rend(); ++it) {
            Piece& p = pieces[size_t(*it)];
            Rect clip;
            if (p.box == -1 && IntersectInclusive(PieceBounds(p), area, clip))
                DrawPiece(p, &backBuffer, false, &clip);
        }
    }
    DrawBoxesOver(area, true);
}

void RepaintWindow() {
    OnPaint(ClientRect());
}

// ---- Mouse ---------------------------------------------------------------------------------

void SetMouseHandler(MouseHandler handler) {
    view.mouse = std::move(handler);
}

// ---- The title -----------------------------------------------------------------------------

std::string TitleText() {
    char title[kTitleSize];
    std::snprintf(title, sizeof title, "%s", LoadString(kStringTitleHead));
    size_t used = std::strlen(title);
    if (pictureWidth != 0 && pictureHeight != 0) {
        std::snprintf(title + used, sizeof title - used, " - %s %dx%d", LoadString(kStringPuzzle),
                      pictureWidth, pictureHeight);
        used = std::strlen(title);
    }
    if (pieceCount != 0)
        std::snprintf(title + used, sizeof title - used, "; %s %dx%d (%d).",
                      LoadString(kStringPicture), columns, rows, pieceCount);
    return title;
}

void UpdateTitle() {
    const QString title = QString::fromLatin1(TitleText());
    auto set = [title] {
        if (QWidget* w = MainWindow()) w->setWindowTitle(title);
    };
    if (IsUiThread())
        set();
    else
        PostToUiThread(set);
}

// ---- Test hooks ------------------------------------------------------------------------------

void UseTestWindow(int w, int h) {
    view.surface = std::make_unique<WindowSurface>();
    view.surface->Resize(w, h);
    view.clientWidth = w;
    view.clientHeight = h;
    windowDC = view.surface.get();
}

void ResetView() {
    DestroyBoardWidget();
    ReleaseViewDCs();
    windowDC = nullptr;
    view = ViewState{};
    scrollX = scrollY = 0;
    scrollBarSize = 15;
    peekOverlay = nullptr;
}
