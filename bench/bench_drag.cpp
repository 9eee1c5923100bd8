// One step of a drag: restore, save and compose the sprite and present the union, for a
// single piece and for one group of all 270 pieces (18 x 15) of a 1024 x 768 puzzle,
// with the normal sprite and with Fast drag, on a standard screen and at a device pixel
// ratio of 2; and with the window's paint of what changed, as the board widget paints it.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <memory>
#include <numeric>
#include <vector>

#include "bench/board_setup.h"
#include "board/board_window.h"
#include "board/moving.h"
#include "board/rendering.h"
#include "board/screen.h"
#include "geometry/puzzle_model.h"
#include "input/mouse.h"
#include "platform/qt_bridge.h"
#include "platform/surface.h"
#include "services/state_flags.h"
#include "tests/hooks/board.h"
#include "tests/hooks/geometry.h"
#include "tests/hooks/services.h"

namespace {

// The board widget's paint of the surface's changed rectangle into a window's backing
// store (which Wayland's is like: with an alpha channel).
struct WindowPaint {
    explicit WindowPaint(int ratio)
        : store(windowDC->Width(), windowDC->Height(), QImage::Format_ARGB32_Premultiplied) {
        store.setDevicePixelRatio(ratio);
    }
    void Paint(const Rect& changed) {
        QPainter painter(&store);
        const double ratio = store.devicePixelRatioF();
        const QRect device(changed.left - scrollX, changed.top - scrollY,
                           changed.right - changed.left + 1, changed.bottom - changed.top + 1);
        PaintSurface(*windowDC, painter, LogicalBounds(device, ratio));
    }
    QImage store;
};

// range(0): 1 for the whole puzzle as one group; range(1): 1 for Fast drag; range(2): the
// device pixel ratio; range(3): 1 with the window's paint.
void BM_DragStep(benchmark::State& state) {
    const int ratio = int(state.range(2));
    MakeScatteredPuzzle(ratio);
    WindowPaint window(ratio);
    const bool painted = state.range(3) != 0;
    CreateDragDCs();
    if (state.range(0)) {
        auto members = std::make_shared<std::vector<int32_t>>(size_t(pieceCount));
        std::iota(members->begin(), members->end(), 0);
        for (Piece& p : pieces)
            p.groupMembers = members;
    }
    if (state.range(1)) SetFlags(FlagFastDrag);
    const int32_t g = stackOrder[0];
    MoveGroup(g, 0, 0, false, true); // lifted into the sprite
    int dx = 1;
    for (auto _ : state) {
        MoveGroup(g, dx, 0, false, true);
        if (painted) window.Paint(dirtyRect);
        dx = -dx;
        benchmark::ClobberMemory();
    }
    state.counters["sprite px"] =
        double(dragRect.right - dragRect.left + 1) * (dragRect.bottom - dragRect.top + 1);
    ReleaseDragBuffers();
    ResetView();
    ResetPuzzleModel();
    ResetStateFlags();
}
BENCHMARK(BM_DragStep)
    ->ArgNames({"group", "fast", "ratio", "painted"})
    ->ArgsProduct({{0, 1}, {0, 1}, {1, 2}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

} // namespace
