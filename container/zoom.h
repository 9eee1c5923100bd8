#pragma once
// Zooming by re-cutting: the picture is read again, stretched to the new zoom, and every
// piece is cut anew from it, keeping its turn, group and place (board positions scale by
// zoomRatio; boxed and arranged pieces keep theirs).

// The zoom steps Zoom in and Zoom out stop at.
inline constexpr double kZoomSteps[] = {0.25, 0.5, 1.0, 2.0, 4.0};

// 1 when 0.1 <= factor <= 4.
int ZoomAllowed(double factor);
// The step to settle on for factor: factor itself when it is a step, else the largest
// step below it (zooming in) or the smallest above it (zooming out), within 0.25 .. 4.
double SnapZoom(double factor, int in);
// The step nearest to factor as a ratio: the steps double, so 1.4 settles on 1 and 1.5 on 2.
double NearestZoomStep(double factor);
// The zoom a puzzle stored at storedZoom is cut at on a screen of ratio device pixels a
// logical one: the step nearest to the size it has on a standard screen; there, the stored
// zoom itself.
double OpeningZoom(double storedZoom, double ratio);
// The board moved from a screen of ratio from to one of ratio to: the puzzle is cut again,
// as Zoom in and out cut it, at the step nearest to the size it had. 1 when it stands at
// that zoom (also when it was there already), 0 without a puzzle or when refused. The
// boxes keep their size on the screen (FollowBoxesRatio).
int ZoomForRatio(double from, double to);
// factor != 0 zooms to it; 0 goes one step in (in != 0) or out. keepRatio leaves zoomRatio
// as it is (going back after a failed or stopped re-cut). 1 when a puzzle stands at a
// zoom afterwards, 0 when refused (silently) or when the puzzle could not be made again.
int ZoomTo(double factor, int in, int keepRatio);
// Back to layoutZoom with the ratio kept, once: a go-back that itself has to go back gives
// up with 0. The callers disable Stop around it.
int ZoomBack();
