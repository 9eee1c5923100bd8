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

// Yes (BoxYes) without asking when no piece belongs to a group; otherwise the user's
// answer to "Do you wish to unlock all  pieces". Asked without the game lock held.
int AskUnlockAll();
// Breaks every group: the members lose their group and links, and a member that lay in a
// box leaves it (its count drops, its footer is redrawn). Call with the game lock held.
void DissolveGroups();
// "Arrange in grid": after the unlock question, the loose pieces (no group, on the board)
// in shuffled order in lines of max(rows, columns) from the board's top-left corner.
void ArrangeInGrid();
// "Arrange at edge": the same question, then the loose pieces on a ring around the
// board's middle, pushed inside its margins and marked arranged.
void ArrangeAtEdge();
