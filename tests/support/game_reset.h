#pragma once
// Every game module back to its start-up state, for tests and benchmarks.

// In the order the modules need: what holds buffers or timers first (a drag under way,
// the clock, the kept game's look and writer, the progress display), then the puzzle with
// its release hooks, the boxes, the board and the view's buffers, the picture and the
// reader, the model, the timer list, the flags, the dialogs and the test script. The board widget, if one was made,
// must be gone; the settings file is not touched.
void ResetGameForTest();
