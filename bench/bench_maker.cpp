// From a 6000 x 4000 photograph (a JPEG made here: shades, edges and grain, at quality 90)
// to a written puzzle of 200 pieces, jigsaw-make run as a user runs it, scaling the
// picture down to fit 2560 x 1600 and with --full-size, side by side with ImageMagick's
// `convert photo.jpg photo.bmp` of the same file, the time to beat. The picture's decoding
// and scaling alone, in this process, shows what of the maker's time is the picture's.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "making/maker_input.h"
#include "tests/support/test_support.h"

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

// Runs the program (found on PATH when not a path) and waits for it; its exit status.
int Run(std::vector<std::string> args) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
BENCHMARK(BM_MakePuzzleFullSize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PictureToBmp, Fitted, StoredSize::Fitted)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PictureToBmp, FullSize, StoredSize::Full)->Unit(benchmark::kMillisecond);
