#pragma once
// User-interface services of the desktop: message boxes, cursors, the UI thread's queue,
// the program's own path and the millisecond clock. Plain C++ over the toolkit.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// ---- Message boxes ----------------------------------------------------------------

enum class BoxIcon { Warning, Question, Stop };
enum class BoxButtons { Ok, YesNo, YesNoCancel };
// Results, numbered as the classic interface numbers them.
enum BoxResult { BoxOk = 1, BoxCancel = 2, BoxYes = 6, BoxNo = 7 };

// The caption shown when a box is given none.
inline constexpr const char* kDefaultCaption = "Error";

// A modal box owned by the main window (or by no window before one exists). A null
// caption shows kDefaultCaption; an empty one an empty title bar. Warning and stop
// boxes are also written as one line to standard error. Returns a BoxResult.
// Meant for the UI thread. Called on another thread, an Ok box is posted to the UI thread
// and the call returns BoxOk at once (its line on standard error is written at once); a
// question is asked on the UI thread and waited for, so the UI thread must not be waiting
// for the caller meanwhile: the program asks its questions on the UI thread only.
int MessageBox(const char* text, const char* caption, BoxIcon icon,
               BoxButtons buttons = BoxButtons::Ok);

// ---- The save-file dialog -------------------------------------------------------------

// The desktop's modal dialog for a file to save to, owned by the main window, titled
// caption and proposing the file at proposedPath (its folder and name). The chosen path,
// or nullopt when cancelled. UI thread only. In test mode it takes the next scripted
// dialog answer (ScriptDialogAnswer: a path, or nullopt for Cancel).
std::optional<std::string> SaveFileDialog(const char* caption, const std::string& proposedPath);

// The desktop's modal dialog for an existing file to open, owned by the main window,
// titled caption, starting in folder and showing the files that match nameFilter (Qt's
// form: "Pictures (*.png *.jpg)"). The chosen path, or nullopt when cancelled. UI thread
// only. In test mode it takes the next scripted dialog answer, as SaveFileDialog does.
std::optional<std::string> OpenFileDialog(const char* caption, const std::string& folder,
                                          const std::string& nameFilter);

// ---- Cursors ----------------------------------------------------------------------

enum class CursorKind { Arrow, Wait, SizeWE, SizeNS, UpArrow };
void SetCursor(CursorKind kind); // applies to the cursor widget (see qt_bridge.h)
CursorKind CurrentCursor();

// ---- The UI thread ----------------------------------------------------------------

// Queues work for the UI thread and returns at once; callable from any thread.
// Work posted before the UI exists runs once it does.
void PostToUiThread(std::function<void()> work);
// Asks the main window to close, as its close box would; returns at once.
void PostCloseRequest();
// Sets the main window's title (Latin-1); from another thread it is posted. Nothing
// without a main window.
void SetMainWindowTitle(const std::string& title);
// Handles the UI events that are pending now, then returns.
void PumpMessages();
bool IsUiThread();
// Waits ms milliseconds on the UI thread while windows repaint and posted work runs, with
// user input (mouse, keys, wheel, shortcuts, the close box) dropped, not queued for later.
// On another thread, or without an application, it sleeps.
void WaitDroppingInput(uint32_t ms);

// ---- The process ------------------------------------------------------------------

// Absolute path of the running executable; where a file has replaced it under its name,
// that name.
std::string ProgramPath();
// The last part of ProgramPath, as messages name the program.
std::string ProgramName();
// Starts the program at path as a process of its own, with no arguments, that lives on
// when this one ends. False, with why, when it cannot be started.
bool StartDetached(const std::string& path, std::string& why);
// Milliseconds of a monotonic clock; the 32-bit value wraps after about 49 days.
uint32_t TimeGetTime();

// ---- Test mode --------------------------------------------------------------------
// The tests switch it on and script the answers (tests/hooks/platform.h); the boxes and
// dialogs then take their answers from the script instead of a person, and every box
// shown is recorded.

struct ShownBox {
    std::string text;
    std::optional<std::string> caption; // as given: nullopt for none
    BoxIcon icon;
    BoxButtons buttons;
    int result;
    std::string title; // the title bar as shown
    const void* owner; // the owning window (see qt_bridge.h), or null
};

bool TestScriptEnabled();
// The next scripted dialog answer; nullopt when the script has none (outer optional).
std::optional<std::optional<std::string>> TakeScriptedDialogAnswer();
