/*
 * Turns raw mouse messages into board positions and carries a press through to its release as a
 * piece drag, a box move or a box resize. OnMouse clamps the position, adds the scroll offset and
 * passes it to one handler per message. A press decides what is held and records it in dragPiece,
 * boxTarget and boxAction. Moves then act on that by the distance from the last stored position,
 * and the release drops the piece or finishes the box.
 */
#include "input/mouse.h"

#include "board/moving.h"
#include "board/rendering.h"
#include "board/screen.h"
#include "boxes/boxes.h"
#include "platform/ui.h"
#include "services/errors.h"
#include "services/state_flags.h"
#include "timers/timer.h"

int32_t buttonDown = 0;
int32_t dragPiece = -1;
int32_t boxTarget = -1;
int32_t boxAction = -1;
uint16_t lastMouseX = 0, lastMouseY = 0;
int32_t resizeRefused = 0;

namespace {

constexpr ColorRef kPureWhite = Rgb(255, 255, 255);

struct MouseState {
    MouseCursor cursor = MouseCursor::Normal;
    int cursorChanges = 0;
    PieceMenuShower menuShower = nullptr;
};
MouseState state;

// Filters out both -1 (none) and -2 (inside a box), so a value that passes can index boxes.
bool IsBoxNumber(int32_t b) {
    return b >= 0 && b < kBoxCount;
}

void StoreLastPosition(uint16_t x, uint16_t y) {
    lastMouseX = x;
    lastMouseY = y;
}

// The cursor after a move: wait while busy, else the arrow unless a border or box cursor
// is up.
void RestoreMoveCursor() {
    if (HasFlags(FlagBusy))
        ShowMouseCursor(MouseCursor::Wait);
    else if (!HasAnyFlag(FlagBorderCursor | FlagOverBox))
        ShowMouseCursor(MouseCursor::Normal);
}

// The border of a box under the pointer (BoxBorderAt) becomes the press's target, with
// the sizing cursor; off every border the target is none and the arrow comes back.
int32_t BorderUnderPointer(int x, int y) {
    const int32_t border = BoxBorderAt(x, y, boxTarget);
    if (border != -1) {
        ShowMouseCursor(border <= 1 ? MouseCursor::SizeWE : MouseCursor::SizeNS);
        SetFlags(FlagBorderCursor);
        return border;
    }
    // While busy the wait cursor stays: the arrow would only flicker before it.
    if (!HasFlags(FlagBusy)) ShowMouseCursor(MouseCursor::Normal);
    ClearFlags(FlagBorderCursor | FlagOverBox);
    return -1;
}

// Steps are relative to the last stored position, so a path that accepts a move must store the new
// one, or the next step would count the same distance twice.
void OnMove(uint16_t x, uint16_t y) {
    const int dx = int(x) - lastMouseX, dy = int(y) - lastMouseY;
    if (buttonDown && IsBoxNumber(boxTarget)) {
        if (boxAction >= 0) {
            const bool across = boxAction <= 1;
            if (across ? dx == 0 : dy == 0) return;
            TimerListGuard guard; // a blink may be drawing on the board meanwhile
            int done = 0;
            switch (boxAction) {
            case 0:
                // The left and top borders shift the box and change its size by the opposite
                // amount, so the far border stays put: dragging the left border 5 to the right
                // passes 5 and -5, the right border 0 and 5.
                done = ResizeBox(boxTarget, dx, 0, -dx, 0, true);
                break;
            case 1:
                done = ResizeBox(boxTarget, 0, 0, dx, 0, true);
                break;
            case 2:
                done = ResizeBox(boxTarget, 0, dy, 0, -dy, true);
                break;
            default:
                done = ResizeBox(boxTarget, 0, 0, 0, dy, true);
                break;
            }
            // The next move measures from the last accepted position.
            if (!done) {
                // The position stays unstored, so the next step covers the whole way since the
                // last accepted one: refused at +10, a move to +12 asks for 12. The flag holds
                // until the release, which then skips its MoveBox.
                resizeRefused = 1;
                return;
            }
            StoreLastPosition(x, y);
            return;
        }
        MoveBox(boxTarget, dx, dy, true);
        StoreLastPosition(x, y);
    } else if (buttonDown) {
        if (IsValidPiece(dragPiece)) {
            MoveGroup(dragPiece, dx, dy, false, true);
            DragCursor(x, y, dragPiece);
        }
        StoreLastPosition(x, y);
    } else {
        boxAction = BorderUnderPointer(x, y);
        StoreLastPosition(x, y);
    }
    RestoreMoveCursor();
}

// The order decides who gets the press: box buttons, then box borders, then the boxes themselves,
// then pieces. A button click returns before buttonDown is set, so the release that follows it
// does nothing.
void OnLeftDown(uint16_t x, uint16_t y) {
    if (HasAnyFlag(FlagMaking | FlagAutoSolving)) return;
    if (BoxButtonClick(x, y)) return;
    buttonDown = 1; // the board widget keeps the moves while the button is held
    boxAction = BorderUnderPointer(x, y);
    if (boxAction != -1) {
        TimerListGuard guard;
        SelectBox(boxTarget);
        boxes[boxTarget].restoreRect = boxes[boxTarget].rect;
        return;
    }
    StoreLastPosition(x, y);
    boxTarget = BoxClick(x, y);
    if (boxTarget < 0) {
        dragPiece = PieceAtPoint(x, y);
        if (dragPiece < 0) return;
        // With -2 the press fell inside a box, whose selection is kept; a piece on the open board
        // deselects the boxes.
        if (boxTarget != -2) SelectBox(-1);
        SelectPiece(dragPiece);
        const int32_t from = TakeFromBox(dragPiece, true);
        if (IsBoxNumber(from)) SelectBox(from);
        MoveGroup(dragPiece, 0, 0, false, true);
        return;
    }
    SelectBox(boxTarget);
    BeginBoxMove(boxTarget);
    ShowBox(boxTarget, true);
}

void OnLeftUp(uint16_t x, uint16_t y) {
    if (!buttonDown) return;
    buttonDown = 0;
    const bool dragging = IsValidPiece(dragPiece);
    // While a piece is dragged, the drop point alone decides the target, by the same BoxUnderPiece
    // test that DragCursor uses for its cursor.
    if (dragging) boxTarget = BoxUnderPiece(dragPiece, x, y);
    if (!IsBoxNumber(boxTarget)) {
        if (dragging) {
            // The fourth argument is true only here: this step ends the drag, while the steps
            // during the press pass false.
            MoveGroup(dragPiece, int(x) - lastMouseX, int(y) - lastMouseY, true, true);
            StoreLastPosition(x, y);
        }
    } else if (dragging && boxAction == -1) {
        SelectBox(boxTarget);
        PutInBox(boxTarget, dragPiece, true);
    }
    if (IsBoxNumber(boxTarget) && !resizeRefused) {
        MoveBox(boxTarget, int(x) - lastMouseX, int(y) - lastMouseY, true);
        EndBoxMove();
    }
    // A border drag gives the box its new size for good: Restore gives back this one.
    if (IsBoxInUse(boxTarget) && boxAction >= 0 && !dragging)
        boxes[boxTarget].restoreRect = boxes[boxTarget].rect;
    dragPiece = -1;
    boxTarget = -1;
    resizeRefused = 0;
}

void OnLeftDoubleClick(uint16_t x, uint16_t y) {
    if (HasAnyFlag(FlagMaking | FlagAutoSolving)) return;
    const int32_t b = BoxClick(x, y);
    if (IsBoxNumber(b)) {
        SelectBox(b);
        RestoreBox(b);
    }
    boxTarget = -1;
}

// The menu belongs to lastPiece, not to whatever lies under the pointer.
void OnRightDown(int clientX, int clientY) {
    if (!HasPuzzle() || !IsValidPiece(lastPiece) || !state.menuShower) return;
    state.menuShower(clientX, clientY);
}

} // namespace

