// The player's whole start-up without a window system: a 270-piece (18 x 15) saved game
// read from its file, the picture decoded, every piece made and the board drawn into the
// back buffer, at 1024 x 768 and 4096 x 3072; with the bytes the pieces' bitmaps hold and
// the process's resident memory once started (the player's aims: under 100 MB at 1024,
// at most 300 MB at 4096, of which these are the game's own part). At 1024 x 768 also with
// a settings file of 3.5 MB in the current directory, older than its time stamps' slack as
// a start finds it, and with the write of the time limit that a fresh puzzle's start makes
// when the limit offered is taken; with the parses of the file per start. At 1024 x 768 also
// on a screen of device pixel ratio 2, where the puzzle is cut at twice the zoom; and the
// two starts taken in turns, so that a loaded machine weighs on both alike, with their
// quotient (the aim: a start at ratio 2 takes at most twice the start at ratio 1).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <thread>

#include "bench/big_settings.h"
#include "bench/saved_game.h"
#include "board/screen.h"
#include "container/container_reader.h"
#include "geometry/puzzle_model.h"
#include "platform/profile.h"
#include "services/settings.h"
#include "tests/hooks/platform.h"

namespace {

constexpr int kPieces = SavedGameBench::kColumns * SavedGameBench::kRows;

double Megabytes(double bytes) {
    return bytes / (1024.0 * 1024.0);
}

// Image and mask bytes of every piece, as their bitmaps lay them out.
double PieceBitmapBytes() {
    double bytes = 0;
    for (const Piece& p : pieces)
        for (const DC* dc : {p.imageDC.get(), p.maskDC.get()})
            if (dc && dc->GetBitmap())
                bytes += double(dc->GetBitmap()->BitRow(dc->Height()) - dc->GetBitmap()->BitRow(0));
    return bytes;
}

double ResidentBytes() {
    long pages = 0, resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

void BM_StartSavedGame(benchmark::State& state) {
    SavedGameBench bench;
    if (!bench.Open(int(state.range(0)), int(state.range(1)), 9)) {
        state.SkipWithError("the puzzle could not be written");
        return;
    }
    const bool bigSettings = state.range(2) != 0;
    // A screen of this many device pixels a logical one: the window and the cut grow.
    const int ratio = int(state.range(3));
    if (ratio != 1) {
        SetDeviceRatio(ratio);
        SetClientSize(1280 * ratio, 1024 * ratio);
    }
    if (bigSettings) {
        std::ofstream("puzzle.ini", std::ios::binary) << BigSettingsFile();
        std::this_thread::sleep_for(std::chrono::seconds(4));
    }
    const unsigned long parsesBefore = ProfileParseCount();
    for (auto _ : state) {
        if (ReadContainerFrom(bench.Path().c_str()) != 1 || pieceCount != kPieces)
            state.SkipWithError("the puzzle could not be started");
        if (bigSettings) WriteSetting(kSettingClockMax, ReadSetting(kSettingClockMax));
    }
    state.counters["pieces"] = double(kPieces);
    if (bigSettings)
        state.counters["settings parses"] = benchmark::Counter(
            double(ProfileParseCount() - parsesBefore), benchmark::Counter::kAvgIterations);
    state.counters["piece bitmaps MB"] = Megabytes(PieceBitmapBytes());
    state.counters["resident MB"] = Megabytes(ResidentBytes());
    SetDeviceRatio(1);
}
BENCHMARK(BM_StartSavedGame)
    ->ArgNames({"width", "height", "big settings", "ratio"})
    ->Args({1024, 768, 0, 1})
    ->Args({1024, 768, 1, 1})
    ->Args({4096, 3072, 0, 1})
    ->Args({1024, 768, 0, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One start at ratio 1, then one at ratio 2, in every iteration.
void BM_StartAtRatio2AgainstRatio1(benchmark::State& state) {
    SavedGameBench bench;
    if (!bench.Open(1024, 768, 9)) {
        state.SkipWithError("the puzzle could not be written");
        return;
    }
    double seconds[2] = {0, 0};
    for (auto _ : state) {
        double iteration = 0;
        for (int ratio : {1, 2}) {
            SetDeviceRatio(ratio);
            SetClientSize(1280 * ratio, 1024 * ratio);
            const auto start = std::chrono::steady_clock::now();
            if (ReadContainerFrom(bench.Path().c_str()) != 1 || pieceCount != kPieces)
                state.SkipWithError("the puzzle could not be started");
            const double took =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            seconds[ratio - 1] += took;
            iteration += took;
        }
        state.SetIterationTime(iteration);
    }
    const double n = double(std::max<int64_t>(state.iterations(), 1));
    state.counters["ratio 1 ms"] = seconds[0] * 1e3 / n;
    state.counters["ratio 2 ms"] = seconds[1] * 1e3 / n;
    state.counters["ratio 2 / ratio 1"] = seconds[0] > 0 ? seconds[1] / seconds[0] : 0;
    state.counters["resident MB"] = Megabytes(ResidentBytes());
    SetDeviceRatio(1);
}
BENCHMARK(BM_StartAtRatio2AgainstRatio1)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
