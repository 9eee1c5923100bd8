#pragma once
// The board's screen, headless: the back buffer and the background buffer (both
// board-sized), the window surface they are shown on, the client area, the scroll bars'
// state and arithmetic, the dirty rectangle, Present, and the window title. The Qt board
// widget (view/) shows the surface and mirrors the bars; nothing here knows Qt.
//
// Window rectangles (client coordinates) are half-open, as the drawing calls take them;
// board rectangles given to Present and the dirty rectangle are inclusive, as the board's
// own are.

#include <cstdint>
#include <string>

#include "platform/graphics.h"

class WindowSurface;

// ---- Buffers and the window surface ---------------------------------------------------

extern int32_t boardWidth, boardHeight; // size of the back buffer's bitmap
extern DC backBuffer;                   // the board as shown: background, pieces, boxes
extern DC backgroundBuffer;             // the board's background without any piece
extern int32_t scrollBarSize;           // the bars' thickness in device pixels
extern int32_t scrollX, scrollY;        // the board point at the client area's top-left

// The board window's presentation surface, kept from start-up (GetWindowDC) to shutdown
// (ReleaseWindowDC); null without a board window, as in the maker. Any thread may copy
// into it; the board widget shows it.
extern WindowSurface* windowDC;
// The screen's own surface, made on first use; the board widget attaches to it.
WindowSurface& BoardSurface();
// windowDC = the board's surface once a widget or a test window has it; 0 before.
int GetWindowDC();
void ReleaseWindowDC();

// The board lives in device pixels; the toolkit's widgets in logical ones, this many
// device pixels each (1 on a standard screen, 1.5 or 2 on dense ones). The board widget
// sets it before it hands over a size.
double DeviceRatio();
void SetDeviceRatio(double ratio);
// A length given in logical pixels (a setting, a widget's size) in device pixels.
int DevicePixels(int logical);
// The bars' thickness in logical pixels ("Scroll Bar" "size"); scrollBarSize follows it
// and the ratio.
void SetScrollBarThickness(int logical);

// The main window's client area in device pixels: (0, 0, width, height) of the board
// widget. The scroll bars lie over it.
Rect ClientRect();
// The board widget's new size: the client area and the surface follow (UI thread).
void SetClientSize(int w, int h);

// New back and background bitmaps of w x h (empty until painted); 1 also without windowDC.
int ResizeBuffers(int w, int h);
// The board size that the pieces need (arranged ones left out), at least the client area
// and the picture. Leaves dirtyRect holding the pieces' union.
Size ComputeBoardSize();
// ComputeBoardSize, ResizeBuffers, LayoutScrollBars: after a puzzle is made or a picture
// loaded.
void AdjustBoard();

// ---- The dirty rectangle ------------------------------------------------------------

constexpr int kDirtyEmptyLow = 100000, kDirtyEmptyHigh = -100000;
extern Rect dirtyRect; // what changed on the back buffer since the last DirtyReset

void DirtyReset();
void DirtyAdd(int left, int top, int right, int bottom);
void DirtyAdd(const Rect& r);
bool DirtyIsEmpty();

// ---- Scroll bars ----------------------------------------------------------------------

// One scroll bar as the screen keeps it; the Qt bar mirrors it. Its thumb runs over
// 0 .. maximum - page.
struct ScrollBarState {
    bool exists = false;
    Rect place; // client coordinates
    int minimum = 0, maximum = 0, page = 0, position = 0, trackPosition = 0;
    friend bool operator==(const ScrollBarState&, const ScrollBarState&) = default;
};

// Where the bars go for a client area, a board and a bar thickness: both or neither,
// the corner box between them, each bar's range, page and middle position.
struct ScrollLayout {
    ScrollBarState horizontal, vertical;
    bool corner = false;
    Rect cornerPlace;
};
ScrollLayout ComputeScrollLayout(int clientWidth, int clientHeight, int boardW, int boardH,
                                 int thickness);

// Lays the bars out for the current client area and board; scrollX / scrollY follow.
int LayoutScrollBars();
void DestroyScrollBars();
const ScrollBarState& HorizontalBar();
const ScrollBarState& VerticalBar();
bool HasCornerBox();
Rect CornerBoxPlace();
// Where the user holds a bar's thumb (the widget reports it before a request).
void SetTrackPosition(bool vertical, int position);
// A bar's thumb and the scroll position it stands for, after a scroll request.
void SetScrollPosition(bool vertical, int position);
// Called whenever the bars change, so that the widget can mirror them; none by default.
void SetScrollBarsListener(void (*listener)());

// Scroll request codes, numbered as the classic scroll bar numbers them.
enum ScrollCode {
    ScrollLineUp = 0,
    ScrollLineDown = 1,
    ScrollPageUp = 2,
    ScrollPageDown = 3,
    ScrollThumbPosition = 4,
    ScrollThumbTrack = 5, // ignored, like every other code
};

// What a request does to a bar: the new position, and the window strip that scrolls
// into view. apply is false when nothing is to be done.
struct ScrollMove {
    bool apply = false;
    int position = 0;
    Rect strip; // half-open client rectangle
};
ScrollMove ComputeScroll(const ScrollBarState& bar, bool vertical, int code, int clientWidth,
                         int clientHeight);

// ---- Drawing to the window ------------------------------------------------------------

// The block transfer of the view; the display has no palette, so a plain BitBlt.
bool PaletteBlt(DC& dst, int x, int y, int w, int h, const DC* src, int sx, int sy, Rop rop);
// Copies the inclusive board rectangle from backBuffer to the window at its scrolled
// place; "BitBlt failed!" when the copy fails. Without a rectangle, dirtyRect.
void Present(const Rect& boardRect);
void Present();
// Background into backBuffer: the whole board, or the board part under the window
// rectangle. The peek overlay follows while FlagPeeking is set.
void CopyBackground(const Rect& windowRect, bool whole);
// Copies area (client coordinates) of the board at the scroll position to the window.
// Always 1.
int OnPaint(const Rect& area);
// Repaints the whole client area from backBuffer.
void RepaintWindow();

// Drawn over the background copy while FlagPeeking is set; installed by the peek.
extern void (*peekOverlay)();
// Composed onto the window after each copy of the back buffer to it (Present, OnPaint),
// with the board rectangle copied (inclusive); installed while a drag's sprite floats.
extern void (*windowOverlay)(const Rect& boardRect);

// ---- The title ------------------------------------------------------------------------

constexpr int kTitleSize = 128;
// String 10, then " - <152> <w>x<h>" with a picture (its size in logical pixels), then "; <153>
// <c>x<r> (<n>)." with a puzzle; cut to fit the 128-character buffer.
std::string TitleText();
// Sets TitleText as the main window's title; nothing without a main window.
void UpdateTitle();
