#pragma once
// Auto solve: piece 0 turned upright and glided to where the picture lies centred, then one
// free neighbour of the growing cluster at a time fetched and merged into piece 0's group,
// until the group holds every piece or Stop is pressed. A modeless dialog shows the share
// of pieces in the cluster, Stop and a speed slider that acts at once.

#include <atomic>
#include <cstdint>

#include "dialogs/placement.h"
#include "timers/timer.h"

// The AUTOSOLVE dialog while it is shown; Stop clears it, which the solver takes as the
// order to finish.
extern std::atomic<DialogWindow*> autoSolveDialog;

// The driver on the timer thread. It acts only when busyCount is back at waitValue (no
// fetch or glide runs), one merge, one progress step and one new fetch per tick.
class AutoSolver : public Timer {
  public:
    int Tick() override;

    int32_t waitValue = 0;     // busyCount with the solver's own 1 added
    int32_t savedFastDrag = 0; // FlagFastDrag as it was, given back at the end
    int32_t done = 0;          // set: the next tick with no animation running finishes

  private:
    // The last merge, the flag cleared, the boxes, Fast drag given back, busyCount lowered;
    // destroys the solver.
    void Finish();
};

// Command Auto solve (UI thread). Nothing without a puzzle.
void AutoSolve();

// The dialog's slider moved to position p: moveStep = -p, written to the settings.
void OnAutoSolveSlider(int position);