void OnMouse(int message, uint32_t packedPosition) {
    if (HasFlags(FlagAutoSolving)) return;
    // A position packed as x = -3 arrives as 65533, whose top bit is set, and becomes 0 below.
    int x = int(packedPosition & 0xFFFFu), y = int(packedPosition >> 16);
    // While the button is held, positions left of or above the window come negative.
    if (x & 0x8000) x = 0;
    if (y & 0x8000) y = 0;
    const Rect client = ClientRect();
    const int maxX = client.Width() - (VerticalBar().exists ? scrollBarSize : 0);
    const int maxY = client.Height() - (HorizontalBar().exists ? scrollBarSize : 0);
    if (x > maxX) x = maxX;
    if (y > maxY) y = maxY;
    // Scrolling turns client into board coordinates: x = 100 with scrollX = 250 is board x 350.
    // The right button keeps the client position, because its menu opens on the window.
    const uint16_t bx = uint16_t(x + scrollX), by = uint16_t(y + scrollY);

    switch (message) {
    case MouseMove:
        OnMove(bx, by);
        break;
    case MouseLeftDown:
        OnLeftDown(bx, by);
        break;
    case MouseLeftUp:
        OnLeftUp(bx, by);
        break;
    case MouseLeftDoubleClick:
        OnLeftDoubleClick(bx, by);
        break;
    case MouseRightDown:
        OnRightDown(x, y);
        break;
    default:
        ShowErrorBox(nullptr, "Unknown mouse message!", 405);
        break;
    }
}

