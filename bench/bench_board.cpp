// Repairing the board where a piece left, in the most crowded spot of a 270-piece puzzle
// (18 x 15) of a 1024 x 768 picture scattered over a 1024 x 768 board.
#include <benchmark/benchmark.h>

#include <numeric>
#include <vector>

#include "app/state_flags.h"
#include "board/arrange.h"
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
