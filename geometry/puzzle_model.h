#pragma once
// The records of a cut puzzle and the values every part of the game shares: grid,
// pieces, edges, groups, stacking order, picture and zoom.
//
// Frames: picture pixels (the picture at the current zoom), board pixels (origin top-left
// of the play area), and the piece frame, relative to a piece's home-cell origin.
// Board rectangles of pieces are inclusive.

#include <cstdint>
#include <memory>
#include <vector>

#include "formats/edge_point.h"
#include "platform/graphics.h"

constexpr int kMaxPieces = 270;
constexpr int kMinPieces = 2;
constexpr int kMinCellSize = 18;

// Sides of a piece in its current orientation, as the outline code numbers them.
enum Side { SideLeft = 0, SideRight = 1, SideTop = 2, SideBottom = 3 };

// An inner boundary between two neighbouring cells. Coordinates are relative to the
// owner's home origin moved by one cell: (cellWidth, 0) for a vertical edge, (0,
// cellHeight) for a horizontal one. Vertical edges run from the bottom end (point 0) to
// the top end (point 20); horizontal ones from the right end to the left end.
struct Edge {
    EdgePoint points[kEdgePointCount];              // at the current zoom
    EdgePoint basePoints[kEdgePointCount];          // at zoom 1, as generated or loaded
    int16_t minX = 0, maxX = 0, minY = 0, maxY = 0; // filled by a measuring pass only
    int32_t orientation = EdgeVertical;
    int32_t owner = 0; // the left (vertical) or upper (horizontal) piece
};

struct Piece {
    double x = 0, y = 0; // board position of the home-cell origin
    int32_t index = 0;
    int32_t width = 0, height = 0;                                        // of the piece bitmaps
    int32_t leftEdge = -1, rightEdge = -1, topEdge = -1, bottomEdge = -1; // -1: border
    std::unique_ptr<DC> imageDC; // picture inside, outline, white outside
    std::unique_ptr<DC> maskDC;  // one bit a pixel: white inside with the outline, black outside
    int32_t leftNeighbour = -1, bottomNeighbour = -1, rightNeighbour = -1, topNeighbour = -1;
    int32_t homeWidth = 0, homeHeight = 0;
    // The group's member list (the piece itself included), shared by every member;
    // null while the piece is joined to nothing.
    std::shared_ptr<std::vector<int32_t>> groupMembers;
    int32_t leftExtent = 0, topExtent = 0, rightExtent = 0, bottomExtent = 0;
    int32_t homeX = 0, homeY = 0;
    int32_t orientedPictureWidth = 0, orientedPictureHeight = 0;
    int32_t rotation = 0;      // -180, -90, 0, 90 or 180; positive is clockwise
    int32_t savedRotation = 0; // the turn kept while the piece is re-cut upright
    int32_t box = -1;          // 0..9: in that box; -1: on the board
    EdgePoint corners[4];      // top-left, top-right, bottom-right, bottom-left (bitmap frame)
    uint32_t moveStamp = 0;
    int32_t arranged = 0;

    // Members of the piece's group; 0 when it is joined to nothing.
    int32_t GroupCount() const { return groupMembers ? int32_t(groupMembers->size()) : 0; }
};

// ---- The puzzle ---------------------------------------------------------------------

extern std::vector<Piece> pieces;       // pieceCount entries while a puzzle exists
extern std::vector<Edge> edges;         // 2 x rows x columns - rows - columns entries
extern int32_t edgeCount;               // edges generated so far: the next edge number
extern std::vector<int32_t> stackOrder; // piece numbers, frontmost first
extern int32_t columns, rows, cellWidth, cellHeight, pieceCount;
extern int32_t lastPiece; // the last touched piece, -1 for none
extern uint32_t moveCounter;
extern ColorRef curveColor, lastPieceColor;
extern int32_t snapTolerance;

// ---- The picture and the zoom -------------------------------------------------------

extern int32_t pictureWidth, pictureHeight;
extern DC pictureDC; // the picture at the current zoom
extern double zoom, layoutZoom, zoomRatio;
// Set while a container is read at a zoom other than the one it was stored at: its
// pieces' home cells and extents are measured again at the zoom, as a re-cut does.
extern bool remeasureLoadedPieces;

constexpr ColorRef kMaskBackground = Rgb(0, 0, 0);
constexpr ColorRef kMaskForeground = Rgb(255, 255, 255);

inline bool HasPuzzle() {
    return !pieces.empty() && pieceCount > 0;
}
// One group holds every piece: the puzzle is solved.
inline bool PuzzleComplete() {
    return HasPuzzle() && pieces[0].GroupCount() == pieceCount;
}
inline bool IsValidPiece(int32_t n) {
    return HasPuzzle() && n >= 0 && n < pieceCount;
}

// Calls f for every member of the piece's group, or for the piece alone when it has
// none. The member list is held for the walk, so f may change the group.
template <typename F> void ForEachMember(Piece& p, F f) {
    if (!p.groupMembers) {
        f(p);
        return;
    }
    const std::shared_ptr<std::vector<int32_t>> members = p.groupMembers;
    for (int32_t m : *members)
        f(pieces[size_t(m)]);
}

// The board rectangle of a piece, inclusive (unlike Rect elsewhere, right and bottom are
// the last column and row): trunc(x) + leftExtent .. trunc(x) + homeWidth + rightExtent
// across, likewise down. Its size is the piece's width x height.
Rect PieceBounds(const Piece& p);

// Fills piece n (column, row) at making time; pieces are made in row-major order, since
// each takes its left and top edges from neighbours made before it. A new puzzle draws
// the piece's scatter position (x, then y) and then its curves within view, the part of
// the board the window shows (its client rectangle at the scroll position); a view no
// wider (taller) than two cells scatters every piece to the same x (y). Restoring
// (FlagLoadingContainer) only clears the piece's group and links; re-cutting (FlagRecut) scales the
// position of a piece on the board that was not arranged by zoomRatio and measures its edges again.
// Then home cell, extents (read right after a measuring pass) and corners follow.
void InitPiece(Piece& piece, const Rect& view, int column, int row, int n);
// Piece n of the grid by InitPiece, at its column n % columns and row n / columns.
void InitGridPiece(const Rect& view, int n);

// ---- A new puzzle's cut ---------------------------------------------------------------

// The arrays of the grid in rows and columns: pieceCount = rows x columns pieces, their
// edges and stackOrder 0 .. pieceCount - 1. False, with the arrays as they were, when
// memory runs out.
bool AllocatePuzzle();
// Every piece of a new puzzle in row-major order (InitGridPiece over view), edges
// generated from number 0, so that each piece takes its left and top edges from pieces
// made before it.
void CutPieces(const Rect& view);

// Recomputes corners from the piece's edges and extents, with the piece upright.
void ComputeCorners(Piece& piece);
