// The window surface: locked changes, queued and coalesced repaints.
#include "platform/surface.h"

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/qt_bridge.h"
#include "platform/ui.h"

struct WindowSurface::Shared {
    std::mutex mutex; // guards the pixels and everything below
    bool attached = false;
    QPointer<QWidget> widget; // dereferenced on the UI thread only
    QRegion pending;          // changed since the last repaint request was served
    bool posted = false;      // a repaint request is queued and not yet served
};

namespace {

// On the UI thread: hands what changed since the request was made to the widget, whose
// own update collects it into the next paint event.
void ServeRepaint(const std::shared_ptr<WindowSurface::Shared>& shared) {
    QRegion region;
    QPointer<QWidget> widget;
    {
        std::lock_guard lock(shared->mutex);
        region.swap(shared->pending);
        shared->posted = false;
        widget = shared->widget;
    }
    if (!widget || region.isEmpty()) return;
    const double ratio = widget->devicePixelRatioF();
    if (ratio == 1.0) {
        widget->update(region);
        return;
    }
    QRegion logical;
    for (const QRect& r : region)
        logical += LogicalBounds(r, ratio);
    widget->update(logical);
}

} // namespace

WindowSurface::WindowSurface() : shared_(std::make_shared<Shared>()) {
    sink = this;
}

WindowSurface::~WindowSurface() = default;

bool WindowSurface::Resize(int width, int height) {
    std::unique_ptr<Bitmap> fresh;
    if (width > 0 && height > 0) {
        fresh = CreateBitmap(width, height);
        if (!fresh) return false;
    }
    std::lock_guard lock(shared_->mutex);
    if (const Bitmap* old = GetBitmap(); old && fresh) {
        int w = std::min(width, old->Width()), h = std::min(height, old->Height());
        for (int y = 0; y < h; ++y)
            std::memcpy(fresh->Row(y), old->Row(y), size_t(w) * sizeof(uint32_t));
    }
    Select(std::move(fresh));
    return true;
}

void WindowSurface::BeginChange() {
    shared_->mutex.lock();
}

void WindowSurface::EndChange(const Rect& changed) {
    // Still under the lock that BeginChange took.
    Rect bounds{0, 0, Width(), Height()};
    Rect r = IntersectRect(changed, bounds);
    if (!r.IsEmpty() && shared_->attached) {
        shared_->pending += QRect(r.left, r.top, r.Width(), r.Height());
        if (!shared_->posted) {
            shared_->posted = true;
            PostToUiThread([shared = shared_] { ServeRepaint(shared); });
        }
    }
    shared_->mutex.unlock();
}

void AttachSurface(WindowSurface& surface, QWidget* widget) {
    std::lock_guard lock(surface.shared_->mutex);
    surface.shared_->attached = widget != nullptr;
    surface.shared_->widget = widget;
    surface.shared_->pending = QRegion();
    surface.shared_->posted = false;
}

QRect LogicalBounds(const QRect& device, double ratio) {
    if (ratio == 1.0) return device;
    const int left = int(std::floor(device.left() / ratio));
    const int top = int(std::floor(device.top() / ratio));
    const int right = int(std::ceil((device.right() + 1) / ratio));
    const int bottom = int(std::ceil((device.bottom() + 1) / ratio));
    return QRect(left, top, right - left, bottom - top);
}

void PaintSurface(WindowSurface& surface, QPainter& painter, const QRect& area) {
    const double ratio = painter.device()->devicePixelRatioF();
    std::lock_guard lock(surface.shared_->mutex);
    const Bitmap* bitmap = surface.GetBitmap();
    if (!bitmap) return;
    // 0x00RRGGBB is RGB32 with an ignored top byte: the pixels are shown in place.
    QImage image(reinterpret_cast<const uchar*>(bitmap->Pixels()), bitmap->Width(),
                 bitmap->Height(), bitmap->Width() * int(sizeof(uint32_t)), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    // The device pixels under the logical area, each drawn onto one device pixel.
    const QRect device(
        QPoint(int(std::floor(area.left() * ratio)), int(std::floor(area.top() * ratio))),
        QPoint(int(std::ceil((area.right() + 1) * ratio)) - 1,
               int(std::ceil((area.bottom() + 1) * ratio)) - 1));
    const QRect r = device & image.rect();
    if (!r.isEmpty()) painter.drawImage(QPointF(r.left() / ratio, r.top() / ratio), image, r);
}

QImage ImageOfBitmap(const Bitmap& bitmap, double ratio) {
    QImage image(reinterpret_cast<const uchar*>(bitmap.Pixels()), bitmap.Width(), bitmap.Height(),
                 bitmap.Width() * int(sizeof(uint32_t)), QImage::Format_RGB32);
    QImage copy = image.copy();
    copy.setDevicePixelRatio(ratio);
    return copy;
}
