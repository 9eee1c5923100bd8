#pragma once
// The board window's life and messages, headless: its DCs at start-up and shutdown, and
// what a size change or a scroll request does to the buffers, the bars and the board. The
// board widget (view/) calls the messages; tests call them directly.

#include "platform/graphics.h"

// Start-up: the custom colours read, the bars' thickness read. 0 without windowDC.
int InitViewDCs();
// Shutdown: the bitmaps of the picture, the template and both buffers go.
void ReleaseViewDCs();

// The client area is now w x h: buffers grow (never shrink), bars are laid out again, the
// board recomposed and the window repainted. 0 without windowDC or when buffers fail.
int OnSize(int w, int h);
// A request from the vertical or the horizontal bar.
void OnScroll(bool vertical, int code);
