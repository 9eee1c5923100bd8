// The board's screen: buffers, the window surface, scroll state, the dirty rectangle,
// Present and the title.
#include "board/screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "geometry/puzzle_model.h"
#include "platform/surface.h"
#include "platform/ui.h"
#include "resources/strings.h"
#include "services/errors.h"
#include "services/state_flags.h"
#include "timers/timer.h"

// Keeps a back buffer and a background buffer of the board's size and copies the part under the
// scroll position to the window surface. AdjustBoard runs the sizing chain: it measures the
// pieces, resizes both buffers, then lays out the scroll bars, whose positions become scrollX and
// scrollY. Present takes inclusive board rectangles and subtracts the scroll, while OnPaint and
// CopyBackground take half-open window rectangles and add it. The window must be taken with
// GetWindowDC before buffers are made or anything is copied to it.
int32_t boardWidth = 0, boardHeight = 0;
DC backBuffer;
DC backgroundBuffer;
int32_t scrollBarSize = 15;
// Board coordinates of the window's top left pixel: window x is board x minus scrollX. Both are 0
// where there is no bar.
int32_t scrollX = 0, scrollY = 0;
// Points into screen.surface without owning it, so it has to be cleared or taken again whenever
// the surface is replaced.
WindowSurface* windowDC = nullptr;
Rect dirtyRect{kDirtyEmptyLow, kDirtyEmptyLow, kDirtyEmptyHigh, kDirtyEmptyHigh};
void (*peekOverlay)() = nullptr;
// Called after a copy to the window with the inclusive board rectangle just copied, so that it can
// draw over those pixels.
void (*windowOverlay)(const Rect&) = nullptr;

namespace {

struct ScreenState {
    // The board widget's surface, or a test window's; windowDC points at it once taken.
    std::unique_ptr<WindowSurface> surface;
    int clientWidth = 0, clientHeight = 0;
    ScrollBarState horizontal, vertical;
    bool corner = false;
    Rect cornerPlace;
    void (*barsListener)() = nullptr;
    double ratio = 1.0;
    // Kept in logical pixels so that each change of ratio rescales from the same base and rounding
    // never accumulates.
    int barThickness = 15; // logical
};
ScreenState screen;

void BarsChanged() {
    if (screen.barsListener) screen.barsListener();
}

} // namespace

// ---- Buffers and the window surface -------------------------------------------------------

WindowSurface& BoardSurface() {
    if (!screen.surface) screen.surface = std::make_unique<WindowSurface>();
    return *screen.surface;
}

// Does not create the surface: it returns 0 until BoardSurface has been called once.
int GetWindowDC() {
    windowDC = screen.surface.get();
    return windowDC != nullptr;
}

void ReleaseWindowDC() {
    windowDC = nullptr;
}

double DeviceRatio() {
    return screen.ratio;
}

// A ratio of zero or less falls back to 1. Only the bar thickness follows at once (15 logical
// pixels at 1.5 give 22.5, rounded to 23); the bars keep their places until the next
// LayoutScrollBars.
void SetDeviceRatio(double ratio) {
    screen.ratio = ratio > 0 ? ratio : 1.0;
    scrollBarSize = DevicePixels(screen.barThickness);
}

int DevicePixels(int logical) {
    return int(std::lround(logical * screen.ratio));
}

void SetScrollBarThickness(int logical) {
    screen.barThickness = logical;
    scrollBarSize = DevicePixels(logical);
}

Rect ClientRect() {
    return {0, 0, screen.clientWidth, screen.clientHeight};
}

void SetClientSize(int w, int h) {
    screen.clientWidth = w;
    screen.clientHeight = h;
    BoardSurface().Resize(w, h);
}

