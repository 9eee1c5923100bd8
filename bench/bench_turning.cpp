// Turning a whole puzzle's worth of pieces: 270 pieces of a given bitmap side (80 for a
// 60-pixel cell with its knobs) by a quarter turn and by a half turn, bitmaps and fields
// together, the masks one bit a pixel as the cut makes them; and, for scale, one piece's
// quarter turn pixel by pixel through the DC calls.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "geometry/turning.h"

namespace {

constexpr int kPieces = 270;

Piece MakePiece(int side, uint32_t seed) {
    Piece p;
    p.homeWidth = p.homeHeight = side * 3 / 4;
    p.leftExtent = p.topExtent = -side / 8;
    p.rightExtent = p.bottomExtent = side - 1 - p.homeWidth + p.leftExtent;
    p.width = p.height = side;
    p.orientedPictureWidth = p.orientedPictureHeight = 18 * p.homeWidth;
    p.imageDC = std::make_unique<DC>(std::make_unique<Bitmap>(side, side));
    p.maskDC = std::make_unique<DC>(std::make_unique<Bitmap>(side, side, 1));
    uint32_t v = seed;
    for (int i = 0; i < side * side; ++i) {
        v = v * 214013u + 2531011u;
        p.imageDC->GetBitmap()->Pixels()[i] = (v >> 8) & 0x00FFFFFFu;
        SetPixel(*p.maskDC, i % side, i / side, (v & 0x100u) ? Rgb(255, 255, 255) : Rgb(0, 0, 0));
    }
    return p;
}

std::vector<Piece> MakePuzzle(int side) {
    std::vector<Piece> puzzle;
    puzzle.reserve(kPieces);
    for (int n = 0; n < kPieces; ++n)
        puzzle.push_back(MakePiece(side, uint32_t(n)));
    return puzzle;
}

void SetRates(benchmark::State& state, int side) {
    const double pixels = 2.0 * kPieces * side * side; // image and mask
    state.counters["Mpixels"] =
        benchmark::Counter(pixels * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_TurnAllPieces(benchmark::State& state, int code) {
    const int side = int(state.range(0));
    std::vector<Piece> puzzle = MakePuzzle(side);
    for (auto _ : state) {
        for (Piece& p : puzzle) {
            RotateBitmaps(p, code);
            RotateGeometry(p, code);
        }
        benchmark::DoNotOptimize(puzzle.data());
        benchmark::ClobberMemory();
    }
    SetRates(state, side);
}
BENCHMARK_CAPTURE(BM_TurnAllPieces, Quarter, int(TurnLeft))->Arg(80)->Arg(200)->Arg(400);
BENCHMARK_CAPTURE(BM_TurnAllPieces, Half, int(TurnHalf))->Arg(80)->Arg(200)->Arg(400);

// The per-pixel way, for comparison: one piece's image and mask through GetPixel and
// SetPixel into new DCs.
void BM_QuarterTurnPixelByPixel(benchmark::State& state) {
    const int side = int(state.range(0));
    Piece p = MakePiece(side, 1);
    for (auto _ : state) {
        DC image(CreateBitmap(side, side)), mask(CreateBitmap(side, side, 1));
        for (int py = 0; py < side; ++py) {
            for (int px = 0; px < side; ++px) {
                SetPixel(image, py, side - 1 - px, GetPixel(*p.imageDC, px, py));
                SetPixel(mask, py, side - 1 - px, GetPixel(*p.maskDC, px, py));
            }
        }
        p.imageDC->Select(image.Release());
        p.maskDC->Select(mask.Release());
        benchmark::ClobberMemory();
    }
    const double pixels = 2.0 * side * side;
    state.counters["Mpixels"] =
        benchmark::Counter(pixels * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_QuarterTurnPixelByPixel)->Arg(80);

} // namespace
