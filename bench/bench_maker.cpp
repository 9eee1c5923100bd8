// From a 6000 x 4000 photograph (a JPEG made here: shades, edges and grain, at quality 90)
// to a written puzzle of 200 pieces, jigsaw-make run as a user runs it, scaling the
// picture down to fit 2560 x 1600 and with --full-size, side by side with ImageMagick's
// `convert photo.jpg photo.bmp` of the same file, the time to beat. The picture's decoding
// and scaling alone, in this process, shows what of the maker's time is the picture's.
// And from "Make and play" pressed in the maker's window on that photo to the board the
// started player draws (made a saved game, so that no question comes between): the aim is
// 1.5 s at most. The window shows on Qt's offscreen display unless QT_QPA_PLATFORM names
// another, and the player starts on the same one.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/player_runs.h"
#include "maker/maker_window.h"
#include "making/maker_input.h"
#include "platform/qt_bridge.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

// The photograph's file in a temporary directory, made once.
struct Photo {
    TempDir dir;
    std::string path;
    std::vector<uint8_t> bytes;

    Photo() {
        if (!dir.Enter("bench-maker")) return;
        QImage image(kWidth, kHeight, QImage::Format_RGB32);
        uint32_t grain = 12345;
        for (int y = 0; y < kHeight; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
            for (int x = 0; x < kWidth; ++x) {
                grain = grain * 1103515245u + 12345u;
                const int noise = int(grain >> 27) - 16;
                const double fx = double(x) / kWidth, fy = double(y) / kHeight;
                const bool edge = (x / 300 + y / 200) % 2 == 0;
                const int r = int(60 + 140 * fx) + noise + (edge ? 30 : 0);
                const int g = int(50 + 120 * fy + 40 * std::sin(fx * 40)) + noise;
                const int b = int(120 + 90 * std::cos(fy * 25) * std::sin(fx * 13)) + noise;
                auto clamp = [](int v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); };
                row[x] = 0xFF000000u | clamp(r) << 16 | clamp(g) << 8 | clamp(b);
            }
        }
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "jpeg", 90)) return;
        bytes.assign(data.begin(), data.end());
        path = (dir.Path() / "photo.jpg").string();
        if (!WriteTestFile(path, bytes)) path.clear();
    }
};

const Photo& ThePhoto() {
    static const Photo photo;
    return photo;
}

void BM_Command(benchmark::State& state, std::vector<std::string> args) {
    const Photo& photo = ThePhoto();
    if (photo.path.empty()) {
        state.SkipWithError("the photograph could not be made");
        return;
    }
    for (std::string& a : args)
        if (a == "PHOTO") a = photo.path;
    for (auto _ : state)
        if (Run(args) != 0) {
            state.SkipWithError(("failed: " + args[0]).c_str());
            return;
        }
}

void BM_MakePuzzle(benchmark::State& state) {
    BM_Command(state, {JIGSAW_MAKE_PATH, "--pieces", "200", "--seed", "1", "PHOTO", "puzzle"});
}
void BM_MakePuzzleFullSize(benchmark::State& state) {
    BM_Command(state, {JIGSAW_MAKE_PATH, "--pieces", "200", "--seed", "1", "--full-size", "PHOTO",
                       "puzzle"});
}
void BM_ConvertToBmp(benchmark::State& state) {
    BM_Command(state, {"convert", "PHOTO", "photo.bmp"});
}

// Runs the event loop until done holds or twenty seconds have passed; whether it holds.
bool WaitFor(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void BM_MakeAndPlay(benchmark::State& state) {
    const Photo& photo = ThePhoto();
    if (photo.path.empty()) {
        state.SkipWithError("the photograph could not be made");
        return;
    }
    // The maker's folders and the player's state in the photo's folder, the player's line
    // beside them.
    const fs::path dir = photo.dir.Path();
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        setenv(variable, (dir / variable).c_str(), 1);
    const fs::path drawnFile = dir / "drawn-board";
    setenv("JIGSAW_DRAWN_BOARD_FILE", drawnFile.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The player leaves the maker at once (a process of its own); as the subreaper this
    // process gets it as a child, so that it can be ended and waited for.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    static int argc = 1;
    static char name[] = "bench_maker";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    MakeOptions preset;
    preset.pieces = 200;
    preset.seed = 1;
    preset.saved = true;
    preset.player = JIGSAW_PLAYER_PATH;
    int64_t making = 0, starting = 0;
    for (auto _ : state) {
        for (const char* variable : {"XDG_DATA_HOME", "XDG_STATE_HOME"})
            fs::remove_all(dir / variable);
        fs::remove(drawnFile);
        ShowMakerWindow(photo.path, preset);
        QPointer<QWidget> window = MainWindow();
        QPushButton* makeAndPlay = window->findChild<QPushButton*>("makeAndPlay");
        if (!WaitFor([&] { return makeAndPlay->isEnabled(); })) {
            state.SkipWithError("the maker's window did not read the photograph");
            return;
        }
        const int64_t pressed = MonotonicNs();
        makeAndPlay->click();
        if (!WaitFor([&] { return window.isNull(); })) {
            state.SkipWithError("the maker's window did not close");
            return;
        }
        const int64_t closed = MonotonicNs();
        std::optional<DrawnBoard> drawn;
        if (!WaitFor([&] { return (drawn = ReadDrawnBoard(drawnFile)).has_value(); })) {
            state.SkipWithError("the player drew no board");
            return;
        }
        kill(drawn->pid, SIGKILL);
        waitpid(drawn->pid, nullptr, 0);
        state.SetIterationTime(double(drawn->ns - pressed) / 1e9);
        making += closed - pressed;
        starting += drawn->ns - closed;
    }
    const auto average = [&](int64_t ns) {
        return benchmark::Counter(double(ns) / 1e6, benchmark::Counter::kAvgIterations);
    };
    state.counters["made and started ms"] = average(making);
    state.counters["player to board ms"] = average(starting);
}

void BM_PictureToBmp(benchmark::State& state, StoredSize size) {
    const Photo& photo = ThePhoto();
    for (auto _ : state) {
        std::vector<uint8_t> bytes = photo.bytes;
        BmpLayout layout;
        std::string why;
        if (!PictureToBmp(bytes, layout, why, size)) {
            state.SkipWithError(why.c_str());
            return;
        }
        benchmark::DoNotOptimize(bytes.data());
    }
}

} // namespace

BENCHMARK(BM_MakePuzzle)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertToBmp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MakeAndPlay)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_MakePuzzleFullSize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PictureToBmp, Fitted, StoredSize::Fitted)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PictureToBmp, FullSize, StoredSize::Full)->Unit(benchmark::kMillisecond);
