// Fuzz target: whole program files through what the player does with its own file at
// start: the kept game looked up and, when there is one to resume, taken up; the container
// reader, the picture loader and the making driver, on the headless screen with an
// offscreen application and scripted message boxes, no window, no timer thread.
// Afterwards every module is put back, so each input starts from a fresh start.
//
// An input that ends with a u32 length L and "kept" carries a kept game: the L bytes
// before those eight are the kept file of the puzzle that the bytes before them make.
#include <QApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "board/board_window.h"
#include "board/screen.h"
#include "container/container_reader.h"
#include "container/kept_game.h"
#include "platform/files.h"
#include "platform/qt_bridge.h"
#include "platform/ui.h"
#include "tests/hooks/board.h"
#include "tests/hooks/container.h"
#include "tests/hooks/platform.h"
#include "tests/hooks/timers.h"
#include "tests/support/game_reset.h"
#include "timers/timer.h"

namespace {

constexpr char kKeptMark[] = {'k', 'e', 'p', 't'};

std::string folder, inputPath;

void LeaveScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// Each input is written to a file of a folder of its own, the kept game to the state
// folder inside it; it all goes at exit. Nothing the load does writes a setting unless a
// dialog is answered, and none is.
void MakeScratchFolder() {
    char name[] = "/tmp/jigsaw-fuzz-load-XXXXXX";
    if (!mkdtemp(name)) std::abort();
    folder = name;
    inputPath = folder + "/puzzle";
    setenv("XDG_STATE_HOME", (folder + "/state").c_str(), 1);
    std::atexit(LeaveScratchFolder);
}

void WriteOrAbort(const std::string& path, const uint8_t* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) std::abort();
}

// The size of the kept game the input carries at its end, 0 for none.
size_t KeptSize(const uint8_t* data, size_t size) {
    if (size < 8 || std::memcmp(data + size - 4, kKeptMark, 4) != 0) return 0;
    uint32_t kept;
    std::memcpy(&kept, data + size - 8, 4);
    return kept <= size - 8 ? kept : 0;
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
    const size_t kept = KeptSize(data, size);
    const size_t puzzleSize = kept ? size - 8 - kept : size;
    WriteOrAbort(inputPath, data, puzzleSize);
    const std::string keptPath = KeptGameFileOf(inputPath);
    if (kept && !keptPath.empty()) {
        if (!MakeFolders(keptPath.substr(0, keptPath.find_last_of('/')))) std::abort();
        WriteOrAbort(keptPath, data + puzzleSize, kept);
    }

    if (!CreateTimerListForTest()) std::abort();
    UseTestWindow(640, 480);
    if (!InitViewDCs()) std::abort();
    // As the shell starts, the resume question answered Yes.
    if (BeginKeeping(inputPath.c_str()))
        ReadKeptGame(inputPath.c_str());
    else
        ReadContainerFrom(inputPath.c_str());
    ResetGameForTest();
    if (!keptPath.empty()) RemoveFile(keptPath);
    return 0;
}
