// A box over the board: one step of a title-bar drag (MoveBox with the area under the box
// carried along) and one redraw of the whole box with its pieces (DrawBoxContents), for a
// 400 x 300 box holding 40 pieces of the 270-piece 1024 x 768 puzzle.
#include <benchmark/benchmark.h>

#include "bench/board_setup.h"
#include "board/board_window.h"
#include "board/rendering.h"
#include "board/screen.h"
#include "boxes/boxes.h"
#include "geometry/puzzle_model.h"
#include "services/state_flags.h"
#include "tests/hooks/board.h"
#include "tests/hooks/boxes.h"
#include "tests/hooks/geometry.h"
#include "tests/hooks/services.h"

namespace {

constexpr Rect kBoxRect{300, 200, 700, 500};

// Box 0 at kBoxRect with 40 pieces laid over its interior, drawn on the board.
void MakeFilledBox() {
    MakeScatteredPuzzle();
    ResetBoxes();
    InitBoxes();
    Box& box = boxes[0];
    box.free = 0;
    box.rect = box.restoreRect = kBoxRect;
    SetBoxName(0, "Sky");
    for (int i = 0; i < 40; ++i) {
        Piece& p = pieces[size_t(stackOrder[size_t(i)])];
        p.box = 0;
        p.x = kBoxRect.left + 10 + (i % 8) * 45;
        p.y = kBoxRect.top + 20 + (i / 8) * 50;
    }
    box.count = 40;
    selectedBox = 0;
    ResizeBox(0, 0, 0, 0, 0, false); // the box's picture
    DrawBoxContents(0, box.rect, true);
}

void TearDown() {
    EndBoxMove();
    ResetBoxes();
    ResetView();
    ResetPuzzleModel();
    ResetStateFlags();
}

void BM_MoveBoxStep(benchmark::State& state) {
    MakeFilledBox();
    BeginBoxMove(0);
    int dx = 1;
    for (auto _ : state) {
        MoveBox(0, dx, 0, true);
        dx = -dx;
        benchmark::ClobberMemory();
    }
    TearDown();
}
BENCHMARK(BM_MoveBoxStep)->Unit(benchmark::kMicrosecond);

void BM_DrawWholeBoxContents(benchmark::State& state) {
    MakeFilledBox();
    for (auto _ : state) {
        DrawBoxContents(0, boxes[0].rect, false);
        benchmark::ClobberMemory();
    }
    TearDown();
}
BENCHMARK(BM_DrawWholeBoxContents)->Unit(benchmark::kMicrosecond);

} // namespace
