#pragma once
// The board's mouse handler: picking the topmost piece under the pointer, dragging its
// group as a sprite (MoveGroup, board/moving.h), dropping it (joining, or into a box),
// and driving the boxes with the same buttons.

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
// The over-a-box cursor while piece g's group would drop into a box, else the arrow.
void DragCursor(int x, int y, int32_t g);
// Shows a cursor through the bookkeeping: SetCursor only when it differs from the last.
void ShowMouseCursor(MouseCursor cursor);
