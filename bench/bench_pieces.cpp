// Building every piece's mask and image of a 270-piece puzzle (18 x 15) over a 1024 x 768
// picture and over the same grid at zoom 4 (4096 x 3072), against a plain memcpy of the
// bytes those images and masks hold. Targets on one core: 10 ms and 100 ms.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "app/state_flags.h"
#include "geometry/piece_image.h"
#include "geometry/puzzle_model.h"
#include "geometry/random.h"

namespace {

constexpr int kColumns = 18, kRows = 15;

// A new puzzle as the making driver cuts it, up to the images.
void CutPuzzle(int width, int height) {
    ResetPuzzleModel();
    ResetStateFlags();
    SetFlags(FlagFill);
    pictureWidth = width;
    pictureHeight = height;
    pictureDC.Select(CreateBitmap(width, height));
    uint32_t* pixels = pictureDC.GetBitmap()->Pixels();
    uint32_t v = 1;
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
        v = v * 214013u + 2531011u;
        pixels[i] = (v >> 8) & 0x00FFFFFFu;
    }
    columns = kColumns;
    rows = kRows;
    cellWidth = width / columns;
    cellHeight = height / rows;
    pieceCount = columns * rows;
    pieces = std::vector<Piece>(size_t(pieceCount));
    edges = std::vector<Edge>(size_t(2 * pieceCount - rows - columns));
    edgeCount = 0;
    SeedRandom(12345);
    const Rect client{0, 0, 1280, 1024};
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            InitPiece(pieces[size_t(r * columns + c)], client, c, r, r * columns + c);
}

int64_t PixelsOfAllBitmaps() {
    int64_t total = 0;
    for (const Piece& p : pieces)
        total += 2 * int64_t(p.width) * p.height; // image and mask
    return total;
}

void SetCounters(benchmark::State& state, int64_t pixels) {
    state.counters["pieces"] = double(kColumns * kRows);
    state.counters["Mpixels"] = double(pixels) * 1e-6;
    state.SetBytesProcessed(int64_t(state.iterations()) * pixels * 4);
}

void BM_BuildPieceImages(benchmark::State& state) {
    CutPuzzle(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        state.PauseTiming();
        for (Piece& p : pieces)
            ReleasePieceGraphics(p);
        state.ResumeTiming();
        for (Piece& p : pieces)
            if (!BuildPieceImage(p)) state.SkipWithError("BuildPieceImage failed");
        benchmark::ClobberMemory();
    }
    SetCounters(state, PixelsOfAllBitmaps());
    ResetPuzzleModel();
}
BENCHMARK(BM_BuildPieceImages)
    ->Args({1024, 768})
    ->Args({4096, 3072})
    ->Unit(benchmark::kMillisecond);

// The ceiling: copying as many bytes as the puzzle's images and masks hold, once.
void BM_MemcpyOfPieceBitmaps(benchmark::State& state) {
    CutPuzzle(int(state.range(0)), int(state.range(1)));
    for (Piece& p : pieces)
        BuildPieceImage(p);
    const int64_t pixels = PixelsOfAllBitmaps();
    ResetPuzzleModel();
    std::vector<uint32_t> src(size_t(pixels), 1), dst(size_t(pixels), 2);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size() * sizeof(uint32_t));
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    SetCounters(state, pixels);
}
BENCHMARK(BM_MemcpyOfPieceBitmaps)
    ->Args({1024, 768})
    ->Args({4096, 3072})
    ->Unit(benchmark::kMillisecond);

} // namespace
