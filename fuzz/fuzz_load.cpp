// Fuzz target: whole program files through what the player does with its own file at
// start: the container reader, the picture loader and the making driver, on the headless
// screen with an offscreen application and scripted message boxes, no window, no timer
// thread. Afterwards every module is put back, so each input starts from a fresh start.
#include <QApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "board/board_window.h"
#include "board/screen.h"
#include "container/container_reader.h"
#include "container/game_reset.h"
#include "platform/qt_bridge.h"
#include "platform/ui.h"
#include "timers/timer.h"

namespace {

std::string folder, inputPath;

void LeaveScratchFolder() {
    std::remove(inputPath.c_str());
    rmdir(folder.c_str());
}

// Each input is written to a file of a folder of its own, which goes at exit. Nothing
// the load does writes a setting unless a dialog is answered, and none is.
void MakeScratchFolder() {
    char name[] = "/tmp/jigsaw-fuzz-load-XXXXXX";
    if (!mkdtemp(name)) std::abort();
    folder = name;
    inputPath = folder + "/puzzle";
    std::atexit(LeaveScratchFolder);
}

// The offscreen display warns about window hints on every dialog; nothing of ours.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains("propagateSizeHints")) return;
    qt_message_output(type, context, message);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    qInstallMessageHandler(QuietHandler);
    static QApplication app(*argc, *argv);
    KeepToolkitSettingsOff();
    EnableTestScript();
    MakeScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = std::fopen(inputPath.c_str(), "wb");
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) std::abort();

    if (!CreateTimerListForTest()) std::abort();
    UseTestWindow(640, 480);
    if (!InitViewDCs()) std::abort();
    ReadContainerFrom(inputPath.c_str());
    ResetGameForTest();
    return 0;
}
