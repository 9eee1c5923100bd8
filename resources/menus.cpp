/*
 * Holds the menu bar, the piece popup and the accelerators as constant tables, handed out as spans
 * over static arrays, so they stay valid for the whole run and nothing is copied. Menu items and
 * accelerators are tied together only by command number: MenuItemText looks an item's command up
 * among the accelerators to find the keys to show.
 */
#include "resources/menus.h"

namespace {

// Shared by the menu bar's first popup and PiecePopupMenu, so a change here shows in both.
constexpr MenuItemEntry kPieces[] = {
    {"Rotate &left", CmdRotateLeft},        {"Rotate right", CmdRotateRight},
    {"Rotate &upside", CmdRotateUpside},    {"U&nlock", CmdUnlock},
    {"&Send to back", CmdSendToBack},       {"Si&ze", CmdSize},
    {"Arrange at &edge", CmdArrangeAtEdge}, {"Arrange in &grid", CmdArrangeInGrid},
};

constexpr MenuItemEntry kBoxes[] = {
    {"&Create", CmdCreateBox}, {"&Show all", CmdShowAllBoxes}, {"&Hide all", CmdHideAllBoxes},
    {"D&ump", CmdDumpBox},     {"&Destroy", CmdDestroyBox},
};

constexpr MenuItemEntry kCheat[] = {
    {"&Show neighbour", CmdShowNeighbour}, {"&Fetch neighbour", CmdFetchNeighbour},
    {"&Rightway up", CmdRightWayUp},       {"&Peek", CmdPeek},
    {"&Auto solve", CmdAutoSolve},
};

constexpr MenuItemEntry kView[] = {
    {"&Background colour", CmdBackgroundColour},
    {"&Grayscale template", CmdGrayTemplate},
    {"&Preview", CmdPreview},
    {"Zoom &in", CmdZoomIn},
    {"Zoom &out", CmdZoomOut},
};

constexpr MenuItemEntry kOptions[] = {
    {"&Fast drag", CmdFastDrag},
    {"Show &outline of solved pieces", CmdOutlineSolved},
};

constexpr MenuItemEntry kFinish[] = {
    {"&Save as...", CmdSaveAs},
    {"&Restart", CmdRestart},
    {"E&xit", CmdExit},
};

// The item tables must be defined above this one, which refers to them. The last entry has an
// empty span and carries its command itself.
constexpr MenuPopupEntry kMainMenu[] = {
    {"&Pieces", kPieces},   {"&Boxes", kBoxes},   {"&Cheat", kCheat},       {"&View", kView},
    {"&Options", kOptions}, {"&Finish", kFinish}, {"&About", {}, CmdAbout},
};

// Alt+X sends CmdExitKey, not the CmdExit of the "E&xit" item, so that item's text shows no keys.
constexpr AcceleratorEntry kAccelerators[] = {
    {"F5", CmdRotateLeft}, {"F6", CmdRotateRight}, {"F7", CmdRotateUpside},
    {"Alt+X", CmdExitKey}, {"Ctrl+S", CmdSaveAs},
};

// The keys of the accelerator that runs command, or null when none does.
const char* AcceleratorKeys(int command) {
    // The first match wins, so a command with two accelerators would show the earlier one.
    for (const AcceleratorEntry& key : kAccelerators)
        if (key.command == command) return key.keys;
    return nullptr;
}

} // namespace

std::span<const MenuPopupEntry> MainMenu() {
    return kMainMenu;
}

std::span<const MenuItemEntry> PiecePopupMenu() {
    return kPieces;
}

std::span<const AcceleratorEntry> MainAccelerators() {
    return kAccelerators;
}

std::string MenuItemText(const MenuItemEntry& item) {
    std::string text = item.text;
    // "Rotate &left" becomes "Rotate &left", a tab and "F5"; "U&nlock" has no accelerator and
    // comes back unchanged.
    if (const char* keys = AcceleratorKeys(item.command)) (text += '\t') += keys;
    return text;
}
