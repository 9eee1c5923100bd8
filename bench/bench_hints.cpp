// One step of a Mover (a glide of a hint or of auto solve) for a single piece and for a
// group of 100 pieces (10 x 10) of a 270-piece 1024 x 768 puzzle: shown at every step, and
// at every tenth as a user's fetch does by default.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/board_setup.h"
#include "board/board_window.h"
#include "board/rendering.h"
#include "geometry/puzzle_model.h"
#include "hints/neighbours.h"
#include "services/settings.h"
#include "services/state_flags.h"
#include "tests/hooks/board.h"
#include "tests/hooks/geometry.h"
#include "tests/hooks/hints.h"
#include "tests/hooks/services.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kGlide = 200; // pixels of a walk before the glide turns back

// range(0): the group's size, 1 or 100; range(1): moveEvery.
void BM_MoverStep(benchmark::State& state) {
    TempDir dir; // the glide's settings, away from the build's directory
    if (!dir.Enter("bench-hints")) {
        state.SkipWithError("no temporary directory");
        return;
    }
    WriteSettingInt("Move", "delta", int(state.range(1)));
    WriteSettingInt("Move", "step", 0);
    MakeScatteredPuzzle();
    CreateDragDCs();
    const int32_t g = 0;
    if (state.range(0) > 1) {
        auto members = std::make_shared<std::vector<int32_t>>();
        for (int r = 0; r < 10; ++r)
            for (int c = 0; c < 10; ++c)
                members->push_back(r * columns + c);
        // Joined, the members lie at their home offsets from one another.
        for (int32_t m : *members) {
            Piece& p = pieces[size_t(m)];
            p.groupMembers = members;
            p.x = 100 + p.homeX;
            p.y = 100 + p.homeY;
        }
        RedrawWindowRect(ClientRect());
    } else {
        pieces[g].x = 300;
        pieces[g].y = 200;
    }
    int direction = 1;
    Mover* mover = nullptr;
    for (auto _ : state) {
        if (!mover || mover->stepsDone + 1 >= mover->distX) {
            // A new walk before this one's final move, which would end the Mover.
            state.PauseTiming();
            delete mover;
            direction = -direction;
            const Piece& p = pieces[g];
            mover = new Mover(g, int(p.x) + direction * kGlide, int(p.y) + direction * 17, -1, 0);
            state.ResumeTiming();
        }
        mover->Tick();
        benchmark::ClobberMemory();
    }
    state.counters["sprite px"] =
        double(dragRect.right - dragRect.left + 1) * (dragRect.bottom - dragRect.top + 1);
    delete mover;
    ReleaseDragBuffers();
    ResetView();
    ResetPuzzleModel();
    ResetStateFlags();
    ResetHints();
}
BENCHMARK(BM_MoverStep)
    ->ArgNames({"group", "every"})
    ->Args({1, 1})
    ->Args({100, 1})
    ->Args({1, 10})
    ->Args({100, 10})
    ->Unit(benchmark::kMicrosecond);

} // namespace
