// The board widget: shows the board's surface, mirrors the screen's scroll bars, scrolls
// by the wheel and forwards the mouse.
#include "view/board_widget.h"

#include <QApplication>
#include <QFrame>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "board/background.h"
#include "board/board_window.h"
#include "board/screen.h"
#include "container/zoom.h"
#include "platform/qt_bridge.h"
#include "platform/surface.h"
#include "services/state_flags.h"
#include "timers/timer.h"

namespace {

// A wheel's notch, in the eighths of a degree that wheel events count.
constexpr int kNotch = 120;
// The bars' line step is one pixel, far too fine for a wheel: a notch scrolls the desktop's
// number of wheel lines (three by default) of this many pixels each.
constexpr int kWheelLinePixels = 20;
// How soon a re-cut for a new screen tries again while a drag or an animation runs.
constexpr int kRecutRetryMs = 200;
// Logical lengths times a fractional ratio land a hair off whole device pixels.
constexpr double kRatioSlack = 1e-6;

class BoardWidgetImpl;

struct WidgetState {
    MouseHandler mouse;
    QPointer<BoardWidgetImpl> widget;
};
WidgetState view;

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
        // The bars' own wheel handling would scroll in line steps: the board's scrolls.
        horizontal->installEventFilter(this);
        vertical->installEventFilter(this);
    }

    QScrollBar* horizontal;
    QScrollBar* vertical;
    QFrame* corner;
    bool sizeHeld = false;

    // The board's client area in device pixels: every device pixel the widget covers.
    int DeviceWidth() const { return DeviceExtent(width()); }
    int DeviceHeight() const { return DeviceExtent(height()); }
    int DeviceExtent(int logical) const {
        return int(std::ceil(logical * devicePixelRatioF() - kRatioSlack));
    }

    void ApplySize() {
        TimerListGuard guard; // a tick may read the client size and present meanwhile
        SetDeviceRatio(devicePixelRatioF());
        SetClientSize(DeviceWidth(), DeviceHeight());
        OnSize(DeviceWidth(), DeviceHeight());
    }

  protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ScreenChangeInternal) FollowScreenRatio();
        return QWidget::event(event);
    }
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        WindowSurface& surface = BoardSurface();
        const QRect shown =
            LogicalBounds(QRect(0, 0, surface.Width(), surface.Height()), devicePixelRatioF());
        const QRegion outside = QRegion(event->rect()) - shown;
        if (!outside.isEmpty()) {
            const ColorRef c = backgroundBrush.value_or(backgroundColor);
            for (const QRect& r : outside)
                painter.fillRect(r, QColor(RedOf(c), GreenOf(c), BlueOf(c)));
        }
        PaintSurface(surface, painter, event->rect());
    }
    void resizeEvent(QResizeEvent*) override {
        if (!sizeHeld) ApplySize();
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

    // Over the board the wheel scrolls down and up, with Shift across; over the horizontal
    // bar across. Not while a group is dragged or a box moved or sized with the left
    // button held (they move by the pointer's steps: the board scrolling beneath would pull
    // them away from the pointer) nor while the board is made.
    void wheelEvent(QWheelEvent* e) override { Wheel(*e, false); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel || (watched != horizontal && watched != vertical))
            return QWidget::eventFilter(watched, event);
        Wheel(static_cast<QWheelEvent&>(*event), watched == horizontal);
        return true;
    }

  private:
    void Wheel(QWheelEvent& e, bool across) {
        e.accept();
        if (HasAnyFlag(FlagMaking | FlagDragging) || (e.buttons() & Qt::LeftButton)) {
            pendingX = pendingY = 0;
            return;
        }
        across = across || (e.modifiers() & Qt::ShiftModifier);
        const QPoint d = e.angleDelta();
        WheelScroll(false, d.x() + (across ? d.y() : 0), pendingX);
        WheelScroll(true, across ? 0 : d.y(), pendingY);
    }
    // Fine wheels and touchpads send parts of a notch: what is short of a whole pixel is
    // kept for the next event, unless the wheel turns back.
    static void WheelScroll(bool vertical, int eighths, int& pending) {
        if (eighths == 0) return;
        if ((pending < 0) != (eighths < 0)) pending = 0;
        pending += eighths * QApplication::wheelScrollLines() * kWheelLinePixels;
        const int pixels = pending / kNotch;
        pending -= pixels * kNotch;
        if (pixels == 0) return;
        // Away from the user (a positive turn) shows what lies above, or to the left.
        SetTrackPosition(vertical, (vertical ? VerticalBar() : HorizontalBar()).position -
                                       DevicePixels(pixels));
        OnScroll(vertical, ScrollThumbPosition);
    }

    // The board takes the device pixel under the pointer.
    void Forward(MouseMessage message, QMouseEvent* e) const {
        const double ratio = devicePixelRatioF();
        const QPointF p = e->position();
        const int x = int(std::floor(p.x() * ratio + kRatioSlack));
        const int y = int(std::floor(p.y() * ratio + kRatioSlack));
        if (view.mouse) view.mouse(message, x, y);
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
            SetTrackPosition(isVertical, bar->sliderPosition());
            OnScroll(isVertical, code);
            // Qt takes the value from here
            bar->setSliderPosition((isVertical ? VerticalBar() : HorizontalBar()).position);
        });
        return bar;
    }

    // The wheel's turn short of a whole pixel, in pixels times the eighths of a notch.
    int pendingX = 0, pendingY = 0;
};

