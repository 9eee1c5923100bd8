// Helpers for tests that make real puzzles: a main window with the view over it, and a
// picture loaded from a BMP made in code. ResetGameForTest (game_reset.h) puts every
// module back.
// The helpers assert with gtest; call them inside ASSERT_NO_FATAL_FAILURE.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QTimer>

#include "tests/support/game_reset.h"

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

// The progress display's text line, or nullopt while no display is shown.
std::optional<std::string> ProgressText();

// Presses Stop the first time a progress display shows the text; the timer fires inside
// the display's own event pumping.
class StopWhenShown {
  public:
    explicit StopWhenShown(std::string text);
    bool pressed = false;

  private:
    std::string text_;
    QTimer timer_;
};
