// Repairing the board where a piece left, in the most crowded spot of a 270-piece puzzle
// (18 x 15) of a 1024 x 768 picture scattered over a 1024 x 768 board.
#include <benchmark/benchmark.h>

#include <vector>

#include "app/state_flags.h"
#include "board/arrange.h"
#include "board/rendering.h"
#include "geometry/piece_image.h"
#include "geometry/puzzle_model.h"
#include "tests/support/test_support.h"
#include "view/board_view.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768, kColumns = 18, kRows = 15;

void MakeScatteredPuzzle() {
    ResetPuzzleModel();
    ResetStateFlags();
    ResetRendering();
    ResetView();
    SetFlags(FlagFill);
    CutTestPuzzle({.pictureWidth = kWidth,
                   .pictureHeight = kHeight,
                   .columns = kColumns,
                   .rows = kRows,
                   .client = {0, 0, kWidth, kHeight},
                   .boardLists = true});
    for (Piece& p : pieces)
        BuildPieceImage(p);

    UseTestWindow(kWidth, kHeight);
    ResizeBuffers(kWidth, kHeight);
    FillRect(backgroundBuffer, {0, 0, kWidth, kHeight}, Rgb(128, 128, 128));
    ShuffleOrder();
    Scatter();
    BitBlt(backBuffer, 0, 0, kWidth, kHeight, &backgroundBuffer, 0, 0, Rop::SrcCopy);
    for (int i = pieceCount - 1; i >= 0; --i)
        DrawPiece(pieces[size_t(stackOrder[size_t(i)])], &backBuffer, false);
}

// The piece whose repair draws the most others: their bounds, grown by one, meet its
// area (its bounds with left and top lowered by one).
int CrowdedPiece(int& neighbours) {
    int best = 0;
    neighbours = -1;
    for (const Piece& p : pieces) {
        const Rect a = PieceBounds(p);
        const Rect r{a.left - 1, a.top - 1, a.right, a.bottom};
        int n = 0;
        for (const Piece& q : pieces) {
            const Rect b = PieceBounds(q);
            const Rect g{b.left - 1, b.top - 1, b.right + 1, b.bottom + 1};
            n += q.index != p.index && g.left <= r.right && r.left <= g.right &&
                 g.top <= r.bottom && r.top <= g.bottom;
        }
        if (n > neighbours) {
            neighbours = n;
            best = p.index;
        }
    }
    return best;
}

void BM_RepairAreaInACrowd(benchmark::State& state) {
    MakeScatteredPuzzle();
    int neighbours = 0;
    Piece& p = pieces[size_t(CrowdedPiece(neighbours))];
    for (auto _ : state) {
        DirtyReset();
        RepairArea(p, false);
        benchmark::ClobberMemory();
    }
    state.counters["pieces drawn"] = double(neighbours);
    state.counters["area px"] = double(p.width + 1) * (p.height + 1);
    ResetView();
    ResetPuzzleModel();
}
BENCHMARK(BM_RepairAreaInACrowd)->Unit(benchmark::kMicrosecond);

} // namespace