// Returns 1 without touching anything while no window is taken, so AdjustBoard then lays out the
// bars for the old board size.
int ResizeBuffers(int w, int h) {
    if (!windowDC) return 1;
    // A zero size still gets a bitmap of one pixel, as a compatible bitmap would.
    w = std::max(w, 1);
    h = std::max(h, 1);
    // The buffers keep their memory while the new size fits in it, so that zooming out and
    // in again touches no fresh pages; their contents are undefined until painted anyway.
    Bitmap *oldBack = backBuffer.GetBitmap(), *oldBackground = backgroundBuffer.GetBitmap();
    // Both bitmaps must take the new size. If only the first does, the code below replaces the two
    // together, so they never stay at different sizes.
    if (oldBack && oldBackground && oldBack->Reshape(w, h) && oldBackground->Reshape(w, h)) {
        boardWidth = w;
        boardHeight = h;
        return 1;
    }
    // The old bitmaps are given up before new ones are made, so a failure leaves both buffers
    // without a bitmap and the board at 0 by 0. CopyBackground checks for that state.
    backgroundBuffer.Select(nullptr);
    backBuffer.Select(nullptr);
    std::unique_ptr<Bitmap> back = CreateBitmap(w, h);
    std::unique_ptr<Bitmap> background = CreateBitmap(w, h);
    if (!back || !background) {
        boardWidth = boardHeight = 0;
        ReportError(nullptr, ErrorCreateBitmap, 0);
        return 0;
    }
    backBuffer.Select(std::move(back));
    backgroundBuffer.Select(std::move(background));
    boardWidth = backBuffer.Width();
    boardHeight = backBuffer.Height();
    return 1;
}

// Overwrites dirtyRect, using it to gather the bounds of the pieces whose arranged is 0; a caller
// that still needs the old rectangle must present it first. Half a cell is added at the right and
// bottom, and the result is never smaller than the client area or the picture.
Size ComputeBoardSize() {
    Size s;
    if (HasPuzzle()) {
        DirtyReset();
        for (const Piece& p : pieces)
            if (p.arranged == 0) DirtyAdd(PieceBounds(p));
        s = {dirtyRect.right + (cellWidth >> 1), dirtyRect.bottom + (cellHeight >> 1)};
    }
    s.cx = std::max({s.cx, screen.clientWidth, pictureWidth});
    s.cy = std::max({s.cy, screen.clientHeight, pictureHeight});
    return s;
}

void AdjustBoard() {
    TimerListGuard guard;
    const Size s = ComputeBoardSize();
    if (ResizeBuffers(s.cx, s.cy)) LayoutScrollBars();
}

// ---- The dirty rectangle ------------------------------------------------------------

void DirtyReset() {
    // Left and top start above right and bottom, so the first DirtyAdd replaces all four sides and
    // DirtyIsEmpty can recognise the untouched state.
    dirtyRect = {kDirtyEmptyLow, kDirtyEmptyLow, kDirtyEmptyHigh, kDirtyEmptyHigh};
}

void DirtyAdd(int left, int top, int right, int bottom) {
    dirtyRect.left = std::min(dirtyRect.left, left);
    dirtyRect.top = std::min(dirtyRect.top, top);
    dirtyRect.right = std::max(dirtyRect.right, right);
    dirtyRect.bottom = std::max(dirtyRect.bottom, bottom);
}

void DirtyAdd(const Rect& r) {
    DirtyAdd(r.left, r.top, r.right, r.bottom);
}

bool DirtyIsEmpty() {
    return dirtyRect.left > dirtyRect.right || dirtyRect.top > dirtyRect.bottom;
}

// ---- Scroll bars --------------------------------------------------------------------------

ScrollLayout ComputeScrollLayout(int clientWidth, int clientHeight, int boardW, int boardH, int t) {
    ScrollLayout l;
    const int hNarrow = clientHeight < boardH ? t : 0;
    if (clientWidth - hNarrow < boardW) {
        l.horizontal.exists = true;
        l.horizontal.place = {0, clientHeight - t, clientWidth - hNarrow, clientHeight};
    }
    if (clientHeight - (l.horizontal.exists ? t : 0) < boardH) {
        l.vertical.exists = true;
        const int vShort = clientWidth < boardW ? t : 0;
        l.vertical.place = {clientWidth - t, 0, clientWidth, clientHeight - vShort};
    }
    // The reachable positions run from 0 to extent, which is maximum less page, and the bar starts
    // near the middle. For a board of 1000 in a client of 800 with a vertical bar of 15, extent is
    // 213, page 42, maximum 255 and position 127.
    auto range = [](ScrollBarState& bar, int extent) {
        bar.page = std::max(extent / 5, 1);
        bar.minimum = 0;
        bar.maximum = extent + bar.page;
        bar.position = bar.trackPosition = (extent + bar.page) >> 1;
    };
    if (l.horizontal.exists)
        range(l.horizontal, boardW - clientWidth + (l.vertical.exists ? t : 0) - 2);
    if (l.vertical.exists)
        range(l.vertical, boardH - clientHeight + (l.horizontal.exists ? t : 0) - 2);
    if (l.horizontal.exists && l.vertical.exists) {
        l.corner = true;
        l.cornerPlace = {clientWidth - t, clientHeight - t, clientWidth, clientHeight};
    }
    return l;
}

