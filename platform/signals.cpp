#include "platform/signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGHUP, SIGINT};

struct SignalPipe {
    int readEnd = -1;
    int writeEnd = -1;
    QSocketNotifier* notifier = nullptr;
    void (*quit)(int) = nullptr;
};
SignalPipe signalPipe;
volatile sig_atomic_t writeEnd = -1; // what the handler may read

void OnSignal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe already holds a signal for the UI thread: nothing is lost.
    [[maybe_unused]] const ssize_t written = write(writeEnd, &number, 1);
    errno = saved;
}

void ReadSignals() {
    unsigned char number;
    while (read(signalPipe.readEnd, &number, 1) == 1)
        if (signalPipe.quit) signalPipe.quit(number);
}

} // namespace

bool WatchQuitSignals(void (*quit)(int signal)) {
    StopWatchingQuitSignals();
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    signalPipe.readEnd = ends[0];
    signalPipe.writeEnd = ends[1];
    signalPipe.quit = quit;
    writeEnd = ends[1];
    signalPipe.notifier =
        new QSocketNotifier(ends[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(signalPipe.notifier, &QSocketNotifier::activated, ReadSignals);
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kQuitSignals)
        sigaction(signal, &action, nullptr);
    return true;
}

void StopWatchingQuitSignals() {
    if (signalPipe.readEnd < 0) return;
    for (int signal : kQuitSignals)
        std::signal(signal, SIG_DFL);
    delete signalPipe.notifier;
    writeEnd = -1;
    close(signalPipe.readEnd);
    close(signalPipe.writeEnd);
    signalPipe = SignalPipe{};
}
