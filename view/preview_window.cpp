// The "Preview" window: a QMdiSubWindow standing alone in the board area, whose client
// stretches the picture over itself with our raster calls.
#include "view/preview_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QImage>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>

#include <cmath>
#include <memory>

#include "board/screen.h"
#include "geometry/puzzle_model.h"
#include "geometry/random.h"
#include "platform/qt_bridge.h"
#include "platform/ui.h"
#include "resources/strings.h"
#include "services/settings.h"
#include "view/board_widget.h"

namespace {

constexpr int kDefaultWidth = 160, kDefaultHeight = 120; // replaced at the first size

void OnPreviewSize(int w, int h);

class PreviewClient final : public QWidget {
  public:
    DC shown; // the last picture painted, client-sized

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The picture is stretched over the client's device pixels.
        const double ratio = devicePixelRatioF();
        const int w = int(std::ceil(width() * ratio)), h = int(std::ceil(height() * ratio));
        if (w <= 0 || h <= 0) return;
        if (!shown.GetBitmap() || shown.Width() != w || shown.Height() != h)
            shown.Select(CreateBitmap(w, h));
        if (!shown.GetBitmap()) return;
        if (pictureDC.GetBitmap() && pictureWidth > 0 && pictureHeight > 0)
            StretchBlt(shown, 0, 0, w, h, pictureDC, 0, 0, pictureWidth, pictureHeight,
                       Rop::SrcCopy);
        else
            FillRect(shown, {0, 0, w, h}, Rgb(192, 192, 192));
        painter.drawImage(0, 0, ImageOfBitmap(*shown.GetBitmap(), ratio));
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        OnPreviewSize(event->size().width(), event->size().height());
    }
};

// The window itself: closing it (its close box) ends the preview at once, before the
// deferred deletion.
class PreviewSubWindow final : public QMdiSubWindow {
  public:
    using QMdiSubWindow::QMdiSubWindow;

  protected:
    void closeEvent(QCloseEvent* event) override;
};

struct PreviewState {
    QPointer<QMdiSubWindow> previewWindow;
    double previewScale = 0;
    double previewStartScale = 1;
    bool firstSize = false;
    bool adjusting = false; // our own resize: its size messages are not the user's
};
PreviewState preview;

void PreviewSubWindow::closeEvent(QCloseEvent* event) {
    if (preview.previewWindow == this) preview.previewWindow = nullptr;
    QMdiSubWindow::closeEvent(event);
}

PreviewClient* Client() {
    return preview.previewWindow ? static_cast<PreviewClient*>(preview.previewWindow->widget())
                                 : nullptr;
}

double ScaleOfCommand(int id) {
    if (id < 50) return id > 20 ? 1.0 / (id - 20) : 1.0; // 20 would divide by 0
    return id - 50;
}

// The picture's size in the logical pixels of the window: the scale is of what the user
// sees, the same on every screen.
double PictureWidth() {
    return pictureWidth / DeviceRatio();
}
double PictureHeight() {
    return pictureHeight / DeviceRatio();
}

// The client follows the picture's aspect: the side the user changed decides the scale,
// the width when both changed.
void OnPreviewSize(int w, int h) {
    QMdiSubWindow* sub = preview.previewWindow;
    PreviewClient* client = Client();
    if (!sub || !client || preview.adjusting || w == 0 || h == 0) return;
    if (pictureWidth <= 0 || pictureHeight <= 0) return;
    const double pictureW = PictureWidth(), pictureH = PictureHeight();
    const int extraWidth = sub->width() - client->width();
    const int extraHeight = sub->height() - client->height();
    // Compared with the sizes the scale gives, so that truncation cannot start a loop.
    if (w != int(pictureW * preview.previewScale))
        preview.previewScale = w / pictureW;
    else if (h != int(pictureH * preview.previewScale))
        preview.previewScale = h / pictureH;
    else if (!preview.firstSize)
        return;
    if (preview.firstSize) {
        preview.firstSize = false;
        preview.previewScale = preview.previewStartScale;
    }
    preview.adjusting = true;
    sub->resize(extraWidth + int(pictureW * preview.previewScale),
                extraHeight + int(pictureH * preview.previewScale));
    preview.adjusting = false;
    client->repaint();
}

