// The line that benchmarks time the player's start by: written once, after the board's
// first paint from the moment it is asked for, and only when JIGSAW_DRAWN_BOARD_FILE is set.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/drawn_board_report.h"
#include "platform/ui.h"
#include "tests/support/test_support.h"
#include "view/board_widget.h"

namespace fs = std::filesystem;

namespace {

// Times a real board widget's paints from outside and checks that the reported line falls between
// the first and the second. The report is asked for once in each case, after the environment
// variable has been set or removed, and the file is then read back. The paint times and the time
// in the file can be compared because both count nanoseconds of the monotonic clock.
long long MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

// The times of a widget's paint events.
class PaintTimes final : public QObject {
  public:
    std::vector<long long> times;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // A filter sees the event before the widget does, so the time is taken just before the
        // board paints. Returning false lets the paint go on.
        if (event->type() == QEvent::Paint) times.push_back(MonotonicNs());
        return false;
    }
};

std::vector<std::string> Lines(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Runs the event loop for a while, so that every paint asked for is done.
void Settle() {
    // Twenty rounds of 5 ms, so at least 100 ms in all.
    for (int i = 0; i < 20; ++i) {
        PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

TEST(DrawnBoardReport, OneLineAfterTheFirstPaintOnlyWhenAsked) {
    TempDir dir;
    ASSERT_TRUE(dir.Enter("jigsaw-drawn-board"));
    QWidget parent;
    QWidget* board = CreateBoardWidget(&parent);
    parent.resize(200, 150);
    parent.show();
    // The paints caused by showing the window are over before the filter is installed.
    Settle();
    PaintTimes paints;
    board->installEventFilter(&paints);
    struct Case {
        const char* variable; // null: unset
        bool written;
    };
    // An empty value counts as unset. The last one is a relative name, found under the temporary
    // directory that the test has entered.
    const Case cases[] = {{nullptr, false}, {"", false}, {"drawn", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable ? c.variable : "unset");
        const fs::path file = dir.Path() / "drawn";
        fs::remove(file);
        if (c.variable)
            setenv("JIGSAW_DRAWN_BOARD_FILE", c.variable, 1);
        else
            unsetenv("JIGSAW_DRAWN_BOARD_FILE");
        ReportFirstDrawnBoard();
        Settle();
        EXPECT_FALSE(fs::exists(file)) << "written before a paint";
        paints.times.clear();
        for (int paint = 0; paint < 2; ++paint) {
            board->update();
            Settle();
        }
        // Exactly two paints, since the bounds below need one on either side of the line.
        ASSERT_EQ(paints.times.size(), 2u);
        const std::vector<std::string> lines = Lines(file);
        ASSERT_EQ(lines.size(), c.written ? 1u : 0u);
        if (!c.written) continue;
        long long pid = 0, ns = 0;
        ASSERT_EQ(std::sscanf(lines[0].c_str(), "%lld %lld", &pid, &ns), 2) << lines[0];
        EXPECT_EQ(pid, getpid());
        EXPECT_GT(ns, paints.times[0]);
        EXPECT_LT(ns, paints.times[1]);
    }
    unsetenv("JIGSAW_DRAWN_BOARD_FILE");
    DestroyBoardWidget();
}

} // namespace
