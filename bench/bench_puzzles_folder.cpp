// The maker's list of the puzzles folder with 50 puzzles of 800 x 600 pictures in it: the
// listing as every start makes it (thumbnails from the cache), the first one that makes
// the thumbnails, and the window opened on the list until it has been drawn (the aim:
// within 0.5 s).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "maker/maker_window.h"
#include "maker/puzzles_folder.h"
#include "platform/qt_bridge.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPuzzles = 50;

// The offscreen display warns about window hints on every window; nothing of ours.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (!message.contains("propagateSizeHints")) qt_message_output(type, context, message);
}

// The folders, made once for the whole run in a temporary folder of their own.
struct Folders {
    fs::path root, puzzles, cache;
    Folders() {
        root = fs::temp_directory_path() / ("jigsaw-bench-folder-" + std::to_string(getpid()));
        puzzles = root / "data/jigsaw/puzzles";
        cache = root / "cache/jigsaw/thumbnails";
        fs::create_directories(puzzles);
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
        const std::string script = "#!/bin/sh\nexit 0\n";
        WriteTestFile(root / "player", std::vector<uint8_t>(script.begin(), script.end()));
        WriteTestFile(root / "picture.bmp", MakeTestBmp(800, 600, [](int x, int y) {
                          return uint32_t(x & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 | 0x80;
                      }));
        StoredPicture picture;
        std::string why;
        if (!ReadPicture((root / "picture.bmp").string(), picture, why)) std::abort();
        MakeOptions options;
        options.player = (root / "player").string();
        for (int i = 0; i < kPuzzles; ++i) {
            options.seed = uint32_t(i);
            options.pieces = 20 + 5 * i;
            if (!MakePuzzleFile(picture, options, (puzzles / ("puzzle " + std::to_string(i))).string(),
                                why))
                std::abort();
        }
    }
    ~Folders() { fs::remove_all(root); }
};

Folders& TheFolders() {
    static Folders folders;
    return folders;
}

void BM_ListFromTheCache(benchmark::State& state) {
    Folders& f = TheFolders();
    ListPuzzles(f.puzzles.string(), f.cache.string());
    for (auto _ : state)
        benchmark::DoNotOptimize(ListPuzzles(f.puzzles.string(), f.cache.string()));
    state.counters["puzzles"] = kPuzzles;
}
BENCHMARK(BM_ListFromTheCache)->Unit(benchmark::kMillisecond);

void BM_ListMakingEveryThumbnail(benchmark::State& state) {
    Folders& f = TheFolders();
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(f.cache);
        state.ResumeTiming();
        benchmark::DoNotOptimize(ListPuzzles(f.puzzles.string(), f.cache.string()));
    }
}
BENCHMARK(BM_ListMakingEveryThumbnail)->Unit(benchmark::kMillisecond);

// From the window's making to its list drawn, the thumbnails cached.
void BM_WindowOpensOnTheList(benchmark::State& state) {
    Folders& f = TheFolders();
    ListPuzzles(f.puzzles.string(), f.cache.string());
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "bench_puzzles_folder";
    static char* argv[] = {name, nullptr};
    qInstallMessageHandler(QuietHandler);
    static QApplication app(argc, argv);
    for (auto _ : state) {
        ShowMakerWindow("", {});
        QWidget* window = MainWindow();
        window->repaint();
        QApplication::processEvents();
        state.PauseTiming();
        delete window;
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WindowOpensOnTheList)->Unit(benchmark::kMillisecond);

} // namespace
