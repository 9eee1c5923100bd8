// Building every piece's mask and image of a 270-piece puzzle (18 x 15) over a 1024 x 768
// picture and over the same grid at zoom 2 (2048 x 1536, as a screen of device pixel ratio
// 2 cuts it) and zoom 4 (4096 x 3072), against a plain memcpy of the bytes those images and
// masks hold. Targets on one core: 10 ms at 1024 x 768 and 100 ms at 4096 x 3072.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "geometry/piece_image.h"
#include "geometry/puzzle_model.h"
#include "services/state_flags.h"
#include "tests/hooks/geometry.h"
#include "tests/hooks/services.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kColumns = 18, kRows = 15;

// A new puzzle as the making driver cuts it, up to the images.
void CutPuzzle(int width, int height) {
    ResetPuzzleModel();
    ResetStateFlags();
    SetFlags(FlagFill);
    CutTestPuzzle(
        {.pictureWidth = width, .pictureHeight = height, .columns = kColumns, .rows = kRows});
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
    ->Args({2048, 1536})
    ->Args({4096, 3072})
    ->Unit(benchmark::kMillisecond);

// The same cut on a pool of 8 threads, in the making driver's batches: target 50 ms of
// wall time at 4096 x 3072.
void BM_BuildPieceImagesSideBySide(benchmark::State& state) {
    CutPuzzle(int(state.range(0)), int(state.range(1)));
    PieceCutter cutter(8);
    for (auto _ : state) {
        state.PauseTiming();
        for (Piece& p : pieces)
            ReleasePieceGraphics(p);
        state.ResumeTiming();
        const int batch = cutter.BatchLength();
        for (int first = 0; first < pieceCount; first += batch) {
            const int last = std::min(pieceCount, first + batch);
            if (cutter.Build(first, last) != last - first) state.SkipWithError("a piece failed");
        }
        benchmark::ClobberMemory();
    }
    SetCounters(state, PixelsOfAllBitmaps());
    ResetPuzzleModel();
}
BENCHMARK(BM_BuildPieceImagesSideBySide)
    ->Args({1024, 768})
    ->Args({4096, 3072})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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
