#pragma once
// The boxes: up to ten named containers for pieces, drawn over the board. This part holds
// their state and what the board's drawing and the program's start and end call.

#include <cstdint>
#include <memory>

#include "platform/graphics.h"

constexpr int kBoxCount = 10;
constexpr int kBoxNameSize = 16; // at most 15 characters and the terminator
constexpr int kBoxTitleHeight = 15, kBoxFooterHeight = 15, kBoxButtonSize = 9, kBoxGap = 3;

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

// Start-up: box order 0..9, "boxcontrols" loaded (error 112 on failure), the selected
// box's colour read. Returns 0 after reporting a failure.
int InitBoxes();
// Exit: every box's picture and the shared bitmaps are let go.
void FreeBoxes();
// Destroys every box in use (before a container is read and on restart).
void DestroyAllBoxes();
// Empties box b onto the board (pieces that lie off the board are brought back onto it)
// and frees it; the board under it is given back. Its picture and name stay for reuse.
void DestroyBox(int32_t b);
// Every box in use emptied onto the board, in box order (when a puzzle is released).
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

// Back to the start-up state without touching the settings, for tests.
void ResetBoxes();
