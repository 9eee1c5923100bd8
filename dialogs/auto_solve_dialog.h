#pragma once
// The AUTOSOLVE dialog: modeless and without a title, "Solving..." (control 103), the
// etched frame that holds the progress bar (101), Stop (2, the default) and the speed
// slider (1011) with a tick at every unit. The game is told of the slider and of Stop
// through the calls it hands over; the dialog knows nothing of the game.

#include "dialogs/placement.h"
#include "dialogs/progress.h"

// The progress display's own ids: Progress_End closes the dialog through its Stop.
constexpr int kAutoSolveTextControl = kProgressTextControl;
constexpr int kAutoSolveBarControl = kProgressBarControl;
constexpr int kAutoSolveStopControl = kProgressStopControl;
constexpr int kAutoSolveSliderControl = 1011;

struct AutoSolveSlider {
    int minimum = -5, maximum = 0, position = -1;
};
struct AutoSolveDialogCalls {
    void (*sliderMoved)(int position) = nullptr; // the new position, at once
    void (*stopped)() = nullptr;                 // Stop pressed (or sent); the dialog closes
};

// UI thread. Shows the dialog owned by the main window with the slider set, and handles
// pending events. Null without an application.
DialogWindow* CreateAutoSolveDialog(const AutoSolveSlider& slider,
                                    const AutoSolveDialogCalls& calls);
