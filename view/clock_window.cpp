// The "Clock" window: a QMdiSubWindow standing alone inside the board area, with a caption
// bar and no buttons, whose client shows the face last drawn with our raster calls.
#include "view/clock_window.h"

#include <QImage>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPointer>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "platform/qt_bridge.h"
#include "timers/clock.h"
#include "view/board_widget.h"

namespace {

constexpr ColorRef kLightGray = Rgb(192, 192, 192); // the class background and the face
constexpr int kFaceTop = 5;
constexpr int kColonGap = 3;

// The client area. Qt repaints it whenever something over it changes; it then shows the
// face last drawn, which only ClockShow draws anew.
class ClockFaceWidget final : public QWidget {
  public:
    DC face;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(),
                         QColor(RedOf(kLightGray), GreenOf(kLightGray), BlueOf(kLightGray)));
        if (const Bitmap* b = face.GetBitmap())
            painter.drawImage(0, 0, ImageOfBitmap(*b, devicePixelRatioF()));
    }
};

struct ClockWindows {
    std::map<uint32_t, QPointer<QMdiSubWindow>> windows;
    uint32_t next = 1;
};
ClockWindows clockWindows;

QMdiSubWindow* Find(uint32_t window) {
    auto it = clockWindows.windows.find(window);
    if (it == clockWindows.windows.end()) return nullptr;
    if (!it->second) { // destroyed with its parent
        clockWindows.windows.erase(it);
        return nullptr;
    }
    return it->second.data();
}

ClockFaceWidget* FaceOf(QMdiSubWindow* sub) {
    return sub ? static_cast<ClockFaceWidget*>(sub->widget()) : nullptr;
}

// A logical length in device pixels at a ratio.
int DeviceLength(int logical, double ratio) {
    return int(std::lround(logical * ratio));
}

} // namespace

ClockFace ClockFaceText(uint32_t remainingMs) {
    const uint32_t s = remainingMs / 1000;
    const uint32_t m = s / 60;
    return {m, s - 60 * m};
}

void InstallClockWindow() {
    SetClockWindowCalls({CreateClockWindow, ClockLayout, ClockShow, CloseClockWindow});
}

uint32_t CreateClockWindow() {
    QWidget* area = BoardArea();
    if (!area) return 0;
    auto* sub =
        new QMdiSubWindow(area, Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    sub->setWidget(new ClockFaceWidget);
    sub->setWindowTitle(QString());
    sub->setGeometry(0, 0, 30, 30);
    sub->hide();
    const uint32_t id = clockWindows.next++;
    clockWindows.windows[id] = sub;
    return id;
}

void ClockLayout(uint32_t window) {
    QMdiSubWindow* sub = Find(window);
    if (!sub) return;
    sub->ensurePolished();
    // The frame and caption: what the window has beyond its client area.
    const int frameAndCaption = sub->height() - sub->contentsRect().height();
    // The text is measured in device pixels, in the font drawn at the screen's density,
    // the window sized in logical ones.
    const double ratio = sub->devicePixelRatioF();
    const Size text = GetTextExtent("000:00", DeviceLength(kFontHeight, ratio));
    sub->resize(int(std::ceil(text.cx / ratio)) + 20,
                frameAndCaption + int(std::ceil(text.cy / ratio)) + 10);
    sub->show();
    sub->raise();
    sub->update();
}

void ClockShow(uint32_t window, uint32_t remainingMs) {
    ClockFaceWidget* faceWidget = FaceOf(Find(window));
    if (!faceWidget) return;
    const ClockFace face = ClockFaceText(remainingMs);
    const std::string minutes = std::to_string(face.minutes);
    char seconds[16];
    std::snprintf(seconds, sizeof seconds, "%02u", unsigned(face.seconds));

    // The face is drawn on the client's device pixels.
    const double ratio = faceWidget->devicePixelRatioF();
    const int width = int(std::ceil(faceWidget->width() * ratio));
    const int height = int(std::ceil(faceWidget->height() * ratio));
    const int top = DeviceLength(kFaceTop, ratio), gap = DeviceLength(kColonGap, ratio);
    DC dc(CreateBitmap(width, height));
    if (!dc.GetBitmap()) return; // no client area to draw in
    FillRect(dc, {0, 0, width, height}, kLightGray);
    dc.bkMode = BkMode::Transparent;
    dc.fontHeight = DeviceLength(kFontHeight, ratio);
    const int x = (width + GetTextExtent(minutes, dc.fontHeight).cx -
                   GetTextExtent(seconds, dc.fontHeight).cx) >>
                  1;
    dc.textAlign = AlignCenter | AlignTop;
    TextOut(dc, x, top, ":");
    dc.textAlign = AlignLeft | AlignTop;
    TextOut(dc, x + gap, top, seconds);
    dc.textAlign = AlignRight | AlignTop;
    TextOut(dc, x - gap, top, minutes);

    faceWidget->face.Select(dc.Release());
    faceWidget->repaint();
}

void CloseClockWindow(uint32_t window) {
    QMdiSubWindow* sub = Find(window);
    clockWindows.windows.erase(window);
    if (!sub) return;
    sub->hide();
    sub->deleteLater();
}

int ClockWindowCount() {
    int n = 0;
    for (auto& [id, sub] : clockWindows.windows)
        n += sub ? 1 : 0;
    return n;
}

const DC* ClockFaceDC(uint32_t window) {
    ClockFaceWidget* face = FaceOf(Find(window));
    return face && face->face.GetBitmap() ? &face->face : nullptr;
}

Rect ClockWindowRect(uint32_t window) {
    QMdiSubWindow* sub = Find(window);
    if (!sub) return {};
    const QRect g = sub->geometry();
    return {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

Rect ClockClientRect(uint32_t window) {
    QMdiSubWindow* sub = Find(window);
    ClockFaceWidget* face = FaceOf(sub);
    if (!face) return {};
    const QPoint origin = face->mapTo(sub->parentWidget(), QPoint(0, 0));
    return {origin.x(), origin.y(), origin.x() + face->width(), origin.y() + face->height()};
}

bool ClockWindowVisible(uint32_t window) {
    QMdiSubWindow* sub = Find(window);
    return sub && sub->isVisible();
}
