#pragma once
// The board's mouse handler: picking the topmost piece under the pointer, dragging its
// group as a sprite, dropping it (joining, or into a box), and driving the boxes with
// the same buttons. MoveGroup is also how the hint animations move pieces.

#include <cstdint>

#include "geometry/puzzle_model.h"

// The five messages the main window forwards, numbered as the classic interface does.
enum MouseMessageCode : int {
    MouseMove = 512,
    MouseLeftDown = 513,
    MouseLeftUp = 514,
    MouseLeftDoubleClick = 515,
    MouseRightDown = 516,
};

// ---- Mouse state ----------------------------------------------------------------------

extern int32_t buttonDown;  // nonzero while the left button is held after a press
extern int32_t dragPiece;   // the piece being dragged, -1 for none
extern int32_t boxTarget;   // the box the press acts on; -1 none, -2 inside a box
extern int32_t boxAction;   // 0 left, 1 right, 2 top, 3 bottom border; -1 no border
extern uint16_t lastMouseX; // the pointer's last board position
extern uint16_t lastMouseY;
extern int32_t resizeRefused; // a border drag asked for a size the box refused

// The cursors the mouse handler shows; each is set only when the choice changes.
enum class MouseCursor { Normal, SizeWE, SizeNS, OverBox, Wait };

// ---- The handler --------------------------------------------------------------------

// One mouse message with its client position packed as x in the low 16 bits and y in the
// high 16 bits. Ignored during Auto solve; an unknown message is reported.
void OnMouse(int message, uint32_t packedPosition);
// Packs a client position as OnMouse takes it (negative values keep their top bit).
inline uint32_t PackMousePosition(int x, int y) {
    return (uint32_t(y) & 0xFFFFu) << 16 | (uint32_t(x) & 0xFFFFu);
}

// Opens the piece popup menu at a client position of the board window; the shell installs
// it and hands the chosen command to OnCommand. None installed: no menu.
using PieceMenuShower = void (*)(int clientX, int clientY);
void SetPieceMenuShower(PieceMenuShower shower);

// ---- Pieces under the pointer and the drag ------------------------------------------

// The topmost piece whose mask is pure white at the board point, -1 for none (always
// while busyCount is nonzero). Pieces in boxes count only through the box's interior.
int32_t PieceAtPoint(int x, int y);
// Makes p (or -1) the last piece, recolouring the old and the new one where they lie.
void SelectPiece(int32_t p);
// Moves piece g and its group by (dx, dy): the sprite is restored, moved, saved and
// composed. With drop the group is joined to its neighbours; with redraw the result is
// presented. The first call of a drag lifts the group off the board into the sprite.
void MoveGroup(int32_t g, int dx, int dy, bool drop, bool redraw);
// Puts piece g's group into box b as a drop does, joining it only with what the box holds.
void PutInBox(int32_t b, int32_t g, bool present);
// While dragging, cuts (dx, dy) so that the sprite stops at -1 on the left and top and
// at boardWidth - 1 / boardHeight - 1 on the right and bottom.
void ClampDrag(int& dx, int& dy);
// The shift (dx, dy) that brings the bounds of piece g's group onto the board; where the
// group is wider or higher than the board, its left or top edge goes to 0. Nothing for a
// piece in a box.
struct GroupShift {
    int dx = 0, dy = 0;
};
GroupShift ShiftOntoBoard(int32_t g);
// A group left partly off the board, out of the user's reach, moves onto it as a whole,
// joined as it is, and is dropped there. The sprite is lifted afresh first: it may hold
// only a part of the group (the piece auto solve has just merged).
void KeepGroupOnBoard(int32_t g);
// The over-a-box cursor while piece g's group would drop into a box, else the arrow.
void DragCursor(int x, int y, int32_t g);
// Shows a cursor through the bookkeeping: SetCursor only when it differs from the last.
void ShowMouseCursor(MouseCursor cursor);
