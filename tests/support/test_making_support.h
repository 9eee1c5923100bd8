// Helpers for tests that make real puzzles: a main window with the view over it, and a
// picture loaded from a BMP made in code. ResetGameForTest (container/game_reset.h) puts
// every module back.
// The helpers assert with gtest; call them inside ASSERT_NO_FATAL_FAILURE.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "container/game_reset.h"

class QMainWindow;

// A main window of width x height standing for the program's, the view's DCs made for it.
class TestMainWindow {
  public:
    TestMainWindow();
    TestMainWindow(const TestMainWindow&) = delete;
    TestMainWindow& operator=(const TestMainWindow&) = delete;
    ~TestMainWindow();

    void Open(int width, int height);
    void Close();
    QMainWindow* Window() const { return window_.get(); }

  private:
    std::unique_ptr<QMainWindow> window_;
};

// A smooth picture of width x height, so that every piece differs.
std::function<uint32_t(int, int)> SmoothPicture(int width, int height);

// Writes a BMP of width x height with pixel(x, y) to path and loads it as the picture.
void LoadBmpPicture(const std::filesystem::path& path, int width, int height,
                    const std::function<uint32_t(int, int)>& pixel);
