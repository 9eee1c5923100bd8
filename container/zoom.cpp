// Zooming: the picture read again and stretched, the puzzle re-cut from it.
#include "container/zoom.h"

#include "board/background.h"
#include "board/rendering.h"
#include "board/screen.h"
#include "boxes/boxes.h"
#include "container/container_reader.h"
#include "container/making.h"
#include "container/picture.h"
#include "container/saved_game.h"
#include "dialogs/progress.h"
#include "geometry/puzzle_model.h"
#include "platform/ui.h"
#include "services/state_flags.h"
#include "timers/timer.h"

#include <cmath>
#include <string>

namespace {

// Set while a zoom goes back to layoutZoom: a go-back that fails again gives up instead
// of trying forever.
bool goingBack = false;

void RedrawBoardWindow() {
    TimerListGuard guard;
    PaintBackground(false);
    const Rect client = ClientRect();
    CopyBackground(client, true);
    ComposeWindowRect(client); // the whole copy covers the window
    Present(OffsetRect(client, scrollX, scrollY));
}

} // namespace

int ZoomAllowed(double factor) {
    return factor >= 0.1 && factor <= 4.0 ? 1 : 0;
}

double SnapZoom(double factor, int in) {
    for (double step : kZoomSteps)
        if (factor == step) return factor;
    if (factor < 0.25) return 0.25;
    if (factor > 4.0) return 4.0;
    if (in) {
        for (double step : {2.0, 1.0, 0.5, 0.25})
            if (step < factor) return step;
    } else {
        for (double step : {0.25, 0.5, 1.0, 2.0})
            if (step > factor) return step;
    }
    return 1.0;
}

double NearestZoomStep(double factor) {
    double nearest = kZoomSteps[0];
    for (double step : kZoomSteps)
        if (std::abs(std::log(factor / step)) < std::abs(std::log(factor / nearest)))
            nearest = step;
    return nearest;
}

double OpeningZoom(double storedZoom, double ratio) {
    return ratio == 1.0 ? storedZoom : NearestZoomStep(storedZoom * ratio);
}

int ZoomForRatio(double from, double to) {
    const double before = zoom;
    const bool unchanged = HasPuzzle() && !GameChanged();
    int result = 0;
    if (HasPuzzle()) {
        const double target = NearestZoomStep(zoom * to / from);
        result = target == zoom ? 1 : ZoomTo(target, 0, 0);
    }
    // Boxes stay in use without a puzzle too (minimised, after a release).
    FollowBoxesRatio(from, to, zoom / before);
    if (unchanged && HasPuzzle()) MarkGameUnchanged();
    return result;
}

int ZoomBack() {
    if (goingBack) return 0;
    goingBack = true;
    const int back = ZoomTo(layoutZoom, 0, 1);
    goingBack = false;
    return back;
}

int ZoomTo(double factor, int in, int keepRatio) {
    if (!HasPuzzle()) return 0;
    // The raster stretches any bitmap, so there is no capability to check.
    if (factor != 0) {
        if (!ZoomAllowed(factor)) return 0;
        zoom = factor;
    } else {
        if (!in && zoom <= 0.25) return 0;
        const double candidate = in ? zoom * 2 : zoom * 0.5;
        if (!ZoomAllowed(candidate)) return 0;
        zoom = SnapZoom(candidate, in);
    }
    if (!keepRatio) zoomRatio = zoom / layoutZoom;
    // The re-cut scales the positions: an unchanged game stays unchanged at the new zoom.
    const bool unchanged = !GameChanged();

    // The template belongs to the old picture: it is dropped with it and built again once
    // the puzzle stands at its zoom, by the outermost zoom when one goes back.
    const bool templateShown = HasFlags(FlagGrayTemplate);
    ClearFlags(FlagGrayTemplate);
    SetFlags(FlagRecut | FlagBusy);
    SetCursor(CursorKind::Wait);

    int result = 0;
    const std::string path = picturePath; // LoadPicture sets it again from its argument
    if (LoadPicture(path.c_str(), containerOffset)) {
        int stretched;
        {
            TimerListGuard guard;
            stretched = StretchPicture();
        }
        if (stretched) {
            result = MakePuzzle(pieceCount);
        } else {
            Progress_DisableStop(1);
            zoomRatio = 1.0;
            result = ZoomBack();
            Progress_DisableStop(0);
        }
    } else {
        // The pieces still hold their images at the old zoom: they stay as they were.
        zoom = layoutZoom;
        zoomRatio = 1.0;
        RedrawBoardWindow();
    }
    if (result && templateShown && HasPuzzle()) {
        BuildGrayTemplate();
        RedrawBoardWindow();
    }
    layoutZoom = zoom;
    if (unchanged && HasPuzzle()) MarkGameUnchanged();

    SetBusy(false);
    ClearFlags(FlagRecut);
    NoteGrayTemplate();
    if (result) RedrawPreview();
    return result;
}