// Each layout centres the scroll position again, so an earlier one is lost. The listener is called
// twice, first with no bars and then with the new ones.
int LayoutScrollBars() {
    DestroyScrollBars();
    const ScrollLayout l = ComputeScrollLayout(screen.clientWidth, screen.clientHeight, boardWidth,
                                               boardHeight, scrollBarSize);
    screen.horizontal = l.horizontal;
    screen.vertical = l.vertical;
    screen.corner = l.corner;
    screen.cornerPlace = l.cornerPlace;
    scrollX = l.horizontal.exists ? l.horizontal.position : 0;
    scrollY = l.vertical.exists ? l.vertical.position : 0;
    BarsChanged();
    return 1;
}

void DestroyScrollBars() {
    screen.horizontal = {};
    screen.vertical = {};
    screen.corner = false;
    screen.cornerPlace = {};
    BarsChanged();
}

const ScrollBarState& HorizontalBar() {
    return screen.horizontal;
}

const ScrollBarState& VerticalBar() {
    return screen.vertical;
}

bool HasCornerBox() {
    return screen.corner;
}

Rect CornerBoxPlace() {
    return screen.cornerPlace;
}

// Records where the thumb is being dragged without scrolling; ComputeScroll reads it for
// ScrollThumbPosition.
void SetTrackPosition(bool vertical, int position) {
    (vertical ? screen.vertical : screen.horizontal).trackPosition = position;
}

// Stores the position unclamped; ComputeScroll is what limits it to the bar's range. The bar and
// scrollX or scrollY change together here, since the copies to the window use the latter.
void SetScrollPosition(bool vertical, int position) {
    ScrollBarState& bar = vertical ? screen.vertical : screen.horizontal;
    bar.position = bar.trackPosition = position;
    (vertical ? scrollY : scrollX) = position;
    BarsChanged();
}

void SetScrollBarsListener(void (*listener)()) {
    screen.barsListener = listener;
}

// Changes nothing itself: apply stays unset for a missing bar, an unknown code or a step that goes
// nowhere.
ScrollMove ComputeScroll(const ScrollBarState& bar, bool vertical, int code, int clientWidth,
                         int clientHeight) {
    ScrollMove m;
    if (!bar.exists) return m;
    const int old = bar.position;
    int next;
    switch (code) {
    case ScrollLineUp:
        next = old - 1;
        break;
    case ScrollLineDown:
        next = old + 1;
        break;
    case ScrollPageUp:
        next = old - bar.page;
        break;
    case ScrollPageDown:
        next = old + bar.page;
        break;
    case ScrollThumbPosition:
        next = bar.trackPosition;
        break;
    default:
        return m;
    }
    // The lower limit is applied last, so a very small extent that comes out negative still gives
    // 0.
    next = std::max(0, std::min(next, bar.maximum - bar.page));
    // A thumb position is applied even when it equals the old one.
    if (next == old && code != ScrollThumbPosition) return m;
    m.apply = true;
    m.position = next;
    // The strip is the edge uncovered by the move, one pixel larger on both sides. In a client 600
    // high, moving down by 10 gives rows 589 to 601, and moving up by 10 gives -1 to 11.
    const int d = next - old;
    if (vertical)
        m.strip = d >= 0 ? Rect{0, clientHeight - d - 1, clientWidth, clientHeight + 1}
                         : Rect{0, -1, clientWidth, -d + 1};
    else
        m.strip = d >= 0 ? Rect{clientWidth - d - 1, 0, clientWidth + 1, clientHeight}
                         : Rect{-1, 0, -d + 1, clientHeight};
    return m;
}

// ---- Drawing to the window ------------------------------------------------------------------

bool PaletteBlt(DC& dst, int x, int y, int w, int h, const DC* src, int sx, int sy, Rop rop) {
    return BitBlt(dst, x, y, w, h, src, sx, sy, rop);
}

