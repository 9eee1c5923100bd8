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
#include "geometry/random.h"
#include "view/board_view.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768, kColumns = 18, kRows = 15;

void MakeScatteredPuzzle() {
    ResetPuzzleModel();
    ResetStateFlags();
    ResetRendering();
    ResetView();
    SetFlags(FlagFill);
    pictureWidth = kWidth;
    pictureHeight = kHeight;
    pictureDC.Select(CreateBitmap(kWidth, kHeight));
    uint32_t v = 1;
    uint32_t* pixels = pictureDC.GetBitmap()->Pixels();
    for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i) {
        v = v * 214013u + 2531011u;
        pixels[i] = (v >> 8) & 0x00FFFFFFu;
    }
    columns = kColumns;
    rows = kRows;
    cellWidth = kWidth / columns;
    cellHeight = kHeight / rows;
    pieceCount = columns * rows;
    pieces = std::vector<Piece>(size_t(pieceCount));
    edges = std::vector<Edge>(size_t(2 * pieceCount - rows - columns));
    stackOrder.resize(size_t(pieceCount));
    std::iota(stackOrder.begin(), stackOrder.end(), 0);
    redrawList.assign(size_t(pieceCount), 0);
    redrawScratch.assign(size_t(pieceCount), 0);
    clipRects.assign(size_t(pieceCount), Rect{});
    moveCounter = 1;
    SeedRandom(12345);
    const Rect client{0, 0, kWidth, kHeight};
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            InitPiece(pieces[size_t(r * columns + c)], client, c, r, r * columns + c);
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
