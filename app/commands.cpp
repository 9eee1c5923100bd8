/*
 * Commands from the menus and accelerators arrive at OnCommand, which drops what CommandAllowed
 * refuses, runs the rest through one switch and then has the game kept. The commands act on shared
 * state: the flags, lastPiece, selectedBox and busyCount. Closing and restarting both pass through
 * MaySetGameAside, which may save through SaveGameAs and whose false answer stops them. A new
 * command needs a case in IsHandledCommand as well as in OnCommand, or the guard drops it before
 * the switch.
 */
#include "app/commands.h"

#include <optional>
#include <string>

#include "app/main_window.h"
#include "board/background.h"
#include "board/rendering.h"
#include "boxes/boxes.h"
#include "container/container_reader.h"
#include "container/kept_game.h"
#include "container/making.h"
#include "container/saved_game.h"
#include "container/zoom.h"
#include "dialogs/small_dialogs.h"
#include "geometry/puzzle_model.h"
#include "geometry/turning.h"
#include "hints/auto_solve.h"
#include "hints/neighbours.h"
#include "hints/peek.h"
#include "input/arrange.h"
#include "input/mouse.h"
#include "pieces/piece_commands.h"
#include "platform/ui.h"
#include "resources/menus.h"
#include "resources/strings.h"
#include "services/settings.h"
#include "services/state_flags.h"
#include "timers/timer.h"
#include "view/colour_dialog.h"
#include "view/piece_size_dialog.h"
#include "view/preview_window.h"

namespace {

constexpr const char* kSaveAsTitle = "Save as";
constexpr const char* kSaveBeforeClosing = "Save the game before closing?";
constexpr const char* kSaveBeforeRestarting = "Save the game before restarting?";

// What a running hint animation keeps away from: the boxes, the cheats, the background
// colour and the zoom, which all touch the board the animation draws on.
bool RefusedWhileAnimating(int id) {
    // The first test is a numeric range, so it relies on the order of the ids: a command numbered
    // between CmdCreateBox and CmdAutoSolve is refused too, whatever it does.
    return (id >= CmdCreateBox && id <= CmdAutoSolve) || id == CmdBackgroundColour ||
           id == CmdZoomIn || id == CmdZoomOut;
}

// The turning commands wait for the button: a group is never turned in mid-drag.
void TurnLastPiece(int direction) {
    if (IsValidPiece(lastPiece) && !buttonDown) RotatePiece(lastPiece, direction, true);
}

void ToggleGrayTemplate() {
    if (HasFlags(FlagGrayTemplate))
        HideGrayTemplate();
    else
        BuildGrayTemplate();
    // The mark is read back from the flag after the call, not assumed, so it stays off if building
    // left the flag clear.
    CheckMenuItem(CmdGrayTemplate, HasFlags(FlagGrayTemplate));
}

void ChoosePieceSize() {
    double factor = 1.0;
    if (PieceSizeDialog(factor)) ZoomTo(factor, 0, 0);
}

void CreateNamedBox() {
    // -1 means that no box is free; the user is then told and nothing is created.
    const int32_t b = FindFreeBox();
    if (b != -1) {
        CreateBox(b);
        return;
    }
    MessageBox(LoadString(StringNoFreeBoxes), LoadString(StringCaption), BoxIcon::Warning);
}

void ToggleFastDrag() {
    // In mid-drag or during auto solve neither the flag nor the mark changes, so a drag ends in
    // the mode it began in.
    if (HasAnyFlag(FlagDragging | FlagAutoSolving)) return;
    CheckMenuItem(CmdFastDrag, ToggleFlags(FlagFastDrag));
}

// The Yes/No/Cancel question before the game is set aside; true when it may go (saved,
// or not to be saved), false to keep it running. Nothing is asked of an unchanged or a
// complete game.
bool MaySetGameAside(const char* question) {
    if (!HasPuzzle() || HasFlags(FlagMaking) || !GameChanged()) return true;
    {
        // The inner block ends the guard's life before the question is shown; held across the
        // message box, it would last as long as the user takes to answer.
        TimerListGuard guard; // a fetch or auto solve may be joining groups meanwhile
        if (PuzzleComplete()) return true;
    }
    switch (MessageBox(question, LoadString(StringCaption), BoxIcon::Question,
                       BoxButtons::YesNoCancel)) {
    case BoxYes:
        // Yes counts only if the save succeeds: a cancelled file dialog or a failed write gives
        // false, and the close or restart is called off.
        return SaveGameAs();
    case BoxNo:
        return true;
    default:
        return false;
    }
}

void ToggleOutlineSolved() {
    if (HasFlags(FlagAutoSolving)) return;
    CheckMenuItem(CmdOutlineSolved, ToggleFlags(FlagOutlineSolved));
    RedrawBoard();
}

} // namespace

// This list must match the cases of OnCommand. An id listed here without a case there would do
// nothing but reach KeepGameSoon.
bool IsHandledCommand(int id) {
    switch (id) {
    case CmdAbout:
    case CmdExitKey:
    case CmdExit:
    case CmdRestart:
    case CmdSaveAs:
    case CmdBackgroundColour:
    case CmdGrayTemplate:
    case CmdFastDrag:
    case CmdOutlineSolved:
    case CmdRotateLeft:
    case CmdRotateRight:
    case CmdRotateUpside:
    case CmdUnlock:
    case CmdSendToBack:
    case CmdRightWayUp:
    case CmdCreateBox:
    case CmdShowAllBoxes:
    case CmdHideAllBoxes:
    case CmdDumpBox:
    case CmdDestroyBox:
    case CmdZoomIn:
    case CmdZoomOut:
    case CmdArrangeAtEdge:
    case CmdArrangeInGrid:
    case CmdSize:
    case CmdPreview:
    case CmdShowNeighbour:
    case CmdFetchNeighbour:
    case CmdPeek:
    case CmdAutoSolve:
        return true;
    default:
        // The piece, box, cheat, preview and zoom commands come with their own parts.
        return false;
    }
}

