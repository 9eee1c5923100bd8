// The board window's DCs, size changes and scroll requests.
#include "board/board_window.h"

#include <algorithm>

#include "board/background.h"
#include "board/rendering.h"
#include "board/screen.h"
#include "geometry/puzzle_model.h"
#include "services/settings.h"
#include "timers/timer.h"

namespace {

// The client size of the last size change: buffers only grow past it.
int lastClientWidth = 0, lastClientHeight = 0;

} // namespace

int InitViewDCs() {
    if (!windowDC) return 0;
    ReadCustomColours();
    // The four view DCs are the module's own objects and exist from the start.
    SetScrollBarThickness(ReadSetting(kSettingScrollBarSize));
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

int OnSize(int w, int h) {
    if (!windowDC) return 0;
    TimerListGuard guard;
    if (w > lastClientWidth || h > lastClientHeight) {
        const Size s = backBuffer.GetBitmap() ? ComputeBoardSize() : Size{w, h};
        if (!ResizeBuffers(s.cx, s.cy)) return 0;
    }
    LayoutScrollBars();
    PaintBackground(false);
    RedrawWindowRect({0, 0, std::max(boardWidth, w), std::max(boardHeight, h)});
    lastClientWidth = w;
    lastClientHeight = h;
    RepaintWindow();
    return 1;
}

void OnScroll(bool vertical, int code) {
    const Rect client = ClientRect();
    const ScrollMove m = ComputeScroll(vertical ? VerticalBar() : HorizontalBar(), vertical, code,
                                       client.Width(), client.Height());
    if (!m.apply) return;
    TimerListGuard guard;
    SetScrollPosition(vertical, m.position);
    RedrawWindowRect(m.strip);
    RepaintWindow();
}

// A test hook of screen.cpp (tests/hooks/board.h), which the view's own reset takes along.
void ResetScreen();

void ResetView() {
    ReleaseViewDCs();
    ResetScreen();
    lastClientWidth = lastClientHeight = 0;
}
