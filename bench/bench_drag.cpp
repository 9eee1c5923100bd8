// One step of a drag: restore, save and compose the sprite and present the union, for a
// single piece and for one group of all 270 pieces (18 x 15) of a 1024 x 768 puzzle,
// with the normal sprite and with Fast drag.
#include <benchmark/benchmark.h>

#include <memory>
#include <numeric>
#include <vector>

#include "app/state_flags.h"
#include "board/arrange.h"
#include "board/mouse.h"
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
