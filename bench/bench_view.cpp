// The view's two heavy copies: the grayscale template of a 1024 x 768 picture with the cut
// lines of its 270 pieces (target 5 ms), and one Present of a full-HD rectangle into the
// window surface.
#include <benchmark/benchmark.h>

#include <vector>

#include "app/state_flags.h"
#include "geometry/puzzle_model.h"
#include "geometry/random.h"
#include "platform/surface.h"
#include "view/background.h"
#include "view/board_view.h"

namespace {

// A 1024 x 768 picture of noise and the curves of an 18 x 15 cut, as making leaves them.
void CutPicture() {
    ResetPuzzleModel();
    ResetStateFlags();
    pictureWidth = 1024;
    pictureHeight = 768;
    pictureDC.Select(CreateBitmap(pictureWidth, pictureHeight));
    uint32_t* pixels = pictureDC.GetBitmap()->Pixels();
    uint32_t v = 1;
    for (size_t i = 0; i < size_t(pictureWidth) * size_t(pictureHeight); ++i) {
        v = v * 214013u + 2531011u;
        pixels[i] = (v >> 8) & 0x00FFFFFFu;
    }
    columns = 18;
    rows = 15;
    cellWidth = pictureWidth / columns;
    cellHeight = pictureHeight / rows;
    pieceCount = columns * rows;
    pieces = std::vector<Piece>(size_t(pieceCount));
    edges = std::vector<Edge>(size_t(2 * pieceCount - rows - columns));
    stackOrder.assign(size_t(pieceCount), 0);
    edgeCount = 0;
    SeedRandom(12345);
    const Rect client{0, 0, 1280, 1024};
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            InitPiece(pieces[size_t(r * columns + c)], client, c, r, r * columns + c);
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
