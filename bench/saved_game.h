// A 270-piece (18 x 15) saved game for the benchmarks that start or re-cut a real puzzle.
#pragma once

#include <cstdint>
#include <filesystem>

#include "tests/support/test_making_support.h"
#include "tests/support/test_support.h"

// A saved game of a smooth width x height picture, cut from seed and written as the
// player carries it into a temporary directory, with an offscreen application, a timer
// list without its thread and a 1280 x 1024 test main window standing for the player's.
// Every game module is reset on Open and when it goes.
class SavedGameBench {
  public:
    static constexpr int kColumns = 18, kRows = 15;

    SavedGameBench() = default;
    SavedGameBench(const SavedGameBench&) = delete;
    SavedGameBench& operator=(const SavedGameBench&) = delete;
    ~SavedGameBench();

    bool Open(int width, int height, uint32_t seed);
    const std::filesystem::path& Path() const { return path_; }

  private:
    TempDir dir_;
    TestMainWindow window_;
    std::filesystem::path path_;
};