void SetPieceMenuShower(PieceMenuShower shower) {
    state.menuShower = shower;
}

int32_t PieceAtPoint(int x, int y) {
    if (busyCount.load() != 0 || !HasPuzzle()) return -1;
    const BoxLayout layout = CurrentBoxLayout();
    // The walk follows stackOrder and returns the first hit, so the entries must run from the
    // topmost piece down.
    for (int i = 0; i < pieceCount; ++i) {
        Piece& p = pieces[size_t(stackOrder[size_t(i)])];
        if (p.box != -1) {
            const Box& b = boxes[p.box];
            if (b.minimised) continue;
            const Rect& r = b.rect;
            // Border, title and footer don't count: with top 100, bottom 300, title 20 and footer
            // 15, y must lie from 121 to 284.
            const bool inInterior = x >= r.left + 1 && x < r.right &&
                                    y >= r.top + layout.title + 1 && y < r.bottom - layout.footer;
            if (!inInterior) continue;
        }
        const Rect bounds = PieceBounds(p);
        if (x < bounds.left || x > bounds.right || y < bounds.top || y > bounds.bottom) continue;
        // The mask starts at the corner of the piece's bounds, hence the subtraction. Without a
        // mask the piece can't be hit.
        if (!p.maskDC || GetPixel(*p.maskDC, x - bounds.left, y - bounds.top) != kPureWhite)
            continue;
        // Skipping rather than stopping lets a piece inside the covering box still be found
        // further down the order.
        const int32_t cover = BoxAtPoint(x, y);
        if (cover != -1 && cover != p.box) continue; // hidden under another box
        return p.index;
    }
    return -1;
}

void DragCursor(int x, int y, int32_t g) {
    if (BoxUnderPiece(g, x, y) >= 0) {
        SetFlags(FlagOverBox);
        ShowMouseCursor(MouseCursor::OverBox);
        return;
    }
    ShowMouseCursor(MouseCursor::Normal);
    ClearFlags(FlagBorderCursor | FlagOverBox);
}

void ShowMouseCursor(MouseCursor cursor) {
    if (cursor == state.cursor) return;
    state.cursor = cursor;
    ++state.cursorChanges;
    switch (cursor) {
    case MouseCursor::Normal:
        SetCursor(CursorKind::Arrow);
        break;
    case MouseCursor::SizeWE:
        SetCursor(CursorKind::SizeWE);
        break;
    case MouseCursor::SizeNS:
        SetCursor(CursorKind::SizeNS);
        break;
    case MouseCursor::OverBox:
        SetCursor(CursorKind::UpArrow);
        break;
    case MouseCursor::Wait:
        SetCursor(CursorKind::Wait);
        break;
    }
}

int MouseCursorChanges() {
    return state.cursorChanges;
}

// Resetting state also drops the menu shower, so the right button opens nothing until
// SetPieceMenuShower is called again.
void ResetMouse() {
    buttonDown = 0;
    dragPiece = -1;
    boxTarget = -1;
    boxAction = -1;
    lastMouseX = lastMouseY = 0;
    resizeRefused = 0;
    state = MouseState{};
}
