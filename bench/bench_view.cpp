// The view's two heavy copies: the grayscale template of a 1024 x 768 picture with the cut
// lines of its 270 pieces (target 5 ms), and one Present of a full-HD rectangle into the
// window surface.
#include <benchmark/benchmark.h>

#include <vector>

#include "board/background.h"
#include "board/board_window.h"
#include "board/screen.h"
#include "geometry/puzzle_model.h"
#include "platform/surface.h"
#include "services/state_flags.h"
#include "tests/hooks/board.h"
#include "tests/hooks/geometry.h"
#include "tests/hooks/services.h"
#include "tests/support/test_support.h"

namespace {

// A 1024 x 768 picture of noise and the curves of an 18 x 15 cut, as making leaves them.
void CutPicture() {
    ResetPuzzleModel();
    ResetStateFlags();
    CutTestPuzzle({});
}

// The template alone: no progress display (as during auto solve) and no board repaint
// (as while making).
void BM_GrayTemplate1024x768(benchmark::State& state) {
    CutPicture();
    UseTestWindow(1280, 1024);
    SetFlags(FlagAutoSolving | FlagMaking);
    for (auto _ : state) {
        templateDC.Select(nullptr);
        ClearFlags(FlagGrayTemplate);
        BuildGrayTemplate();
        benchmark::DoNotOptimize(templateDC.GetBitmap()->Row(400)[500]);
    }
    ResetView();
    ResetBackground();
    ResetPuzzleModel();
    ResetStateFlags();
}
BENCHMARK(BM_GrayTemplate1024x768)->Unit(benchmark::kMillisecond);

void BM_PresentFullHd(benchmark::State& state) {
    UseTestWindow(1920, 1080);
    ResizeBuffers(1920, 1080);
    scrollX = scrollY = 0;
    const Rect all{0, 0, 1919, 1079};
    for (auto _ : state) {
        Present(all);
        benchmark::DoNotOptimize(windowDC->GetBitmap()->Row(540)[960]);
    }
    ResetView();
}
BENCHMARK(BM_PresentFullHd)->Unit(benchmark::kMillisecond);

} // namespace