// The guards are read once, before the command starts. With busyCount at 1, CmdZoomIn is refused
// but CmdRotateLeft goes on to the later checks; while FlagMaking is set, even CmdExit is refused.
bool CommandAllowed(int id) {
    if (busyCount.load() != 0 && RefusedWhileAnimating(id)) return false;
    if (HasFlags(FlagMaking)) return false;
    return IsHandledCommand(id);
}

void OnCommand(int id) {
    if (!CommandAllowed(id)) return;
    switch (id) {
    case CmdAbout:
        ShowAboutBox();
        break;
    case CmdExitKey:
    case CmdExit:
        // The exit question is not asked here but in the main window's close event, through
        // QueryExit, so the menu and the window's own close button behave alike.
        PostCloseRequest();
        break;
    case CmdRestart:
        RestartPuzzle();
        break;
    case CmdSaveAs:
        SaveGameAs();
        break;
    case CmdBackgroundColour:
        ChooseBackground();
        break;
    case CmdGrayTemplate:
        ToggleGrayTemplate();
        break;
    case CmdFastDrag:
        ToggleFastDrag();
        break;
    case CmdOutlineSolved:
        ToggleOutlineSolved();
        break;
    case CmdRotateLeft:
        TurnLastPiece(TurnLeft);
        break;
    case CmdRotateRight:
        TurnLastPiece(TurnRight);
        break;
    case CmdRotateUpside:
        TurnLastPiece(TurnHalf);
        break;
    case CmdUnlock:
        if (IsValidPiece(lastPiece)) UnlockPiece(lastPiece);
        break;
    case CmdSendToBack:
        if (IsValidPiece(lastPiece)) SendToBack(lastPiece);
        break;
    case CmdRightWayUp:
        if (IsValidPiece(lastPiece)) RightWayUp(lastPiece, -1);
        break;
    case CmdCreateBox:
        CreateNamedBox();
        break;
    case CmdShowAllBoxes:
        ShowAllBoxes();
        break;
    case CmdHideAllBoxes:
        HideAllBoxes();
        break;
    case CmdDumpBox:
        // selectedBox may name no box in use, so it is checked before the box is dumped or
        // destroyed.
        if (IsBoxInUse(selectedBox)) DumpBox(selectedBox, true);
        break;
    case CmdDestroyBox:
        if (IsBoxInUse(selectedBox)) DestroyBox(selectedBox);
        break;
    case CmdSize:
        ChoosePieceSize();
        break;
    case CmdPreview:
        OpenPreview();
        break;
    case CmdArrangeAtEdge:
        ArrangeAtEdge();
        break;
    case CmdArrangeInGrid:
        ArrangeInGrid();
        break;
    case CmdZoomIn:
        // With a factor of 0 the second argument gives the direction, 1 for in and 0 for out;
        // ChoosePieceSize passes a real factor instead.
        ZoomTo(0, 1, 0);
        break;
    case CmdZoomOut:
        ZoomTo(0, 0, 0);
        break;
    case CmdShowNeighbour:
        ShowNeighbour(lastPiece);
        break;
    case CmdFetchNeighbour:
        FetchNeighbour(lastPiece, 0);
        break;
    case CmdPeek:
        Peek();
        break;
    case CmdAutoSolve:
        AutoSolve();
        break;
    default:
        break;
    }
    KeepGameSoon(); // what the command changed, or the animation it began, is kept
}

int QueryExit() {
    return MaySetGameAside(kSaveBeforeClosing) ? 1 : 0;
}

bool SaveGameAs() {
    if (!HasPuzzle() || HasFlags(FlagMaking)) return false;
    const std::optional<std::string> path = SaveFileDialog(kSaveAsTitle, ProposedSaveName());
    if (!path) return false;
    // SaveGame answers with the reason of a failure; an empty string means the game was written.
    const std::string why = SaveGame(*path);
    if (why.empty()) return true;
    const std::string text = "Can't save the game: " + why;
    MessageBox(text.c_str(), LoadString(StringCaption), BoxIcon::Warning);
    return false;
}

void RestartPuzzle() {
    if (!HasPuzzle() || HasAnyFlag(FlagMaking | FlagAutoSolving)) return;
    if (!MaySetGameAside(kSaveBeforeRestarting)) return;
    DiscardKeptGame(); // the game is set aside: nothing of it is to be resumed
    // Taken before the boxes go and the container is read, as pieceCount may no longer hold the
    // old game's count when the dialog needs it.
    const int previousCount = pieceCount;
    DestroyAllBoxes();
    const char* path = ContainerPath();
    if (path ? ReadContainerFrom(path) : ReadContainer()) {
        // Only a successful read stores the count here; a puzzle made in the loop below returns
        // without this write.
        WriteSetting(kSettingCount, pieceCount);
        return;
    }
    // A cancelled dialog ends the attempts; the board then stays empty.
    for (;;) {
        const int count = DlgGetInt(previousCount);
        if (count == -1) return;
        // A failed making asks again, with the same previousCount handed to the dialog each time.
        if (MakePuzzle(count)) return;
    }
}
