#pragma once
// The frame of the program: start-up in its order, the main window with its menu bar and
// accelerators, the handling of its messages, shutdown, and the two texts that every
// message box uses. Plain C++; the window itself is a Qt widget inside main_window.cpp.

inline constexpr int kAppCaptionSize = 40;
inline constexpr int kMessageTextSize = 128;
extern char appCaption[kAppCaptionSize];   // string 10: empty, so boxes have no title
extern char messageText[kMessageTextSize]; // a string-table text loaded for a box

// The program's run: start-up, the message loop, shutdown. Needs a QApplication. Returns
// the exit code: 0 after the loop, 1 after a start-up failure.
int RunApplication();

// Start-up up to and including the accelerators and the quit hooks, with the container
// read from containerPath (null: the program's own file), a kept game offered first. 1 when the loop may be entered; after a
// failure 0, with everything started torn down again.
int StartApplication(const char* containerPath);
// Everything between creating the window and showing it; 0 after a failure that has
// reported itself.
int InitApplication();
// The orderly teardown when the window closes: the game kept, sound off, clock stopped,
// progress closed, a wait of at most 500 ms for hint animations, the timer thread
// stopped, then the puzzle, boxes and view released.
void ShutdownApplication();

// The path Restart reads the container from again; null for the program's own file.
const char* ContainerPath();

// Sets or clears the check mark of a menu item.
void CheckMenuItem(int command, bool checked);
bool MenuItemChecked(int command);
// Shows the box of command About: the program's name and version.
void ShowAboutBox();
