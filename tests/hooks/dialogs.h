#pragma once
// Test hooks of the dialogs: what the small dialogs' edits held, the auto solve dialog
// worked as a user would, and the progress display's bar. Defined in dialogs/.

#include <string>
#include <vector>

#include "dialogs/auto_solve_dialog.h"
#include "dialogs/progress.h"
#include "platform/graphics.h"

// ---- The small dialogs (small_dialogs.h) ----------------------------------------------

// In test mode each scripted answer is typed over the edit. This is what the edit held
// each time an answer was due, oldest first: the initial text, then what a refusal left.
std::vector<std::string> ScriptedEditTexts();
void ResetSmallDialogs();

// ---- The auto solve dialog (auto_solve_dialog.h) --------------------------------------

// The slider as shown; all zero without the dialog.
AutoSolveSlider AutoSolveSliderOf(DialogWindow* dialog);
// Moves the slider as the user would; false without the dialog.
bool MoveAutoSolveSlider(DialogWindow* dialog, int position);
// Clicks Stop; false without the dialog.
bool PressAutoSolveStop(DialogWindow* dialog);

// ---- The progress display (progress.h) ------------------------------------------------

// Ends any display and clears the flags.
void ResetProgressDisplay();
// The window's DC that the bar is drawn into (window client coordinates), and the bar's
// rectangle in it; null and empty while no bar painter with its layers exists.
DC* ProgressWindowDC();
Rect ProgressBarRect();
