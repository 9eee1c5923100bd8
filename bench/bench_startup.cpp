// The player's whole start-up without a window system: a 270-piece (18 x 15) saved game
// read from its file, the picture decoded, every piece made and the board drawn into the
// back buffer, at 1024 x 768 and 4096 x 3072.
#include <benchmark/benchmark.h>

#include "bench/saved_game.h"
#include "container/container_reader.h"
#include "geometry/puzzle_model.h"

namespace {

constexpr int kPieces = SavedGameBench::kColumns * SavedGameBench::kRows;

void BM_StartSavedGame(benchmark::State& state) {
    SavedGameBench bench;
    if (!bench.Open(int(state.range(0)), int(state.range(1)), 9)) {
        state.SkipWithError("the puzzle could not be written");
        return;
    }
    for (auto _ : state) {
        if (ReadContainerFrom(bench.Path().c_str()) != 1 || pieceCount != kPieces)
            state.SkipWithError("the puzzle could not be started");
    }
    state.counters["pieces"] = double(kPieces);
}
BENCHMARK(BM_StartSavedGame)
    ->Args({1024, 768})
    ->Args({4096, 3072})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
