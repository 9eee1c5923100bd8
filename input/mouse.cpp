#include "input/mouse.h"

#include <algorithm>

#include "board/blink.h"
#include "board/joining.h"
#include "board/rendering.h"
#include "board/screen.h"
#include "boxes/boxes.h"
#include "geometry/outline.h"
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

bool IsBoxNumber(int32_t b) {
    return b >= 0 && b < kBoxCount;
}

int WidthOf(const Rect& r) {
    return r.right - r.left + 1;
}
int HeightOf(const Rect& r) {
    return r.bottom - r.top + 1;
}

// Every member of the piece's group other than the piece itself.
template <typename F> void ForEachOtherMember(Piece& p, F f) {
    if (!p.groupMembers) return;
    const std::shared_ptr<std::vector<int32_t>> members = p.groupMembers;
    for (int32_t m : *members)
        if (m != p.index) f(pieces[size_t(m)]);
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
    if (dragging) boxTarget = BoxUnderPiece(dragPiece, x, y);
    if (!IsBoxNumber(boxTarget)) {
        if (dragging) {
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

void OnRightDown(int clientX, int clientY) {
    if (!HasPuzzle() || !IsValidPiece(lastPiece) || !state.menuShower) return;
    state.menuShower(clientX, clientY);
}

// Re-renders piece n's outline in color and redraws it where it lies.
void Recolour(int32_t n, ColorRef color) {
    Piece& p = pieces[size_t(n)];
    DirtyReset();
    if (p.imageDC) DrawPieceOutline(p, *p.imageDC, 0, 0, color, false);
    const Rect bounds = PieceBounds(p);
    if (p.box == -1)
        DrawPiece(p, &backBuffer, false);
    else
        DrawBoxContents(p.box, bounds, false);
    DrawBoxesOver(bounds, false);
    Present(dirtyRect);
}

// The shift that brings the span lo..hi inside 0..size - 1; where the span is the larger,
// its low end goes to 0.
int ShiftInside(int lo, int hi, int size) {
    if (lo < 0) return -lo;
    if (hi > size - 1) return std::max(size - 1 - hi, -lo);
    return 0;
}

} // namespace

void PutInBox(int32_t b, int32_t g, bool present) {
    if (HasFlags(FlagMaking) || !IsValidPiece(g) || !IsBoxNumber(b)) return;
    // Held to the end: a join below starts a blink in this box, whose ticks draw on the
    // same box picture and dirtyRect. The drop's sound waits until the lock goes.
    TimerListGuard guard;
    Box& box = boxes[b];
    if (present) DirtyReset();
    ForEachMember(pieces[size_t(g)], [&](Piece& m) {
        m.box = b;
        RepairArea(m, true);
        box.count += 1;
    });
    DrawBoxFooter(b, present);
    const Rect kept = dirtyRect;
    MoveGroup(g, 0, 0, true, false);
    DirtyAdd(kept);
    ForEachMember(pieces[size_t(g)], [b](Piece& m) { m.box = b; });
    DrawBoxContents(b, box.rect, true);
    if (present) Present(dirtyRect);
}

void OnMouse(int message, uint32_t packedPosition) {
    if (HasFlags(FlagAutoSolving)) return;
    int x = int(packedPosition & 0xFFFFu), y = int(packedPosition >> 16);
    // While the button is held, positions left of or above the window come negative.
    if (x & 0x8000) x = 0;
    if (y & 0x8000) y = 0;
    const Rect client = ClientRect();
    const int maxX = client.Width() - (VerticalBar().exists ? scrollBarSize : 0);
    const int maxY = client.Height() - (HorizontalBar().exists ? scrollBarSize : 0);
    if (x > maxX) x = maxX;
    if (y > maxY) y = maxY;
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
    for (int i = 0; i < pieceCount; ++i) {
        Piece& p = pieces[size_t(stackOrder[size_t(i)])];
        if (p.box != -1) {
            const Box& b = boxes[p.box];
            if (b.minimised) continue;
            const Rect& r = b.rect;
            const bool inInterior = x >= r.left + 1 && x < r.right &&
                                    y >= r.top + layout.title + 1 && y < r.bottom - layout.footer;
            if (!inInterior) continue;
        }
        const Rect bounds = PieceBounds(p);
        if (x < bounds.left || x > bounds.right || y < bounds.top || y > bounds.bottom) continue;
        if (!p.maskDC || GetPixel(*p.maskDC, x - bounds.left, y - bounds.top) != kPureWhite)
            continue;
        const int32_t cover = BoxAtPoint(x, y);
        if (cover != -1 && cover != p.box) continue; // hidden under another box
        return p.index;
    }
    return -1;
}

void SelectPiece(int32_t p) {
    if (!HasPuzzle() || p == lastPiece) return;
    TimerListGuard guard;
    if (IsValidPiece(lastPiece)) Recolour(lastPiece, curveColor);
    lastPiece = p;
    if (IsValidPiece(p)) Recolour(p, lastPieceColor);
}

void ClampDrag(int& dx, int& dy) {
    if (!HasFlags(FlagDragging)) return;
    const Rect r = OffsetRect(dragRect, dx, dy);
    if (r.left < 0 && dx < 0)
        dx -= r.left + 1;
    else if (r.right > boardWidth - 1 && dx > 0)
        dx += boardWidth - r.right - 1;
    if (r.top < 0 && dy < 0)
        dy -= r.top + 1;
    else if (r.bottom > boardHeight - 1 && dy > 0)
        dy += boardHeight - r.bottom - 1;
}

GroupShift ShiftOntoBoard(int32_t g) {
    if (!IsValidPiece(g)) return {};
    Piece& p = pieces[size_t(g)];
    if (p.box != -1) return {};
    Rect r = PieceBounds(p);
    ForEachMember(p, [&r](Piece& m) {
        const Rect b = PieceBounds(m);
        r = {std::min(r.left, b.left), std::min(r.top, b.top), std::max(r.right, b.right),
             std::max(r.bottom, b.bottom)};
    });
    return {ShiftInside(r.left, r.right, boardWidth), ShiftInside(r.top, r.bottom, boardHeight)};
}

void KeepGroupOnBoard(int32_t g) {
    const GroupShift shift = ShiftOntoBoard(g);
    if (shift.dx == 0 && shift.dy == 0) return;
    TimerListGuard guard;
    ClearFlags(FlagDragging);
    MoveGroup(g, shift.dx, shift.dy, false, true);
    MoveGroup(g, 0, 0, true, true);
}

void MoveGroup(int32_t g, int dx, int dy, bool drop, bool redraw) {
    if (!IsValidPiece(g)) return;
    Piece& p = pieces[size_t(g)];
    JoinResult joined;
    {
        TimerListGuard guard; // a blink may be drawing on the board meanwhile
        const bool fast = HasFlags(FlagFastDrag);
        if (busyCount.load() == 0) ClampDrag(dx, dy);

        DirtyReset();
        const bool dragging = HasFlags(FlagDragging);
        if (!dragging || drop) DirtyAdd(PieceBounds(p));
        p.x += dx;
        p.y += dy;

        if (drop) joined = JoinOnDrop(p);

        if (dragging && !drop) {
            BitBlt(backBuffer, dragRect.left, dragRect.top, WidthOf(dragRect), HeightOf(dragRect),
                   dragUnder.get(), 0, 0, Rop::SrcCopy);
            if (fast) RestoreFrameEdges();
            DirtyAdd(dragRect);
        } else {
            StampGroup(p);
            EraseGroup(g);
            p.x -= dx;
            p.y -= dy;
            BuildDragImage(g, fast, true);
            p.x += dx;
            p.y += dy;
            const Rect kept = dirtyRect;
            DirtyReset();
            DirtyAdd(PieceBounds(p));
            ForEachOtherMember(p, [](Piece& m) { DirtyAdd(PieceBounds(m)); });
            if (fast && !drop)
                PrepareFrame();
            else if (fast)
                RestoreFrameEdges();
            DirtyAdd(kept);
        }

        SetFlags(FlagDragging);
        dragRect = OffsetRect(dragRect, dx, dy);
        ForEachOtherMember(p, [dx, dy](Piece& m) {
            m.x += dx;
            m.y += dy;
        });

        DirtyAdd(dragRect);
        if (dragUnder)
            BitBlt(*dragUnder, 0, 0, WidthOf(dragRect), HeightOf(dragRect), &backBuffer,
                   dragRect.left, dragRect.top, Rop::SrcCopy);

        if (fast && !drop) {
            frameRect = OffsetRect(frameRect, dx, dy);
            SaveFrameEdges();
        }

        if (drop) {
            if (joined.anchor == -1) {
                AlignGroup(g, true);
            } else {
                AlignGroup(joined.anchor, true);
                const Rect kept = dirtyRect;
                DirtyReset();
                DirtyAdd(PieceBounds(p));
                ForEachOtherMember(p, [](Piece& m) { DirtyAdd(PieceBounds(m)); });
                BuildDragImage(g, fast, true);
                DirtyAdd(kept);
                if (IsValidPiece(lastPiece)) BlinkPiece(lastPiece);
            }
        }

        if (redraw) {
            if (fast && drop) BuildDragImage(g, false, false);
            const int w = WidthOf(dragRect), h = HeightOf(dragRect);
            BitBlt(backBuffer, dragRect.left, dragRect.top, w, h, dragMask.get(), 0, 0,
                   Rop::SrcPaint);
            BitBlt(backBuffer, dragRect.left, dragRect.top, w, h, dragImage.get(), 0, 0,
                   Rop::SrcAnd);
            if (fast) {
                if (!drop) DrawFrame();
                const int fw = frameEdges ? frameEdges->Width() : 0;
                const int fh = frameEdges ? frameEdges->Height() : 0;
                DirtyAdd(frameRect.left, frameRect.top, frameRect.left + fw, frameRect.top + fh);
            }
            if (drop && !HasFlags(FlagAutoSolving)) DrawBoxesOver(dragRect, false);
            Present(dirtyRect);
        }

        if (drop) {
            Puzzle_ChangeLast(g);
            ClearFlags(FlagDragging);
        }
    }
    // Played with the lock released: a sound lasts, and a tick must not wait for it.
    if (drop) PlayDropSound(g, joined);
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

void ResetMouse() {
    buttonDown = 0;
    dragPiece = -1;
    boxTarget = -1;
    boxAction = -1;
    lastMouseX = lastMouseY = 0;
    resizeRefused = 0;
    state = MouseState{};
}
