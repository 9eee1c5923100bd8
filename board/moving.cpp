#include "board/moving.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "board/blink.h"
#include "board/joining.h"
#include "board/rendering.h"
#include "board/screen.h"
#include "geometry/outline.h"
#include "platform/surface.h"
#include "services/state_flags.h"
#include "timers/timer.h"

namespace {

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

// Re-renders piece n's outline in color and redraws it where it lies.
void Recolour(int32_t n, ColorRef color) {
    Piece& p = pieces[size_t(n)];
    DirtyReset();
    if (p.imageDC) DrawPieceOutline(p, *p.imageDC, 0, 0, color, false);
    const Rect bounds = PieceBounds(p);
    if (p.box == -1)
        DrawPiece(p, &backBuffer, false);
    else
        LayBoxContents(p.box, bounds, false);
    LayBoxesOver(bounds, false);
    Present(dirtyRect);
}

// dragUnder holds what lies under the sprite at dragRect while the sprite lies on the back
// buffer.
void RestoreUnder() {
    if (!dragUnder) return;
    BitBlt(backBuffer, dragRect.left, dragRect.top, WidthOf(dragRect), HeightOf(dragRect),
           dragUnder.get(), 0, 0, Rop::SrcCopy);
}

void SaveUnder() {
    if (!dragUnder) return;
    BitBlt(*dragUnder, 0, 0, WidthOf(dragRect), HeightOf(dragRect), &backBuffer, dragRect.left,
           dragRect.top, Rop::SrcCopy);
}

// The sprite composed onto the back buffer at dragRect.
void LaySpriteOnBoard() {
    if (!dragMask || !dragImage) return;
    ComposeOnto(backBuffer, dragRect.left, dragRect.top, WidthOf(dragRect), HeightOf(dragRect),
                *dragMask, *dragImage, 0, 0);
}

// The floating sprite's part inside r (board, inclusive) composed onto the window over
// what the back buffer holds there.
void ComposeFloatingSprite(const Rect& r) {
    const Rect part{std::max(r.left, dragRect.left), std::max(r.top, dragRect.top),
                    std::min(r.right, dragRect.right), std::min(r.bottom, dragRect.bottom)};
    if (!windowDC || part.left > part.right || part.top > part.bottom) return;
    ComposeSprite(*windowDC, part.left - scrollX, part.top - scrollY, WidthOf(part),
                  HeightOf(part), backBuffer, part.left, part.top, *dragMask, *dragImage,
                  part.left - dragRect.left, part.top - dragRect.top);
}

// The sprite, just taken out of the back buffer, floats from now on: see FloatingSprite.
void FloatDragSprite(const Piece& grabbed) {
    floatingSprite = {grabbed.index, grabbed.groupMembers};
    windowOverlay = ComposeFloatingSprite;
}

// A floating sprite laid on the back buffer, with what lies under it saved, as a move of
// any other kind leaves it; nothing when none floats.
void LandDragSprite() {
    if (floatingSprite.piece == -1) return;
    floatingSprite = FloatingSprite{};
    windowOverlay = nullptr;
    SaveUnder();
    LaySpriteOnBoard();
}

// Presents the parts of outer (inclusive) that inner leaves out.
void PresentAround(const Rect& outer, const Rect& inner) {
    const int top = std::max(outer.top, inner.top), bottom = std::min(outer.bottom, inner.bottom);
    const Rect parts[] = {
        {outer.left, outer.top, outer.right, std::min(outer.bottom, inner.top - 1)},
        {outer.left, std::max(outer.top, inner.bottom + 1), outer.right, outer.bottom},
        {outer.left, top, std::min(outer.right, inner.left - 1), bottom},
        {std::max(outer.left, inner.right + 1), top, outer.right, bottom},
    };
    for (const Rect& part : parts)
        if (part.left <= part.right && part.top <= part.bottom) Present(part);
}

// The shift that brings the span lo..hi inside 0..size - 1; where the span is the larger,
// its low end goes to 0.
int ShiftInside(int lo, int hi, int size) {
    if (lo < 0) return -lo;
    if (hi > size - 1) return std::max(size - 1 - hi, -lo);
    return 0;
}

} // namespace

void ForgetDragSprite() {
    LandDragSprite();
    ClearFlags(FlagDragging);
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
    ForgetDragSprite();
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

        // A plain step moves the floating sprite: the back buffer already holds what lies
        // under it. Every other move starts from the sprite laid on the back buffer, with
        // dragUnder holding what lies under it.
        const bool step = dragging && !drop;
        const bool spriteStep = step && redraw && !fast && dragUnder && dragMask && dragImage;
        if (!spriteStep) LandDragSprite();
        const Rect from = dragRect;
        if (step) {
            if (!spriteStep || floatingSprite.piece == -1) RestoreUnder();
            if (fast) RestoreFrameEdges();
            DirtyAdd(from);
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
        if (!spriteStep) SaveUnder();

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
            if (spriteStep) {
                FloatDragSprite(p);
                ComposeFloatingSprite(dragRect);
                PresentAround(dirtyRect, dragRect);
            } else {
                LaySpriteOnBoard();
            }
            if (fast) {
                if (!drop) DrawFrame();
                const int fw = frameEdges ? frameEdges->Width() : 0;
                const int fh = frameEdges ? frameEdges->Height() : 0;
                DirtyAdd(frameRect.left, frameRect.top, frameRect.left + fw, frameRect.top + fh);
            }
            if (drop && !HasFlags(FlagAutoSolving)) LayBoxesOver(dragRect, false);
            if (!spriteStep) Present(dirtyRect);
        }

        if (drop) {
            Puzzle_ChangeLast(g);
            ClearFlags(FlagDragging);
        }
    }
    // Played with the lock released: a sound lasts, and a tick must not wait for it.
    if (drop) PlayDropSound(g, joined);
}
