#include "bench/saved_game.h"

#include <QApplication>

#include <cstdlib>
#include <vector>

#include "container/records.h"
#include "formats/container_format.h"
#include "geometry/puzzle_model.h"
#include "geometry/random.h"
#include "platform/ui.h"
#include "tests/hooks/geometry.h"
#include "tests/hooks/platform.h"
#include "tests/hooks/timers.h"
#include "tests/support/game_reset.h"
#include "timers/timer.h"

namespace {

void StartOffscreenApplication() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication app(argc, argv);
    EnableTestScript();
}

} // namespace

bool SavedGameBench::Open(int width, int height, uint32_t seed) {
    StartOffscreenApplication();
    if (!dir_.Enter("bench-saved-game")) return false;
    ResetGameForTest();
    if (!CreateTimerListForTest()) return false;
    window_.Open(1280, 1024);
    const std::vector<uint8_t> bmp = MakeTestBmp(width, height, SmoothPicture(width, height));
    pictureWidth = width;
    pictureHeight = height;
    columns = kColumns;
    rows = kRows;
    cellWidth = width / kColumns;
    cellHeight = height / kRows;
    SeedRandom(seed);
    CutTestGrid(Rect{0, 0, 1280, 1024});
    const PuzzleRecord record = RecordOfPuzzle(rows, columns, pieces, edges, stackOrder);
    ResetPuzzleModel();
    const std::vector<uint8_t> player = {'p', 'l', 'a', 'y', 'e', 'r'};
    std::vector<uint8_t> file;
    if (!WriteContainer(player, bmp, record, file)) return false;
    path_ = dir_.Path() / "puzzle";
    return WriteTestFile(path_, file);
}

SavedGameBench::~SavedGameBench() {
    ResetGameForTest();
    window_.Close();
    dir_.Leave();
}
