#pragma once
// The grid of a puzzle: how many rows and columns a requested piece count gives for the
// picture, which grids are acceptable, and the edge ends that the grid decides.
//
// All of it works on the shared values of geometry/puzzle_model.h (pictureWidth,
// pictureHeight, columns, rows, cellWidth, cellHeight, edges, pieces, zoom). Refusals are
// shown as warning boxes with the program's caption.

// Sets columns, rows, cellWidth and cellHeight for about `requested` pieces, keeping the
// cells close to square. A grid that would have 0 rows or columns (a very wide or tall
// picture and few pieces) gets 1. Fails, with string 176, when there is no picture.
int GridFromCount(int requested);

// Nonzero when the grid can be made. Otherwise shows why (string 155 for cells under 18
// pixels, which are raised to 18, or more than 270 full cells; 158 for fewer than 2
// pieces) and returns 0.
int CheckGrid();

// The grid of a new puzzle, as the player and the maker both fix it: a count of 1 or less
// is refused without a message; otherwise GridFromCount, then CheckGrid, where a grid of
// fewer pieces than asked whose cell is exactly 18 pixels counts as too many pieces.
// Nonzero when the grid stands; pieceCount is left to the caller.
int GridForNewPuzzle(int requested);
// GridForNewPuzzle without a word: 0 when the grid stands, else the string that says why
// (string 158 for a count of 1 or less, 176 without a picture).
int NewGridRefusal(int requested);
// The largest count up to 270 whose new grid stands for the picture, 0 when none does.
// The grid values are left as they were.
int MostPiecesAllowed();

// Recomputes every edge's points from its basePoints at the current zoom, then puts the
// end points that the grid decides (borders, shared corners) where the current cell size
// puts them. Edges are treated in number order, so every end that is copied from another
// edge has been fixed first.
void FixEdgeEnds();
