// The shared puzzle records, and the setting up of each piece when a puzzle is made.
#include "geometry/puzzle_model.h"

#include <new>
#include <numeric>

#include "geometry/random.h"
#include "geometry/tab_curves.h"
#include "services/state_flags.h"

std::vector<Piece> pieces;
std::vector<Edge> edges;
int32_t edgeCount = 0;
std::vector<int32_t> stackOrder;
int32_t columns = 0, rows = 0, cellWidth = 20, cellHeight = 20, pieceCount = 0;
int32_t lastPiece = -1;
uint32_t moveCounter = 0;
ColorRef curveColor = Rgb(0, 0, 0), lastPieceColor = Rgb(0, 255, 0);
int32_t snapTolerance = 0;

int32_t pictureWidth = 0, pictureHeight = 0;
DC pictureDC;
double zoom = 1.0, layoutZoom = 1.0, zoomRatio = 1.0;
bool remeasureLoadedPieces = false;

void InitGridPiece(const Rect& view, int n) {
    InitPiece(pieces[size_t(n)], view, n % columns, n / columns, n);
}

bool AllocatePuzzle() {
    try {
        const size_t n = size_t(rows) * size_t(columns);
        std::vector<Piece> newPieces(n);
        std::vector<Edge> newEdges(2 * n - size_t(rows) - size_t(columns));
        std::vector<int32_t> newOrder(n);
        std::iota(newOrder.begin(), newOrder.end(), 0);
        pieces = std::move(newPieces);
        edges = std::move(newEdges);
        stackOrder = std::move(newOrder);
    } catch (const std::bad_alloc&) {
        return false;
    }
    pieceCount = rows * columns;
    return true;
}

void CutPieces(const Rect& view) {
    edgeCount = 0;
    for (int n = 0; n < pieceCount; ++n)
        InitGridPiece(view, n);
}

void ResetPuzzleModel() {
    pieces.clear();
    edges.clear();
    edgeCount = 0;
    stackOrder.clear();
    columns = rows = pieceCount = 0;
    cellWidth = cellHeight = 20;
    lastPiece = -1;
    moveCounter = 0;
    curveColor = Rgb(0, 0, 0);
    lastPieceColor = Rgb(0, 255, 0);
    snapTolerance = 0;
    pictureWidth = pictureHeight = 0;
    pictureDC.Select(nullptr);
    zoom = layoutZoom = zoomRatio = 1.0;
    remeasureLoadedPieces = false;
}

Rect PieceBounds(const Piece& p) {
    int x = int(p.x), y = int(p.y); // toward zero
    return {x + p.leftExtent, y + p.topExtent, x + p.homeWidth + p.rightExtent,
            y + p.homeHeight + p.bottomExtent};
}

namespace {

void ClearLinks(Piece& piece) {
    piece.groupMembers.reset();
    piece.leftNeighbour = piece.rightNeighbour = piece.topNeighbour = piece.bottomNeighbour = -1;
}

// A client area no wider (or taller) than two cells leaves no room to scatter in; every
// piece then starts at the same offset.
int ScatterRange(int clientExtent, int cell) {
    int range = clientExtent - 2 * cell;
    return range > 0 ? range : 1;
}

const Edge* EdgeOf(int32_t number) {
    return number >= 0 ? &edges[size_t(number)] : nullptr;
}

} // namespace

void InitPiece(Piece& piece, const Rect& view, int column, int row, int n) {
    piece.index = n;
    piece.moveStamp = 0;
    const bool loading = HasFlags(FlagLoadingContainer);
    if (loading) {
        ClearLinks(piece); // the rest comes from the container
        if (!remeasureLoadedPieces) return;
    }
    piece.orientedPictureWidth = pictureWidth;
    piece.orientedPictureHeight = pictureHeight;
    piece.homeX = column * cellWidth;
    piece.homeY = row * cellHeight;

    if (loading) {
        for (int32_t e : {piece.leftEdge, piece.rightEdge, piece.topEdge, piece.bottomEdge})
            if (e >= 0) MeasureEdgeCurve(e);
    } else if (HasFlags(FlagRecut)) {
        if (piece.box == -1 && piece.arranged == 0) {
            piece.x *= zoomRatio;
            piece.y *= zoomRatio;
        }
        for (int32_t e : {piece.leftEdge, piece.rightEdge, piece.topEdge, piece.bottomEdge})
            if (e >= 0) MeasureEdgeCurve(e);
    } else {
        // x is drawn before y, and both before the piece's curves.
        piece.x = Rand() % ScatterRange(view.Width(), cellWidth) + cellWidth / 2 + view.left;
        piece.y = Rand() % ScatterRange(view.Height(), cellHeight) + cellHeight / 2 + view.top;

        piece.leftEdge = n - 1 < row * columns ? -1 : pieces[size_t(n - 1)].rightEdge;
        piece.rightEdge = n + 1 < row * columns + columns ? MakeTabCurve(piece, EdgeVertical) : -1;
        piece.topEdge = n - columns < 0 ? -1 : pieces[size_t(n - columns)].bottomEdge;
        piece.bottomEdge = n + columns < pieceCount ? MakeTabCurve(piece, EdgeHorizontal) : -1;
        piece.rotation = 0;
        piece.box = -1;
        ClearLinks(piece);
        piece.arranged = 0;
    }

    // The last column and row reach the picture's last pixel, whatever the remainder.
    piece.homeWidth = piece.rightEdge == -1 ? pictureWidth - piece.homeX - 1 : cellWidth;
    piece.homeHeight = piece.bottomEdge == -1 ? pictureHeight - piece.homeY - 1 : cellHeight;

    // Read right after measuring: drawing a curve resets its extent.
    const Edge *left = EdgeOf(piece.leftEdge), *top = EdgeOf(piece.topEdge);
    const Edge *right = EdgeOf(piece.rightEdge), *bottom = EdgeOf(piece.bottomEdge);
    piece.leftExtent = left ? left->minX : 0;
    piece.topExtent = top ? top->minY : 0;
    piece.rightExtent = right ? right->maxX : 0;
    piece.bottomExtent = bottom ? bottom->maxY : 0;

    ComputeCorners(piece);
}

void ComputeCorners(Piece& piece) {
    static const Edge none{}; // a missing side contributes 0
    const Edge& l = piece.leftEdge >= 0 ? edges[size_t(piece.leftEdge)] : none;
    const Edge& r = piece.rightEdge >= 0 ? edges[size_t(piece.rightEdge)] : none;
    const Edge& t = piece.topEdge >= 0 ? edges[size_t(piece.topEdge)] : none;
    const Edge& b = piece.bottomEdge >= 0 ? edges[size_t(piece.bottomEdge)] : none;
    const int last = kEdgePointCount - 1;
    const int a = piece.leftExtent, c = piece.topExtent;
    auto point = [](int x, int y) { return EdgePoint{int16_t(x), int16_t(y)}; };
    piece.corners[0] = point(l.points[last].x - a, t.points[last].y - c);
    piece.corners[1] = point(r.points[last].x + piece.homeWidth - a, t.points[0].y - c);
    piece.corners[2] =
        point(r.points[0].x + piece.homeWidth - a, b.points[0].y + piece.homeHeight - c);
    piece.corners[3] = point(l.points[0].x - a, b.points[last].y + piece.homeHeight - c);
}
