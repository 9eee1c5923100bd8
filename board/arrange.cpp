#include "board/arrange.h"

#include <algorithm>
#include <utility>

#include "board/joining.h"
#include "board/rendering.h"
#include "geometry/outline.h"
#include "geometry/puzzle_model.h"
#include "geometry/random.h"
#include "geometry/turning.h"
#include "view/board_view.h"

namespace {

// A quarter or half turn of the piece. Without top only the piece itself turns where it
// lies (off the back buffer first); with top its group turns with it around the centre
// of its bounds and is composed again. No piece lies in a box at the start of a puzzle.
void TurnPiece(Piece& p, int code, bool top) {
    int sumX = 0, sumY = 0;
    if (top) {
        DirtyReset();
        const Rect b = PieceBounds(p);
        sumX = b.left + b.right;
        sumY = b.top + b.bottom;
    }
    StampGroup(p);
    RepairArea(p, true);
    RotateBitmaps(p, code);
    RotateGeometry(p, code);
    if (!top) return;

    const Rect b = PieceBounds(p);
    p.x -= (b.left + b.right - sumX) >> 1; // arithmetic shift: toward minus infinity
    p.y -= (b.top + b.bottom - sumY) >> 1;
    const std::shared_ptr<std::vector<int32_t>> members = p.groupMembers;
    if (members)
        for (int32_t m : *members)
            if (m != p.index) TurnPiece(pieces[size_t(m)], code, false);
    AlignGroup(p.index, false);
    if (members)
        for (int32_t m : *members)
            if (m != p.index) DrawPiece(pieces[size_t(m)], &backBuffer, true);
    if (p.index == lastPiece && p.imageDC)
        DrawPieceOutline(p, *p.imageDC, 0, 0, lastPieceColor, false);
    DrawPiece(p, &backBuffer, true);
    Present(dirtyRect);
}

} // namespace

void ShuffleOrder() {
    if (pieceCount <= 0 || int(stackOrder.size()) < pieceCount) return;
    for (int i = 0; i < pieceCount; ++i) {
        const int j = Rand() % pieceCount;
        std::swap(stackOrder[size_t(i)], stackOrder[size_t(j)]);
    }
}

void Scatter() {
    if (!HasPuzzle()) return;
    const Rect client = ClientRect();
    const int w = std::max(pictureWidth, client.Width());
    const int h = std::max(pictureHeight, client.Height());
    const int m = scrollBarSize;
    for (int i = 0; i < pieceCount; ++i) {
        Piece& p = pieces[size_t(i)];
        p.x = Rand() % w - cellWidth;
        p.y = Rand() % h - cellHeight;
        const Rect b = PieceBounds(p);
        if (b.left < m) p.x += (Rand() % cellWidth) / 2 - b.left + m + 1;
        if (b.top < m) p.y += (Rand() % cellHeight) / 2 - b.top + m + 1;
        if (b.right > w - m) p.x += w - (Rand() % cellWidth) / 2 - m - b.right - 1;
        if (b.bottom > h - m) p.y += h - (Rand() % cellHeight) / 2 - m - b.bottom - 1;
    }
}

void RotateRandomly(int passes, bool top) {
    static constexpr int kTurns[3] = {TurnLeft, TurnRight, TurnHalf};
    for (int pass = 0; pass < passes; ++pass)
        for (int i = 0; i < pieceCount; ++i) {
            if ((Rand() & 1) == 0) continue;
            TurnPiece(pieces[size_t(i)], kTurns[Rand() % 3], top);
        }
}
