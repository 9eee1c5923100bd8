#pragma once
// Shuffling, scattering and arranging the pieces on the board.

// A random permutation of stackOrder: for every entry in turn, a swap with an entry drawn
// from the program's generator. The same seed gives the same order.
void ShuffleOrder();
