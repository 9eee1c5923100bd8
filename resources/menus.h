#pragma once
// The menus and the accelerators as data, from which the shell builds the menu bar, the
// piece popup menu and the shortcuts. Texts mark the underlined letter with "&".

#include <span>
#include <string>

// Command identifiers of the menus and the accelerators.
enum MenuCommand : int {
    CmdAbout = 40001,
    CmdExitKey = 40002, // Alt+X
    CmdRotateLeft = 40026,
    CmdRotateRight = 40027,
    CmdRotateUpside = 40028,
    CmdUnlock = 40029,
    CmdSendToBack = 40030,
    CmdSize = 40031,
    CmdArrangeAtEdge = 40032,
    CmdArrangeInGrid = 40033,
    CmdCreateBox = 40034,
    CmdShowAllBoxes = 40035,
    CmdHideAllBoxes = 40036,
    CmdDumpBox = 40037,
    CmdDestroyBox = 40038,
    CmdShowNeighbour = 40039,
    CmdFetchNeighbour = 40040,
    CmdRightWayUp = 40041,
    CmdPeek = 40042,
    CmdAutoSolve = 40043,
    CmdBackgroundColour = 40044,
    CmdGrayTemplate = 40045,
    CmdPreview = 40046,
    CmdZoomIn = 40047,
    CmdZoomOut = 40048,
    CmdRestart = 40052,
    CmdExit = 40053,
    CmdSaveAs = 40054, // Ctrl+S
    CmdFastDrag = 40056,
    CmdOutlineSolved = 40058,
};

struct MenuItemEntry {
    const char* text;
    int command;
};

// A popup of the menu bar, or (with no items) a command directly on the bar.
struct MenuPopupEntry {
    const char* text;
    std::span<const MenuItemEntry> items;
    int command = 0; // for a command on the bar
};

// The menu bar "MainMenu" as the program shows it, left to right.
std::span<const MenuPopupEntry> MainMenu();
// The piece popup menu 5213: the commands of "&Pieces".
std::span<const MenuItemEntry> PiecePopupMenu();

// Keys of the accelerator table "MainAccelerators", in the toolkit's key-sequence form.
struct AcceleratorEntry {
    const char* keys; // "F5", "Alt+X"
    int command;
};
std::span<const AcceleratorEntry> MainAccelerators();
// An item's text as a menu shows it: the keys of its command's accelerator, if it has
// one, after a tab, where the toolkit's menus show a shortcut column. The keys stay the
// accelerators' own: the item itself gets no shortcut.
std::string MenuItemText(const MenuItemEntry& item);
