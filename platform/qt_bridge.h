#pragma once
// The few hooks between the platform layer and the Qt widgets of the UI shell. Only the
// shell includes this header; the game sees plain C++ only.

class Bitmap;
class QImage;
class QWidget;
class QPainter;
class QRect;
class WindowSurface;

// The main window owns the message boxes; none is owner before it is set. Setting it also
// hands on work posted before the application existed.
// The program writes no file but its own settings: Qt's widgets (the colour dialog's
// custom colours) would otherwise keep a settings file of their own. Call before the
// first widget is made.
void KeepToolkitSettingsOff();

void SetMainWindow(QWidget* window);
QWidget* MainWindow();
// The widget whose cursor SetCursor changes (the board); null means the main window.
void SetCursorWidget(QWidget* widget);

// The widget that shows a window surface: every change to the surface asks it, queued, to
// repaint the changed rectangle. Null detaches it.
void AttachSurface(WindowSurface& surface, QWidget* widget);
// Draws the part of the surface inside area (the widget's logical pixels), taken under the
// surface's lock; for the widget's paint event. The surface's pixels are the device
// pixels of the widget's ratio, each shown as itself. Nothing is drawn where area lies
// outside the surface.
void PaintSurface(WindowSurface& surface, QPainter& painter, const QRect& area);

// Every logical pixel, at ratio device pixels each, that a rectangle of device pixels
// touches.
QRect LogicalBounds(const QRect& device, double ratio);
// An opaque copy of a colour bitmap for Qt, its pixels standing for device pixels at ratio.
QImage ImageOfBitmap(const Bitmap& bitmap, double ratio);