void Present(const Rect& r) {
    if (!windowDC) return;
    // A window without pixels (a zero-sized client area) takes the copy as clipped away.
    if (!windowDC->GetBitmap() && backBuffer.GetBitmap()) return;
    // The rectangle is inclusive, hence the + 1 in width and height. The overlay runs only when
    // the copy succeeded.
    if (!PaletteBlt(*windowDC, r.left - scrollX, r.top - scrollY, r.right - r.left + 1,
                    r.bottom - r.top + 1, &backBuffer, r.left, r.top, Rop::SrcCopy))
        ShowErrorBox(nullptr, "BitBlt failed!", 246);
    else if (windowOverlay)
        windowOverlay(r);
}

void Present() {
    Present(dirtyRect);
}

// With whole set, r is ignored and the entire board is copied. Otherwise r is a window rectangle,
// and the scroll is added to source and destination alike because both buffers use board
// coordinates.
void CopyBackground(const Rect& r, bool whole) {
    if (!backBuffer.GetBitmap() || !backgroundBuffer.GetBitmap()) return;
    if (whole)
        BitBlt(backBuffer, 0, 0, boardWidth + 1, boardHeight + 1, &backgroundBuffer, 0, 0,
               Rop::SrcCopy);
    else
        BitBlt(backBuffer, r.left + scrollX, r.top + scrollY, r.Width(), r.Height(),
               &backgroundBuffer, r.left + scrollX, r.top + scrollY, Rop::SrcCopy);
    // Has to follow the copy, which would otherwise wipe out what the overlay draws.
    if (HasFlags(FlagPeeking) && peekOverlay) peekOverlay();
}

int OnPaint(const Rect& area) {
    if (!windowDC) return 1;
    TimerListGuard guard;
    PaletteBlt(*windowDC, area.left, area.top, area.Width(), area.Height(), &backBuffer,
               area.left + scrollX, area.top + scrollY, Rop::SrcCopy);
    // The overlay expects an inclusive board rectangle: area {0, 0, 100, 50} at scroll 30, 20
    // becomes {30, 20, 129, 69}. An empty area would turn inside out, so it is skipped.
    if (windowOverlay && area.Width() > 0 && area.Height() > 0)
        windowOverlay({area.left + scrollX, area.top + scrollY, area.right - 1 + scrollX,
                       area.bottom - 1 + scrollY});
    return 1;
}

void RepaintWindow() {
    OnPaint(ClientRect());
}

// ---- The title -----------------------------------------------------------------------------

std::string TitleText() {
    // Each part is appended at used, and snprintf cuts the text at the buffer's end, so a long
    // caption shortens the title instead of overrunning it.
    char title[kTitleSize];
    std::snprintf(title, sizeof title, "%s", LoadString(StringCaption));
    size_t used = std::strlen(title);
    if (pictureWidth != 0 && pictureHeight != 0) {
        // The size the user sees, in logical pixels, as on a standard screen.
        std::snprintf(title + used, sizeof title - used, " - %s %dx%d", LoadString(StringPuzzle),
                      int(pictureWidth / screen.ratio), int(pictureHeight / screen.ratio));
        used = std::strlen(title);
    }
    if (pieceCount != 0)
        std::snprintf(title + used, sizeof title - used, "; %s %dx%d (%d).",
                      LoadString(StringPicture), columns, rows, pieceCount);
    return title;
}

void UpdateTitle() {
    SetMainWindowTitle(TitleText());
}

// ---- Test hooks ------------------------------------------------------------------------------

void UseTestWindow(int w, int h) {
    screen.surface = std::make_unique<WindowSurface>();
    SetClientSize(w, h);
    // Replacing the surface destroyed the one windowDC may have pointed to, so it is taken again.
    windowDC = screen.surface.get();
}

void ResetScreen() {
    backgroundBuffer.Select(nullptr);
    backBuffer.Select(nullptr);
    boardWidth = boardHeight = 0;
    // Cleared before screen is reassigned below, which destroys the surface it points to.
    windowDC = nullptr;
    void (*listener)() = screen.barsListener; // a registration, not state
    screen = ScreenState{};
    screen.barsListener = listener;
    scrollX = scrollY = 0;
    scrollBarSize = 15;
    DirtyReset();
    peekOverlay = nullptr;
    windowOverlay = nullptr;
}
