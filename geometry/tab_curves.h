#pragma once
// Tab curves: the 21 control points of every inner edge, drawn from the random generator,
// and their rasterisation as a uniform cubic B-spline with an adaptive step, which
// measures a curve, draws it into a piece's bitmap in the piece's current turn, or draws
// it raw.

#include "geometry/puzzle_model.h"

enum CurveMode { CurveMeasure = 0, CurveDraw = 1 };

// Makes the edge between owner and its right (EdgeVertical) or lower (EdgeHorizontal)
// neighbour as edges[edgeCount], measures it, increments edgeCount and returns the new
// number. Ends shared with earlier curves are copied from them, so calls must come in
// InitPiece's order: row-major over pieces, the vertical edge before the horizontal one.
// edges is sized by the caller (it grows should it be too short).
int MakeTabCurve(const Piece& owner, int orientation);

// Rasterises edges[edge]. Every call first resets minX .. maxY; with a null dc that is
// all. Measure mode then fills them; draw mode plots each pixel into dc as the curve lies
// on `side` (Side, in the current orientation) of pieces[piece], at the piece's bitmap
// coordinates plus the offset; raw sets pixel (offsetX + X, offsetY + Y) and ignores mode,
// piece and side. In draw mode, with FlagOutlineSolved set and the piece joined on that
// side, each pixel takes the picture's own colour instead of color.
void DrawEdgeCurve(int edge, DC* dc, int offsetX, int offsetY, ColorRef color, int mode, int piece,
                   int side, bool raw);
// The measuring pass alone: resets and fills minX .. maxY of edges[edge].
void MeasureEdgeCurve(int edge);
// The reset alone that every DrawEdgeCurve call begins with. A call that finds the extent
// reset writes nothing, so pieces drawn on several threads at once, their edges reset
// beforehand, only read the edges.
void ResetEdgeExtent(int edge);
// Handles the curve pixel (x, y) (edge coordinates) of a non-raw DrawEdgeCurve call.
void PlotEdgePoint(int edge, DC* dc, int offsetX, int offsetY, int x, int y, ColorRef color,
                   int mode, int piece, int side);
