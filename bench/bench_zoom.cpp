// The whole re-cut of a 270-piece (18 x 15) puzzle of a 1024 x 768 picture: the picture
// read again, stretched, every mask and image cut anew, the board drawn; from zoom 1 to 4
// (target 150 ms) and back.
#include <benchmark/benchmark.h>

#include "bench/saved_game.h"
#include "container/container_reader.h"
#include "container/zoom.h"
#include "geometry/puzzle_model.h"

namespace {

// The saved game read as the player reads its own file, at zoom 1.
bool OpenAtZoom1(SavedGameBench& bench) {
    return bench.Open(1024, 768, 12345) && ReadContainerFrom(bench.Path().c_str()) == 1 &&
           pieceCount == SavedGameBench::kColumns * SavedGameBench::kRows;
}

void BM_RecutZoom1To4(benchmark::State& state) {
    SavedGameBench bench;
    if (!OpenAtZoom1(bench)) {
        state.SkipWithError("the puzzle could not be made");
        return;
    }
    for (auto _ : state) {
        if (!ZoomTo(4.0, 0, 0)) state.SkipWithError("zoom 4 refused");
        state.PauseTiming();
        if (!ZoomTo(1.0, 0, 0)) state.SkipWithError("zoom 1 refused");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RecutZoom1To4)->Unit(benchmark::kMillisecond);

void BM_RecutZoom4To1(benchmark::State& state) {
    SavedGameBench bench;
    if (!OpenAtZoom1(bench)) {
        state.SkipWithError("the puzzle could not be made");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (!ZoomTo(4.0, 0, 0)) state.SkipWithError("zoom 4 refused");
        state.ResumeTiming();
        if (!ZoomTo(1.0, 0, 0)) state.SkipWithError("zoom 1 refused");
    }
}
BENCHMARK(BM_RecutZoom4To1)->Unit(benchmark::kMillisecond);

} // namespace
