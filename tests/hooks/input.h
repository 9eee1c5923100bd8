#pragma once
// Test hooks of the input. Defined in input/.

// ---- The mouse (mouse.h) --------------------------------------------------------------

// How many times the bookkeeping has called SetCursor since the last reset.
int MouseCursorChanges();
// Back to the start-up state: no press, no drag, normal cursor, no menu shower.
void ResetMouse();
