// Repairing the board where a piece left, in the most crowded spot of a 270-piece puzzle
// (18 x 15) of a 1024 x 768 picture scattered over a 1024 x 768 board.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/board_setup.h"
#include "board/board_window.h"
#include "board/rendering.h"
#include "board/screen.h"
#include "geometry/puzzle_model.h"
#include "tests/hooks/board.h"
#include "tests/hooks/geometry.h"

namespace {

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
