#pragma once
// Test hooks of the player's shell. Defined in app/.

// ---- The main window (main_window.h) --------------------------------------------------

// The show state chosen at start-up from "size": true for maximised.
bool StartedMaximised();
// Destroys the main window without the close path, after StartApplication in tests.
void DestroyMainWindowForTest();
// What ends the program once a quitting signal has had the game kept; null restores
// std::_Exit.
void SetExitAfterSignalForTest(void (*exit)(int status));
