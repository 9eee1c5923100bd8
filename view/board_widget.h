#pragma once
// The board widget: the Qt side of the board's screen, for the UI shell only.

#include <functional>

class QWidget;

// Creates the board widget inside parent (the main window's central area), filling it:
// it shows the board's surface, holds the scroll bars, handles its own size changes
// (OnSize) and scroll requests (OnScroll), forwards mouse messages to the installed
// handler, and is the widget whose cursor SetCursor changes. One at a time; a second call
// returns the first.
QWidget* CreateBoardWidget(QWidget* parent);
// The board widget, or null.
QWidget* BoardWidget();
// The parent of the board's child windows (the clock, the preview): the board widget, else
// the main window's central widget, else the main window itself; null without either.
QWidget* BoardArea();
// While held, the board does not follow its widget's size changes: a window on its way to
// the screen goes through sizes (the toolkit's first layout at the normal size, then the
// window manager's) that are not worth buffers and paints. Lifting the hold applies
// nothing by itself; the sizes that come after it are followed as they come.
void HoldBoardSize(bool hold);
// The board takes its widget's size, unless it has it already or is held.
void SyncBoardSize();
// When the widget's screen has another ratio than the board (the window moved to another
// screen): the board takes it, and the puzzle is cut again at the zoom that keeps its
// size, once no drag, making or animation is in the way. The widget calls it on a screen
// change.
void FollowScreenRatio();
// Destroys the board widget (windowDC must have been released).
void DestroyBoardWidget();

enum class MouseMessage { Move, LeftDown, LeftUp, LeftDoubleClick, RightDown };
// Receives the board widget's mouse messages with client coordinates; none: ignored.
using MouseHandler = std::function<void(MouseMessage message, int x, int y)>;
void SetMouseHandler(MouseHandler handler);
