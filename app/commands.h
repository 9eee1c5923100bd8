#pragma once
// The command dispatcher: every command of the menus and accelerators, its guards, and
// the commands the shell carries out itself.

// Runs command id after the guards: while busyCount is nonzero the box, cheat, background
// and zoom commands are refused; while FlagMaking is set everything is; unknown ids and
// the commands not yet wired are ignored.
void OnCommand(int id);
// The main window may always close: nothing is asked, nothing saved. Always 1.
int QueryExit();
// Reads the program's own container again. When that fails, asks for a piece count and
// makes a new puzzle from the loaded picture until one stands or the dialog is
// cancelled (the board then stays empty). Nothing without a puzzle, while making or
// during auto solve.
void RestartPuzzle();

// True for the commands OnCommand carries out; the rest of the menus are ignored.
bool IsHandledCommand(int id);
// The guards of OnCommand: whether command id would be carried out now.
bool CommandAllowed(int id);
