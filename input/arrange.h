#pragma once
// Shuffling, scattering and arranging the pieces on the board.

#include <cstdint>

// A random permutation of stackOrder: for every entry in turn, a swap with an entry drawn
// from the program's generator. The same seed gives the same order.
void ShuffleOrder();
// Random places for every piece in piece-number order (x, then y, then the corrections),
// kept at least scrollBarSize from the edges of the larger of picture and client area.
void Scatter();
// passes times over every piece in piece-number order: an odd draw turns the piece left,
// right or upside down (a second draw, mod 3). With top clear only the bitmaps and the
// geometry turn; the piece keeps its place.
void RotateRandomly(int passes, bool top);
