#pragma once
// Moving pieces on the board: the last piece's selection and the move of a group as a
// sprite, which the mouse's drag and the hint animations share.

#include <cstdint>

#include "geometry/puzzle_model.h"

// Makes p (or -1) the last piece, recolouring the old and the new one where they lie.
void SelectPiece(int32_t p);
// Moves piece g and its group by (dx, dy) as a sprite. The first call of a drag lifts the
// group off the board into the sprite; a plain step with redraw then floats the sprite over
// the window (see FloatingSprite), and every other move lays it on the back buffer first.
// With drop the group is joined to its neighbours; with redraw the result is presented.
void MoveGroup(int32_t g, int dx, int dy, bool drop, bool redraw);
// Gives up the drag's sprite, for whatever takes the board from under a drag (a re-cut, the
// arranging, a hint's move): one floating is laid on the back buffer first, and the group's
// next move lifts it afresh from the board as it is then.
void ForgetDragSprite();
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
