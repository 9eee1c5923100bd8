// The player: plays the jigsaw container appended to its own file. No command line.
#include <QApplication>

#include "app/main_window.h"
#include "platform/qt_bridge.h"
#include "platform/toolkit_start.h"

int main(int argc, char** argv) {
    HoldToolkitStartMessages(); // no display: one line and status 1, not an abort
    QApplication app(argc, argv);
    ReleaseToolkitStartMessages();
    KeepToolkitSettingsOff();
    // The loop ends when the main window is destroyed, not when the last window closes:
    // message boxes shown after start-up failures are windows of their own.
    QApplication::setQuitOnLastWindowClosed(false);
    return RunApplication();
}
