#pragma once
// Between the stored records and the puzzle model: the fields of a piece or an edge that
// the record keeps, a record of a whole cut puzzle, and the saved game of the live one.

#include <cstdint>
#include <vector>

#include "formats/container_format.h"
#include "geometry/puzzle_model.h"

PieceRecord RecordOfPiece(const Piece& piece);
// The stored fields into piece, sign-extended; the other fields stay.
void PieceFromRecord(const PieceRecord& record, Piece& piece);
EdgeRecord RecordOfEdge(const Edge& edge);
// basePoints, orientation and owner into edge; the other fields stay.
void EdgeFromRecord(const EdgeRecord& record, Edge& edge);
// A record of a cut puzzle: the pieces, edges and stacking order given, all boxes free,
// box order 0 .. 9, zoom and layout zoom 100, a saved game without time limit.
PuzzleRecord RecordOfPuzzle(int rows, int columns, const std::vector<Piece>& pieces,
                            const std::vector<Edge>& edges, const std::vector<int32_t>& stackOrder);
// The saved game of the live model, the fresh mark clear: every piece as it lies (its
// fields in its turned frame at the current zoom, as the reader restores them), the
// stacking order, the ten boxes (a free one as a free record), the box order, zoom and
// layout zoom in hundredths, the clock's time left as the time limit and the play time in
// whole seconds. Take it under TimerListGuard: ticks move pieces and end the clock.
PuzzleRecord RecordOfGame();
