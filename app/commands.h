#pragma once
// The command dispatcher: every command of the menus and accelerators, its guards, and
// the commands the shell carries out itself.

// Runs command id after the guards: while busyCount is nonzero the box, cheat, background
// and zoom commands are refused; while FlagMaking is set everything is; unknown ids and
// the commands not yet wired are ignored.
void OnCommand(int id);
// Whether the main window may close: 1 at once when the game is unchanged since it was
// made, read or saved, or complete; otherwise "Save the game before closing?" with Yes
// (Save as; a cancelled or failed save keeps the game), No (close) and Cancel (keep it).
int QueryExit();
// Save as: the save-file dialog proposes ProposedSaveName, and the game is written there.
// A failure is told in a warning box, the game running on as unsaved. True once saved.
bool SaveGameAs();
// Reads the program's own container again, after the question QueryExit asks (with
// "before restarting?"; Cancel or an unsaved Yes keep the game). When the read fails,
// asks for a piece count and makes a new puzzle from the loaded picture until one stands
// or the dialog is cancelled (the board then stays empty). Nothing without a puzzle,
// while making or during auto solve.
void RestartPuzzle();

// True for the commands OnCommand carries out; the rest of the menus are ignored.
bool IsHandledCommand(int id);
// The guards of OnCommand: whether command id would be carried out now.
bool CommandAllowed(int id);
