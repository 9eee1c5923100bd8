#pragma once
// Where dialogs appear: one rule relative to the main window's client area, driven by
// placement flags. Every caller of the program uses the centred placement kPlaceCentred.

#include <cstdint>

// A dialog or other top-level window of the UI shell, opaque to game code (a QWidget
// underneath; dialogs/dialog_window_qt.h converts).
struct DialogWindow;

// Placement flags, applied in this order: a later flag of the same axis wins.
enum PlacementFlag : uint32_t {
    PlaceQuarterDown = 0x02,          // y = H/4 - h/2
    PlaceMiddleDown = 0x04,           // y = H/2 - h/2
    PlaceThreeQuartersDown = 0x08,    // y = H - H/4 - h/2
    PlaceBottom = 0x10,               // y = H - 2(h/2)
    PlaceLeft = 0x20,                 // x = 0
    PlaceQuarterAcross = 0x40,        // x = W/4 - w/2
    PlaceMiddleAcross = 0x80,         // x = W/2 - w/2
    PlaceThreeQuartersAcross = 0x100, // x = W - W/4 - w/2
    PlaceRight = 0x200,               // x = W - 2(w/2)
};
constexpr uint32_t kPlaceCentred = PlaceMiddleDown | PlaceMiddleAcross; // 0x84

struct PlacementPoint {
    int x = 0, y = 0;
    friend bool operator==(const PlacementPoint&, const PlacementPoint&) = default;
};

// The dialog's top-left corner in client coordinates for a client area of clientWidth x
// clientHeight and a dialog of dialogWidth x dialogHeight; (0, 0) where no flag of an
// axis is given. Halves and quarters are arithmetic shifts, so odd sizes round down and
// a dialog larger than the client area gets a negative corner.
PlacementPoint PlacementOrigin(int clientWidth, int clientHeight, int dialogWidth, int dialogHeight,
                               uint32_t flags);

// Moves the dialog there (in screen coordinates), keeping its size, and shows it. The
// client area is the main window's; without a main window, the primary screen's available
// area. False when there is no dialog.
bool PlaceDialog(DialogWindow* dialog, uint32_t flags);
