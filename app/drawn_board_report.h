#pragma once
// For benchmarks that time the player's start from outside it: with JIGSAW_DRAWN_BOARD_FILE
// set, the board's first paint after start-up appends one line to that file, once the paint
// has been handed to the window system: the process id and CLOCK_MONOTONIC in nanoseconds.
// Unset or empty (the default), nothing is watched or written.

// After start-up, before the message loop.
void ReportFirstDrawnBoard();
