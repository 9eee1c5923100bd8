// The line of the board's first paint, for benchmarks.
#include "app/drawn_board_report.h"

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "view/board_widget.h"

namespace {

void AppendLine(const std::string& path) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[64];
    // The seconds are widened before multiplying, so 12 s and 345 ns give 12000000345. The longest
    // line fits the 64 bytes, so length is also the number of bytes to write.
    const int length = std::snprintf(line, sizeof line, "%d %lld\n", int(getpid()),
                                     (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
    // O_APPEND puts each run's line after the earlier ones.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (write(fd, line, size_t(length)) != length) std::perror(path.c_str());
    close(fd);
}

// Waits for one paint of the board and then deletes itself; as the board's child it goes with the
// board if no paint comes.
class FirstPaint final : public QObject {
  public:
    FirstPaint(QWidget& board, std::string path) : QObject(&board), path_(std::move(path)) {
        board.installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            // Removed at the first paint, so later paints add no further lines.
            watched->removeEventFilter(this);
            // A queued call runs after the whole window's paint and its flush.
            QTimer::singleShot(0, this, [this] {
                AppendLine(path_);
                deleteLater();
            });
        }
        // False passes the event on, so the board still paints.
        return false;
    }

  private:
    std::string path_;
};

} // namespace

void ReportFirstDrawnBoard() {
    const char* path = std::getenv("JIGSAW_DRAWN_BOARD_FILE");
    if (!path || !*path) return;
    if (QWidget* board = BoardWidget()) new FirstPaint(*board, path);
}
