#pragma once
// The piece commands on the last piece: turning it with its group, taking it out of its
// group, sending its group to the bottom of the stack, and turning it upright.

#include <cstdint>

// Turns the piece by direction (TurnLeft 0, TurnRight 1, TurnHalf 4). With top the piece
// is the one acted on: it leaves its box, keeps the centre of its bounds, its group turns
// with it and is placed around it, and everything is composed (or put back into the box)
// and presented. Without top only the piece's bitmaps and geometry turn (off the back
// buffer first); its place stays.
void RotatePiece(int32_t piece, int direction, bool top);
// Takes the piece out of its group, pushes it snapTolerance + 1 away in each axis (a
// random sign for x, then for y), and lets the other members rejoin one another.
void UnlockPiece(int32_t piece);
// Puts the piece's group at the bottom of stackOrder and redraws the board; lastPiece
// becomes -1. Nothing when the group holds every piece.
void SendToBack(int32_t piece);
// Turns the piece to the orientation of reference (upright for -1 or an invalid number;
// a half-turned reference leaves a half-turned piece as it is).
void RightWayUp(int32_t piece, int32_t reference);
