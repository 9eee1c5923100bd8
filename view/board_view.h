#pragma once
// The board view: the back buffer and the background buffer (both board-sized), the
// window surface they are shown on, the scroll bars and scroll position, painting, and
// the window title. Plain C++: game code presents and redraws through this header; the
// Qt board widget is in view/board_widget_qt.h.
//
// Window rectangles (client coordinates) are half-open, as the drawing calls take them;
// board rectangles given to Present are inclusive, as the board's own are.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/graphics.h"

class WindowSurface;

// ---- Buffers and the window surface ---------------------------------------------------

extern int32_t boardWidth, boardHeight; // size of the back buffer's bitmap
extern DC backBuffer;                   // the board as shown: background, pieces, boxes
extern DC backgroundBuffer;             // the board's background without any piece
extern int32_t scrollBarSize;           // "Scroll Bar" "size", read by InitViewDCs

// The board window's presentation surface, kept from start-up (GetWindowDC) to shutdown
// (ReleaseWindowDC); null without a board window, as in the maker. Any thread may copy
// into it; the board widget shows it.
extern WindowSurface* windowDC;
// windowDC = the board widget's surface; 0 when no board widget exists.
int GetWindowDC();
void ReleaseWindowDC();

// The main window's client area: (0, 0, width, height) of the board widget. The scroll
// bars lie over it.
Rect ClientRect();

// Start-up: the custom colours read, scrollBarSize read. 0 without windowDC.
int InitViewDCs();
// Shutdown: the bitmaps of the picture, the template and both buffers go.
void ReleaseViewDCs();
// New back and background bitmaps of w x h (empty until painted); 1 also without windowDC.
int ResizeBuffers(int w, int h);
// The board size that the pieces need (arranged ones left out), at least the client area
// and the picture. Leaves dirtyRect holding the pieces' union.
Size ComputeBoardSize();
// ComputeBoardSize, ResizeBuffers, LayoutScrollBars: after a puzzle is made or a picture
// loaded.
void AdjustBoard();

// ---- Scroll bars ----------------------------------------------------------------------

// One scroll bar as the view keeps it; the Qt bar mirrors it. Its thumb runs over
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

// ---- Window messages --------------------------------------------------------------------
// The board widget calls these itself: a size change, the scroll bars' requests and paint.

// The client area is now w x h: buffers grow (never shrink), bars are laid out again, the
// board recomposed and the window repainted. 0 without windowDC or when buffers fail.
int OnSize(int w, int h);
// A request from the vertical or the horizontal bar.
void OnScroll(bool vertical, int code);
// Copies area (client coordinates) of the board at the scroll position to the window.
// Always 1.
int OnPaint(const Rect& area);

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
// Recomposes the window rectangle on backBuffer: background, the board's pieces bottom
// to top clipped to it, then the boxes with their contents. Does not present.
void RedrawWindowRect(const Rect& windowRect);
// Repaints the whole client area from backBuffer.
void RepaintWindow();

// Drawn over the background copy while FlagPeeking is set; installed by the peek.
extern void (*peekOverlay)();

// ---- Mouse ----------------------------------------------------------------------------

enum class MouseMessage { Move, LeftDown, LeftUp, LeftDoubleClick, RightDown };
// Receives the board widget's mouse messages with client coordinates; none: ignored.
using MouseHandler = std::function<void(MouseMessage message, int x, int y)>;
void SetMouseHandler(MouseHandler handler);

// ---- The title ------------------------------------------------------------------------

constexpr int kTitleSize = 128;
// String 10, then " - <152> <w>x<h>" with a picture, then "; <153> <c>x<r> (<n>)." with a
// puzzle; cut to fit the 128-character buffer.
std::string TitleText();
// Sets TitleText as the main window's title; nothing without a main window.
void UpdateTitle();

// ---- Test hooks -------------------------------------------------------------------------

// A window surface of w x h with no widget, as windowDC and the client area.
void UseTestWindow(int w, int h);
// Back to the start-up state: no buffers, no bars, no surface, scroll 0.
void ResetView();
