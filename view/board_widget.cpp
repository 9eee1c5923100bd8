// The board widget: shows the board's surface, mirrors the screen's scroll bars and
// forwards the mouse.
#include "view/board_widget.h"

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

#include "board/background.h"
#include "board/board_window.h"
#include "board/screen.h"
#include "platform/qt_bridge.h"
#include "platform/surface.h"
#include "timers/timer.h"

namespace {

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
    }

    QScrollBar* horizontal;
    QScrollBar* vertical;
    QFrame* corner;

  protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        WindowSurface& surface = BoardSurface();
        const QRect shown(0, 0, surface.Width(), surface.Height());
        const QRegion outside = QRegion(event->rect()) - shown;
        if (!outside.isEmpty()) {
            const ColorRef c = backgroundBrush.value_or(backgroundColor);
            for (const QRect& r : outside)
                painter.fillRect(r, QColor(RedOf(c), GreenOf(c), BlueOf(c)));
        }
        PaintSurface(surface, painter, event->rect());
    }
    void resizeEvent(QResizeEvent*) override {
        TimerListGuard guard; // a tick may read the client size and present meanwhile
        SetClientSize(width(), height());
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
            SetTrackPosition(isVertical, bar->sliderPosition());
            OnScroll(isVertical, code);
            // Qt takes the value from here
            bar->setSliderPosition((isVertical ? VerticalBar() : HorizontalBar()).position);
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

// The Qt bars are kept and hidden rather than destroyed: a bar may be the one whose
// signal got us here.
void SyncScrollBarWidgets() {
    BoardWidgetImpl* w = view.widget;
    if (!w) return;
    SyncBar(w->horizontal, HorizontalBar());
    SyncBar(w->vertical, VerticalBar());
    const Rect c = CornerBoxPlace();
    w->corner->setGeometry(c.left, c.top, c.Width(), c.Height());
    w->corner->setVisible(HasCornerBox());
    if (HasCornerBox()) w->corner->raise();
}

} // namespace

QWidget* CreateBoardWidget(QWidget* parent) {
    if (view.widget) return view.widget;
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

void SetMouseHandler(MouseHandler handler) {
    view.mouse = std::move(handler);
}
