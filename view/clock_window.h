#pragma once
// The "Clock" window: a small captioned child of the main window's board area that the
// user moves by its caption. It is drawn only when told: ClockLayout sizes and shows it,
// ClockShow draws the time left. Windows are named by number so that work posted from
// the timer thread can name a window that is gone meanwhile; such work does nothing.
//
// Everything here runs on the UI thread; the clock posts it with PostToUiThread.

#include <cstdint>

#include "platform/graphics.h"

// What the face shows: minutes without leading zeros, seconds of the minute in two digits.
struct ClockFace {
    uint32_t minutes = 0;
    uint32_t seconds = 0;
    friend bool operator==(const ClockFace&, const ClockFace&) = default;
};
ClockFace ClockFaceText(uint32_t remainingMs);

// Installs the four calls below as the clock's window (SetClockWindowCalls).
void InstallClockWindow();

// A hidden clock window 30 x 30 at (0, 0) of the board area; 0 when there is no main
// window to hold it.
uint32_t CreateClockWindow();
// Sizes the window to fit "000:00", keeping its position, and shows it.
void ClockLayout(uint32_t window);
// Draws the remaining time on the face.
void ClockShow(uint32_t window, uint32_t remainingMs);
// Closes and destroys the window.
void CloseClockWindow(uint32_t window);
