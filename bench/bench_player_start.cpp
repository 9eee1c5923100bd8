// The player's start as its user meets it: the stripped player run on a saved game of 270
// pieces (18 x 15) of a 1024 x 768 picture, from the process's start to the first board it
// draws (the line JIGSAW_DRAWN_BOARD_FILE asks for), on a standard screen and at
// QT_SCALE_FACTOR 2, where the puzzle is cut at twice the zoom. The two starts are taken in
// turns, so that a loaded machine weighs on both alike, with their quotient (the aim: a
// start at ratio 2 takes at most twice the start at ratio 1). The player shows on Qt's
// offscreen display unless QT_QPA_PLATFORM names another.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "bench/player_runs.h"
#include "tests/support/test_making_support.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// The saved game, made once by jigsaw-make as a user makes it.
struct SavedGame {
    TempDir dir;
    std::string path;

    SavedGame() {
        if (!dir.Enter("bench-player-start")) return;
        const fs::path picture = dir.Path() / "picture.bmp";
        if (!WriteTestFile(picture, MakeTestBmp(1024, 768, SmoothPicture(1024, 768)))) return;
        // 281 asked of a 1024 x 768 picture gives the largest grid, 18 x 15 = 270 pieces.
        const std::string game = (dir.Path() / "game").string();
        if (Run({JIGSAW_MAKE_PATH, "--pieces", "281", "--seed", "9", "--saved", "--player",
                 JIGSAW_PLAYER_PATH, picture.string(), game}) == 0)
            path = game;
    }
};

// Milliseconds from the player's start at the scale factor to its first drawn board; none
// when it drew none within twenty seconds.
std::optional<double> StartToDrawnBoard(const std::string& game, const fs::path& dir, int scale) {
    const fs::path drawnFile = dir / "drawn-board";
    fs::remove(drawnFile);
    // Its own state each time: a kept game of an earlier run would be offered first.
    for (const char* variable : {"XDG_DATA_HOME", "XDG_STATE_HOME"}) {
        fs::remove_all(dir / variable);
        setenv(variable, (dir / variable).c_str(), 1);
    }
    setenv("QT_SCALE_FACTOR", std::to_string(scale).c_str(), 1);
    const int64_t started = MonotonicNs();
    const pid_t pid = Start({game});
    std::optional<DrawnBoard> drawn;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!(drawn = ReadDrawnBoard(drawnFile)) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    if (!drawn) return std::nullopt;
    return double(drawn->ns - started) / 1e6;
}

void BM_PlayerStartAtRatio2AgainstRatio1(benchmark::State& state) {
    static const SavedGame game;
    if (game.path.empty()) {
        state.SkipWithError("the saved game could not be made");
        return;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("JIGSAW_DRAWN_BOARD_FILE", (game.dir.Path() / "drawn-board").c_str(), 1);
    double ms[2] = {0, 0};
    for (auto _ : state) {
        double iteration = 0;
        for (int scale : {1, 2}) {
            const std::optional<double> took = StartToDrawnBoard(game.path, game.dir.Path(), scale);
            if (!took) {
                state.SkipWithError("the player drew no board");
                return;
            }
            ms[scale - 1] += *took;
            iteration += *took;
        }
        state.SetIterationTime(iteration / 1e3);
    }
    unsetenv("QT_SCALE_FACTOR");
    const double n = double(std::max<int64_t>(state.iterations(), 1));
    state.counters["ratio 1 ms"] = ms[0] / n;
    state.counters["ratio 2 ms"] = ms[1] / n;
    state.counters["ratio 2 / ratio 1"] = ms[0] > 0 ? ms[1] / ms[0] : 0;
}
BENCHMARK(BM_PlayerStartAtRatio2AgainstRatio1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

} // namespace
