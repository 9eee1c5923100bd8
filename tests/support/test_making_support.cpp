#include "test_making_support.h"

#include <QMainWindow>
#include <QWidget>
#include <gtest/gtest.h>

#include "board/background.h"
#include "board/board_window.h"
#include "board/rendering.h"
#include "board/screen.h"
#include "boxes/boxes.h"
#include "container/container_reader.h"
#include "container/picture.h"
#include "dialogs/dialog_window_qt.h"
#include "dialogs/progress.h"
#include "dialogs/small_dialogs.h"
#include "geometry/piece_image.h"
#include "geometry/puzzle_model.h"
#include "input/mouse.h"
#include "platform/qt_bridge.h"
#include "platform/ui.h"
#include "services/state_flags.h"
#include "test_support.h"
#include "tests/hooks/board.h"
#include "tests/hooks/dialogs.h"
#include "timers/clock.h"
#include "timers/timer.h"
#include "view/clock_window.h"

TestMainWindow::TestMainWindow() = default;

TestMainWindow::~TestMainWindow() {
    Close();
}

void TestMainWindow::Open(int width, int height) {
    window_ = std::make_unique<QMainWindow>();
    window_->setCentralWidget(new QWidget);
    window_->resize(width, height);
    SetMainWindow(window_.get());
    InstallClockWindow();
    UseTestWindow(width, height);
    ASSERT_TRUE(InitViewDCs());
}

void TestMainWindow::Close() {
    if (!window_) return;
    SetMainWindow(nullptr);
    window_.reset();
}

std::function<uint32_t(int, int)> SmoothPicture(int width, int height) {
    return [width, height](int x, int y) {
        return uint32_t((x + y) * 7 % 256) << 16 | uint32_t(y * 255 / height) << 8 |
               uint32_t(x * 255 / width);
    };
}

void LoadBmpPicture(const std::filesystem::path& path, int width, int height,
                    const std::function<uint32_t(int, int)>& pixel) {
    ASSERT_TRUE(WriteTestFile(path, MakeTestBmp(width, height, pixel)));
    ASSERT_TRUE(LoadPicture(path.c_str(), 0));
}

std::optional<std::string> ProgressText() {
    QWidget* window = AsWidget(progressDisplay.progressWindow.load());
    if (!window) return std::nullopt;
    QWidget* text = FindControl(window, kProgressTextControl);
    if (!text) return std::nullopt;
    return text->property("text").toString().toStdString();
}

StopWhenShown::StopWhenShown(std::string text) : text_(std::move(text)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        // Only once the display is fully up, with its bar.
        if (pressed || !ProgressWindowDC() || ProgressText() != text_) return;
        pressed =
            SendCommand(AsWidget(progressDisplay.progressWindow.load()), kProgressStopControl);
    });
    timer_.start(0);
}
