#pragma once
// Test hooks of the view: the preview, clock and solved notice as shown, worked as a user
// would, and what the piece-size dialog showed. Defined in view/.

#include <cstdint>
#include <string>

#include "platform/graphics.h"
#include "view/piece_size_dialog.h"

// ---- The preview (preview_window.h) ---------------------------------------------------

bool PreviewIsOpen();
double PreviewScale();
Rect PreviewWindowRect(); // frame, in the board area's coordinates; empty while closed
Rect PreviewClientRect(); // client area, likewise
const DC* PreviewImage(); // what the last paint showed, client-sized; null before
// The window's size changed by the user: the frame resized to width x height.
void ResizePreviewFrame(int width, int height);
void ClosePreview(); // as the close box does

// ---- The piece-size dialog (piece_size_dialog.h) --------------------------------------

PieceSizeDialogSeen LastPieceSizeDialog();

// ---- The solved notice (solved_notice.h) ----------------------------------------------

// The text of the notice while it is shown, else empty.
std::string ShownSolvedNotice();

// ---- The clock window (clock_window.h) ------------------------------------------------

int ClockWindowCount(); // clock windows that exist
// The last face drawn into the window (client size), or null.
const DC* ClockFaceDC(uint32_t window);
// The window's frame and its client area, in the board area's coordinates; empty for a
// window that is gone.
Rect ClockWindowRect(uint32_t window);
Rect ClockClientRect(uint32_t window);
bool ClockWindowVisible(uint32_t window);
