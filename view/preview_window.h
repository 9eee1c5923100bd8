#pragma once
// The "Preview" window: a small sizeable child of the board area that shows the whole
// picture, kept at the picture's aspect whatever size the user drags it to. Its system
// menu offers a few scales; its close box closes it. One at a time, UI thread only.

#include <vector>

#include "platform/graphics.h"

// The scale entries appended to the system menu: their command ids (1 / (id - 20) below
// 50, id - 50 from 50 on) and texts.
struct PreviewMenuEntry {
    int id;
    const char* text;
};
const std::vector<PreviewMenuEntry>& PreviewMenuEntries();

// The scale a "curr" value stands for: 1 / v below 100, v - 100 from 100 on; a value that
// would give no size (0, 100, negative) means the picture's own size.
double PreviewScaleFromCurr(int v);
// The start scale from the settings: the asp0, asp1, ... scan that ends at the first 0
// with "curr", or at a negative value with the picture's own size.
double PreviewStartScale();

// The "&Preview" command: opens the window at a random place in the upper left quarter
// of the board area, unless one is open or there is no picture.
void OpenPreview();
// Repaints the open preview at once (after a zoom or a new picture).
void RepaintPreview();
// A system-menu command, as choosing its entry does.
void PreviewSystemCommand(int id);
