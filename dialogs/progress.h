#pragma once
// The progress display: at most one at a time, in the program's own PROGRESS dialog or in
// a window the caller supplies. A line of text, a bar the program draws itself with the
// percentage across it, and a Stop button that the work learns of at its next step.
//
// Use: set ownDialog; Progress_Begin; Progress_SetTotal(n); Progress_Step(i) for each unit,
// stopping when it returns 0; maybe Progress_SetText and Progress_SetTotal for a second
// stage; Progress_End. The display belongs to the UI thread; Progress_Step and Progress_End
// may also be called from the timer thread (auto solve).

#include <atomic>
#include <cstdint>

#include "dialogs/placement.h"
#include "platform/graphics.h"

struct ProgressDisplay {
    // The window that shows the display; none once Stop is pressed or the display ended.
    std::atomic<DialogWindow*> progressWindow{nullptr};
    // Set by the caller before Progress_Begin: nonzero shows the own PROGRESS dialog, 0
    // the window passed to Progress_Begin.
    uint32_t ownDialog = 0;
    // While set, the Stop button of the next display is disabled.
    uint32_t stopDisabled = 0;
    int barControl = 0;  // control id of the frame that holds the bar
    int textControl = 0; // control id of the text line
    // The bar painter, `progress`, lives in progress.cpp behind its own lock.
};
extern ProgressDisplay progressDisplay;

// Control ids of the PROGRESS dialog; callers with their own window number theirs alike.
constexpr int kProgressBarControl = 101;
constexpr int kProgressTextControl = 103;
constexpr int kProgressStopControl = 2;

// Shows the display in the own dialog or in parent, with text in control textId and the
// bar in control barId, placed by the placement flags. 1, or 0 when there is no window or
// no bar painter could be made.
int Progress_Begin(DialogWindow* parent, const char* text, int barId, int textId,
                   uint32_t placement);
void Progress_SetText(const char* text);
// The value that means 100 %; shows 0 %.
void Progress_SetTotal(int32_t total);
// Reports progress: 1 to go on, 0 when the display is gone (Stop pressed or ended).
// Redraws only when the whole percentage changes. Handles pending UI events first, at
// most once a frame (16 ms) on the UI thread.
int Progress_Step(int32_t value);
// Closes the window (sending it the Stop command) and destroys the bar painter; harmless
// when nothing is shown.
void Progress_End();
void Progress_DisableStop(uint32_t flag);
// For a window's close: if it showed the display, it shows it no more.
void Progress_WindowClosed(DialogWindow* window);