void PreviewInitMenu(QMdiSubWindow& sub) {
    QMenu* menu = sub.systemMenu();
    if (!menu) return;
    menu->addSeparator();
    for (const PreviewMenuEntry& entry : PreviewMenuEntries()) {
        QAction* action = menu->addAction(QString::fromLatin1(entry.text));
        const int id = entry.id;
        QObject::connect(action, &QAction::triggered, [id] { PreviewSystemCommand(id); });
    }
}

} // namespace

const std::vector<PreviewMenuEntry>& PreviewMenuEntries() {
    // Smaller previews are what a solver wants beside the board; twice the size for a
    // small picture. "Set original size" is the string table's own text.
    static const std::vector<PreviewMenuEntry> entries = {
        {24, "Quarter size"}, {23, "Third size"},
        {22, "Half size"},    {51, LoadString(StringSetOriginalSize)},
        {52, "Double size"},
    };
    return entries;
}

double PreviewScaleFromCurr(int v) {
    const double scale = v < 100 ? (v != 0 ? 1.0 / v : 0.0) : double(v - 100);
    return scale > 0 ? scale : 1.0;
}

double PreviewStartScale() {
    for (int n = 0;; ++n) {
        const int asp = ReadSetting(kSettingPreviewScale, n);
        if (asp == 0) return PreviewScaleFromCurr(ReadSetting(kSettingPreviewCurrent));
        if (asp < 0) return 1.0;
    }
}

void OpenPreview() {
    if (pictureWidth <= 0 || pictureHeight <= 0 || preview.previewWindow) return;
    QWidget* area = BoardArea();
    if (!area) return;
    const int a = Rand(), b = Rand();
    const Rect client = ClientRect(); // device pixels; the window is placed in logical ones
    const int width = int(client.Width() / DeviceRatio());
    const int height = int(client.Height() / DeviceRatio());
    const int x = width > 0 ? (b % width) >> 2 : 0;
    const int y = height > 0 ? (a % height) >> 2 : 0;

    auto* sub = new PreviewSubWindow(area);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(QString());
    auto* clientWidget = new PreviewClient;
    preview.previewWindow = sub;
    preview.previewScale = 0;
    preview.firstSize = true;
    preview.previewStartScale = PreviewStartScale();
    PreviewInitMenu(*sub);
    sub->setWidget(clientWidget);
    sub->setGeometry(x, y, kDefaultWidth, kDefaultHeight);
    sub->show();
    sub->raise();
    // The first size applies the start scale, whether or not showing sent one.
    if (preview.firstSize) OnPreviewSize(clientWidget->width(), clientWidget->height());
}

void RepaintPreview() {
    if (PreviewClient* client = Client()) client->repaint();
}

bool PreviewIsOpen() {
    return preview.previewWindow != nullptr;
}

double PreviewScale() {
    return preview.previewWindow ? preview.previewScale : 0;
}

Rect PreviewWindowRect() {
    QMdiSubWindow* sub = preview.previewWindow;
    if (!sub) return {};
    const QRect g = sub->geometry();
    return {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

Rect PreviewClientRect() {
    QMdiSubWindow* sub = preview.previewWindow;
    PreviewClient* client = Client();
    if (!sub || !client) return {};
    const QPoint origin = client->mapTo(sub->parentWidget(), QPoint(0, 0));
    return {origin.x(), origin.y(), origin.x() + client->width(), origin.y() + client->height()};
}

const DC* PreviewImage() {
    PreviewClient* client = Client();
    return client && client->shown.GetBitmap() ? &client->shown : nullptr;
}

void PreviewSystemCommand(int id) {
    if (id < 20 || id > 150 || pictureWidth <= 0) return;
    const double scale = ScaleOfCommand(id);
    preview.previewStartScale = scale;
    const int w = int(PictureWidth() * scale), h = int(PictureHeight() * scale);
    // Posted, as the size message is: the menu is closed before the window changes. The
    // scale is taken as chosen, so that half the size is half of both sides, truncated,
    // rather than a scale recomputed from the truncated width.
    PostToUiThread([scale, w, h] {
        QMdiSubWindow* sub = preview.previewWindow;
        PreviewClient* client = Client();
        if (!sub || !client) return;
        preview.previewScale = scale;
        preview.adjusting = true;
        sub->resize(sub->width() - client->width() + w, sub->height() - client->height() + h);
        preview.adjusting = false;
        client->repaint();
    });
}

void ResizePreviewFrame(int width, int height) {
    if (QMdiSubWindow* sub = preview.previewWindow) sub->resize(width, height);
}

void ClosePreview() {
    if (QMdiSubWindow* sub = preview.previewWindow) sub->close();
}
