#pragma once
// The colour dialog and the command that chooses the board's background colour with it.

#include "platform/graphics.h"

// The colour dialog owned by the main window, starting at colour, with customColours.
// 1 and colour set when the user chose one.
int ChooseCustomColour(ColorRef& colour);
// Command "Background colour": choose, repaint the board, keep the colours in the settings.
void ChooseBackground();
