#pragma once
// Turning pieces by quarter and half turns: the bitmaps pixel for pixel, the fields with
// them.

#include "geometry/puzzle_model.h"

enum TurnCode { TurnLeft = 0, TurnRight = 1, TurnHalf = 4 };

// Turns the piece's image and mask: a quarter turn into new bitmaps selected into the
// piece's DCs, a half turn in place. Reports "Impossible rotate direction!" for any other
// code, and error 98 when the new bitmaps cannot be had; either way the bitmaps stay.
void RotateBitmaps(Piece& piece, int code);
// Turns every orientation-dependent field; follows RotateBitmaps with the same code.
// Other codes change nothing.
void RotateGeometry(Piece& piece, int code);
// Brings an angle into -180..180.
int NormaliseAngle(int angle);
// Remembers the turn in savedRotation and turns the fields upright (bitmaps untouched:
// they are about to be rebuilt).
void UnturnForRemake(Piece& piece);
// After the upright bitmaps are rebuilt, applies the remembered turn again.
void RestoreSavedTurn(Piece& piece);
