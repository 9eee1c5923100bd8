#pragma once
// The boxes: up to ten named containers for pieces, drawn over the board. This part holds
// their state and what the board's drawing and the program's start and end call.

#include <cstdint>
#include <memory>

#include "platform/graphics.h"

constexpr int kBoxCount = 10;
constexpr int kBoxNameSize = 16; // at most 15 characters and the terminator
// A box's lengths in logical pixels (those of a standard screen).
constexpr int kBoxTitleHeight = 15, kBoxFooterHeight = 15, kBoxButtonSize = 9, kBoxGap = 3;

// A box's lengths on the board, in device pixels: the logical lengths at the board's ratio
// (DevicePixels), each rounded once; lines stay one device pixel, and the other lengths of
// the drawing and the hit tests are made of these.
struct BoxLayout {
    int title = kBoxTitleHeight;   // the title bar's height, its bottom line included
    int footer = kBoxFooterHeight; // the footer's height, below its top line
    int button = kBoxButtonSize;   // a title-bar button's width and height
    int gap = kBoxGap;             // the margin of the name, the count and the buttons
    int fontHeight = kFontHeight;  // of the name and the count
};
BoxLayout CurrentBoxLayout();

struct Box {
    Rect rect;              // inclusive board rectangle
    Rect restoreRect;       // what Restore gives back
    int32_t free = 1;       // 1 while not in use
    std::unique_ptr<DC> dc; // the box's picture; made at first use, kept while free
    int32_t number = 0;
    char name[kBoxNameSize] = {};
    int32_t count = 0; // pieces in the box, shown in the footer
    int32_t minimised = 0;
};

extern Box boxes[kBoxCount];
extern int32_t boxOrder[kBoxCount]; // box numbers, frontmost first
extern int32_t selectedBox;         // -1 for none
extern DC boxControls;              // "boxcontrols": destroy, minimise, restore at x 0, 9, 18
extern DC boxUnder;                 // the back buffer under a box being moved
extern ColorRef lastBoxBrush;       // title bar of the selected box ("Last Box Color")
extern Rect boxUnderRect;           // where boxUnder's area lies while a box is moved

inline bool IsBoxInUse(int32_t b) {
    return b >= 0 && b < kBoxCount && boxes[b].free == 0;
}

// Start-up (and ResetBoxes): the boxes registered as the board's box layer; box order 0..9,
// "boxcontrols" loaded (error 112 on failure), the selected box's colour read. Returns 0 after
// reporting a failure.
int InitBoxes();
// Exit: every box's picture and the shared bitmaps are let go.
void FreeBoxes();
// The lowest free box, or -1.
int32_t FindFreeBox();
// Puts free box b in use. A new box asks for its name (Cancel: no box), comes up in the
// middle of the view, selected and in front, with sound 5208. While a container loads
// it is built at the rectangle, restore rectangle, name and count already set.
// 1 when the box stands.
int CreateBox(int32_t b);
// Box b's name: the first 15 characters of text.
void SetBoxName(int32_t b, const char* text);
// Empties box b onto the board, restoring it first when minimised; sound 5210.
void DumpBox(int32_t b, bool present);
// Every box in use restored, or minimised, from the back to the front.
void ShowAllBoxes();
void HideAllBoxes();
// Destroys every box in use (before a container is read and on restart).
void DestroyAllBoxes();
// Empties box b onto the board (pieces that lie off the board are brought back onto it)
// and frees it; the board under it is given back. Its picture and name stay for reuse.
void DestroyBox(int32_t b);
// Every box in use emptied onto the board, in box order, and minimised (when a puzzle is
// released).
void DumpAllBoxes();

// Lays every box in use that meets area (inclusive, board) over the back buffer, back to
// front; redrawContents recomposes each box's pieces first, else its picture is copied.
void DrawBoxesOver(const Rect& area, bool redrawContents);
// Redraws area of box b (its interior's pieces) and copies it onto the back buffer.
void DrawBoxContents(int32_t b, const Rect& area, bool bringToFront);
// Copies area of box b's picture onto the back buffer, adding area to dirtyRect.
void CopyBoxToBoard(int32_t b, const Rect& area, bool bringToFront);
// Moves box b to the front of boxOrder.
void BoxToFront(int32_t b);
// Repaints the back buffer under box b without it and keeps that area in boxUnder;
// EndBoxMove lets it go.
void BeginBoxMove(int32_t b);
void EndBoxMove();

