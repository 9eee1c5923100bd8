// The player: plays the jigsaw container appended to its own file. No command line.
#include <QApplication>

#include "app/main_window.h"
#include "platform/qt_bridge.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    KeepToolkitSettingsOff();
    // The loop ends when the main window is destroyed, not when the last window closes:
    // message boxes shown after start-up failures are windows of their own.
    QApplication::setQuitOnLastWindowClosed(false);
    return RunApplication();
}
