#pragma once
// A piece's outline, drawn from its four sides, and the scan-line fill that tells the
// inside of an outline from the outside.

#include "geometry/puzzle_model.h"

// Draws the closed outline of piece (an element of pieces) into dc with the piece's bitmap
// pixel (0, 0) at (offsetX, offsetY): the curved sides left, right, top, bottom (unless
// straightOnly), then the straight border sides between the corner points.
void DrawPieceOutline(const Piece& piece, DC& dc, int offsetX, int offsetY, ColorRef color,
                      bool straightOnly);

// Fills with `fill` the span through (x, y) and everything 4-connected to it inside
// 0 <= x < width, 0 <= y < height, where a pixel of colour boundary or fill stops it (a
// place outside dc's bitmap stops nothing and is never written). dy (+1 or -1) is the
// direction of travel and parentLeft..parentRight the span on row y - dy that led here,
// whose pixels are taken as done; a first call passes the start itself, as in
// FloodFill(1, 1, 1, 1, 1, ...). Returns the right end of the span through (x, y), or
// width when an argument lies outside the rectangle. It keeps its pending spans on a
// stack of its own, so a fill chaining many spans needs no deep recursion.
int FloodFill(int x, int y, int dy, int parentLeft, int parentRight, DC& dc, ColorRef boundary,
              ColorRef fill, int width, int height);