// Moves box b and its pieces by (dx, dy), carrying boxUnder's area along while a move
// is held; with show the box is copied to the board on top and presented.
void MoveBox(int32_t b, int dx, int dy, bool show);
// Every piece held in box b moves by (dx, dy).
void MovePiecesWithBox(int32_t b, int dx, int dy);
// Copies box b to the board, bringing it to the front; Present on request.
void ShowBox(int32_t b, bool present);
// Selects box a (-1: none), repainting the title bars of the old and the new selection.
void SelectBox(int32_t a);
// Moves box b's sides: dx, dy the left and top, dw, dh the width and height in addition.
// Within the size limits unless minimised; apply moves and shows it. 1 done, 0 refused.
int ResizeBox(int32_t b, int dx, int dy, int dw, int dh, bool apply);

// What a box's size limits depend on.
struct BoxLimits {
    Rect client;               // the size may not pass the client area's; empty: no limits
    int textWidth;             // of "Ww", which with four button widths is a least width
    int cellWidth, cellHeight; // the least interior holds one and a half cells
    BoxLayout layout{};        // the button size, the title's and the footer's heights
};
struct BoxResize {
    bool accepted;
    Rect rect; // the rectangle after the move; the given one when refused
};
// The size-limit arithmetic of ResizeBox, without drawing. Unless minimised (or with no
// client area), a width or height that would drop below its minimum or pass the client
// area's is cut to that limit, a moving near side along with it; one already at or past
// the limit it moves toward refuses the whole move.
BoxResize ComputeBoxResize(const Rect& rect, int dx, int dy, int dw, int dh, bool minimised,
                           const BoxLimits& limits);

// Shrinks box b to a title strip at the bottom of the view; RestoreBox gives back the
// rectangle it had.
void MinimiseBox(int32_t b);
void RestoreBox(int32_t b);
// The board went from device ratio from to ratio to, its pieces' sizes scaled by
// pieceScale: every box in use keeps its size on the screen (a minimised one its slot),
// its pieces their place in it, and its picture is drawn at the new lengths; the window
// is redrawn.
void FollowBoxesRatio(double from, double to, double pieceScale);
// Redraws box b's footer with its count in its picture; on the board too with present.
void DrawBoxFooter(int32_t b, bool present);
// Takes piece g's group out of its box; with update the box is redrawn without it and
// its count lowered. Returns the box the group was in, or -1.
int32_t TakeFromBox(int32_t g, bool update);
// Puts piece g's group into box b as a drop does, joining it only with what the box holds.
void PutInBox(int32_t b, int32_t g, bool present);

// ---- Hit tests (boxes in use only) ------------------------------------------------------
// BoxAtPoint, BoxClick and BoxUnderPiece find nothing while busyCount is nonzero. A part of
// a box counts only where no box in front of it covers the point.

// The frontmost box whose rectangle holds the board point, minimised ones included; -1.
int32_t BoxAtPoint(int x, int y);
// The frontmost box holding the point: its number on the title bar; -2 inside it (it is
// then selected and shown); -1 for none.
int32_t BoxClick(int x, int y);
// The border of a box (not minimised) under the point: 0 left, 1 right, 2 top, 3 bottom,
// with box set to that box; -1 and box -1 for none.
int32_t BoxBorderAt(int x, int y, int32_t& box);
// A press on a title-bar button: destroy, restore or minimise. 1 when one was hit.
int BoxButtonClick(int x, int y);
// The box (not minimised) that piece g's group would drop into with the pointer at board
// y: its centre over the interior's width and below the title, the pointer above the
// footer, and no box in front of it over the centre. With none, the group is taken from
// its box and -1 returned.
int32_t BoxUnderPiece(int32_t g, int x, int y);
