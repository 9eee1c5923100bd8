#pragma once
// Drawing the board: the stacking order, the dirty rectangle, composing pieces onto the
// back buffer, repairing the area a piece left, the drag sprite and the fast-drag frame.
//
// Board rectangles here are inclusive (right and bottom are the last column and row),
// as PieceBounds gives them; the platform's drawing calls take half-open ones.
// Everything draws into backBuffer; Present copies dirtyRect to the window, with a floating
// drag sprite composed over it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "board/screen.h"
#include "geometry/puzzle_model.h"

// ---- The board's lists --------------------------------------------------------------

// Scratch lists of a puzzle's size: what RepairArea redraws (piece numbers, topmost
// first, ended by -1) and each piece's clip rectangle.
extern std::vector<int32_t> redrawList, redrawScratch;
extern std::vector<Rect> clipRects;
// Sizes the lists for n pieces; they go when the puzzle is released (not on a re-cut).
void AllocateBoardLists(size_t n);

// ---- The boxes' layer ---------------------------------------------------------------

// The boxes lie over the board and are drawn above it; they register how, so that the
// board can lay them over what it draws. Without a registration there are no boxes.
struct BoxLayer {
    // Every box in use that meets area (inclusive, board) laid over the back buffer, back
    // to front; with redrawContents each box's pieces are recomposed first.
    void (*drawOver)(const Rect& area, bool redrawContents) = nullptr;
    // Area of box b's interior redrawn with its pieces and copied onto the back buffer.
    void (*drawContents)(int32_t box, const Rect& area, bool bringToFront) = nullptr;
    // Box b selected, unless it is, and brought to the front on the screen.
    void (*bringForward)(int32_t box) = nullptr;
};
void SetBoxLayer(const BoxLayer& layer);
// The registered drawOver and drawContents; nothing without a registration.
void LayBoxesOver(const Rect& area, bool redrawContents);
void LayBoxContents(int32_t box, const Rect& area, bool bringToFront);

// ---- Stacking order -----------------------------------------------------------------

// Brings the piece to the top of stackOrder; the others keep their order. A piece not in
// the list is reported ("Error found!") and the order left as it is.
void Puzzle_ChangeLast(int32_t piece);

// ---- Composing and repairing ----------------------------------------------------------

// Composes the piece onto destination (OR mask, then AND image), clipped to clip (inside
// the piece's bounds) when given, and adds what it covers to dirtyRect. With no
// destination, or the back buffer under a floating sprite that carries the piece, only
// dirtyRect grows. toTop brings the piece to the top first.
void DrawPiece(Piece& piece, DC* destination, bool toTop, const Rect* clip = nullptr);
// Redraws area (the piece's bounds when null) of the back buffer without the piece and,
// with skipStamped, without every piece stamped with the current moveCounter: the
// background, then every other board piece that reaches it, each clipped to its own part.
void RepairArea(Piece& piece, bool skipStamped, const Rect* area = nullptr);
// The drawing half of RepairArea: background over area, the listed pieces (topmost first,
// ended by -1) composed bottom to top inside their clips, then the boxes over the area.
void RedrawList(const Rect& area, const Rect* clips, const int32_t* list);

// Marks the piece and its group as the ones being moved (moveCounter grows by one).
void StampGroup(Piece& piece);
// Takes a stamped group out of the back buffer, repairing what lay under it.
void EraseGroup(int32_t piece);
// Hides or shows one piece where it lies, on the board or in its box; Present on request.
void ShowPiece(Piece& piece, bool visible, bool present);
// Recomposes the window rectangle on backBuffer: background, the board's pieces bottom
// to top clipped to it, then the boxes with their contents. Does not present.
void RedrawWindowRect(const Rect& windowRect);
// RedrawWindowRect after the background is copied already: the pieces and the boxes.
void ComposeWindowRect(const Rect& windowRect);
// Re-renders every outline and composes every board piece over what the back buffer
// holds, lays the boxes over the visible part and presents it. Shows the wait cursor.
void RedrawBoard();

// ---- The drag sprite ------------------------------------------------------------------

// Owned memory DCs, created with a puzzle (CreateDragDCs) and released with it; their
// bitmaps are made on demand. dragRect is the board rectangle the sprite covers; frameRect
// the fast-drag frame, whose size is that of frameEdges' bitmap.
extern std::unique_ptr<DC> dragUnder;  // the back buffer under the sprite (moving.cpp)
extern std::unique_ptr<DC> dragMask;   // one-bit: black, the dragged pieces' masks ORed in
extern std::unique_ptr<DC> dragImage;  // white, the dragged pieces' images ANDed in
extern std::unique_ptr<DC> frameEdges; // the four strips of the back buffer under the frame
extern Rect dragRect, frameRect;

// While a plain drag goes on, its sprite floats over the window: the back buffer holds the
// board without the pieces the sprite carries, and each copy of the back buffer to the
// window composes the sprite over what it copies, so that a step writes the window alone.
// The move of the group floats and lands it (moving.h).
struct FloatingSprite {
    int32_t piece = -1;                          // the grabbed piece; -1 while none floats
    std::shared_ptr<std::vector<int32_t>> group; // its group, when it has one
};
extern FloatingSprite floatingSprite;
// Whether the floating sprite draws p, which the back buffer then leaves out.
bool CarriedBySprite(const Piece& p);

// Creates whichever of the four drag DCs is missing; 0 when one is still missing.
int CreateDragDCs();
// Deletes the four drag DCs and their bitmaps, and forgets a floating sprite (registered
// as a ReleasePuzzle hook by CreateDragDCs, so it runs when a puzzle goes, but not on a
// re-cut).
void ReleaseDragBuffers();

// Builds the sprite of piece g's group from dirtyRect: the whole group with g on top, or
// g alone. Keeps the bitmaps while the size is unchanged; otherwise makes new ones at
// dirtyRect's size only with takeNewSize (else dragRect and the bitmaps stay).
void BuildDragImage(int32_t g, bool grabbedOnly, bool takeNewSize);
// Clears arranged for the piece's group (the piece alone when it has none).
void ClearArranged(Piece& piece);

// ---- The fast-drag frame --------------------------------------------------------------

void PrepareFrame();      // frameRect = dirtyRect grown by one; a new frameEdges bitmap
void SaveFrameEdges();    // the frame's four strips of the back buffer into frameEdges
void RestoreFrameEdges(); // and back, adding frameRect to dirtyRect
void DrawFrame();         // the frame's outline in black on the back buffer
