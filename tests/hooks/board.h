#pragma once
// Test hooks of the board: a window surface without a widget, and the resets of the
// screen, the view, the rendering and the background. Defined in board/.

// ---- The screen (screen.h) ------------------------------------------------------------

// A window surface of w x h with no widget, as windowDC and the client area.
void UseTestWindow(int w, int h);
// The screen back to the start-up state: no buffers, no bars, no surface, scroll 0, no
// peek overlay. The board widget, if one was made, must be gone. ResetView resets it
// with the window's own state.
void ResetScreen();

// ---- The board window (board_window.h) ------------------------------------------------

// Back to the start-up state: no buffers, no bars, no surface, scroll 0; the board widget,
// if one was made, must be gone.
void ResetView();

// ---- Rendering (rendering.h) ----------------------------------------------------------

// Back to the start-up state: empty dirty rectangle, no drag buffers.
void ResetRendering();

// ---- The background (background.h) ---------------------------------------------------

// No template, no brush, the default colour and custom colours.
void ResetBackground();
