#pragma once
// Between the stored records and the puzzle model: the fields of a piece or an edge that
// the record keeps, and a record of a whole cut puzzle.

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