// The bars are laid out on the board's device pixels; the widgets stand on the logical
// pixels nearest to them.
QRect NearestLogical(const Rect& r) {
    const double ratio = DeviceRatio();
    const int left = int(std::lround(r.left / ratio)), top = int(std::lround(r.top / ratio));
    return QRect(QPoint(left, top), QPoint(int(std::lround(r.right / ratio)) - 1,
                                           int(std::lround(r.bottom / ratio)) - 1));
}

void SyncBar(QScrollBar* bar, const ScrollBarState& s) {
    bar->setGeometry(NearestLogical(s.place));
    bar->setRange(0, std::max(0, s.maximum - s.page));
    bar->setPageStep(std::max(1, s.page));
    bar->setSingleStep(1);
    bar->setValue(s.position);
    bar->setVisible(s.exists);
}

// The Qt bars are kept and hidden rather than destroyed: a bar may be the one whose
// signal got us here.
void SyncScrollBarWidgets() {
    BoardWidgetImpl* w = view.widget;
    if (!w) return;
    SyncBar(w->horizontal, HorizontalBar());
    SyncBar(w->vertical, VerticalBar());
    w->corner->setGeometry(NearestLogical(CornerBoxPlace()));
    w->corner->setVisible(HasCornerBox());
    if (HasCornerBox()) w->corner->raise();
}

} // namespace

QWidget* CreateBoardWidget(QWidget* parent) {
    if (view.widget) return view.widget;
    auto* widget = new BoardWidgetImpl(parent);
    view.widget = widget;
    SetDeviceRatio(widget->devicePixelRatioF()); // a puzzle read before the first size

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
    AttachSurface(BoardSurface(), widget);
    SetScrollBarsListener(SyncScrollBarWidgets);
    SetCursorWidget(widget);
    return widget;
}

QWidget* BoardWidget() {
    return view.widget;
}

QWidget* BoardArea() {
    if (QWidget* board = BoardWidget()) return board;
    QWidget* main = MainWindow();
    if (auto* window = qobject_cast<QMainWindow*>(main); window && window->centralWidget())
        return window->centralWidget();
    return main;
}

void DestroyBoardWidget() {
    if (!view.widget) return;
    SetCursorWidget(nullptr);
    SetScrollBarsListener(nullptr);
    AttachSurface(BoardSurface(), nullptr);
    delete view.widget.data();
    view.widget = nullptr;
}

void HoldBoardSize(bool hold) {
    if (view.widget) view.widget->sizeHeld = hold;
}

void SyncBoardSize() {
    BoardWidgetImpl* w = view.widget;
    if (w && !w->sizeHeld &&
        (ClientRect() != Rect{0, 0, w->DeviceWidth(), w->DeviceHeight()} ||
         DeviceRatio() != w->devicePixelRatioF()))
        w->ApplySize();
}

namespace {

// Cuts the puzzle again for the move from one ratio to another, when nothing is in the way.
void RecutForRatio(double from, double to) {
    if (HasAnyFlag(FlagMaking | FlagDragging | FlagAutoSolving) || busyCount.load() != 0) {
        QTimer::singleShot(kRecutRetryMs, [from, to] { RecutForRatio(from, to); });
        return;
    }
    ZoomForRatio(from, to);
}

} // namespace

void FollowScreenRatio() {
    BoardWidgetImpl* w = view.widget;
    if (!w) return;
    const double from = DeviceRatio(), to = w->devicePixelRatioF();
    if (from == to) return;
    w->ApplySize(); // the ratio, the client area and the bars
    RecutForRatio(from, to);
}

void SetMouseHandler(MouseHandler handler) {
    view.mouse = std::move(handler);
}
