// The whole re-cut of a 270-piece (18 x 15) puzzle of a 1024 x 768 picture: the picture
// read again, stretched, every mask and image cut anew, the board drawn; from zoom 1 to 4
// (target 150 ms) and back.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "container/container_reader.h"
#include "container/records.h"
#include "container/zoom.h"
#include "formats/container_format.h"
#include "geometry/puzzle_model.h"
#include "geometry/random.h"
#include "platform/ui.h"
#include "tests/support/test_making_support.h"
#include "tests/support/test_support.h"
#include "timers/timer.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768, kColumns = 18, kRows = 15;

QApplication& App() {
    static int argc = 1;
    static char name[] = "bench_zoom";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication app(argc, argv);
    EnableTestScript();
    return app;
}

// A saved game of the cut, read as the player reads its own file.
struct ZoomBench {
    TempDir dir;
    TestMainWindow window;

    bool Open() {
        App();
        if (!dir.Enter("bench-zoom")) return false;
        ResetGameForTest();
        if (!CreateTimerListForTest()) return false;
        window.Open(1280, 1024);
        const std::vector<uint8_t> bmp =
            MakeTestBmp(kWidth, kHeight, SmoothPicture(kWidth, kHeight));
        pictureWidth = kWidth;
        pictureHeight = kHeight;
        columns = kColumns;
        rows = kRows;
        cellWidth = kWidth / kColumns;
        cellHeight = kHeight / kRows;
        SeedRandom(12345);
        CutTestGrid(Rect{0, 0, 1280, 1024});
        const PuzzleRecord record = RecordOfPuzzle(rows, columns, pieces, edges, stackOrder);
        ResetPuzzleModel();
        const std::vector<uint8_t> player = {'p', 'l', 'a', 'y', 'e', 'r'};
        std::vector<uint8_t> file;
        if (!WriteContainer(player, bmp, record, file)) return false;
        const std::filesystem::path path = dir.Path() / "puzzle";
        return WriteTestFile(path, file) && ReadContainerFrom(path.c_str()) == 1 &&
               pieceCount == kColumns * kRows;
    }
    ~ZoomBench() {
        ResetGameForTest();
        window.Close();
        dir.Leave();
    }
};

void BM_RecutZoom1To4(benchmark::State& state) {
    ZoomBench bench;
    if (!bench.Open()) {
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
    ZoomBench bench;
    if (!bench.Open()) {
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
