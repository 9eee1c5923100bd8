// The player's whole start-up without a window system: a 270-piece (18 x 15) saved game
// read from its file, the picture decoded, every piece made and the board drawn into the
// back buffer, at 1024 x 768 and 4096 x 3072.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "container/container_reader.h"
#include "container/records.h"
#include "formats/container_format.h"
#include "geometry/puzzle_model.h"
#include "geometry/random.h"
#include "platform/ui.h"
#include "tests/support/test_making_support.h"
#include "tests/support/test_support.h"
#include "timers/timer.h"

namespace {

constexpr int kColumns = 18, kRows = 15;

QApplication& App() {
    static int argc = 1;
    static char name[] = "bench_startup";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication app(argc, argv);
    EnableTestScript();
    return app;
}

// A saved game of width x height written as the player carries it.
struct StartupBench {
    TempDir dir;
    TestMainWindow window;
    std::filesystem::path path;

    bool Open(int width, int height) {
        App();
        if (!dir.Enter("bench-startup")) return false;
        ResetGameForTest();
        if (!CreateTimerListForTest()) return false;
        window.Open(1280, 1024);
        const std::vector<uint8_t> bmp = MakeTestBmp(width, height, SmoothPicture(width, height));
        pictureWidth = width;
        pictureHeight = height;
        columns = kColumns;
        rows = kRows;
        cellWidth = width / kColumns;
        cellHeight = height / kRows;
        SeedRandom(9);
        CutTestGrid(Rect{0, 0, 1280, 1024});
        const PuzzleRecord record = RecordOfPuzzle(rows, columns, pieces, edges, stackOrder);
        ResetPuzzleModel();
        const std::vector<uint8_t> player = {'p', 'l', 'a', 'y', 'e', 'r'};
        std::vector<uint8_t> file;
        if (!WriteContainer(player, bmp, record, file)) return false;
        path = dir.Path() / "puzzle";
        return WriteTestFile(path, file);
    }
    ~StartupBench() {
        ResetGameForTest();
        window.Close();
        dir.Leave();
    }
};

void BM_StartSavedGame(benchmark::State& state) {
    StartupBench bench;
    if (!bench.Open(int(state.range(0)), int(state.range(1)))) {
        state.SkipWithError("the puzzle could not be written");
        return;
    }
    for (auto _ : state) {
        if (ReadContainerFrom(bench.path.c_str()) != 1 || pieceCount != kColumns * kRows)
            state.SkipWithError("the puzzle could not be started");
    }
    state.counters["pieces"] = double(kColumns * kRows);
}
BENCHMARK(BM_StartSavedGame)
    ->Args({1024, 768})
    ->Args({4096, 3072})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
