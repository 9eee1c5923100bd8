#pragma once
// The Qt side of the board view, for the UI shell only.

class QWidget;

// Creates the board widget inside parent (the main window's central area), filling it:
// it shows windowDC, holds the scroll bars, handles its own size changes (OnSize) and
// scroll requests (OnScroll), forwards mouse messages to the installed handler, and is the
// widget whose cursor SetCursor changes. One at a time; a second call returns the first.
QWidget* CreateBoardWidget(QWidget* parent);
// The board widget, or null: the parent of the board's child windows (the clock).
QWidget* BoardWidget();
// Destroys the board widget (windowDC must have been released).
void DestroyBoardWidget();
