#pragma once
// The Qt side of DialogWindow, for the UI shell only: converting handles, and control ids
// as the dialog layouts number them.
//
// A control's command is its button's clicked signal: SendCommand emits it even when the
// button is disabled, as a command sent to a window is delivered whatever its buttons show.

#include "dialogs/placement.h"

#include <QFlags>
#include <Qt>

class QWidget;

// The buttons every dialog layout numbers alike.
constexpr int kOkControl = 1;
constexpr int kCancelControl = 2;

DialogWindow* AsDialogWindow(QWidget* window);
QWidget* AsWidget(DialogWindow* window);

void SetControlId(QWidget* control, int id);
// The first descendant of window with that id, or null.
QWidget* FindControl(QWidget* window, int id);
// Emits the clicked signal of the button with that id; false when window has none.
bool SendCommand(QWidget* window, int id);

// The flags of a dialog without a caption. A window manager on X leaves the caption off
// when asked; on Wayland Qt draws the frame itself, caption and buttons, unless the window
// has none.
Qt::WindowFlags CaptionlessDialogFlags();
