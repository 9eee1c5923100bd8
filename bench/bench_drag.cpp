// One step of a drag: restore, save and compose the sprite and present the union, for a
// single piece and for one group of all 270 pieces (18 x 15) of a 1024 x 768 puzzle,
// with the normal sprite and with Fast drag.
#include <benchmark/benchmark.h>

#include <memory>
#include <numeric>
#include <vector>

#include "bench/board_setup.h"
#include "board/board_window.h"
#include "board/rendering.h"
#include "board/screen.h"
#include "geometry/puzzle_model.h"
#include "input/mouse.h"
#include "services/state_flags.h"

namespace {

// range(0): 1 for the whole puzzle as one group; range(1): 1 for Fast drag.
void BM_DragStep(benchmark::State& state) {
    MakeScatteredPuzzle();
    CreateDragDCs();
    if (state.range(0)) {
        auto members = std::make_shared<std::vector<int32_t>>(size_t(pieceCount));
        std::iota(members->begin(), members->end(), 0);
        for (Piece& p : pieces)
            p.groupMembers = members;
    }
    if (state.range(1)) SetFlags(FlagFastDrag);
    const int32_t g = stackOrder[0];
    MoveGroup(g, 0, 0, false, true); // lifted into the sprite
    int dx = 1;
    for (auto _ : state) {
        MoveGroup(g, dx, 0, false, true);
        dx = -dx;
        benchmark::ClobberMemory();
    }
    state.counters["sprite px"] =
        double(dragRect.right - dragRect.left + 1) * (dragRect.bottom - dragRect.top + 1);
    ReleaseDragBuffers();
    ResetView();
    ResetPuzzleModel();
    ResetStateFlags();
}
BENCHMARK(BM_DragStep)
    ->ArgNames({"group", "fast"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);

} // namespace
