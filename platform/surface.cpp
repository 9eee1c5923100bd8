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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/qt_bridge.h"
#include "platform/ui.h"

struct WindowSurface::Shared {
    std::mutex mutex; // guards the pixels and everything below
    bool attached = false;
    QPointer<QWidget> widget; // dereferenced on the UI thread only
    QRegion pending;          // changed since the last repaint request was served
    bool posted = false;      // a repaint request is queued and not yet served
    QImage opaque;            // the painted part as Qt takes it, kept for the next paint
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

// Qt takes RGB32 as 0xFFRRGGBB: our pixels, 0x00RRGGBB, go over opaque, or a compositor
// that keeps the byte (Wayland's) shows them transparent.
// Four pixels at a time where the processor can: this runs over every pixel painted.
void CopyOpaqueRow(const uint32_t* in, uint32_t* out, int n) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
    for (; x + 4 <= n; x += 4)
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(out + x),
            _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x)), opaque));
#endif
    for (; x < n; ++x)
        out[x] = in[x] | 0xFF000000u;
}

void CopyOpaque(const Bitmap& from, const QRect& r, QImage& to) {
    for (int y = 0; y < r.height(); ++y)
        CopyOpaqueRow(from.Row(r.top() + y) + r.left(), reinterpret_cast<uint32_t*>(to.scanLine(y)),
                      r.width());
}

void PaintSurface(WindowSurface& surface, QPainter& painter, const QRect& area) {
    const double ratio = painter.device()->devicePixelRatioF();
    std::lock_guard lock(surface.shared_->mutex);
    const Bitmap* bitmap = surface.GetBitmap();
    if (!bitmap) return;
    // The device pixels under the logical area, each drawn onto one device pixel.
    const QRect device(
        QPoint(int(std::floor(area.left() * ratio)), int(std::floor(area.top() * ratio))),
        QPoint(int(std::ceil((area.right() + 1) * ratio)) - 1,
               int(std::ceil((area.bottom() + 1) * ratio)) - 1));
    const QRect r = device & QRect(0, 0, bitmap->Width(), bitmap->Height());
    if (r.isEmpty()) return;
    QImage& opaque = surface.shared_->opaque;
    if (opaque.width() < r.width() || opaque.height() < r.height())
        opaque = QImage(std::max(opaque.width(), r.width()), std::max(opaque.height(), r.height()),
                        QImage::Format_RGB32);
    CopyOpaque(*bitmap, r, opaque);
    opaque.setDevicePixelRatio(ratio);
    painter.drawImage(QPointF(r.left() / ratio, r.top() / ratio), opaque,
                      QRect(0, 0, r.width(), r.height()));
}

QImage ImageOfBitmap(const Bitmap& bitmap, double ratio) {
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
    CopyOpaque(bitmap, image.rect(), image);
    image.setDevicePixelRatio(ratio);
    return image;
}
