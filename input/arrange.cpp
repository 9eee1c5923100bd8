#include "input/arrange.h"

#include <algorithm>
#include <utility>

#include "board/screen.h"
#include "geometry/puzzle_model.h"
#include "geometry/random.h"
#include "geometry/turning.h"
#include "input/piece_commands.h"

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
            RotatePiece(i, kTurns[Rand() % 3], top);
        }
}
