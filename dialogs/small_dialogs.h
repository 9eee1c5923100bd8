#pragma once
// The small modal input dialogs, owned by the main window and centred in its client
// area: an integer, a box name, a time limit in minutes. A dialog that cannot be shown
// counts as cancelled.

#include <cstdint>

// "Get integer": the entered signed number (text that is not a number gives 0), or -1
// when cancelled.
int DlgGetInt(int initial);

// "Box name": a name of at most 16 characters (a longer one is refused with a warning and
// cut in the edit, and the dialog stays open). On OK copies it into field, which holds max
// characters and a terminator: whole when it fits, otherwise its first max - 1 characters.
// 1 when a name (possibly empty) was entered, 0 when cancelled.
int DlgGetName(char* field, int max);

// "Time limit": the entered minutes (text that is not a number gives 0; above 999 is
// refused with a warning, the edit set to 999, and the dialog stays open), or 0 when
// cancelled.
uint32_t DlgGetTimeLimit(uint32_t initialMinutes);
