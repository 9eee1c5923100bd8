#pragma once
// Reports of failed system resources, as message boxes with the stop icon.

#include "resources/strings.h" // the codes are named by StringId

// Shows the text of the error code (most codes are string-table numbers; unknown codes
// show string 176) under the caption rule of ShowErrorBox. Returns the box's result.
int ReportError(const char* context, int code, int line);
// Shows text in an error box owned by the main window. With a context shorter than 1000
// characters the caption is "<context>. Line <line>." (or the bare context when line is
// 0); otherwise (a null or empty context included) the system's default caption. An
// empty text shows nothing and gives 0.
int ShowErrorBox(const char* context, const char* text, int line);
// The text that ReportError shows for a code.
const char* ErrorText(int code);
