#pragma once
// The board window's presentation surface (windowDC): a DC whose pixels the board widget
// shows. Either thread may draw into it; each change runs under the surface's own small
// lock and asks the UI thread, without waiting, to repaint the changed rectangle.

#include <memory>

#include "platform/graphics.h"

class QWidget;
class QPainter;
class QRect;

class WindowSurface final : public DC, public SurfaceSink {
  public:
    WindowSurface(); // no pixels until the first Resize
    ~WindowSurface();

    // UI thread. Makes the surface width x height, keeping the old pixels where old and
    // new overlap, black elsewhere; a size that is not positive leaves it without pixels
    // (a minimised window). False, and the surface unchanged, when no bitmap can be made.
    // Use this, not Select or Release, so that the change is locked.
    bool Resize(int width, int height);

    // Called by the drawing calls around every change to the pixels.
    void BeginChange() override;
    void EndChange(const Rect& changed) override;

    struct Shared; // the lock and the repaint request, shared with queued repaints

  private:
    friend void AttachSurface(WindowSurface&, QWidget*);
    friend void PaintSurface(WindowSurface&, QPainter&, const QRect&);
    std::shared_ptr<Shared> shared_;
};
